// A Quiver-protocol probe in front of one simulated target: the probe runs
// the wire itself and answers one reply report per command report (codes
// 0x01 to 0x1D), with its own diagnostics block, up-time, version (as a
// text or a number) and idle cycles.
//
// Reads through 0x03 and the 0x0E batch hide the AP's posting (each read
// returns its own value); 0x12 and 0x09 are raw posted AP reads (a read
// returns the previous AP read's data, RDBUFF the last one).
#pragma once

#include "tests/targetsim/sim_probe.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace TargetSim {

// A HID Quiver-protocol probe (product text with "QUIVER", 64-byte packets).
ProbeConfig quiverProbeConfig(const std::string &serial);

class QuiverProbe final : public SimProbe
{
public:
    enum Command : uint8_t {
        SwdConnect = 0x01,
        JtagConnect = 0x02,
        Read = 0x03,
        Write = 0x04,
        ClearErrors = 0x05,
        HoldReset = 0x06,
        TimedReset = 0x07,
        RepeatWrite = 0x08,
        RepeatRead = 0x09,
        Disconnect = 0x0B,
        Transfers = 0x0E,
        SetSpeed = 0x0F,
        GetSpeed = 0x10,
        Diagnostics = 0x11,
        RawRead = 0x12,
        CountTaps = 0x16,
        ProbeTime = 0x19,
        ReadId = 0x1A,
        Version = 0x1B,
        SetIdleCycles = 0x1C,
        GetIdleCycles = 0x1D
    };
    enum class Port : uint8_t { None, Swd, Jtag };

    static constexpr size_t kDiagnosticsSize = 44;
    // The version text fills its 9 bytes: no terminator follows it.
    static constexpr const char *kVersionText = "QV02.10.7";
    static constexpr uint32_t kVersionNumber = 0x00020000;
    static constexpr const char *kBuildTime = "10:20:30.000 UTC";
    static constexpr const char *kBuildDate = "Thu Dec 17, 2026";

    QuiverProbe(Target &target, const ProbeConfig &config);

    std::optional<Bytes> process(const Bytes &command) override;

    // Four fields of 16, 16, 8 and 4 bytes: a board name, the serial, a
    // revision pattern and a counter word.
    std::array<uint8_t, kDiagnosticsSize> diagnosticsBlock() const;
    Port port() const { return port_; }
    uint32_t speedHz() const { return speedHz_; }
    uint32_t idleCycles() const { return idleCycles_; }

private:
    Bytes dispatch(const uint8_t *p, size_t n);
    Bytes transfers(const uint8_t *p, size_t n);
    Bytes repeatRead(const uint8_t *p, size_t n);
    Bytes repeatWrite(const uint8_t *p, size_t n);
    Bytes version() const;

    // One DP/AP access on the wire; `raw` leaves an AP read posted.
    Ack access(uint8_t core, uint8_t request, uint32_t &value, bool raw);
    Ack jtagAccess(uint8_t tap, uint8_t request, uint32_t &value);
    void swjBits(unsigned count, uint64_t bits);
    bool jtagClock(bool tms, bool tdi);
    void irScan(uint8_t tap, uint32_t instruction);
    uint64_t drScan(uint8_t tap, uint64_t data);
    uint8_t countTaps();
    uint32_t readIdcode(uint8_t tap);

    Port port_ = Port::None;
    uint32_t speedHz_ = 1'000'000;
    uint32_t idleCycles_ = 0;
    std::vector<unsigned> irLengths_;
    std::vector<uint32_t> instructions_; // last IR set per TAP
    uint32_t jtagPosted_ = 0;            // the data a raw read under JTAG answers next
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    uint32_t commands_ = 0;
};

} // namespace TargetSim
