/*
 * Answers the QUIVER probe protocol: one command report in, one reply out. process() limits the
 * report to the packet size and passes it to dispatch(), which switches on the first byte and
 * builds the reply, leaving the batch commands to repeatRead(), repeatWrite() and transfers().
 * Target registers are reached through access(), whose Ack often has its own reply byte beside the
 * status, so a reply can say kOk and still carry a failed Ack. The connect commands set port_ and
 * prepare the line, so they come before register accesses.
 */
#include "tests/targetsim/quiver_probe.h"

#include <algorithm>
#include <cstring>

namespace TargetSim {

namespace {

constexpr uint8_t kOk = 0x00;
constexpr uint8_t kError = 0xFF;
constexpr uint8_t kCtrlStatRead = 0x06;
constexpr uint8_t kDpidrRead = 0x02;
constexpr uint32_t kClearAllSticky = 0x1E; // ABORT: STKCMPCLR, STKERRCLR, WDERRCLR, ORUNERRCLR

// Adds exactly `field` bytes: short text is padded with zeros, long text is cut. Text as long as
// the field, such as the 16 characters of the board name, gets no terminating zero.
void putText(Bytes &out, const char *text, size_t field)
{
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < field; ++i)
        out.push_back(i < length ? static_cast<uint8_t>(text[i]) : 0);
}

} // namespace

ProbeConfig quiverProbeConfig(const std::string &serial)
{
    ProbeConfig c;
    c.protocol = ProbeProtocol::Quiver;
    c.productId = 0xDA44;
    c.productName = "Simulated QUIVER probe";
    c.serial = serial;
    return c;
}

QuiverProbe::QuiverProbe(Target &target, const ProbeConfig &config) : SimProbe(target, config) {}

std::optional<Bytes> QuiverProbe::process(const Bytes &command)
{
    if (unplugged_)
        return std::nullopt;
    target_.advance();
    ++commands_;
    // Bytes past the packet size are ignored. An empty command is answered here because dispatch()
    // reads p[0] without a check.
    const size_t length = std::min<size_t>(command.size(), config_.packetSize);
    return deliver(command, length == 0 ? Bytes{0, kError} : dispatch(command.data(), length));
}

std::array<uint8_t, QuiverProbe::kDiagnosticsSize> QuiverProbe::diagnosticsBlock() const
{
    Bytes out;
    putText(out, "QUIVER-SIM-BOARD", 16);
    putText(out, config_.serial.c_str(), 16);
    for (uint8_t i = 1; i <= 8; ++i)
        out.push_back(i);
    putLe32(out, 0xC0FFEE01);
    std::array<uint8_t, kDiagnosticsSize> block{};
    // The copy takes kDiagnosticsSize bytes, so the 44 built above (16 + 16 + 8 + 4) must be at
    // least that many.
    std::copy_n(out.begin(), block.size(), block.begin());
    return block;
}

Bytes QuiverProbe::version() const
{
    Bytes r{Version, kOk};
    if (config_.numericVersion) {
        putLe32(r, kVersionNumber);
        putText(r, kBuildTime, 16);
        putText(r, kBuildDate, 16);
    } else {
        putText(r, kVersionText, 9);
        putText(r, kBuildTime, 16);
        putText(r, kBuildDate, 16);
    }
    return r;
}

Bytes QuiverProbe::dispatch(const uint8_t *p, size_t n)
{
    const uint8_t code = p[0];
    // Reports arrive padded to the packet size; a shorter one lacks parameters.
    auto need = [&](size_t bytes) { return n >= 1 + bytes; };
    const uint8_t *a = p + 1;
    switch (code) {
    case SwdConnect: {
        if (!need(6))
            return {code, kError};
        // The order matters: ones reset the line, 0xE79E switches it from JTAG to SWD, ones reset
        // it again, and zeros idle it before the first request. The DPIDR read then brings the
        // port out of line reset.
        swjBits(64, ~0ull);
        swjBits(64, ~0ull);
        swjBits(16, 0xE79E);
        swjBits(64, ~0ull);
        swjBits(8, 0);
        port_ = Port::Swd;
        uint32_t dpidr = 0;
        const Ack ack = access(0, kDpidrRead, dpidr, false);
        Bytes r{code, kOk, static_cast<uint8_t>(ack)};
        putLe32(r, ack == Ack::Ok ? dpidr : 0);
        return r;
    }
    case JtagConnect:
        swjBits(64, ~0ull);
        swjBits(16, 0xE73C);
        swjBits(64, ~0ull); // Test-Logic-Reset
        port_ = Port::Jtag;
        jtagClock(false, true); // Run-Test/Idle
        // The chain is taken afresh from the target's configuration, with one instructions_ entry
        // for each TAP, so both lists share an index.
        irLengths_.clear();
        for (size_t t = 0; t < target_.jtag().size(); ++t)
            irLengths_.push_back(target_.jtag().config(t).irLength);
        instructions_.assign(irLengths_.size(), 0xFFFFFFFF);
        return {code, kOk};
    case Read:
    case RawRead: {
        if (!need(2))
            return {code, kError};
        uint32_t value = 0;
        const Ack ack = access(a[0], a[1], value, code == RawRead);
        Bytes r{code, static_cast<uint8_t>(ack)};
        putLe32(r, value);
        return r;
    }
    case Write: {
        if (!need(6))
            return {code, kError};
        uint32_t value = getLe32(a + 2);
        // The mask 0x0D drops the read bit (2), so this command cannot turn into a read: request
        // 0x07 becomes 0x05.
        return {code, kOk, static_cast<uint8_t>(access(a[0], a[1] & 0x0D, value, false))};
    }
    case ClearErrors: {
        if (!need(1))
            return {code, kError};
        // The sequence stops at the first Ack that is not Ok, so `after` stays zero when its read
        // is not reached. `before` has to be read ahead of the ABORT write, which clears the
        // sticky flags it reports.
        uint32_t before = 0, after = 0, abort = kClearAllSticky;
        Ack ack = access(a[0], kCtrlStatRead, before, false);
        if (ack == Ack::Ok)
            ack = access(a[0], 0x00, abort, false);
        if (ack == Ack::Ok)
            ack = access(a[0], kCtrlStatRead, after, false);
        Bytes r{code, kOk, static_cast<uint8_t>(ack)};
        putLe32(r, before);
        putLe32(r, after);
        return r;
    }
    case HoldReset:
        if (!need(1))
            return {code, kError};
        target_.setResetPin(a[0] != 0);
        return {code, kOk, static_cast<uint8_t>(target_.resetPin() ? 1 : 0)};
    case TimedReset:
        if (!need(4))
            return {code, kError};
        target_.setResetPin(false);
        target_.setResetPin(true);
        return {code, kOk, static_cast<uint8_t>(target_.resetPin() ? 1 : 0)};
    case RepeatWrite:
        return repeatWrite(a, n - 1);
    case RepeatRead:
        return repeatRead(a, n - 1);
    case Disconnect:
        port_ = Port::None;
        return {code, kOk};
    case Transfers:
        return transfers(a, n - 1);
    case SetSpeed:
        if (!need(4) || getLe32(a) == 0)
            return {code, kError};
        speedHz_ = getLe32(a);
        return {code, kOk};
    case GetSpeed: {
        Bytes r{code, kOk};
        putLe32(r, speedHz_);
        return r;
    }
    case Diagnostics: {
        Bytes r{code, kOk};
        const auto block = diagnosticsBlock();
        r.insert(r.end(), block.begin(), block.end());
        return r;
    }
    case CountTaps:
        if (port_ == Port::None)
            return {code, kError, 0};
        return {code, kOk, port_ == Port::Jtag ? countTaps() : uint8_t{1}};
    case ProbeTime: {
        const auto up = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              started_);
        // This reply has no status byte: the milliseconds follow the code directly, and the 32-bit
        // value wraps after about 49.7 days.
        Bytes r{code};
        putLe32(r, static_cast<uint32_t>(up.count()));
        return r;
    }
    case ReadId: {
        if (!need(1))
            return {code, kError};
        uint32_t id = 0;
        // JTAG reads the ID of the TAP numbered in a[0]; SWD ignores that byte and reads DPIDR.
        // With no port connected the command fails.
        if (port_ == Port::Jtag) {
            if (a[0] >= irLengths_.size())
                return {code, kError};
            id = readIdcode(a[0]);
        } else if (port_ != Port::Swd || access(0, kDpidrRead, id, false) != Ack::Ok) {
            return {code, kError};
        }
        Bytes r{code, kOk};
        putLe32(r, id);
        return r;
    }
    case Version:
        return version();
    case SetIdleCycles:
        if (!need(4))
            return {code, kError};
        idleCycles_ = getLe32(a);
        return {code, kOk};
    case GetIdleCycles: {
        Bytes r{code, kOk};
        putLe32(r, idleCycles_);
        return r;
    }
    default:
        return {code, kError};
    }
}

Bytes QuiverProbe::repeatRead(const uint8_t *a, size_t n)
{
    if (n < 7)
        return {RepeatRead, kError, 0};
    // Comparing the count with a quotient avoids overflow in count * 4; with 64-byte packets the
    // limit is 15 words.
    const uint32_t count = getLe32(a + 1);
    const uint8_t request = a[5];
    // Four bytes of status before the words.
    if (count > (config_.packetSize - 4u) / 4 || !(request & 2))
        return {RepeatRead, kError, 0};
    Bytes r{RepeatRead, kOk, static_cast<uint8_t>(Ack::Ok), 0};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        const Ack ack = access(a[0], request, value, true);
        // Words read before the failure stay in the reply.
        if (ack != Ack::Ok) {
            r[2] = static_cast<uint8_t>(ack);
            break;
        }
        putLe32(r, value);
    }
    return r;
}

Bytes QuiverProbe::repeatWrite(const uint8_t *a, size_t n)
{
    if (n < 7)
        return {RepeatWrite, kError, 0};
    const uint32_t count = getLe32(a + 1);
    const uint8_t request = a[5];
    // n leaves out the code byte: a full 64-byte report gives n = 63 and room for (63 - 7) / 4 =
    // 14 words. Nothing is written unless the whole batch fits.
    if (count > (n - 7) / 4 || (request & 2))
        return {RepeatWrite, kError, 0};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = getLe32(a + 7 + 4 * i);
        const Ack ack = access(a[0], request, value, false);
        if (ack != Ack::Ok)
            return {RepeatWrite, kOk, static_cast<uint8_t>(ack)};
    }
    return {RepeatWrite, kOk, static_cast<uint8_t>(Ack::Ok)};
}

// Each entry is a request byte, followed by four data bytes if it is a write. Entries run in order
// and stop at the first problem; those before it have taken effect, and their read words are
// returned.
Bytes QuiverProbe::transfers(const uint8_t *a, size_t n)
{
    Bytes r{Transfers, kOk, static_cast<uint8_t>(Ack::Ok), 0, 0, 0};
    if (n < 3) {
        r[1] = kError;
        return r;
    }
    const uint8_t core = a[0];
    const unsigned entries = getLe16(a + 1);
    const size_t room = (config_.packetSize - 6u) / 4; // words the reply holds
    size_t pos = 3;
    uint16_t reads = 0;
    for (unsigned i = 0; i < entries; ++i) {
        if (pos >= n) {
            r[1] = kError; // the report ended before its entries
            break;
        }
        const uint8_t request = a[pos++];
        uint32_t value = 0;
        if (request & 2) {
            // Checked before the access, so a word that cannot be returned is not read from the
            // target either. A 64-byte packet leaves room for 14.
            if (reads == room) {
                r[1] = kError;
                break;
            }
        } else {
            if (pos + 4 > n) {
                r[1] = kError;
                break;
            }
            value = getLe32(a + pos);
            pos += 4;
        }
        const Ack ack = access(core, request, value, false);
        if (ack != Ack::Ok) {
            r[2] = static_cast<uint8_t>(ack);
            break;
        }
        if (request & 2) {
            putLe32(r, value);
            ++reads;
        }
    }
    // The read count is filled in last, low byte first, so it is also right after an early break.
    r[4] = static_cast<uint8_t>(reads);
    r[5] = static_cast<uint8_t>(reads >> 8);
    return r;
}

} // namespace TargetSim
