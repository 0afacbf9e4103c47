// GPIO, I2C with the touch controller model, the UART and the recorded
// bring-up calls.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_state.h"
#include "standins/mcu/mcu_touch.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"

namespace {

using namespace Mcu;

struct GpioPort {
    std::uint32_t level = 0;
    std::uint32_t direction = 0;
    std::uint32_t interruptMask = 0;
    std::uint32_t flags = 0;
    std::array<std::uint8_t, 32> mode{};
};

struct Touch {
    bool answering = false;
    bool resetSeenLow = false;
    McuSim::TouchFault fault = McuSim::TouchFault::None;
    unsigned failReads = 0;
    std::uint8_t status = 0;
    bool pressed = false;
    int x = 0, y = 0;
    std::vector<std::uint8_t> configuration;
    std::vector<std::uint8_t> written;
    std::vector<unsigned> recordReads;
    std::vector<std::uint64_t> timers;
    unsigned ignoredEvents = 0;
};

struct Board {
    std::array<GpioPort, 14> gpio;
    Touch touch;
    bool uartReady = false;
    std::string uartText;
    std::uint32_t failPanel = 0, failDisplayDriver = 0;
};

Board &board()
{
    static Board b;
    return b;
}

void record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void record(const char *format, ...)
{
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    McuSim::event(line);
}

std::vector<std::uint8_t> freshConfiguration(McuSim::TouchFault fault)
{
    std::vector<std::uint8_t> c(186, 0);
    c[0] = 0x41; // version
    c[1] = 540 & 0xFF;
    c[2] = 540 >> 8;
    c[3] = 960 & 0xFF;
    c[4] = 960 >> 8;
    c[5] = 5;    // touch points
    c[6] = 0x0D; // trigger mode bits 1..0 = 1
    for (std::size_t i = 7; i < 184; ++i)
        c[i] = static_cast<std::uint8_t>(i * 7);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 184; ++i)
        sum += c[i];
    c[184] = static_cast<std::uint8_t>(-sum);
    if (fault == McuSim::TouchFault::BadChecksum)
        c[184] ^= 0x5A;
    c[185] = 0;
    return c;
}

void raiseGpioInterrupt(unsigned port, unsigned pin)
{
    GpioPort &p = board().gpio[port];
    if (!(p.interruptMask & (1u << pin)))
        return;
    p.flags |= 1u << pin;
    if (port == 3 && pin >= 16)
        Detail::raiseIrq(kGpio3Combined16To31Irq);
}

void pulseTouchInterrupt()
{
    const GpioPort &p = board().gpio[McuSim::kTouchIntPort];
    const auto mode = p.mode[McuSim::kTouchIntPin];
    // The controller drives the line as a pulse; an input pin configured for
    // an edge or level sees it.
    if (!(p.direction & (1u << McuSim::kTouchIntPin)) && mode != GpioNoInterrupt) {
        record("gpio3 25 pulse");
        raiseGpioInterrupt(McuSim::kTouchIntPort, McuSim::kTouchIntPin);
    }
}

void touchReset(bool level)
{
    Touch &t = board().touch;
    if (!level) {
        t.resetSeenLow = true;
        t.answering = false;
        return;
    }
    if (t.resetSeenLow && t.fault != McuSim::TouchFault::NoAnswer) {
        t.answering = true;
        t.configuration = freshConfiguration(t.fault);
        t.status = 0;
    }
}

} // namespace

namespace Mcu {

void gpio_pin_init(unsigned port, unsigned pin, GpioDirection direction, bool level, GpioInterruptMode mode)
{
    if (port >= 14 || pin >= 32)
        return;
    GpioPort &p = board().gpio[port];
    p.direction = direction == GpioOutput ? (p.direction | 1u << pin) : (p.direction & ~(1u << pin));
    p.mode[pin] = mode;
    record("gpio%u %u init %s %d mode %d", port, pin, direction == GpioOutput ? "output" : "input", level ? 1 : 0,
           int(mode));
    if (direction == GpioOutput)
        gpio_write(port, pin, level);
}

void gpio_write(unsigned port, unsigned pin, bool level)
{
    if (port >= 14 || pin >= 32)
        return;
    GpioPort &p = board().gpio[port];
    const bool before = p.level & (1u << pin);
    p.level = level ? (p.level | 1u << pin) : (p.level & ~(1u << pin));
    if (before != level)
        record("gpio%u %u %d", port, pin, level ? 1 : 0);
    if (port == McuSim::kTouchResetPort && pin == McuSim::kTouchResetPin)
        touchReset(level);
}

bool gpio_read(unsigned port, unsigned pin)
{
    return port < 14 && pin < 32 && (board().gpio[port].level & (1u << pin));
}

void gpio_enable_interrupts(unsigned port, std::uint32_t mask)
{
    if (port < 14)
        board().gpio[port].interruptMask |= mask;
}

void gpio_disable_interrupts(unsigned port, std::uint32_t mask)
{
    if (port < 14)
        board().gpio[port].interruptMask &= ~mask;
}

std::uint32_t gpio_interrupt_flags(unsigned port)
{
    return port < 14 ? board().gpio[port].flags : 0;
}

void gpio_clear_interrupt_flags(unsigned port, std::uint32_t mask)
{
    if (port < 14)
        board().gpio[port].flags &= ~mask;
}

void i2c_init(std::uint32_t baud)
{
    record("i2c %u", unsigned(baud));
}

int i2c_write(std::uint8_t address, std::uint16_t reg, const std::uint8_t *data, std::size_t size)
{
    Touch &t = board().touch;
    if (address != McuSim::kTouchAddress || !t.answering)
        return 1;
    if (reg == 0x814E && size >= 1) {
        if (data[0] == 0)
            t.status = 0;
        return 0;
    }
    if (reg == 0x8047 && size == 186) {
        t.written.assign(data, data + size);
        t.configuration.assign(data, data + size);
        return 0;
    }
    return 0;
}

int i2c_read(std::uint8_t address, std::uint16_t reg, std::uint8_t *data, std::size_t size)
{
    Touch &t = board().touch;
    if (address != McuSim::kTouchAddress || !t.answering)
        return 1;
    if (t.failReads) {
        --t.failReads;
        return 2;
    }
    std::memset(data, 0, size);
    if (reg == 0x8140) {
        const char *id = t.fault == McuSim::TouchFault::WrongId ? "912" : "911";
        std::memcpy(data, id, std::min<std::size_t>(size, 4));
        return 0;
    }
    if (reg >= 0x8047 && reg < 0x8047 + 186) {
        for (std::size_t i = 0; i < size && reg - 0x8047 + i < t.configuration.size(); ++i)
            data[i] = t.configuration[reg - 0x8047 + i];
        return 0;
    }
    if (reg == 0x814E) {
        data[0] = t.status;
        return 0;
    }
    if (reg >= 0x814F) {
        t.recordReads.push_back(static_cast<unsigned>(size));
        const unsigned count = t.status & 15;
        for (std::size_t record = 0; record < count && (record + 1) * 8 <= size + (reg - 0x814F); ++record) {
            std::uint8_t *r = data + record * 8;
            r[0] = static_cast<std::uint8_t>(record);
            r[1] = static_cast<std::uint8_t>(t.x + int(record));
            r[2] = static_cast<std::uint8_t>((t.x + int(record)) >> 8);
            r[3] = static_cast<std::uint8_t>(t.y);
            r[4] = static_cast<std::uint8_t>(t.y >> 8);
            r[5] = 20;
        }
        return 0;
    }
    return 0;
}

void uart_init(std::uint32_t baud)
{
    board().uartReady = true;
    record("uart %u 8N1", unsigned(baud));
}

bool uart_ready()
{
    return board().uartReady;
}
bool uart_transmit_empty()
{
    return true;
}
void uart_write(char c)
{
    if (board().uartReady) {
        board().uartText += c;
        std::fputc(c, stdout);
        if (c == '\n')
            std::fflush(stdout);
    }
}
bool uart_transmit_complete()
{
    return true;
}

void mpu_configure_region(unsigned region, std::uint32_t base, std::uint32_t size, const char *attributes)
{
    record("mpu %u 0x%08x 0x%x %s", region, unsigned(base), unsigned(size), attributes);
}
void mpu_enable()
{
    record("mpu on");
}
void icache_enable()
{
    record("icache on");
}
void dcache_enable()
{
    record("dcache on");
}
void dcache_clean_invalidate_by_address(const void *address, std::uint32_t bytes)
{
    record("dcache clean-invalidate %s %u", McuSim::traceAddress(address).c_str(), unsigned(bytes));
}
void dcache_clean_by_address(const void *, std::uint32_t bytes)
{
    record("dcache clean %u bytes", unsigned(bytes));
}
void data_sync_barrier()
{
    record("dsb");
}
void instruction_sync_barrier()
{
    record("isb");
}
void board_init_pins()
{
    record("pins");
}
void board_init_clocks()
{
    record("clocks");
}
void sdram_clock_init()
{
    record("sdram clock");
}
void dsi_set_clocks(std::uint32_t dpiHz, std::uint32_t escapeHz, std::uint32_t dphyReferenceHz)
{
    record("dsi clocks %u %u %u", unsigned(dpiHz), unsigned(escapeHz), unsigned(dphyReferenceHz));
}
void dsi_host_init()
{
    record("dsi host");
}
void systick_config(std::uint32_t reload)
{
    record("systick %u", unsigned(reload));
}
void basepri_set(std::uint32_t value)
{
    record("basepri 0x%02x", unsigned(value));
}
void interrupts_mask_all()
{
    record("interrupts masked");
}
void gpu_clock_enable()
{
    record("gpu clock");
}
void led_driver_init()
{
    record("led driver");
}
std::uint32_t system_core_clock()
{
    return 600000000u;
}

void (*haltHandler)() = nullptr;

void halt()
{
    record("halt");
    if (haltHandler && RtosSim::lastRun().end == RtosSim::RunEnd::TimeLimit)
        haltHandler();
    std::fflush(stdout);
    std::abort();
}

int panel_init(PanelModel model, const PanelDriverResource *resource, const DisplayTiming *timing)
{
    if (!resource || !timing)
        return 1;
    resource->pullPowerPin(true);
    resource->pullResetPin(false);
    resource->pullResetPin(true);
    // The RM68200 starts on command page 0; both then leave sleep and
    // switch the display on.
    static const std::uint8_t pageZero[] = {0xFE, 0x00}, exitSleep[] = {0x11}, displayOn[] = {0x29};
    if (model == PanelRm68200) {
        const DsiTransfer page{resource->virtualChannel, 0x15, pageZero, 2, nullptr, 0};
        if (int status = resource->transfer(&page))
            return status;
    }
    const DsiTransfer commands[] = {{resource->virtualChannel, 0x05, exitSleep, 1, nullptr, 0},
                                    {resource->virtualChannel, 0x05, displayOn, 1, nullptr, 0}};
    for (const DsiTransfer &c : commands)
        if (int status = resource->transfer(&c))
            return status;
    if (board().failPanel) {
        record("panel failed");
        return int(board().failPanel);
    }
    record("panel %s up %ux%u h %u %u %u v %u %u %u", model == PanelRm68200 ? "rm68200" : "rm68191",
           unsigned(timing->width), unsigned(timing->height), unsigned(timing->hsync), unsigned(timing->hfp),
           unsigned(timing->hbp), unsigned(timing->vsync), unsigned(timing->vfp), unsigned(timing->vbp));
    return 0;
}

int display_driver_init(const DisplayTiming *timing)
{
    if (!timing)
        return 1;
    if (board().failDisplayDriver)
        return int(board().failDisplayDriver);
    record("display controller %ux%u h %u %u %u v %u %u %u polarity 0x%x", unsigned(timing->width),
           unsigned(timing->height), unsigned(timing->hsync), unsigned(timing->hfp), unsigned(timing->hbp),
           unsigned(timing->vsync), unsigned(timing->vfp), unsigned(timing->vbp), unsigned(timing->polarityFlags));
    display_init(timing);
    return 0;
}

namespace Detail {

void resetBoard()
{
    for (std::uint64_t id : board().touch.timers)
        RtosSim::cancelTimedInterrupt(id);
    Board &b = board();
    b.~Board();
    new (&b) Board();
}

} // namespace Detail

} // namespace Mcu

namespace McuSim {

void setTouchScript(const std::vector<TouchEvent> &events)
{
    for (const TouchEvent &e : events) {
        board().touch.timers.push_back(
            RtosSim::addTimedInterrupt(e.atMs * 1000, 16 + int(kGpio3Combined16To31Irq), [e] {
                Touch &t = board().touch;
                if (!t.answering) {
                    ++t.ignoredEvents;
                    return;
                }
                t.pressed = e.pressed;
                t.x = e.x;
                t.y = e.y;
                const unsigned count = e.pressed ? (t.fault == TouchFault::ReportFifteen ? 15u : 1u) : 0u;
                t.status = static_cast<std::uint8_t>(0x80 | count);
                pulseTouchInterrupt();
            }));
    }
}

void setTouchFault(TouchFault fault)
{
    board().touch.fault = fault;
}
void failTouchReads(unsigned reads)
{
    board().touch.failReads = reads;
}
unsigned touchEventsIgnored()
{
    return board().touch.ignoredEvents;
}
const std::vector<std::uint8_t> &touchConfigurationWritten()
{
    return board().touch.written;
}
const std::vector<unsigned> &touchRecordReads()
{
    return board().touch.recordReads;
}
void setHaltHandler(void (*handler)())
{
    Mcu::haltHandler = handler;
}

const std::string &uartOutput()
{
    return board().uartText;
}

void failPanelInit(int status)
{
    board().failPanel = std::uint32_t(status);
}
void failDisplayDriverInit(int status)
{
    board().failDisplayDriver = std::uint32_t(status);
}

} // namespace McuSim
