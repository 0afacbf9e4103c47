#include "tests/targetsim/cmsis_dap_probe.h"

#include <algorithm>

namespace TargetSim {

namespace {
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kError = 0xFF;
constexpr uint8_t kApnDp = 1, kRnW = 2, kMatchValue = 0x10, kMatchMask = 0x20;
constexpr uint8_t kRdbuff = 0x0E; // DP read of RDBUFF
constexpr uint8_t kMismatch = 0x10;
constexpr uint8_t kIdcodeInstruction = 0x0E;

// Number of parameter bytes a fixed-size command needs after its id.
size_t fixedLength(uint8_t command)
{
    switch (command) {
    case CmsisDapProbe::Info: return 1;
    case CmsisDapProbe::HostStatus: return 2;
    case CmsisDapProbe::Connect: return 1;
    case CmsisDapProbe::TransferConfigure: return 5;
    case CmsisDapProbe::WriteAbort: return 5;
    case CmsisDapProbe::Delay: return 2;
    case CmsisDapProbe::SwjPins: return 6;
    case CmsisDapProbe::SwjClock: return 4;
    case CmsisDapProbe::SwjSequence: return 1;
    case CmsisDapProbe::SwdConfigure: return 1;
    case CmsisDapProbe::JtagSequence: return 1;
    case CmsisDapProbe::JtagConfigure: return 1;
    case CmsisDapProbe::JtagIdcode: return 1;
    case CmsisDapProbe::SwoTransport: return 1;
    case CmsisDapProbe::SwoMode: return 1;
    case CmsisDapProbe::SwoBaudrate: return 4;
    case CmsisDapProbe::SwoControl: return 1;
    case CmsisDapProbe::SwoData: return 2;
    case CmsisDapProbe::Transfer: return 2;
    case CmsisDapProbe::TransferBlock: return 4;
    case CmsisDapProbe::BootConfig: return 2;
    default: return 0;
    }
}
} // namespace

ProbeConfig hidProbeConfig(const std::string& serial)
{
    ProbeConfig c;
    c.serial = serial;
    return c;
}

ProbeConfig bulkProbeConfig(const std::string& serial)
{
    ProbeConfig c;
    c.transport = ProbeTransport::Bulk;
    c.packetSize = 512;
    c.productId = 0xDA43;
    c.serial = serial;
    return c;
}

CmsisDapProbe::CmsisDapProbe(Target& target, const ProbeConfig& config)
    : target_(target), config_(config)
{
}

std::optional<Bytes> CmsisDapProbe::process(const Bytes& command)
{
    if (unplugged_)
        return std::nullopt;
    target_.advance();
    // The device sees one packet: bytes beyond the packet size never reach it.
    const size_t length = std::min<size_t>(command.size(), config_.packetSize);
    Bytes answer = length == 0 ? Bytes{kError} : dispatch(command.data(), length);
    if (config_.transport == ProbeTransport::Hid && answer.size() < config_.packetSize)
        answer.resize(config_.packetSize, 0);
    if (answer.size() > config_.packetSize)
        answer.resize(config_.packetSize);

    std::optional<Bytes> result = answer;
    switch (target_.faults().nextCommand()) {
    case AnswerFault::None: break;
    case AnswerFault::NoAnswer: result.reset(); break;
    case AnswerFault::WrongEcho: (*result)[0] ^= 0x5A; break;
    case AnswerFault::ShortAnswer: result->resize(std::max<size_t>(1, result->size() / 2)); break;
    }
    AccessLog& log = target_.log();
    if (log.enabled)
        log.packets.push_back({command, result ? *result : Bytes{}});
    return result;
}

Bytes CmsisDapProbe::dispatch(const uint8_t* p, size_t n)
{
    const uint8_t id = p[0];
    const size_t need = fixedLength(id);
    if (n < 1 + need) // too short for its parameters
        return {id, kError};
    const uint8_t* a = p + 1;
    switch (id) {
    case Info: return info(a[0]);
    case HostStatus: return {id, kOk};
    case Connect: {
        uint8_t port = a[0] == 0 ? 1 : a[0];
        port_ = port == 1 ? Port::Swd : port == 2 ? Port::Jtag : Port::None;
        return {id, static_cast<uint8_t>(port_)};
    }
    case Disconnect: port_ = Port::None; return {id, kOk};
    case TransferConfigure:
        idleCycles_ = a[0];
        waitRetry_ = getLe16(a + 1);
        matchRetry_ = getLe16(a + 3);
        return {id, kOk};
    case Transfer: return transfer(a, n - 1);
    case TransferBlock: return transferBlock(a, n - 1);
    case TransferAbort: return {}; // no answer of its own
    case WriteAbort: {
        if (port_ == Port::None)
            return {id, kError};
        uint32_t value = getLe32(a + 1);
        return {id, wire(0x00, value, a[0]) == Ack::Ok ? kOk : kError};
    }
    case Delay: return {id, kOk};
    case ResetTarget:
        target_.setResetPin(false);
        target_.setResetPin(true);
        return {id, kOk, 1};
    case SwjPins: {
        const uint8_t out = a[0], select = a[1];
        pinOutputs_ = static_cast<uint8_t>((pinOutputs_ & ~select) | (out & select));
        if (select & 0x80)
            target_.setResetPin(out & 0x80);
        if ((select & 0x20) && !(out & 0x20)) {
            target_.jtag().reset();
            forgetInstructions();
        }
        uint8_t in = static_cast<uint8_t>(pinOutputs_ & 0x77);
        if (target_.resetPin())
            in |= 0x80;
        return {id, in};
    }
    case SwjClock: {
        const uint32_t hz = getLe32(a);
        if (hz == 0)
            return {id, kError};
        clockHz_ = hz;
        return {id, kOk};
    }
    case SwjSequence: {
        const unsigned bits = a[0] == 0 ? 256 : a[0];
        if (n < 2 + (bits + 7) / 8)
            return {id, kError};
        for (unsigned i = 0; i < bits; ++i)
            swjBit((a[1 + i / 8] >> (i % 8)) & 1);
        return {id, kOk};
    }
    case SwdConfigure: return {id, kOk};
    case JtagSequence: return jtagSequence(a, n - 1);
    case JtagConfigure: {
        const uint8_t count = a[0];
        if (count == 0 || count > 8 || n < 2u + count)
            return {id, kError};
        irLengths_.assign(a + 1, a + 1 + count);
        forgetInstructions();
        return {id, kOk};
    }
    case JtagIdcode: return jtagIdcode(a[0]);
    case SwoTransport:
        if (a[0] > 1) // only transport through DAP_SWO_Data
            return {id, kError};
        swoTransport_ = a[0];
        return {id, kOk};
    case SwoMode:
        if (a[0] > 1) // UART only
            return {id, kError};
        swoMode_ = a[0];
        return {id, kOk};
    case SwoBaudrate: {
        swoBaud_ = std::min<uint32_t>(getLe32(a), 2000000);
        Bytes r{id};
        putLe32(r, swoBaud_);
        return r;
    }
    case SwoControl:
        if (a[0] > 1)
            return {id, kError};
        swoActive_ = a[0] == 1;
        return {id, kOk};
    case SwoStatus: {
        Bytes r{id, traceStatus()};
        putLe32(r, static_cast<uint32_t>(swo_.size()));
        return r;
    }
    case SwoData: return swoData(getLe16(a));
    case BootConfig: return bootConfig(a[0], a[1]);
    default: return {kError};
    }
}

Bytes CmsisDapProbe::info(uint8_t id) const
{
    Bytes r{Info};
    auto text = [&r](const std::string& s) {
        if (s.empty()) {
            r.push_back(0);
            return;
        }
        r.push_back(static_cast<uint8_t>(s.size() + 1));
        r.insert(r.end(), s.begin(), s.end());
        r.push_back(0);
    };
    switch (id) {
    case 0x01: text(config_.vendorName); break;
    case 0x02: text(config_.productName); break;
    case 0x03: text(config_.serial); break;
    case 0x04: text(config_.protocolVersion); break;
    case 0x05: text(config_.targetVendor); break;
    case 0x06: text(config_.targetName); break;
    case 0xF0: r.push_back(1); r.push_back(0x07); break; // SWD, JTAG, SWO UART
    case 0xFD: r.push_back(4); putLe32(r, config_.swoBufferSize); break;
    case 0xFE: r.push_back(1); r.push_back(config_.packetCount); break;
    case 0xFF: r.push_back(2); putLe16(r, config_.packetSize); break;
    default: r.push_back(0); break;
    }
    return r;
}

Ack CmsisDapProbe::wire(uint8_t request, uint32_t& value, uint8_t index)
{
    if (port_ == Port::Jtag)
        return jtagWire(request, value, index);
    Ack ack;
    unsigned retries = waitRetry_;
    do {
        ack = target_.dp().transaction(request & 0x0F, value);
    } while (ack == Ack::Wait && retries-- > 0);
    return ack;
}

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

Ack CmsisDapProbe::jtagWire(uint8_t request, uint32_t& value, uint8_t index)
{
    // The probe addresses TAPs with the IR lengths the host configured;
    // a TAP without a debug port (or a DP listening to SWD) gives no answer.
    if (index >= irLengths_.size() || target_.dp().wire() != DebugPort::Wire::Jtag ||
        index >= target_.jtag().size() || !target_.jtag().config(index).debugPort)
        return Ack::NoAck;
    auto scan = [&](uint32_t instruction, uint8_t req, uint32_t data, uint32_t& result) {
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

Bytes CmsisDapProbe::transfer(const uint8_t* a, size_t n)
{
    const uint8_t index = a[0];
    const unsigned count = a[1];
    if (port_ == Port::None)
        return {Transfer, 0, 0};
    const size_t room = config_.packetSize - 3u;
    const bool swdPosting = port_ == Port::Swd; // JTAG reads come back at once
    Bytes data;
    unsigned done = 0;      // transfers finished, their data delivered
    uint8_t response = 0;   // protocol error and mismatch bits
    bool posted = false;    // an AP read waits in RDBUFF
    bool checkWrite = false;
    Ack ack = Ack::Ok;
    size_t pos = 2;

    // Collects the AP read data that the DP still holds.
    auto flush = [&]() {
        uint32_t value = 0;
        ack = wire(kRdbuff, value, index);
        if (ack == Ack::Ok) {
            putLe32(data, value);
            ++done;
        }
        posted = false;
        return ack == Ack::Ok;
    };

    for (unsigned i = 0; i < count; ++i) {
        if (pos >= n) {
            response = 0x08; // the packet ended before its transfers
            break;
        }
        const uint8_t req = a[pos++];
        const bool read = req & kRnW;
        const bool ap = req & kApnDp;
        if (read) {
            const size_t words = data.size() / 4 + (posted ? 1 : 0);
            if ((words + 1) * 4 > room)
                break; // the answer is full
            uint32_t value = 0;
            if (req & kMatchValue) {
                if (pos + 4 > n) {
                    response = 0x08;
                    break;
                }
                const uint32_t match = getLe32(a + pos);
                pos += 4;
                if (posted && !flush())
                    break;
                unsigned retries = matchRetry_;
                bool matched = false;
                while (true) {
                    if ((ack = wire(req, value, index)) != Ack::Ok)
                        break;
                    if (ap && swdPosting && (ack = wire(kRdbuff, value, index)) != Ack::Ok)
                        break;
                    if ((value & matchMask_) == match) {
                        matched = true;
                        break;
                    }
                    if (retries-- == 0)
                        break;
                }
                if (ack != Ack::Ok)
                    break;
                if (!matched) {
                    response = kMismatch;
                    break;
                }
                ++done;
            } else if (ap && swdPosting) {
                // Posted: this read answers the previous one's data.
                if ((ack = wire(req, value, index)) != Ack::Ok)
                    break;
                if (posted) {
                    putLe32(data, value);
                    ++done;
                }
                posted = true;
            } else {
                if (posted && !flush())
                    break;
                if ((ack = wire(req, value, index)) != Ack::Ok)
                    break;
                putLe32(data, value);
                ++done;
            }
            checkWrite = false;
        } else {
            if (pos + 4 > n) {
                response = 0x08;
                break;
            }
            uint32_t value = getLe32(a + pos);
            pos += 4;
            if (posted && !flush())
                break;
            if (req & kMatchMask) {
                matchMask_ = value;
            } else {
                if ((ack = wire(req, value, index)) != Ack::Ok)
                    break;
                checkWrite = true;
            }
            ++done;
        }
    }
    if (ack == Ack::Ok) {
        if (posted) {
            flush();
        } else if (checkWrite) {
            // A posted write's fault shows on the next transaction.
            uint32_t value = 0;
            ack = wire(kRdbuff, value, index);
        }
    }
    Bytes r{Transfer, static_cast<uint8_t>(done), static_cast<uint8_t>(response | uint8_t(ack))};
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

Bytes CmsisDapProbe::transferBlock(const uint8_t* a, size_t n)
{
    const uint8_t index = a[0];
    const unsigned count = getLe16(a + 1);
    const uint8_t req = a[3];
    Bytes data;
    unsigned done = 0;
    Ack ack = Ack::Ok;
    if (port_ == Port::None || (req & (kMatchValue | kMatchMask)))
        return {TransferBlock, 0, 0, 0};
    const bool posted = (req & kApnDp) && port_ == Port::Swd;
    if (req & kRnW) {
        const unsigned room = (config_.packetSize - 4) / 4;
        const unsigned todo = std::min(count, room);
        uint32_t value = 0;
        if (posted && todo > 0)
            ack = wire(req, value, index); // posts the first read
        for (; ack == Ack::Ok && done < todo; ++done) {
            const bool last = done + 1 == todo;
            ack = wire(posted ? (last ? kRdbuff : req) : req, value, index);
            if (ack != Ack::Ok)
                break;
            putLe32(data, value);
        }
    } else {
        size_t pos = 4;
        for (; done < count; ++done) {
            if (pos + 4 > n)
                break;
            uint32_t value = getLe32(a + pos);
            pos += 4;
            if ((ack = wire(req, value, index)) != Ack::Ok)
                break;
        }
        if (ack == Ack::Ok && done > 0) {
            uint32_t value = 0;
            ack = wire(kRdbuff, value, index);
        }
    }
    Bytes r{TransferBlock};
    putLe16(r, done);
    r.push_back(static_cast<uint8_t>(ack));
    r.insert(r.end(), data.begin(), data.end());
    return r;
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

Bytes CmsisDapProbe::jtagSequence(const uint8_t* a, size_t n)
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

size_t CmsisDapProbe::feedSwo(const Bytes& bytes)
{
    if (!swoActive_)
        return 0;
    size_t taken = 0;
    for (uint8_t b : bytes) {
        if (swo_.size() >= config_.swoBufferSize) {
            swoOverrun_ = true;
            break;
        }
        swo_.push_back(b);
        ++taken;
    }
    return taken;
}

uint8_t CmsisDapProbe::traceStatus() const
{
    return static_cast<uint8_t>((swoActive_ ? 1 : 0) | (swoOverrun_ ? 0x80 : 0));
}

Bytes CmsisDapProbe::swoData(uint16_t wanted)
{
    const size_t room = config_.packetSize - 4u;
    const size_t count = std::min<size_t>({wanted, room, swo_.size()});
    Bytes r{SwoData, traceStatus()};
    putLe16(r, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        r.push_back(swo_.front());
        swo_.pop_front();
    }
    swoOverrun_ = false; // reported once
    return r;
}

Bytes CmsisDapProbe::bootConfig(uint8_t sub, uint8_t value)
{
    if (!config_.bootControl)
        return {BootConfig, kOk, 0, 0};
    switch (sub) {
    case 0: return {BootConfig, kOk, 1, bootValue_};
    case 1: bootValue_ = value; return {BootConfig, kOk, 1, bootValue_};
    case 2: return {BootConfig, kOk, 1, static_cast<uint8_t>(bootApplied_ ? bootValue_ : 0)};
    case 3: bootApplied_ = true; return {BootConfig, kOk, 1, bootValue_};
    case 4: bootApplied_ = false; return {BootConfig, kOk, 1, bootValue_};
    default: return {BootConfig, kError, 0, 0};
    }
}

} // namespace TargetSim
