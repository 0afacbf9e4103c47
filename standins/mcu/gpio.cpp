// The GPIO ports: levels, directions, interrupt masks and flags, with the
// touch controller's reset line wired to its model.
#include <array>
#include <cstdint>

#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_state.h"
#include "standins/mcu/mcu_touch.h"

namespace {

using namespace Mcu;

// One more than the highest port number, so ports 1 to 13 index the array directly.
constexpr unsigned PortCount = 14, PinCount = 32;

struct GpioPort {
    std::uint32_t level = 0;
    std::uint32_t direction = 0;
    std::uint32_t interruptMask = 0;
    std::uint32_t flags = 0;
    std::array<std::uint8_t, PinCount> mode{};
};

std::array<GpioPort, PortCount> &ports()
{
    static std::array<GpioPort, PortCount> p;
    return p;
}

void raiseGpioInterrupt(unsigned port, unsigned pin)
{
    GpioPort &p = ports()[port];
    // A masked pin leaves no flag behind, so enabling it later does not bring back an earlier
    // pulse.
    if (!(p.interruptMask & (1u << pin)))
        return;
    // The flag must be set before raiseIrq, which may run the handler at once, and that handler
    // may read the flags to find the pin.
    p.flags |= 1u << pin;
    // Only pins 16 to 31 of port 3 reach the interrupt controller; for the others the flag is all
    // that changes.
    if (port == 3 && pin >= 16)
        Detail::raiseIrq(kGpio3Combined16To31Irq);
}

} // namespace

namespace Mcu {

void gpio_pin_init(unsigned port, unsigned pin, GpioDirection direction, bool level, GpioInterruptMode mode)
{
    if (port >= PortCount || pin >= PinCount)
        return;
    GpioPort &p = ports()[port];
    p.direction = direction == GpioOutput ? (p.direction | 1u << pin) : (p.direction & ~(1u << pin));
    p.mode[pin] = mode;
    Detail::record("gpio%u %u init %s %d mode %d", port, pin, direction == GpioOutput ? "output" : "input",
                   level ? 1 : 0, int(mode));
    // Driven after the init event, so a level change follows it in the trace. For an input the
    // level is recorded but not stored.
    if (direction == GpioOutput)
        gpio_write(port, pin, level);
}

void gpio_write(unsigned port, unsigned pin, bool level)
{
    if (port >= PortCount || pin >= PinCount)
        return;
    GpioPort &p = ports()[port];
    const bool before = p.level & (1u << pin);
    p.level = level ? (p.level | 1u << pin) : (p.level & ~(1u << pin));
    if (before != level)
        Detail::record("gpio%u %u %d", port, pin, level ? 1 : 0);
    // Told of each write to this pin, even one that leaves the level as it was and so records
    // nothing.
    if (port == McuSim::kTouchResetPort && pin == McuSim::kTouchResetPin)
        Detail::touchResetLine(level);
}

bool gpio_read(unsigned port, unsigned pin)
{
    return port < PortCount && pin < PinCount && (ports()[port].level & (1u << pin));
}

void gpio_enable_interrupts(unsigned port, std::uint32_t mask)
{
    if (port < PortCount)
        ports()[port].interruptMask |= mask;
}

void gpio_disable_interrupts(unsigned port, std::uint32_t mask)
{
    if (port < PortCount)
        ports()[port].interruptMask &= ~mask;
}

std::uint32_t gpio_interrupt_flags(unsigned port)
{
    return port < PortCount ? ports()[port].flags : 0;
}

void gpio_clear_interrupt_flags(unsigned port, std::uint32_t mask)
{
    if (port < PortCount)
        ports()[port].flags &= ~mask;
}

namespace Detail {

// Does not change the stored level, so gpio_read gives the same value before and after. Port and
// pin are not checked here and must be in range.
void pulseGpioInput(unsigned port, unsigned pin)
{
    const GpioPort &p = ports()[port];
    // An input pin configured for an edge or level sees the pulse.
    if (!(p.direction & (1u << pin)) && p.mode[pin] != GpioNoInterrupt) {
        record("gpio%u %u pulse", port, pin);
        raiseGpioInterrupt(port, pin);
    }
}

void resetGpio()
{
    // Clears the state directly, without gpio_write, so no level events are recorded and the touch
    // model is not called.
    ports() = {};
}

} // namespace Detail

} // namespace Mcu
