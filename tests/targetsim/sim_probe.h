// What every simulated USB debug probe shares: its listing (IDs, texts,
// packet size), the unplug switch, and how an answer reaches the host (HID
// padding, answer faults, the packet log).
#pragma once

#include "tests/targetsim/sim_types.h"
#include "tests/targetsim/target.h"

#include <cstdint>
#include <optional>
#include <string>

namespace TargetSim {

enum class ProbeTransport : uint8_t { Hid = 1, Bulk = 2 };
// The command set a probe speaks.
enum class ProbeProtocol : uint8_t { CmsisDap, Quiver };

struct ProbeConfig {
    ProbeTransport transport = ProbeTransport::Hid;
    ProbeProtocol protocol = ProbeProtocol::CmsisDap;
    uint16_t packetSize = 64;
    uint8_t packetCount = 4;
    uint16_t vendorId = 0x1209;
    uint16_t productId = 0xDA42;
    std::string vendorName = "Quiver Test Equipment";
    std::string productName = "Simulated CMSIS-DAP";
    std::string serial = "SIM00001";
    std::string protocolVersion = "2.1.0";
    std::string targetVendor;
    std::string targetName;
    uint32_t swoBufferSize = 4096;
    bool bootControl = true; // answers the boot configuration vendor command
    // DAP_Info 0xF0: SWD, JTAG, SWO UART by default; above 0xFF the answer
    // has a second byte (bit 0 there: trace data management).
    uint16_t capabilities = 0x0007;
    uint32_t testDomainTimerHz = 1'000'000; // DAP_Info 0xF1
    uint16_t traceBlockCount = 4;           // DAP_Info 0xF2
    uint16_t traceBlockSize = 1024;
    // Quiver-protocol probes: the version as a 9-character text (no
    // terminator) or as a number in bits 19..16.
    bool numericVersion = false;
    // Bulk probes as USB devices: one or two vendor-specific interfaces
    // (each with a bulk IN and OUT endpoint of the packet size), and a
    // serial string with a non-ASCII character after the serial.
    uint8_t interfaces = 1;
    bool nonAsciiSerial = false;
};

class SimProbe
{
public:
    SimProbe(Target &target, const ProbeConfig &config) : target_(target), config_(config) {}
    virtual ~SimProbe() = default;
    SimProbe(const SimProbe &) = delete;
    SimProbe &operator=(const SimProbe &) = delete;

    // One command packet in, its answer out; nothing when the answer is
    // lost (fault injection) or the probe is unplugged.
    virtual std::optional<Bytes> process(const Bytes &command) = 0;
    // SWO bytes arriving from the target; probes without SWO drop them.
    virtual size_t feedSwo(const Bytes &) { return 0; }

    void unplug() { unplugged_ = true; }
    bool unplugged() const { return unplugged_; }
    const ProbeConfig &config() const { return config_; }
    Target &target() { return target_; }

protected:
    // The answer as the host gets it: a HID answer padded to (and every
    // answer cut to) the packet size, then the next answer fault, logged.
    std::optional<Bytes> deliver(const Bytes &command, Bytes answer);

    Target &target_;
    ProbeConfig config_;
    bool unplugged_ = false;
};

} // namespace TargetSim
