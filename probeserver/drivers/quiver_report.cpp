/*
 * Builds a command in the record's command buffer, sends it as one full packet and checks the
 * packet that comes back. The put calls append parameters after the code, exchange sends and
 * receives, and only then do the reply accessors have data. Both buffers belong to the record, so
 * a new Report overwrites the last command and its exchange the last reply; results must be copied
 * out first. Errors carry the command's name.
 */
#include "probeserver/drivers/quiver_report.h"

#include <algorithm>

namespace quiver::drivers::qv {

using namespace probe::status;

const char *commandName(std::uint8_t code)
{
    switch (code) {
    case SwdConnect:
        return "Quiver SWD connect";
    case JtagConnect:
        return "Quiver JTAG connect";
    case ReadDpAp:
        return "Quiver DP/AP read";
    case WriteDpAp:
        return "Quiver DP/AP write";
    case ClearErrors:
        return "Quiver clear errors";
    case HoldReset:
        return "Quiver hold reset";
    case TimedReset:
        return "Quiver timed reset";
    case RepeatWrite:
        return "Quiver repeat write";
    case RepeatRead:
        return "Quiver repeat read";
    case WireDisconnect:
        return "Quiver wire disconnect";
    case Transfers:
        return "Quiver transfers";
    case SetSpeed:
        return "Quiver set speed";
    case GetSpeed:
        return "Quiver get speed";
    case Diagnostics:
        return "Quiver diagnostics";
    case RawRead:
        return "Quiver raw DP/AP read";
    case CountTaps:
        return "Quiver count TAPs";
    case ProbeTime:
        return "Quiver probe time";
    case ReadId:
        return "Quiver read ID";
    case Version:
        return "Quiver version";
    case SetIdleCycles:
        return "Quiver set idle cycles";
    case GetIdleCycles:
        return "Quiver get idle cycles";
    default:
        return "Quiver command";
    }
}

Report::Report(ProbeRecord &record, std::uint8_t code) : record_(record), code_(code)
{
    // Clearing first matters because the whole packet is sent: bytes of a longer earlier command
    // would otherwise follow this one's parameters.
    record_.command.fill(0); // report ID 0 and the padding
    record_.command[1] = code;
}

void Report::put8(std::uint32_t value)
{
    // With 64-byte packets the code and 63 parameter bytes fit. One more clears `fits_`, which is
    // not set again, and exchange then refuses to send the cut-off command.
    if (length_ + 1 > std::min<std::size_t>(record_.packetSize, kMaxPacketSize)) {
        fits_ = false;
        return;
    }
    record_.command[1 + length_++] = static_cast<std::uint8_t>(value);
}

void Report::put16(std::uint32_t value)
{
    // Low byte first: 0x1234 goes out as 34 12. put32 builds on this, so words are little-endian
    // too.
    put8(value);
    put8(value >> 8);
}

void Report::put32(std::uint32_t value)
{
    put16(value);
    put16(value >> 16);
}

void Report::set16(std::size_t offset, std::uint32_t value)
{
    // Only bytes already put can be changed; otherwise the call does nothing.
    if (offset + 2 > length_)
        return;
    record_.command[1 + offset] = static_cast<std::uint8_t>(value);
    record_.command[2 + offset] = static_cast<std::uint8_t>(value >> 8);
}

ProbeResult Report::exchange(bool echoed)
{
    const probe::ProbeError failed{kTransferError, commandName(code_)};
    // Until a full reply has arrived the length is 0, so after a failed exchange the accessors
    // return 0 and not data of an earlier command.
    record_.answerLength = 0;
    const std::uint32_t size = record_.packetSize;
    if (!fits_ || record_.io == nullptr || size < kMinPacketSize || size > kMaxPacketSize)
        return failed;
    if (!record_.io->write(record_.command, size))
        return failed;
    record_.answer.fill(0);
    const std::size_t got = record_.io->read(std::span(record_.answer).first(size), size);
    if (got != size)
        return failed;
    record_.answerLength = got;
    // The length is already set here, so the reply can still be read after a wrong echo.
    if (echoed && record_.answer[0] != code_)
        return failed;
    return kOk;
}

std::uint8_t Report::byte(std::size_t at) const
{
    return at < record_.answerLength ? record_.answer[at] : 0;
}

std::uint16_t Report::u16(std::size_t at) const
{
    return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
}

std::uint32_t Report::u32(std::size_t at) const
{
    // The upper half is widened before the shift; as a 16-bit value it would be promoted to signed
    // int and could overflow.
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
}

std::span<const std::uint8_t> Report::bytes(std::size_t from, std::size_t count) const
{
    // Also keeps the subtraction below from wrapping.
    if (from >= record_.answerLength)
        return {};
    return std::span<const std::uint8_t>(record_.answer).subspan(from, std::min(count, record_.answerLength - from));
}

ProbeResult Report::wireAnswer(std::size_t at) const
{
    const std::uint8_t answer = byte(at);
    if (answer == kWireOk)
        return kOk;
    // The whole byte must equal 1; the mask applies only to the ACK bits stored in the error.
    probe::ProbeError error{kWireAckFault, commandName(code_)};
    error.ack = answer & probe::ack::kMask;
    return error;
}

ProbeResult Report::statusByte(std::size_t at) const
{
    if (byte(at) == 0)
        return kOk;
    // The probe's own code is dropped here; callers that need it read the byte themselves.
    return probe::ProbeError{kProbeFailure, commandName(code_)};
}

ProbeResult plainCommand(Report &report)
{
    if (ProbeResult status = report.exchange(true); status != kOk)
        return status;
    return report.statusByte(1);
}

} // namespace quiver::drivers::qv
