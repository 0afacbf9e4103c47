// The interrupt controller: handlers by line, enable and priority; a raised
// line runs its handler in interrupt context when enabled.
#pragma once

#include <cstdint>

namespace Mcu {

using IrqHandler = void (*)();

void irq_set_handler(unsigned irq, IrqHandler handler);
void irq_set_priority(unsigned irq, std::uint8_t priority);
void irq_enable(unsigned irq);
void irq_disable(unsigned irq);
void irq_clear_pending(unsigned irq);

} // namespace Mcu
