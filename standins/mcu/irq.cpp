/*
 * Models an interrupt controller as a table of 256 lines, each with a handler, an enable switch
 * and a pending mark. Device models raise a line, which either runs its handler straight away or
 * is remembered as pending. Line numbers outside the table are ignored.
 */
#include <array>
#include <mutex>

#include "standins/mcu/mcu_irq.h"
#include "standins/mcu/mcu_state.h"
#include "standins/mcu/sim.h"

namespace Mcu {

namespace {

constexpr unsigned kLines = 256;

struct Line {
    IrqHandler handler = nullptr;
    std::uint8_t priority = 0;
    bool enabled = false;
    bool pending = false;
};

std::array<Line, kLines> lines;

Line *lineFor(unsigned irq)
{
    return irq < kLines ? &lines[irq] : nullptr;
}

} // namespace

void irq_set_handler(unsigned irq, IrqHandler handler)
{
    if (Line *l = lineFor(irq))
        l->handler = handler;
}

void irq_set_priority(unsigned irq, std::uint8_t priority)
{
    if (Line *l = lineFor(irq))
        l->priority = priority;
}

void irq_enable(unsigned irq)
{
    Line *l = lineFor(irq);
    if (!l)
        return;
    l->enabled = true;
}

void irq_disable(unsigned irq)
{
    if (Line *l = lineFor(irq))
        l->enabled = false;
}

void irq_clear_pending(unsigned irq)
{
    if (Line *l = lineFor(irq))
        l->pending = false;
}

namespace Detail {

void raiseIrq(unsigned irq)
{
    Line *l = lineFor(irq);
    if (!l)
        return;
    if (l->enabled && l->handler) {
        // Cleared before the call, so a mark set while the handler runs is not wiped afterwards.
        l->pending = false;
        // Runs inside the caller, so a device model must finish updating its own state before
        // raising the line.
        l->handler();
    } else {
        l->pending = true;
    }
}

void resetIrqs()
{
    lines = {};
}

} // namespace Detail

} // namespace Mcu

namespace McuSim {

bool irqPending(unsigned irq)
{
    return irq < Mcu::kLines && Mcu::lines[irq].pending;
}

} // namespace McuSim
