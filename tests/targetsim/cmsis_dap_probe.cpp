/*
 * Answers CMSIS-DAP command packets for a simulated debug probe attached to a Target. A packet
 * enters through process, which trims it to the packet size and hands it to dispatch; the answer
 * leaves through deliver. Before its switch, dispatch checks the length against fixedLength, so
 * the cases can read their fixed parameters directly, while data of variable length needs a
 * further check. Port, retry counts, scan chain layout and SWO settings stay in members between
 * commands, so the host has to connect and configure before it scans or transfers.
 */
#include "tests/targetsim/cmsis_dap_probe.h"

#include "tests/targetsim/cmsis_dap_codes.h"

#include <algorithm>

namespace TargetSim {

using namespace DapCodes;

namespace {
// Number of parameter bytes a fixed-size command needs after its id.
size_t fixedLength(uint8_t command)
{
    // The id byte is not counted. TransferConfigure, for example, has one byte of idle cycles and
    // two 16-bit retry counts, which makes 5.
    switch (command) {
    case CmsisDapProbe::Info:
        return 1;
    case CmsisDapProbe::HostStatus:
        return 2;
    case CmsisDapProbe::Connect:
        return 1;
    case CmsisDapProbe::TransferConfigure:
        return 5;
    case CmsisDapProbe::WriteAbort:
        return 5;
    case CmsisDapProbe::Delay:
        return 2;
    case CmsisDapProbe::SwjPins:
        return 6;
    case CmsisDapProbe::SwjClock:
        return 4;
    // Just the bit count; how many data bytes follow depends on it, so dispatch checks them.
    case CmsisDapProbe::SwjSequence:
        return 1;
    case CmsisDapProbe::SwdConfigure:
        return 1;
    case CmsisDapProbe::JtagSequence:
        return 1;
    case CmsisDapProbe::JtagConfigure:
        return 1;
    case CmsisDapProbe::JtagIdcode:
        return 1;
    case CmsisDapProbe::SwoTransport:
        return 1;
    case CmsisDapProbe::SwoMode:
        return 1;
    case CmsisDapProbe::SwoBaudrate:
        return 4;
    case CmsisDapProbe::SwoControl:
        return 1;
    case CmsisDapProbe::SwoData:
        return 2;
    case CmsisDapProbe::Transfer:
        return 2;
    case CmsisDapProbe::TransferBlock:
        return 4;
    case CmsisDapProbe::BootConfig:
        return 2;
    // Covers commands without parameters as well as unknown ids, which dispatch then rejects
    // itself.
    default:
        return 0;
    }
}
} // namespace

ProbeConfig hidProbeConfig(const std::string &serial)
{
    ProbeConfig c;
    c.serial = serial;
    return c;
}

// The packet size set here is both what info reports under 0xFF and where process cuts a longer
// command.
ProbeConfig bulkProbeConfig(const std::string &serial)
{
    ProbeConfig c;
    c.transport = ProbeTransport::Bulk;
    c.packetSize = 512;
    c.productId = 0xDA43;
    c.serial = serial;
    return c;
}

CmsisDapProbe::CmsisDapProbe(Target &target, const ProbeConfig &config) : SimProbe(target, config)
{
    target_.onSwo = [this](const Bytes &bytes) { feedSwo(bytes); };
}

CmsisDapProbe::~CmsisDapProbe()
{
    // The handler captures this, so it must not stay behind in the target once the probe is gone.
    target_.onSwo = nullptr;
}

std::optional<Bytes> CmsisDapProbe::process(const Bytes &command)
{
    // No value means no answer at all, unlike an error answer. Returning here also leaves the
    // target's time alone.
    if (unplugged_)
        return std::nullopt;
    target_.advance();
    // The device sees one packet: bytes beyond the packet size never reach it.
    const size_t length = std::min<size_t>(command.size(), config_.packetSize);
    // An empty command is answered with a lone 0xFF, which also guarantees dispatch at least the
    // id byte.
    return deliver(command, length == 0 ? Bytes{kError} : dispatch(command.data(), length));
}

Bytes CmsisDapProbe::dispatch(const uint8_t *p, size_t n)
{
    const uint8_t id = p[0];
    const size_t need = fixedLength(id);
    if (n < 1 + need) // too short for its parameters
        return {id, kError};
    const uint8_t *a = p + 1;
    switch (id) {
    case Info:
        return info(a[0]);
    case HostStatus:
        return {id, kOk};
    case Connect: {
        // Port 0 asks for the probe's default, here SWD. Values above 2 leave the probe
        // unconnected.
        uint8_t port = a[0] == 0 ? 1 : a[0];
        port_ = port == 1 ? Port::Swd : port == 2 ? Port::Jtag : Port::None;
        return {id, static_cast<uint8_t>(port_)};
    }
    case Disconnect:
        port_ = Port::None;
        return {id, kOk};
    case TransferConfigure:
        idleCycles_ = a[0];
        // Retries come on top of the first try: with a count of 2, a JTAG scan that keeps
        // answering WAIT is made three times.
        waitRetry_ = getLe16(a + 1);
        matchRetry_ = getLe16(a + 3);
        return {id, kOk};
    case Transfer:
        return transfer(a, n - 1);
    case TransferBlock:
        return transferBlock(a, n - 1);
    case TransferAbort:
        return {}; // no answer of its own
    case WriteAbort: {
        if (port_ == Port::None)
            return {id, kError};
        uint32_t value = getLe32(a + 1);
        // Request 0x00 is a DP write to address 0, the ABORT register; a[0] selects the device on
        // the chain.
        return {id, wire(0x00, value, a[0]) == Ack::Ok ? kOk : kError};
    }
    case Delay:
        return {id, kOk};
    case ResetTarget:
        // A low pulse on the reset pin. The trailing 1 in the answer tells the host that a reset
        // sequence was carried out.
        target_.setResetPin(false);
        target_.setResetPin(true);
        return {id, kOk, 1};
    case SwjPins: {
        const uint8_t out = a[0], select = a[1];
        // Only selected pins change. With outputs 0x03, out 0x80 and select 0x81, bit 0 falls, bit
        // 7 rises and bit 1 stays, giving 0x82.
        pinOutputs_ = static_cast<uint8_t>((pinOutputs_ & ~select) | (out & select));
        if (select & 0x80)
            target_.setResetPin(out & 0x80);
        // Bit 5 is nTRST, active low. The TAPs lose their instructions in the reset, so the
        // remembered ones must go too, or the next transfer would skip an IR scan it needs.
        if ((select & 0x20) && !(out & 0x20)) {
            target_.jtag().reset();
            forgetInstructions();
        }
        // The reset bit is masked out and read back from the target, so the host sees the pin's
        // level and not what it last drove.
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
        // A count of 0 stands for 256. Id and count take two bytes, so 51 bits need a packet of 2
        // + 7 = 9 bytes and 256 bits need 34.
        const unsigned bits = a[0] == 0 ? 256 : a[0];
        if (n < 2 + (bits + 7) / 8)
            return {id, kError};
        // Bits go out lowest first within each byte: bit 9 is bit 1 of the second data byte.
        for (unsigned i = 0; i < bits; ++i)
            swjBit((a[1 + i / 8] >> (i % 8)) & 1);
        return {id, kOk};
    }
    case SwdConfigure:
        return {id, kOk};
    case JtagSequence:
        return jtagSequence(a, n - 1);
    case JtagConfigure: {
        const uint8_t count = a[0];
        if (count == 0 || count > 8 || n < 2u + count)
            return {id, kError};
        // One IR length per TAP. The number of entries also serves as the number of TAPs in the
        // scans, and instructions remembered for the old layout no longer apply.
        irLengths_.assign(a + 1, a + 1 + count);
        forgetInstructions();
        return {id, kOk};
    }
    case JtagIdcode:
        return jtagIdcode(a[0]);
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
        // The answer carries the rate really set, so a request for 3,000,000 comes back as
        // 2,000,000.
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
    case SwoData:
        return swoData(getLe16(a));
    case BootConfig:
        return bootConfig(a[0], a[1]);
    default:
        // An unknown command gets 0xFF in place of its id, whereas a known one that fails gets its
        // id followed by 0xFF.
        return {kError};
    }
}

Bytes CmsisDapProbe::info(uint8_t id) const
{
    Bytes r{Info};
    // The length byte includes the terminating zero: "ab" becomes 3, 'a', 'b', 0. An empty string
    // is a bare 0 without a terminator.
    auto text = [&r](const std::string &s) {
        if (s.empty()) {
            r.push_back(0);
            return;
        }
        r.push_back(static_cast<uint8_t>(s.size() + 1));
        r.insert(r.end(), s.begin(), s.end());
        r.push_back(0);
    };
    switch (id) {
    case 0x01:
        text(config_.vendorName);
        break;
    case 0x02:
        text(config_.productName);
        break;
    case 0x03:
        text(config_.serial);
        break;
    case 0x04:
        text(config_.protocolVersion);
        break;
    case 0x05:
        text(config_.targetVendor);
        break;
    case 0x06:
        text(config_.targetName);
        break;
    case 0xF0:
        // Takes a second byte only when needed: 0xFF is sent with length 1, 0x100 with length 2 as
        // 00 01.
        if (config_.capabilities > 0xFF) {
            r.push_back(2);
            putLe16(r, config_.capabilities);
        } else {
            r.push_back(1);
            r.push_back(static_cast<uint8_t>(config_.capabilities));
        }
        break;
    case 0xF1:
        // A 64-bit little-endian value, sent as the 32-bit frequency and a zero upper half.
        r.push_back(8);
        putLe32(r, config_.testDomainTimerHz);
        putLe32(r, 0);
        break;
    case 0xF2:
        r.push_back(4);
        putLe16(r, config_.traceBlockCount);
        putLe16(r, config_.traceBlockSize);
        break;
    case 0xFD:
        r.push_back(4);
        putLe32(r, config_.swoBufferSize);
        break;
    case 0xFE:
        r.push_back(1);
        r.push_back(config_.packetCount);
        break;
    case 0xFF:
        r.push_back(2);
        putLe16(r, config_.packetSize);
        break;
    default:
        // An unknown id gets length 0, which reads as no information and not as a failed command.
        r.push_back(0);
        break;
    }
    return r;
}

} // namespace TargetSim
