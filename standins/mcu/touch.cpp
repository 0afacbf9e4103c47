// The touch controller on the I2C bus: its reset, its configuration block,
// its status and point records, and the touch script that drives it.
//
// The register map here is written from the controller's side on purpose
// (see README.md): the board port's driver is checked against it, not with
// it.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_state.h"
#include "standins/mcu/mcu_touch.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"

namespace {

using namespace Mcu;

// Models the touch controller as one shared Touch state that the script, the reset line and the
// I2C calls all work on. setTouchScript schedules a timed interrupt for each event; when it fires,
// the handler stores the point and status and pulses the interrupt pin. i2c_read then serves the
// status and point records from that state, and writing zero to the status register clears it. The
// controller answers only after its reset line has gone low and then high, and events before that
// are counted and dropped.
constexpr std::uint16_t ProductIdRegister = 0x8140;
constexpr std::uint16_t ConfigurationRegister = 0x8047;
constexpr std::size_t ConfigurationSize = 186;
constexpr std::size_t ChecksumByte = 184;
constexpr std::uint16_t StatusRegister = 0x814E;
constexpr std::uint16_t PointRecordsRegister = 0x814F;
constexpr std::size_t PointRecordSize = 8;
constexpr std::uint8_t StatusBufferReady = 0x80;
constexpr unsigned StatusPointCount = 15;

// Everything here returns to its initial value in resetTouch, including the chosen fault and
// pending read failures, so tests must set those after a reset.
struct Touch {
    bool answering = false;
    bool resetSeenLow = false;
    McuSim::TouchFault fault = McuSim::TouchFault::None;
    unsigned failReads = 0;
    std::uint8_t status = 0;
    bool pressed = false;
    int x = 0, y = 0;
    std::vector<std::uint8_t> configuration;
    // Holds only what the driver wrote, whereas configuration also holds the block loaded at
    // reset.
    std::vector<std::uint8_t> written;
    std::vector<unsigned> recordReads;
    std::vector<std::uint64_t> timers;
    unsigned ignoredEvents = 0;
    McuSim::TouchOffScreen offScreen;
    std::set<int> offScreenLines;
};

Touch &touch()
{
    static Touch t;
    return t;
}

std::vector<std::uint8_t> freshConfiguration(McuSim::TouchFault fault)
{
    std::vector<std::uint8_t> c(ConfigurationSize, 0);
    c[0] = 0x41; // version
    // Sizes are stored low byte first: 540 is 0x21C, so 0x1C and then 0x02.
    c[1] = 540 & 0xFF;
    c[2] = 540 >> 8;
    c[3] = 960 & 0xFF;
    c[4] = 960 >> 8;
    c[5] = 5;    // touch points
    c[6] = 0x0D; // trigger mode bits 1..0 = 1
    for (std::size_t i = 7; i < ChecksumByte; ++i)
        c[i] = static_cast<std::uint8_t>(i * 7);
    unsigned sum = 0;
    for (std::size_t i = 0; i < ChecksumByte; ++i)
        sum += c[i];
    // The negated sum makes bytes 0 to 184 add up to 0 modulo 256: a sum ending in 0x30 gives the
    // checksum 0xD0.
    c[ChecksumByte] = static_cast<std::uint8_t>(-sum);
    // Flipping some bits always changes the byte, so the sum can no longer be zero.
    if (fault == McuSim::TouchFault::BadChecksum)
        c[ChecksumByte] ^= 0x5A;
    c[ChecksumByte + 1] = 0;
    return c;
}

// Fills one record for each point the status register reports, as far as whole records fit: a
// 40-byte read from the first record returns at most 5, even with 15 points reported. After the
// status is cleared the count is 0 and the data stays zero.
void readPointRecords(Touch &t, std::uint16_t reg, std::uint8_t *data, std::size_t size)
{
    t.recordReads.push_back(static_cast<unsigned>(size));
    const unsigned count = t.status & StatusPointCount;
    for (std::size_t record = 0;
         record < count && (record + 1) * PointRecordSize <= size + (reg - PointRecordsRegister); ++record) {
        std::uint8_t *r = data + record * PointRecordSize;
        r[0] = static_cast<std::uint8_t>(record);
        // Each further point lies one pixel to the right, which keeps the records distinct when
        // fifteen are reported.
        r[1] = static_cast<std::uint8_t>(t.x + int(record));
        r[2] = static_cast<std::uint8_t>((t.x + int(record)) >> 8);
        r[3] = static_cast<std::uint8_t>(t.y);
        r[4] = static_cast<std::uint8_t>(t.y >> 8);
        r[5] = 20;
    }
}

// A point off the screen (known once the display is up; the controller's
// configured resolution need not be the screen's) touches nothing.
void noteOffScreen(Touch &t, const McuSim::TouchEvent &e)
{
    const int width = McuSim::displayWidth(), height = McuSim::displayHeight();
    // Releases carry no real position, so they are not checked.
    if (!e.pressed || width <= 0 || height <= 0 || (e.x >= 0 && e.y >= 0 && e.x < width && e.y < height))
        return;
    McuSim::TouchOffScreen &off = t.offScreen;
    // The first line and the screen size are kept from the first miss; later ones only raise the
    // count.
    if (off.lines == 0) {
        off.firstLine = e.line;
        off.width = width;
        off.height = height;
    }
    // A drag's events share their line: count the line once.
    t.offScreenLines.insert(e.line);
    off.lines = static_cast<unsigned>(t.offScreenLines.size());
}

} // namespace

namespace Mcu {

void i2c_init(std::uint32_t baud)
{
    Detail::record("i2c %u", unsigned(baud));
}

int i2c_write(std::uint8_t address, std::uint16_t reg, const std::uint8_t *data, std::size_t size)
{
    Touch &t = touch();
    if (address != McuSim::kTouchAddress || !t.answering)
        return 1;
    if (reg == StatusRegister && size >= 1) {
        // Other values are accepted without effect, so the status stays until a zero is written.
        if (data[0] == 0)
            t.status = 0;
        return 0;
    }
    // The block is taken only when written whole from its first register. Other writes succeed and
    // change nothing.
    if (reg == ConfigurationRegister && size == ConfigurationSize) {
        t.written.assign(data, data + size);
        t.configuration.assign(data, data + size);
        return 0;
    }
    return 0;
}

int i2c_read(std::uint8_t address, std::uint16_t reg, std::uint8_t *data, std::size_t size)
{
    Touch &t = touch();
    if (address != McuSim::kTouchAddress || !t.answering)
        return 1;
    // Only reads that would otherwise be answered use up a failure. The code 2 differs from the 1
    // for no answer.
    if (t.failReads) {
        --t.failReads;
        return 2;
    }
    // Registers without a case below therefore read as zero, as do bytes past the end of the
    // configuration.
    std::memset(data, 0, size);
    if (reg == ProductIdRegister) {
        const char *id = t.fault == McuSim::TouchFault::WrongId ? "912" : "911";
        // Four bytes include the string's terminating zero; a shorter read gets only the leading
        // digits.
        std::memcpy(data, id, std::min<std::size_t>(size, 4));
        return 0;
    }
    if (reg >= ConfigurationRegister && reg < ConfigurationRegister + ConfigurationSize) {
        for (std::size_t i = 0; i < size && reg - ConfigurationRegister + i < t.configuration.size(); ++i)
            data[i] = t.configuration[reg - ConfigurationRegister + i];
        return 0;
    }
    if (reg == StatusRegister) {
        data[0] = t.status;
        return 0;
    }
    if (reg >= PointRecordsRegister)
        readPointRecords(t, reg, data, size);
    return 0;
}

namespace Detail {

void touchResetLine(bool level)
{
    Touch &t = touch();
    if (!level) {
        t.resetSeenLow = true;
        t.answering = false;
        return;
    }
    // Coming out of reset loads a new configuration, so anything the driver wrote earlier is gone.
    if (t.resetSeenLow && t.fault != McuSim::TouchFault::NoAnswer) {
        t.answering = true;
        t.configuration = freshConfiguration(t.fault);
        t.status = 0;
    }
}

void resetTouch()
{
    // Timers must be cancelled before the state is replaced, because their ids are lost with it
    // and an old event could otherwise fire into the next run.
    for (std::uint64_t id : touch().timers)
        RtosSim::cancelTimedInterrupt(id);
    touch() = Touch{};
}

} // namespace Detail

} // namespace Mcu

namespace McuSim {

void setTouchScript(const std::vector<TouchEvent> &events)
{
    for (const TouchEvent &e : events) {
        // The event is captured by value, since it fires long after the caller's list may be gone.
        // Calls add up: a second script joins the first.
        touch().timers.push_back(RtosSim::addTimedInterrupt(e.atMs * 1000, 16 + int(kGpio3Combined16To31Irq), [e] {
            Touch &t = touch();
            if (!t.answering) {
                ++t.ignoredEvents;
                return;
            }
            noteOffScreen(t, e);
            t.pressed = e.pressed;
            t.x = e.x;
            t.y = e.y;
            const unsigned count = e.pressed ? (t.fault == TouchFault::ReportFifteen ? 15u : 1u) : 0u;
            // The state is complete before the pin is pulsed, so a handler run by the pulse reads
            // the new point. One finger gives 0x81, fifteen give 0x8F and a release gives 0x80.
            t.status = static_cast<std::uint8_t>(StatusBufferReady | count);
            Detail::pulseGpioInput(kTouchIntPort, kTouchIntPin);
        }));
    }
}

// The faults act at different moments: no answer and a bad checksum when reset is released, a
// wrong id at each read of it, fifteen points when an event fires. Set the first two before the
// driver resets the controller.
void setTouchFault(TouchFault fault)
{
    touch().fault = fault;
}
void failTouchReads(unsigned reads)
{
    touch().failReads = reads;
}
unsigned touchEventsIgnored()
{
    return touch().ignoredEvents;
}
const TouchOffScreen &touchEventsOffScreen()
{
    return touch().offScreen;
}
const std::vector<std::uint8_t> &touchConfigurationWritten()
{
    return touch().written;
}
const std::vector<unsigned> &touchRecordReads()
{
    return touch().recordReads;
}

} // namespace McuSim
