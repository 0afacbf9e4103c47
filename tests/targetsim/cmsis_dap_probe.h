// A CMSIS-DAP debug unit in front of one simulated target: the command
// processor for the commands a host debugger uses, with HID (64-byte) or
// bulk (512-byte) packet sizes, an SWO FIFO that tests fill, the boot
// configuration vendor command and fault injection on the answers.
#pragma once

#include "tests/targetsim/sim_probe.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace TargetSim {

// A bulk probe with the usual 512-byte packets.
ProbeConfig bulkProbeConfig(const std::string &serial);
ProbeConfig hidProbeConfig(const std::string &serial);

class CmsisDapProbe final : public SimProbe
{
public:
    enum Command : uint8_t {
        Info = 0x00,
        HostStatus = 0x01,
        Connect = 0x02,
        Disconnect = 0x03,
        TransferConfigure = 0x04,
        Transfer = 0x05,
        TransferBlock = 0x06,
        TransferAbort = 0x07,
        WriteAbort = 0x08,
        Delay = 0x09,
        ResetTarget = 0x0A,
        SwjPins = 0x10,
        SwjClock = 0x11,
        SwjSequence = 0x12,
        SwdConfigure = 0x13,
        JtagSequence = 0x14,
        JtagConfigure = 0x15,
        JtagIdcode = 0x16,
        SwoTransport = 0x17,
        SwoMode = 0x18,
        SwoBaudrate = 0x19,
        SwoControl = 0x1A,
        SwoStatus = 0x1B,
        SwoData = 0x1C,
        BootConfig = 0x80
    };
    enum class Port : uint8_t { None = 0, Swd = 1, Jtag = 2 };

    CmsisDapProbe(Target &target, const ProbeConfig &config);
    ~CmsisDapProbe() override;

    // One command packet in, its answer out; nothing when the answer is
    // lost (fault injection) or the probe is unplugged. A command longer
    // than the packet size is cut to it; HID answers are padded to the
    // packet size as a HID report is.
    std::optional<Bytes> process(const Bytes &command) override;

    // SWO bytes arriving from the target (its ITM output arrives here too);
    // kept only while capture runs.
    size_t feedSwo(const Bytes &bytes) override;

    Port port() const { return port_; }
    uint32_t clockHz() const { return clockHz_; }
    uint8_t bootValue() const { return bootValue_; }
    bool bootApplied() const { return bootApplied_; }

private:
    Bytes dispatch(const uint8_t *p, size_t n);
    Bytes info(uint8_t id) const;
    Bytes transfer(const uint8_t *p, size_t n);
    Bytes transferBlock(const uint8_t *p, size_t n);
    Bytes jtagSequence(const uint8_t *p, size_t n);
    Bytes jtagIdcode(uint8_t index);
    Bytes swoData(uint16_t wanted);
    Bytes bootConfig(uint8_t sub, uint8_t value);
    Ack wire(uint8_t request, uint32_t &value, uint8_t index);
    Ack jtagWire(uint8_t request, uint32_t &value, uint8_t index);
    void irScan(uint8_t index, uint32_t instruction);
    uint64_t drScan(uint8_t index, uint64_t data);
    void forgetInstructions() { tapInstructions_.clear(); }
    void swjBit(bool bit);
    bool jtagClock(bool tms, bool tdi);
    uint8_t traceStatus() const;

    Port port_ = Port::None;
    uint32_t clockHz_ = 1000000;
    uint8_t idleCycles_ = 0;
    uint16_t waitRetry_ = 100;
    uint16_t matchRetry_ = 0;
    uint32_t matchMask_ = 0xFFFFFFFF;
    uint8_t pinOutputs_ = 0xFF;
    std::vector<uint8_t> irLengths_;
    std::vector<uint32_t> tapInstructions_; // last IR this probe set per TAP

    // SWO capture
    uint8_t swoTransport_ = 0, swoMode_ = 0;
    uint32_t swoBaud_ = 0;
    bool swoActive_ = false, swoOverrun_ = false;
    std::deque<uint8_t> swo_;

    uint8_t bootValue_ = 0;
    bool bootApplied_ = false;
};

} // namespace TargetSim
