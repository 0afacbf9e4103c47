// Wire connection, single DP/AP accesses, reset lines, speed and the probe's
// own information of the Quiver-protocol driver.
#include "probeserver/drivers/quiver_driver.h"

#include "armdebug/debug_registers.h"

#include <algorithm>

namespace quiver::drivers {

using namespace probe::status;

namespace {

// The core parameter of DP/AP commands: 0 under SWD, the TAP under JTAG.
bool coreByte(const ProbeRecord &record, std::uint32_t tap, std::uint8_t &core)
{
    // SWD has no TAP index, so `tap` is ignored whatever its value, and callers can run the same
    // code for both wires.
    if (!record.jtag()) {
        core = 0;
        return true;
    }
    // The command has one byte for the TAP. Without this test TAP 256 would narrow to 0 and
    // address TAP 0. Callers turn the false into kInvalidApIndex before they build a report.
    if (tap > 0xFF)
        return false;
    core = static_cast<std::uint8_t>(tap);
    return true;
}

} // namespace

std::uint32_t QuiverDriver::storedSpeed(std::uint32_t index) const
{
    // An index past the array gives the same 0 as a speed not stored yet; a caller cannot tell the
    // two apart.
    return index < speeds_.size() ? speeds_[index] : 0;
}

void QuiverDriver::remember(const ProbeRecord &record, std::uint32_t hz)
{
    // An index outside the array is dropped silently, and the speed command that led here still
    // returns kOk.
    if (record.index < speeds_.size())
        speeds_[record.index] = hz;
}

// Connects and takes the DPIDR from the same reply: echo in [0], status in [1], wire answer in
// [2], DPIDR in [3] to [6]. put8 sends only the low 8 bits of the first two settings.
ProbeResult QuiverDriver::swdConnect(ProbeRecord &record, std::uint32_t setting1, std::uint32_t setting2,
                                     std::uint32_t setting3, std::uint32_t &dpidr)
{
    dpidr = 0;
    qv::Report report(record, qv::SwdConnect);
    report.put8(setting1);
    report.put8(setting2);
    report.put32(setting3);
    ProbeResult status = report.exchange(true);
    // The first check that fails decides the result: a nonzero status byte is reported as 255 and
    // the wire answer is then not looked at.
    if (status == kOk)
        status = report.statusByte(1);
    if (status == kOk)
        status = report.wireAnswer(2);
    if (status != kOk)
        return status;
    dpidr = report.u32(3);
    // Written only after all checks have passed, so a failed connect leaves the protocol fields as
    // they were before the call.
    record.wireProtocol = WireProtocol::Swd;
    record.wireInitialized = 1;
    return kOk;
}

ProbeResult QuiverDriver::jtagConnect(ProbeRecord &record, std::uint32_t setting)
{
    qv::Report report(record, qv::JtagConnect);
    report.put8(setting);
    if (ProbeResult status = qv::plainCommand(report); status != kOk)
        return status;
    record.wireProtocol = WireProtocol::Jtag;
    record.wireInitialized = 1;
    return kOk;
}

ProbeResult QuiverDriver::wireDisconnect(ProbeRecord &record)
{
    qv::Report report(record, qv::WireDisconnect);
    // The status is kept instead of returned at once, so that the fields below are cleared after a
    // failed exchange too.
    const ProbeResult status = report.exchange(true);
    // The wire is down on this side whatever the probe answered.
    record.wireProtocol = WireProtocol::None;
    record.wireInitialized = 0;
    return status;
}

// Serves readDpAp and, with either read code, repeatRead. The reply has the wire answer in [1] and
// the value in [2] to [5]. `value` is zeroed first, so it is 0 whenever the call fails.
ProbeResult QuiverDriver::read(ProbeRecord &record, std::uint8_t code, std::uint32_t tap, std::uint8_t request,
                               std::uint32_t &value)
{
    value = 0;
    std::uint8_t core = 0;
    if (!coreByte(record, tap, core))
        return kInvalidApIndex;
    qv::Report report(record, code);
    report.put8(core);
    report.put8(request);
    // These replies carry the wire answer where others have the echo.
    if (ProbeResult status = report.exchange(false); status != kOk)
        return status;
    if (ProbeResult status = report.wireAnswer(1); status != kOk)
        return status;
    value = report.u32(2);
    return kOk;
}

ProbeResult QuiverDriver::readDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t &value)
{
    return read(record, qv::ReadDpAp, tap, request, value);
}

ProbeResult QuiverDriver::writeDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t value)
{
    std::uint8_t core = 0;
    if (!coreByte(record, tap, core))
        return kInvalidApIndex;
    qv::Report report(record, qv::WriteDpAp);
    report.put8(core);
    report.put8(request);
    report.put32(value);
    if (ProbeResult status = report.exchange(false); status != kOk)
        return status;
    // The wire answer in [2] is tested before the status in [1]: when both are bad, the caller
    // gets the wire fault with its ACK bits, not the general 255.
    if (ProbeResult status = report.wireAnswer(2); status != kOk)
        return status;
    return report.statusByte(1);
}

ProbeResult QuiverDriver::clearErrors(ProbeRecord &record, std::uint32_t tap, std::uint32_t &before,
                                      std::uint32_t &after)
{
    before = 0;
    after = 0;
    std::uint8_t core = 0;
    if (!coreByte(record, tap, core))
        return kInvalidApIndex;
    qv::Report report(record, qv::ClearErrors);
    report.put8(core);
    if (ProbeResult status = qv::plainCommand(report); status != kOk)
        return status;
    // Two words in a row: the first fills [3] to [6], the second [7] to [10].
    before = report.u32(3);
    after = report.u32(7);
    return kOk;
}

// Calls exchange and reads byte 1 itself, because plainCommand would replace the probe's own code
// with 255. The count is in byte 2.
ProbeResult QuiverDriver::countTaps(ProbeRecord &record, std::uint32_t &taps)
{
    taps = 0;
    qv::Report report(record, qv::CountTaps);
    if (ProbeResult status = report.exchange(true); status != kOk)
        return status;
    // The probe's own status byte is the result.
    if (const std::uint8_t code = report.byte(1); code != 0)
        return probe::ProbeError{code, qv::commandName(qv::CountTaps)};
    // The record keeps cores for at most kMaxTaps TAPs.
    taps = std::min<std::uint32_t>(report.byte(2), kMaxTaps);
    record.tapCount = static_cast<std::uint8_t>(taps);
    // Tells scanIds that tapCount can be used without asking the probe again. A count of 0 sets it
    // as well.
    record.coresConfigured = 1;
    return kOk;
}

// Under JTAG a failure part-way leaves the IDs read so far in `ids`; the caller must look at the
// status before using them.
ProbeResult QuiverDriver::scanIds(ProbeRecord &record, std::uint32_t &taps, std::vector<std::uint32_t> &ids)
{
    ids.clear();
    // SWD reads a single ID, and `tap` 0 is only a filler since coreByte ignores it. The count
    // comes from the record, or is 1 when the record has none.
    if (!record.jtag()) {
        std::uint32_t dpidr = 0;
        if (ProbeResult status = readId(record, 0, dpidr); status != kOk)
            return status;
        ids.push_back(dpidr);
        taps = record.tapCount != 0 ? record.tapCount : 1;
        return kOk;
    }
    if (!record.coresConfigured) {
        if (ProbeResult status = countTaps(record, taps); status != kOk)
            return status;
    }
    // Taken from the record so that both ways here agree: TAPs counted just now and TAPs counted
    // by an earlier call.
    taps = record.tapCount;
    for (std::uint32_t tap = 0; tap < taps; ++tap) {
        std::uint32_t id = 0;
        if (ProbeResult status = readId(record, tap, id); status != kOk)
            return status;
        ids.push_back(id);
    }
    return kOk;
}

ProbeResult QuiverDriver::readId(ProbeRecord &record, std::uint32_t tap, std::uint32_t &id)
{
    id = 0;
    std::uint8_t core = 0;
    if (!coreByte(record, tap, core))
        return kInvalidApIndex;
    qv::Report report(record, qv::ReadId);
    report.put8(core);
    if (ProbeResult status = qv::plainCommand(report); status != kOk)
        return status;
    // The echo is in [0] and the status in [1], so the ID starts at [2].
    id = report.u32(2);
    return kOk;
}

ProbeResult QuiverDriver::setSpeed(ProbeRecord &record, std::uint32_t hz)
{
    qv::Report report(record, qv::SetSpeed);
    report.put32(hz);
    if (ProbeResult status = qv::plainCommand(report); status != kOk)
        return status;
    // Stored only once the probe has accepted the command. This is the requested speed; a later
    // getSpeed overwrites it with the one the probe reports.
    remember(record, hz);
    return kOk;
}

ProbeResult QuiverDriver::getSpeed(ProbeRecord &record, std::uint32_t &hz)
{
    hz = 0;
    qv::Report report(record, qv::GetSpeed);
    if (ProbeResult status = qv::plainCommand(report); status != kOk)
        return status;
    hz = report.u32(2);
    remember(record, hz);
    return kOk;
}

ProbeResult QuiverDriver::setIdleCycles(ProbeRecord &record, std::uint32_t cycles)
{
    qv::Report report(record, qv::SetIdleCycles);
    report.put32(cycles);
    return qv::plainCommand(report);
}

ProbeResult QuiverDriver::getIdleCycles(ProbeRecord &record, std::uint32_t &cycles)
{
    cycles = 0;
    qv::Report report(record, qv::GetIdleCycles);
    if (ProbeResult status = qv::plainCommand(report); status != kOk)
        return status;
    cycles = report.u32(2);
    return kOk;
}

ProbeResult QuiverDriver::holdReset(ProbeRecord &record, std::uint32_t level, std::uint32_t &readBack)
{
    readBack = 0;
    qv::Report report(record, qv::HoldReset);
    // Only the low 8 bits of `level` are sent. The level the probe reports comes back as one byte
    // in [2].
    report.put8(level);
    if (ProbeResult status = qv::plainCommand(report); status != kOk)
        return status;
    readBack = report.byte(2);
    return kOk;
}

ProbeResult QuiverDriver::timedReset(ProbeRecord &record, std::uint32_t milliseconds, std::uint32_t &level)
{
    level = 0;
    qv::Report report(record, qv::TimedReset);
    // The duration goes out as a full 32-bit word, while the level in the reply is a single byte.
    report.put32(milliseconds);
    if (ProbeResult status = qv::plainCommand(report); status != kOk)
        return status;
    level = report.byte(2);
    return kOk;
}

ProbeResult QuiverDriver::diagnostics(ProbeRecord &record, std::span<std::uint8_t, qv::kDiagnosticsBytes> block)
{
    // The block is cleared before the command, so a failure leaves zeros, not the caller's old
    // contents.
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    qv::Report report(record, qv::Diagnostics);
    if (ProbeResult status = qv::plainCommand(report); status != kOk)
        return status;
    // A full block needs 2 + 44 = 46 reply bytes. bytes() returns fewer if the reply is shorter,
    // and the rest of the block then stays 0.
    const std::span<const std::uint8_t> bytes = report.bytes(2, block.size());
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return kOk;
}

ProbeResult QuiverDriver::probeTime(ProbeRecord &record, std::uint32_t &time)
{
    time = 0;
    qv::Report report(record, qv::ProbeTime);
    // Neither echo nor status is tested for this command; the time follows directly in [1] to [4].
    if (ProbeResult status = report.exchange(false); status != kOk)
        return status;
    time = report.u32(1);
    return kOk;
}

ProbeResult QuiverDriver::versionDetails(ProbeRecord &record, QuiverVersion &version)
{
    version = {};
    qv::Report report(record, qv::Version);
    if (ProbeResult status = report.exchange(false); status != kOk)
        return status;
    // The whole reply is passed on from byte 0, because the parser's offsets count from there and
    // it checks them against the length of the span.
    version = parseQuiverVersion(report.bytes(0, record.answerLength));
    return kOk;
}

ProbeResult QuiverDriver::version(ProbeRecord &record, std::string &text, std::vector<std::uint32_t> &numbers)
{
    QuiverVersion details;
    // On failure `details` still has its defaults, so the caller gets an empty text and one
    // number, 0. `numbers` holds one entry on success too, 0 when the probe sent a text.
    const ProbeResult status = versionDetails(record, details);
    text = details.text;
    numbers.assign(1, details.number);
    return status;
}

} // namespace quiver::drivers
