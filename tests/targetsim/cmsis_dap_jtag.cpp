// JTAG commands and the IR/DR scans of transfers under JTAG.
#include "tests/targetsim/cmsis_dap_probe.h"

#include "tests/targetsim/cmsis_dap_codes.h"

#include <algorithm>

namespace TargetSim {

using namespace DapCodes;

void CmsisDapProbe::irScan(uint8_t index, uint32_t instruction)
{
    // From Run-Test/Idle through Shift-IR; the other TAPs get BYPASS.
    jtagClock(true, true);
    jtagClock(true, true);
    jtagClock(false, true);
    jtagClock(false, true);
    unsigned total = 0;
    for (uint8_t length : irLengths_)
        total += length;
    unsigned n = 0;
    for (size_t t = 0; t < irLengths_.size(); ++t) {
        for (unsigned b = 0; b < irLengths_[t]; ++b) {
            const bool bit = t == index ? (b < 32 && ((instruction >> b) & 1)) : true;
            jtagClock(++n == total, bit);
        }
    }
    jtagClock(true, true);  // Update-IR
    jtagClock(false, true); // Run-Test/Idle
    tapInstructions_.assign(irLengths_.size(), 0xFFFFFFFF);
    tapInstructions_[index] = instruction;
}

uint64_t CmsisDapProbe::drScan(uint8_t index, uint64_t data)
{
    // Shift-DR through the one-bit BYPASS registers of the other TAPs.
    jtagClock(true, true);
    jtagClock(false, true);
    jtagClock(false, true);
    const unsigned total = static_cast<unsigned>(irLengths_.size()) - 1 + 35;
    uint64_t captured = 0;
    unsigned n = 0;
    for (size_t t = 0; t < irLengths_.size(); ++t) {
        const unsigned bits = t == index ? 35 : 1;
        for (unsigned b = 0; b < bits; ++b) {
            const bool in = t == index && ((data >> b) & 1);
            const bool out = jtagClock(++n == total, in);
            if (t == index && out)
                captured |= uint64_t(1) << b;
        }
    }
    jtagClock(true, true);  // Update-DR
    jtagClock(false, true); // Run-Test/Idle
    for (unsigned i = 0; i < idleCycles_; ++i)
        jtagClock(false, true);
    return captured;
}

Ack CmsisDapProbe::jtagWire(uint8_t request, uint32_t &value, uint8_t index)
{
    // The probe addresses TAPs with the IR lengths the host configured;
    // a TAP without a debug port (or a DP listening to SWD) gives no answer.
    if (index >= irLengths_.size() || target_.dp().wire() != DebugPort::Wire::Jtag || index >= target_.jtag().size() ||
        !target_.jtag().config(index).debugPort)
        return Ack::NoAck;
    auto scan = [&](uint32_t instruction, uint8_t req, uint32_t data, uint32_t &result) {
        if (tapInstructions_.size() != irLengths_.size() || tapInstructions_[index] != instruction)
            irScan(index, instruction);
        const uint64_t out = (uint64_t(data) << 3) | ((req >> 1) & 6) | ((req >> 1) & 1);
        unsigned retries = waitRetry_;
        uint64_t captured = 0;
        do {
            captured = drScan(index, out);
        } while ((captured & 7) == 0b001 && retries-- > 0);
        result = static_cast<uint32_t>(captured >> 3);
        return (captured & 7) == 0b010 ? Ack::Ok : (captured & 7) == 0b001 ? Ack::Wait : Ack::NoAck;
    };
    uint32_t ignored = 0;
    if ((request & 0x0F) == 0x00) // a DP write of address 0 is the ABORT scan
        return scan(JtagChain::kAbort, 0, value, ignored);
    const uint32_t instruction = (request & 1) ? JtagChain::kApacc : JtagChain::kDpacc;
    Ack ack = scan(instruction, request, value, ignored);
    if (ack != Ack::Ok || !(request & 2))
        return ack;
    // A JTAG-DP read's data arrives with the next scan: read RDBUFF.
    return scan(JtagChain::kDpacc, kRdbuff, 0, value);
}

void CmsisDapProbe::swjBit(bool bit)
{
    forgetInstructions();
    // In JTAG mode SWDIO/TMS also clocks the scan chain (TDI held high).
    if (target_.dp().wire() == DebugPort::Wire::Jtag)
        target_.jtag().clock(bit, true);
    const uint8_t b = bit ? 1 : 0;
    target_.dp().swjSequence(&b, 1);
}

bool CmsisDapProbe::jtagClock(bool tms, bool tdi)
{
    if (target_.dp().wire() != DebugPort::Wire::Jtag)
        return true; // the TAPs are not on the wire: TDO floats high
    return target_.jtag().clock(tms, tdi);
}

Bytes CmsisDapProbe::jtagSequence(const uint8_t *a, size_t n)
{
    forgetInstructions(); // the host moves the TAPs itself
    const unsigned sequences = a[0];
    size_t pos = 1;
    Bytes tdoBytes;
    for (unsigned s = 0; s < sequences; ++s) {
        if (pos >= n)
            return {JtagSequence, kError};
        const uint8_t info = a[pos++];
        const unsigned cycles = (info & 0x3F) == 0 ? 64 : (info & 0x3F);
        const size_t bytes = (cycles + 7) / 8;
        if (pos + bytes > n)
            return {JtagSequence, kError};
        const bool tms = info & 0x40;
        const bool capture = info & 0x80;
        Bytes out(bytes, 0);
        for (unsigned i = 0; i < cycles; ++i) {
            const bool tdi = (a[pos + i / 8] >> (i % 8)) & 1;
            if (jtagClock(tms, tdi))
                out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        }
        pos += bytes;
        if (capture)
            tdoBytes.insert(tdoBytes.end(), out.begin(), out.end());
    }
    Bytes r{JtagSequence, kOk};
    r.insert(r.end(), tdoBytes.begin(), tdoBytes.end());
    return r;
}

Bytes CmsisDapProbe::jtagIdcode(uint8_t index)
{
    if (port_ != Port::Jtag || index >= irLengths_.size())
        return {JtagIdcode, kError};
    forgetInstructions();
    // IR scan from Run-Test/Idle: IDCODE for the TAP, BYPASS for the others.
    jtagClock(true, true);  // Select-DR
    jtagClock(true, true);  // Select-IR
    jtagClock(false, true); // Capture-IR
    jtagClock(false, true); // Shift-IR
    std::vector<bool> bits;
    for (size_t t = 0; t < irLengths_.size(); ++t)
        for (unsigned b = 0; b < irLengths_[t]; ++b)
            bits.push_back(t == index ? (b < 8 && ((kIdcodeInstruction >> b) & 1)) : true);
    for (size_t i = 0; i < bits.size(); ++i)
        jtagClock(i + 1 == bits.size(), bits[i]);
    jtagClock(true, true);  // Update-IR
    jtagClock(false, true); // Run-Test/Idle
    // DR scan: the TAPs before this one are one-bit bypass registers.
    jtagClock(true, true);
    jtagClock(false, true);
    jtagClock(false, true);
    for (unsigned i = 0; i < index; ++i)
        jtagClock(false, true);
    uint32_t id = 0;
    for (unsigned i = 0; i < 32; ++i)
        id |= uint32_t(jtagClock(i == 31, true)) << i;
    jtagClock(true, true);
    jtagClock(false, true);
    Bytes r{JtagIdcode, kOk};
    putLe32(r, id);
    return r;
}

} // namespace TargetSim
