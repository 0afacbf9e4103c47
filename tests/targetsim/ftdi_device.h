// A simulated FTDI MPSSE chip (FT2232C, FT2232H or FT232H) with its channels
// as the D2XX device list shows them: vendor 0x0403, the chip's product ID,
// one node per channel (serials ending A and B on dual chips), a location
// word. Channel A's pins go to the device's target.
#pragma once

#include "tests/targetsim/ftdi_wire.h"
#include "tests/targetsim/mpsse_engine.h"

#include <memory>
#include <string>
#include <vector>

namespace TargetSim {

class Target;

enum class FtdiChip : uint8_t { Ft2232c, Ft2232h, Ft232h };

struct FtdiConfig {
    std::string serial = "FTSIM01";
    FtdiChip chip = FtdiChip::Ft2232h;
    uint16_t productId = 0; // 0: the chip's own (0x6010, or 0x6014 for the FT232H)
};

constexpr uint16_t kFtdiVendorId = 0x0403;

struct FtdiChannel {
    explicit FtdiChannel(bool highSpeed) : engine(highSpeed) {}
    std::string serial, description;
    uint32_t location = 0;
    uint8_t bitMode = 0, bitMask = 0;
    MpsseEngine engine;
    int owner = -1;     // connection that opened it
    bool muted = false; // answers nothing (a test's dead device)

    // Bytes the host writes: run by the engine in MPSSE mode, else dropped.
    void write(const uint8_t *data, size_t size);
    void setBitMode(uint8_t mask, uint8_t mode);
};

class FtdiDevice
{
public:
    // number: the device's place on the simulated bus (gives the location word).
    FtdiDevice(Target *target, const FtdiConfig &config, unsigned number);

    const FtdiConfig &config() const { return config_; }
    // D2XX node type: 4 FT2232C, 6 FT2232H, 8 FT232H.
    uint32_t nodeType() const;
    uint16_t productId() const;
    bool highSpeed() const { return config_.chip != FtdiChip::Ft2232c; }
    std::vector<std::unique_ptr<FtdiChannel>> &channels() { return channels_; }
    Target *target() { return target_; }
    // The wire on channel A's pins; null without a target.
    SwdJtagWire *wire() { return wire_.get(); }

    bool unplugged() const { return unplugged_; }
    void setUnplugged(bool away) { unplugged_ = away; }

private:
    Target *target_;
    FtdiConfig config_;
    std::vector<std::unique_ptr<FtdiChannel>> channels_;
    std::unique_ptr<SwdJtagWire> wire_;
    bool unplugged_ = false;
};

// "2232c", "2232h" or "232h"; false for anything else.
bool parseFtdiChip(const std::string &text, FtdiChip &chip);

} // namespace TargetSim
