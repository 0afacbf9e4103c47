// Wire connection, clock, idle cycles, reset lines and version of the CMSIS-DAP driver.
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/drivers/dap_commands.h"
#include "probeserver/drivers/dap_transfer.h"

#include <thread>

namespace quiver::drivers {

using namespace probe::status;

namespace {

// Applied on every connect, so a value from setIdleCycles lasts only until the next one.
constexpr std::uint8_t kConnectIdleCycles = 16;
constexpr std::uint16_t kWaitRetries = 100;
// 32 bytes hold the 256 one bits that the connect sequences send on each side of the switch code.
const std::array<std::uint8_t, 32> kOnes = [] {
    std::array<std::uint8_t, 32> ones{};
    ones.fill(0xFF);
    return ones;
}();
constexpr std::array<std::uint8_t, 2> kJtagToSwd = {0x9E, 0xE7}; // 0xE79E, first bit first
constexpr std::array<std::uint8_t, 2> kSwdToJtag = {0x3C, 0xE7}; // 0xE73C
constexpr std::array<std::uint8_t, 1> kIdle = {0x00};
constexpr std::size_t kMaxVersionText = 64;

} // namespace

CmsisDapDriver::CmsisDapDriver() : sleep([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

// 0 means that no clock is stored, and is also the answer for an index outside the table.
std::uint32_t CmsisDapDriver::storedClock(std::uint32_t index) const
{
    return index < clocks_.size() ? clocks_[index] : 0;
}

// The next connect then goes back to the default clock.
void CmsisDapDriver::forgetClock(std::uint32_t index)
{
    if (index < clocks_.size())
        clocks_[index] = 0;
}

ProbeResult CmsisDapDriver::connectCommon(ProbeRecord &record, std::uint8_t port)
{
    ProbeResult status = dap::connect(record, port);
    if (status != kOk)
        return status;
    std::uint32_t clock = storedClock(record.index);
    // With nothing stored the default is used and remembered, so later connects and getSpeed find
    // it.
    if (clock == 0) {
        clock = kDefaultWireClockHz;
        if (record.index < clocks_.size())
            clocks_[record.index] = clock;
    }
    status = dap::swjClock(record, clock);
    if (status == kOk)
        status = dap::transferConfigure(record, kConnectIdleCycles, kWaitRetries, 0);
    return status;
}

// Each sequence goes out only if the one before succeeded. The ones reset the SWD side, the 16-bit
// code switches to JTAG, and the second run of ones resets the TAP. On failure the method returns
// before setting the fields below.
ProbeResult CmsisDapDriver::jtagConnect(ProbeRecord &record, std::uint32_t)
{
    ProbeResult status = connectCommon(record, dap::kPortJtag);
    if (status == kOk)
        status = dap::swjSequence(record, 256, kOnes);
    if (status == kOk)
        status = dap::swjSequence(record, 16, kSwdToJtag);
    if (status == kOk)
        status = dap::swjSequence(record, 256, kOnes);
    if (status != kOk)
        return status;
    record.tapState = TapState::TestLogicReset; // TMS held high
    record.wireProtocol = WireProtocol::Jtag;
    record.wireInitialized = 1;
    return kOk;
}

ProbeResult CmsisDapDriver::swdConnect(ProbeRecord &record, std::uint32_t, std::uint32_t, std::uint32_t,
                                       std::uint32_t &dpidr)
{
    dpidr = 0;
    ProbeResult status = connectCommon(record, dap::kPortSwd);
    if (status == kOk)
        status = dap::swdConfigure(record, 0);
    if (status == kOk)
        status = dap::swjSequence(record, 256, kOnes);
    if (status == kOk)
        status = dap::swjSequence(record, 16, kJtagToSwd);
    if (status == kOk)
        status = dap::swjSequence(record, 256, kOnes);
    // The line has to idle low after the reset before the first SWD request.
    if (status == kOk)
        status = dap::swjSequence(record, 8, kIdle);
    if (status != kOk)
        return status;
    // Set before the ID read, so the record says SWD even if that read fails.
    record.wireProtocol = WireProtocol::Swd;
    status = dap::transferRead(record, 0, armdebug::Dpidr::kRead, dpidr);
    // A DPIDR of 0 does not count as a connection although the status is still kOk, so callers
    // should check the flag or dpidr too.
    record.wireInitialized = status == kOk && dpidr != 0 ? 1 : 0;
    return status;
}

ProbeResult CmsisDapDriver::wireDisconnect(ProbeRecord &record)
{
    const ProbeResult status = dap::disconnect(record);
    // Cleared whatever the command returned, so a failed disconnect still requires a new connect.
    record.wireProtocol = WireProtocol::None;
    record.wireInitialized = 0;
    return status;
}

ProbeResult CmsisDapDriver::setSpeed(ProbeRecord &record, std::uint32_t hz)
{
    const ProbeResult status = dap::swjClock(record, hz);
    // A rejected speed leaves the stored one in place for the next connect.
    if (status == kOk && record.index < clocks_.size())
        clocks_[record.index] = hz;
    return status;
}

ProbeResult CmsisDapDriver::getSpeed(ProbeRecord &record, std::uint32_t &hz)
{
    // Answers from the stored value without asking the probe; a closed probe reports 0.
    hz = record.isOpen ? storedClock(record.index) : 0;
    return kOk;
}

ProbeResult CmsisDapDriver::setIdleCycles(ProbeRecord &record, std::uint32_t cycles)
{
    // The count is cut to its low byte, so 256 sends 0. The retry count is sent again because one
    // command carries all these settings, and any failure becomes kProbeFailure.
    return dap::transferConfigure(record, static_cast<std::uint8_t>(cycles), kWaitRetries, 0) == kOk ? kOk
                                                                                                     : kProbeFailure;
}

ProbeResult CmsisDapDriver::holdReset(ProbeRecord &record, std::uint32_t level, std::uint32_t &readBack)
{
    const bool high = level != 0;
    std::uint8_t pins = 0;
    // An empty select mask drives no pin, so this only reads the current levels.
    ProbeResult status = dap::swjPins(record, 0, 0, pins);
    if (status != kOk)
        return status;
    // Writes only while the line differs from the wanted level, at most twice. With the line high
    // and level 0, the first pass clears the reset bit and reads back; if it is still high, a
    // second pass follows. A line that never follows still ends in kOk, so readBack is what tells.
    for (int attempt = 0; attempt < 2 && (((pins & dap::kResetPin) != 0) != high); ++attempt) {
        const auto output = static_cast<std::uint8_t>((pins & ~dap::kResetPin) | (high ? dap::kResetPin : 0));
        status = dap::swjPins(record, output, dap::kResetPin, pins);
        if (status != kOk)
            return status;
    }
    const bool lineHigh = (pins & dap::kResetPin) != 0;
    std::uint8_t config = 0;
    if (record.hasBootCtrl && dap::bootConfig(record, dap::BootOperation::Get, 0, config) == kOk) {
        std::uint8_t answer = 0;
        // The answer is the reset line's level; the boot pins follow it as well as they can.
        (void)dap::bootConfig(record, lineHigh ? dap::BootOperation::ApplyOff : dap::BootOperation::ApplyOn, 0, answer);
    }
    readBack = lineHigh ? 1 : 0;
    return kOk;
}

ProbeResult CmsisDapDriver::timedReset(ProbeRecord &record, std::uint32_t milliseconds, std::uint32_t &level)
{
    std::uint32_t readBack = 0;
    ProbeResult status = holdReset(record, 0, readBack);
    if (status != kOk)
        return status;
    // The wait is 3 ms shorter than requested: 10 sleeps 7, 4 sleeps 1, and anything below 4
    // sleeps 0, which also keeps the unsigned subtraction from wrapping.
    sleep(std::chrono::milliseconds(milliseconds < 4 ? 0 : milliseconds - 3));
    status = holdReset(record, 1, readBack);
    level = readBack;
    return status;
}

ProbeResult CmsisDapDriver::version(ProbeRecord &record, std::string &text, std::vector<std::uint32_t> &numbers)
{
    numbers.assign(2, 0); // the probe reports no version numbers
    text.clear();
    std::vector<std::uint8_t> data;
    ProbeResult status = dap::info(record, 4, data);
    if (status == kOk && !data.empty()) {
        for (std::uint8_t c : data) {
            // The text ends at the first zero byte or at 64 characters, whichever comes first.
            if (c == 0 || text.size() == kMaxVersionText)
                break;
            text.push_back(static_cast<char>(c));
        }
    }
    // Only the status of this second query counts; its bytes are dropped and text keeps the first
    // answer even if it fails.
    if (status == kOk)
        status = dap::info(record, 2, data);
    return status;
}

ProbeResult CmsisDapDriver::resetTarget(ProbeRecord &record)
{
    return dap::resetTarget(record);
}

} // namespace quiver::drivers
