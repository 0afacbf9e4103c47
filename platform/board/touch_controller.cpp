/*
 * Brings up the touch controller over I2C and turns its point records into one finger position.
 * The state lives in a single static handle, which start fills with the bus and pin functions
 * before it resets the chip, checks its id and rewrites its configuration. Each poll then reads
 * the status, fetches the records and hands the buffer back. The handle's function pointers are
 * null until start has run, and again after reset, so start must come before poll.
 */
#include "platform/board/touch_controller.h"

#include <cstddef>
#include <cstring>

#include "platform/board/touch_registers.h"
#include "standins/mcu/mcu_board.h"
#include "standins/rtos/task.h"

namespace Oru::Platform::TouchController {

namespace {

namespace Reg = TouchRegisters;

constexpr unsigned ResetPort = 1, ResetPin = 2;
// The status counts up to 15 points; the buffer holds 10 records.
constexpr unsigned MaxPointRecords = 10;

struct TouchHandle {
    int (*send)(std::uint8_t address, std::uint16_t reg, const std::uint8_t *data, std::size_t size);
    int (*receive)(std::uint8_t address, std::uint16_t reg, std::uint8_t *data, std::size_t size);
    void (*delayMs)(std::uint32_t ms);
    void (*pullResetPin)(bool high);
    std::uint8_t address;
    std::uint16_t resolutionX, resolutionY;
    std::uint8_t points[MaxPointRecords * Reg::PointRecordSize];
};
TouchHandle touchHandle{};

void delayMs(std::uint32_t ms)
{
    // Without a current task there is nothing to suspend, so the wait is skipped; the reset
    // timings hold only when start runs in a task. The count is passed on as ticks.
    if (xTaskGetCurrentTaskHandle())
        vTaskDelay(ms);
}

void pullResetPin(bool high)
{
    Mcu::gpio_write(ResetPort, ResetPin, high);
}

std::uint8_t byteSum(const std::uint8_t *bytes, std::size_t count)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

std::uint16_t littleEndian(const std::uint8_t *bytes, std::size_t low, std::size_t high)
{
    return static_cast<std::uint16_t>(bytes[low] | bytes[high] << 8);
}

// The reset sequence with the interrupt line held low, then the line
// handed back to the controller.
void resetController(TouchHandle &h)
{
    Mcu::gpio_pin_init(InterruptPort, InterruptPin, Mcu::GpioOutput, false, Mcu::GpioNoInterrupt);
    Mcu::gpio_pin_init(ResetPort, ResetPin, Mcu::GpioOutput, true, Mcu::GpioNoInterrupt);
    h.pullResetPin(false);
    h.delayMs(20);
    h.address = Reg::BusAddress;
    h.delayMs(1);
    h.pullResetPin(true);
    h.delayMs(5);
    Mcu::gpio_write(InterruptPort, InterruptPin, false);
    h.delayMs(50);
    // Back to an input, so that the board no longer drives the line the controller signals on. Its
    // interrupt stays disabled here.
    Mcu::gpio_pin_init(InterruptPort, InterruptPin, Mcu::GpioInput, false, Mcu::GpioNoInterrupt);
}

bool productIdMatches(TouchHandle &h)
{
    std::uint8_t id[Reg::ProductIdSize] = {};
    return h.receive(h.address, Reg::ProductId, id, sizeof id) == 0 &&
           std::memcmp(id, Reg::ExpectedProductId, sizeof id) == 0;
}

// Reads the configuration, keeps its resolution and writes it back for one
// point and a rising-edge interrupt.
bool rewriteConfiguration(TouchHandle &h)
{
    namespace Byte = Reg::ConfigurationByte;
    std::uint8_t config[Reg::ConfigurationSize];
    if (h.receive(h.address, Reg::Configuration, config, sizeof config) != 0)
        return false;
    // The sum runs through the checksum byte and must wrap to 0: if the bytes before it add up to
    // 0x30, the checksum is 0xD0. A damaged block is rejected before anything is written back.
    if (byteSum(config, Byte::Checksum + 1) != 0)
        return false;
    h.resolutionX = littleEndian(config, Byte::ResolutionXLow, Byte::ResolutionXHigh);
    h.resolutionY = littleEndian(config, Byte::ResolutionYLow, Byte::ResolutionYHigh);
    config[Byte::MaxTouchPoints] = 1;
    config[Byte::InterruptTrigger] = static_cast<std::uint8_t>(config[Byte::InterruptTrigger] & ~Byte::TriggerMask);
    // Must follow the two edits above, since the sum covers both bytes.
    config[Byte::Checksum] = static_cast<std::uint8_t>(-byteSum(config, Byte::Checksum));
    config[Byte::Fresh] = 1;
    return h.send(h.address, Reg::Configuration, config, sizeof config) == 0;
}

} // namespace

bool start()
{
    TouchHandle &h = touchHandle;
    h = TouchHandle{Mcu::i2c_write, Mcu::i2c_read, delayMs, pullResetPin, 0, 0, 0, {}};
    resetController(h);
    // The id check comes first, so a chip that does not match never has its configuration written.
    return productIdMatches(h) && rewriteConfiguration(h);
}

bool poll(bool down, int &x, int &y)
{
    TouchHandle &h = touchHandle;
    std::uint8_t status = 0;
    // A failed read counts as no finger down, whatever the last state was.
    if (h.receive(h.address, Reg::Status, &status, 1) != 0)
        return false;
    if (!(status & Reg::StatusBufferReady))
        return down; // nothing new: unchanged
    unsigned count = status & Reg::StatusPointCount;
    // A count of 15 would need 120 bytes, but the buffer holds 80.
    if (count > MaxPointRecords)
        count = MaxPointRecords;
    bool ok = true;
    if (count)
        ok = h.receive(h.address, Reg::PointRecords, h.points, count * Reg::PointRecordSize) == 0;
    const std::uint8_t bufferFree = 0;
    // Done even with no points or after a failed record read, so the controller gets its buffer
    // back in each case.
    h.send(h.address, Reg::Status, &bufferFree, 1);
    if (!ok || count == 0)
        return false;
    namespace Byte = Reg::PointRecordByte;
    x = littleEndian(h.points, Byte::XLow, Byte::XHigh);
    y = littleEndian(h.points, Byte::YLow, Byte::YHigh);
    return true;
}

void reset()
{
    touchHandle = TouchHandle{};
}

} // namespace Oru::Platform::TouchController
