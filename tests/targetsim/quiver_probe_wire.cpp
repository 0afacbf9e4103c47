// The wire work of the simulated Quiver-protocol probe: SWJ sequences,
// DP/AP accesses under SWD and JTAG, TAP counting and IDCODE scans.
#include "tests/targetsim/quiver_probe.h"

#include <utility>

namespace TargetSim {

namespace {
constexpr uint8_t kRdbuff = 0x0E;
constexpr unsigned kMaxChain = 64; // bits shifted to flush the chain when counting
} // namespace

void QuiverProbe::swjBits(unsigned count, uint64_t bits)
{
    instructions_.assign(instructions_.size(), 0xFFFFFFFF);
    for (unsigned i = 0; i < count; ++i) {
        const bool bit = (bits >> i) & 1;
        // In JTAG mode SWDIO/TMS also clocks the scan chain (TDI held high).
        if (target_.dp().wire() == DebugPort::Wire::Jtag)
            target_.jtag().clock(bit, true);
        const uint8_t b = bit ? 1 : 0;
        target_.dp().swjSequence(&b, 1);
    }
}

bool QuiverProbe::jtagClock(bool tms, bool tdi)
{
    if (target_.dp().wire() != DebugPort::Wire::Jtag)
        return true; // the TAPs are not on the wire: TDO floats high
    return target_.jtag().clock(tms, tdi);
}

Ack QuiverProbe::access(uint8_t core, uint8_t request, uint32_t &value, bool raw)
{
    request &= 0x0F;
    const bool ap = request & 1;
    const bool read = request & 2;
    if (port_ == Port::Swd) {
        // No WAIT retries here: the host sees every acknowledge.
        Ack ack = target_.dp().transaction(request, value);
        if (ack == Ack::Ok && ap && read && !raw)
            ack = target_.dp().transaction(kRdbuff, value);
        return ack;
    }
    if (port_ != Port::Jtag)
        return Ack::NoAck;
    if (raw && read && request == kRdbuff) {
        value = jtagPosted_;
        return Ack::Ok;
    }
    const Ack ack = jtagAccess(core, request, value);
    if (raw && read && ap && ack == Ack::Ok)
        std::swap(value, jtagPosted_);
    return ack;
}

Ack QuiverProbe::jtagAccess(uint8_t tap, uint8_t request, uint32_t &value)
{
    if (tap >= irLengths_.size() || target_.dp().wire() != DebugPort::Wire::Jtag || tap >= target_.jtag().size() ||
        !target_.jtag().config(tap).debugPort)
        return Ack::NoAck;
    auto scan = [&](uint32_t instruction, uint8_t req, uint32_t data, uint32_t &result) {
        if (instructions_.size() != irLengths_.size() || instructions_[tap] != instruction)
            irScan(tap, instruction);
        const uint64_t out = (uint64_t(data) << 3) | ((req >> 1) & 6) | ((req >> 1) & 1);
        const uint64_t captured = drScan(tap, out);
        result = static_cast<uint32_t>(captured >> 3);
        return (captured & 7) == 0b010 ? Ack::Ok : (captured & 7) == 0b001 ? Ack::Wait : Ack::NoAck;
    };
    uint32_t ignored = 0;
    if (request == 0x00) // a DP write of address 0 is the ABORT scan
        return scan(JtagChain::kAbort, 0, value, ignored);
    const uint32_t instruction = (request & 1) ? JtagChain::kApacc : JtagChain::kDpacc;
    const Ack ack = scan(instruction, request, value, ignored);
    if (ack != Ack::Ok || !(request & 2))
        return ack;
    // A JTAG-DP read's data arrives with the next scan: read RDBUFF.
    return scan(JtagChain::kDpacc, kRdbuff, 0, value);
}

void QuiverProbe::irScan(uint8_t tap, uint32_t instruction)
{
    // From Run-Test/Idle through Shift-IR; the other TAPs get BYPASS.
    jtagClock(true, true);
    jtagClock(true, true);
    jtagClock(false, true);
    jtagClock(false, true);
    unsigned total = 0;
    for (unsigned length : irLengths_)
        total += length;
    unsigned n = 0;
    for (size_t t = 0; t < irLengths_.size(); ++t)
        for (unsigned b = 0; b < irLengths_[t]; ++b)
            jtagClock(++n == total, t == tap ? (b < 32 && ((instruction >> b) & 1)) : true);
    jtagClock(true, true);  // Update-IR
    jtagClock(false, true); // Run-Test/Idle
    instructions_.assign(irLengths_.size(), 0xFFFFFFFF);
    instructions_[tap] = instruction;
}

uint64_t QuiverProbe::drScan(uint8_t tap, uint64_t data)
{
    // Shift-DR through the one-bit BYPASS registers of the other TAPs.
    jtagClock(true, true);
    jtagClock(false, true);
    jtagClock(false, true);
    const unsigned total = static_cast<unsigned>(irLengths_.size()) - 1 + 35;
    uint64_t captured = 0;
    unsigned n = 0;
    for (size_t t = 0; t < irLengths_.size(); ++t) {
        const unsigned bits = t == tap ? 35 : 1;
        for (unsigned b = 0; b < bits; ++b) {
            const bool in = t == tap && ((data >> b) & 1);
            const bool out = jtagClock(++n == total, in);
            if (t == tap && out)
                captured |= uint64_t(1) << b;
        }
    }
    jtagClock(true, true);  // Update-DR
    jtagClock(false, true); // Run-Test/Idle
    for (uint32_t i = 0; i < idleCycles_ && i < 256; ++i)
        jtagClock(false, true);
    return captured;
}

uint8_t QuiverProbe::countTaps()
{
    // Every TAP in BYPASS, then count the one-bit registers a 1 passes through.
    jtagClock(true, true);
    jtagClock(true, true);
    jtagClock(false, true);
    jtagClock(false, true); // Shift-IR
    for (unsigned i = 0; i < kMaxChain * 8; ++i)
        jtagClock(false, true);
    jtagClock(true, true);  // Exit1-IR
    jtagClock(true, true);  // Update-IR
    jtagClock(true, true);  // Select-DR
    jtagClock(false, true); // Capture-DR
    jtagClock(false, true); // Shift-DR
    for (unsigned i = 0; i < kMaxChain; ++i)
        jtagClock(false, false);
    unsigned count = 0;
    while (count < kMaxChain && !jtagClock(false, true))
        ++count;
    jtagClock(true, true);  // Exit1-DR
    jtagClock(true, true);  // Update-DR
    jtagClock(false, true); // Run-Test/Idle
    instructions_.assign(irLengths_.size(), 0xFFFFFFFF);
    return static_cast<uint8_t>(count);
}

uint32_t QuiverProbe::readIdcode(uint8_t tap)
{
    // Test-Logic-Reset loads IDCODE into every TAP; the TAPs nearer TDO come first.
    for (int i = 0; i < 5; ++i)
        jtagClock(true, true);
    jtagClock(false, true); // Run-Test/Idle
    jtagClock(true, true);
    jtagClock(false, true);
    jtagClock(false, true); // Shift-DR
    for (unsigned i = 0; i < 32u * tap; ++i)
        jtagClock(false, true);
    uint32_t id = 0;
    for (unsigned i = 0; i < 32; ++i)
        id |= uint32_t(jtagClock(i == 31, true)) << i;
    jtagClock(true, true);  // Update-DR
    jtagClock(false, true); // Run-Test/Idle
    instructions_.assign(irLengths_.size(), 0xFFFFFFFF);
    return id;
}

} // namespace TargetSim
