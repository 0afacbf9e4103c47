// targetsim: serves simulated CMSIS-DAP probes, each with its own simulated
// target, on a Unix socket (protocol in sim_protocol.h).
//
//   targetsim [--socket PATH] [--device KIND:SERIAL[:IMAGE[@ADDRESS]]]...
//             [--device ftdi:SERIAL[:2232c|2232h|232h[:PRODUCT-ID]]]...
//             [--slice N] [--fpb-revision 1|2] [--fpb-comparators N] [--tar-wrap 1024|4096] [--capabilities HEX]
//             [--cpuid HEX] [--no-fpu] [--flash-corrupt ADDRESS] [--peripheral-fault ADDRESS]...
//             [--debug-mailbox] [--locked] [--quiver-packet-size N] [--quiver-numeric-version]
//
// --debug-mailbox adds the mailbox AP 2; --locked also keeps memory access
// refused until the mailbox starts a debug session.
// KIND is hid (64-byte packets), bulk (512-byte packets) or quiver (a
// Quiver-protocol HID probe, 64-byte packets unless --quiver-packet-size
// says otherwise; --quiver-numeric-version makes it report its version as a
// number instead of a text). An ftdi device
// is an MPSSE chip (FT2232H by default; PRODUCT-ID in hex replaces the
// chip's own) with one D2XX node per channel. IMAGE is a raw
// binary loaded at ADDRESS (default: the flash base) before the first reset.
// --peripheral-fault makes the peripheral register at ADDRESS (hex) answer
// every access with a bus error; --flash-corrupt makes the flash byte at
// ADDRESS (hex) read back with its lowest bit flipped after each programming.
// --link-timing turns on the timing mode (answers leave when a full-speed
// USB link model says, cores run by the modelled clock, flash commands take
// time: sim_server.h); --packet-count N (1 to 255, default 4) is the
// CMSIS-DAP probes' packet count.
// Without --socket the path comes from QUIVER_SIM_SOCKET. Without --device
// one HID probe SIM00001 and one bulk probe SIM00002 are served.
#include "tests/targetsim/sim_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TargetSim::SimServer *g_server = nullptr;

void onSignal(int)
{
    if (g_server != nullptr)
        g_server->stop();
}

struct DeviceOption {
    TargetSim::ProbeTransport transport = TargetSim::ProbeTransport::Hid;
    bool quiverProtocol = false;
    std::string serial;
    std::string image;
    uint32_t address = 0;
    bool hasAddress = false;
    bool ftdi = false;
    TargetSim::FtdiConfig chip;
};

bool parseNumber(const std::string &text, uint32_t &value, int base)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFul)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool parseDevice(const std::string &text, DeviceOption &wanted)
{
    const size_t c1 = text.find(':');
    if (c1 == std::string::npos)
        return false;
    const std::string kind = text.substr(0, c1);
    if (kind == "ftdi") {
        // ftdi:SERIAL[:CHIP[:PRODUCT-ID]]
        wanted.ftdi = true;
        const size_t c2 = text.find(':', c1 + 1);
        wanted.chip.serial = text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
        if (wanted.chip.serial.empty() || wanted.chip.serial.size() > 14)
            return false;
        wanted.serial = wanted.chip.serial;
        if (c2 == std::string::npos)
            return true;
        const size_t c3 = text.find(':', c2 + 1);
        if (!TargetSim::parseFtdiChip(text.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1),
                                      wanted.chip.chip))
            return false;
        uint32_t pid = 0;
        if (c3 != std::string::npos && (!parseNumber(text.substr(c3 + 1), pid, 16) || pid == 0 || pid > 0xFFFF))
            return false;
        wanted.chip.productId = static_cast<uint16_t>(pid);
        return true;
    }
    if (kind == "hid")
        wanted.transport = TargetSim::ProbeTransport::Hid;
    else if (kind == "bulk")
        wanted.transport = TargetSim::ProbeTransport::Bulk;
    else if (kind == "quiver")
        wanted.quiverProtocol = true;
    else
        return false;
    const size_t c2 = text.find(':', c1 + 1);
    wanted.serial = text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
    if (wanted.serial.empty())
        return false;
    if (c2 != std::string::npos) {
        std::string image = text.substr(c2 + 1);
        const size_t at = image.rfind('@');
        if (at != std::string::npos) {
            if (!parseNumber(image.substr(at + 1), wanted.address, 0))
                return false;
            wanted.hasAddress = true;
            image = image.substr(0, at);
        }
        wanted.image = image;
    }
    return true;
}

int usage(const char *message)
{
    std::fprintf(stderr, "targetsim: %s\n", message);
    std::fprintf(stderr, "usage: targetsim [--socket PATH] [--device hid|bulk|quiver:SERIAL[:IMAGE[@ADDRESS]]]... "
                         "[--device ftdi:SERIAL[:2232c|2232h|232h[:PRODUCT-ID]]]... "
                         "[--slice N] [--fpb-revision 1|2] [--fpb-comparators N] [--tar-wrap 1024|4096] "
                         "[--capabilities HEX] [--cpuid HEX] [--no-fpu] "
                         "[--debug-mailbox] [--locked] "
                         "[--swd-legacy-switch] [--taps N] [--quiver-packet-size N] [--quiver-numeric-version] "
                         "[--bulk-packet-size 64|512] [--bulk-interfaces 1|2] [--bulk-non-ascii-serial] "
                         "[--flash-erased-faults] [--flash-reset-at K] [--flash-corrupt ADDRESS] "
                         "[--peripheral-fault ADDRESS]... [--link-timing] [--packet-count N]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string socketPath = std::getenv("QUIVER_SIM_SOCKET") ? std::getenv("QUIVER_SIM_SOCKET") : "";
    std::vector<DeviceOption> wantedDevices;
    TargetSim::TargetConfig targetConfig;
    uint32_t fpbComparators = 0; // 0: as the revision has it
    uint32_t capabilities = 0;   // 0: the probe's default
    uint32_t quiverPacketSize = 64;
    uint32_t bulkPacketSize = 512;
    uint32_t bulkInterfaces = 1;
    bool bulkNonAsciiSerial = false;
    bool quiverNumericVersion = false;
    bool linkTiming = false;
    uint32_t packetCount = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--socket" && hasValue) {
            socketPath = argv[++i];
        } else if (arg == "--device" && hasValue) {
            DeviceOption wanted;
            if (!parseDevice(argv[++i], wanted))
                return usage("bad --device value");
            wantedDevices.push_back(wanted);
        } else if (arg == "--slice" && hasValue) {
            uint32_t n = 0;
            if (!parseNumber(argv[++i], n, 10) || n == 0)
                return usage("bad --slice value");
            targetConfig.sliceInstructions = n;
        } else if (arg == "--fpb-revision" && hasValue) {
            uint32_t n = 0;
            if (!parseNumber(argv[++i], n, 10) || (n != 1 && n != 2))
                return usage("bad --fpb-revision value");
            targetConfig.scs.fpb.revision = static_cast<int>(n);
            if (n == 1) {
                targetConfig.scs.fpb.codeComparators = 6;
                targetConfig.scs.fpb.literalComparators = 2;
            }
        } else if (arg == "--fpb-comparators" && hasValue) {
            // Instruction comparators; FP_CTRL reports them in bits 7:4.
            uint32_t n = 0;
            if (!parseNumber(argv[++i], n, 10) || n == 0 || n > 15)
                return usage("bad --fpb-comparators value");
            fpbComparators = n;
        } else if (arg == "--tar-wrap" && hasValue) {
            // The block inside which TAR auto-increment wraps (1 KB is the smallest a MEM-AP may have).
            uint32_t n = 0;
            if (!parseNumber(argv[++i], n, 10) || (n != 1024 && n != 4096))
                return usage("bad --tar-wrap value (1024 or 4096)");
            targetConfig.memAp.incrementBoundary = n;
        } else if (arg == "--swd-legacy-switch") {
            targetConfig.dp.legacySwitchOnly = true;
        } else if (arg == "--taps" && hasValue) {
            uint32_t n = 0;
            if (!parseNumber(argv[++i], n, 10) || n < 1 || n > 8)
                return usage("bad --taps value");
            // TAPs after the first are plain ones (no debug port), IR length 4.
            targetConfig.taps.resize(1);
            for (uint32_t t = 1; t < n; ++t)
                targetConfig.taps.push_back(TargetSim::TapConfig{0x06431041u + (t << 28), 4, 0x1, false});
        } else if (arg == "--capabilities" && hasValue) {
            // DAP_Info 0xF0: the first byte, and a second one above 0xFF.
            if (!parseNumber(argv[++i], capabilities, 16) || capabilities == 0 || capabilities > 0xFFFF)
                return usage("bad --capabilities value");
        } else if (arg == "--quiver-packet-size" && hasValue) {
            if (!parseNumber(argv[++i], quiverPacketSize, 10) || quiverPacketSize < 16 || quiverPacketSize > 1023)
                return usage("bad --quiver-packet-size value (16 to 1023)");
        } else if (arg == "--bulk-packet-size" && hasValue) {
            if (!parseNumber(argv[++i], bulkPacketSize, 10) || (bulkPacketSize != 64 && bulkPacketSize != 512))
                return usage("bad --bulk-packet-size value (64 or 512)");
        } else if (arg == "--bulk-interfaces" && hasValue) {
            if (!parseNumber(argv[++i], bulkInterfaces, 10) || bulkInterfaces < 1 || bulkInterfaces > 2)
                return usage("bad --bulk-interfaces value (1 or 2)");
        } else if (arg == "--bulk-non-ascii-serial") {
            bulkNonAsciiSerial = true;
        } else if (arg == "--quiver-numeric-version") {
            quiverNumericVersion = true;
        } else if (arg == "--debug-mailbox") {
            targetConfig.debugMailbox = true;
        } else if (arg == "--locked") {
            targetConfig.debugMailbox = true;
            targetConfig.lockedUntilMailbox = true;
        } else if (arg == "--flash-erased-faults") {
            targetConfig.flashErasedReadsFault = true;
        } else if (arg == "--flash-reset-at" && hasValue) {
            uint32_t n = 0;
            if (!parseNumber(argv[++i], n, 10) || n == 0)
                return usage("bad --flash-reset-at value");
            targetConfig.flashResetAtCommand = n;
        } else if (arg == "--flash-corrupt" && hasValue) {
            uint32_t address = 0;
            if (!parseNumber(argv[++i], address, 16) || address < targetConfig.flashBase ||
                address - targetConfig.flashBase >= targetConfig.flashSize)
                return usage("bad --flash-corrupt value (an address of the flash array)");
            targetConfig.flashCorruptAt = address;
        } else if (arg == "--peripheral-fault" && hasValue) {
            uint32_t address = 0;
            if (!parseNumber(argv[++i], address, 16) || address < targetConfig.peripheralBase ||
                address - targetConfig.peripheralBase >= targetConfig.peripheralSize)
                return usage("bad --peripheral-fault value (an address of the peripheral block)");
            targetConfig.peripheralFaults.push_back(address);
        } else if (arg == "--link-timing") {
            linkTiming = true;
        } else if (arg == "--packet-count" && hasValue) {
            if (!parseNumber(argv[++i], packetCount, 10) || packetCount < 1 || packetCount > 255)
                return usage("bad --packet-count value (1 to 255)");
        } else if (arg == "--no-fpu") {
            targetConfig.scs.fpu = false;
        } else if (arg == "--cpuid" && hasValue) {
            if (!parseNumber(argv[++i], targetConfig.scs.cpuid, 16))
                return usage("bad --cpuid value");
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    if (fpbComparators != 0)
        targetConfig.scs.fpb.codeComparators = fpbComparators;
    if (socketPath.empty())
        return usage("no socket path (--socket or QUIVER_SIM_SOCKET)");
    if (wantedDevices.empty()) {
        wantedDevices.push_back({TargetSim::ProbeTransport::Hid, false, "SIM00001", "", 0, false, false, {}});
        wantedDevices.push_back({TargetSim::ProbeTransport::Bulk, false, "SIM00002", "", 0, false, false, {}});
    }

    std::signal(SIGPIPE, SIG_IGN);
    TargetSim::SimServer server;
    server.setLinkTiming(linkTiming);
    server.setPluggedTarget(targetConfig);
    for (const DeviceOption &wanted : wantedDevices) {
        if (wanted.ftdi) {
            server.addFtdiDevice(targetConfig, wanted.chip);
            continue;
        }
        TargetSim::ProbeConfig probe = wanted.quiverProtocol ? TargetSim::quiverProbeConfig(wanted.serial)
                                       : wanted.transport == TargetSim::ProbeTransport::Bulk
                                           ? TargetSim::bulkProbeConfig(wanted.serial)
                                           : TargetSim::hidProbeConfig(wanted.serial);
        if (!wanted.quiverProtocol && wanted.transport == TargetSim::ProbeTransport::Bulk) {
            probe.packetSize = static_cast<uint16_t>(bulkPacketSize);
            probe.interfaces = static_cast<uint8_t>(bulkInterfaces);
            probe.nonAsciiSerial = bulkNonAsciiSerial;
        }
        if (wanted.quiverProtocol) {
            probe.packetSize = static_cast<uint16_t>(quiverPacketSize);
            probe.numericVersion = quiverNumericVersion;
        }
        if (capabilities != 0)
            probe.capabilities = static_cast<uint16_t>(capabilities);
        probe.packetCount = static_cast<uint8_t>(packetCount);
        TargetSim::SimDevice &device = server.addDevice(targetConfig, probe);
        if (!wanted.image.empty()) {
            std::ifstream in(wanted.image, std::ios::binary);
            TargetSim::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const uint32_t address = wanted.hasAddress ? wanted.address : targetConfig.flashBase;
            if (!in.good() && !in.eof())
                return usage(("cannot read " + wanted.image).c_str());
            if (bytes.empty() || !device.target->loadImage(address, bytes))
                return usage(("cannot load " + wanted.image + " at its address").c_str());
            device.target->reset(true);
        }
    }
    std::string problem;
    if (!server.listen(socketPath, &problem)) {
        std::fprintf(stderr, "targetsim: cannot listen on %s: %s\n", socketPath.c_str(), problem.c_str());
        return 1;
    }
    g_server = &server;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::printf("targetsim: serving %zu device(s) on %s\n", wantedDevices.size(), socketPath.c_str());
    std::fflush(stdout);
    server.serve();
    return 0;
}
