/*
 * Builds the channels of a simulated FTDI chip and carries host writes into their MPSSE engines.
 * The device constructor makes one channel or two by chip type and, given a target, connects it to
 * the first channel only. Channel calls and the wire add to the same log, so their entries appear
 * in the order they happened. Written bytes run only after the channel has been set to MPSSE mode.
 */
#include "tests/targetsim/ftdi_device.h"

#include <cstdio>

namespace TargetSim {

namespace {
constexpr uint8_t kBitModeMpsse = 0x02;
}

void FtdiChannel::write(const uint8_t *data, size_t size)
{
    engine.log().push_back("write " + std::to_string(size));
    if (bitMode == kBitModeMpsse)
        engine.write(data, size);
}

void FtdiChannel::setBitMode(uint8_t mask, uint8_t mode)
{
    char text[40];
    std::snprintf(text, sizeof text, "bitmode 0x%02X 0x%02X", mask, mode);
    engine.log().emplace_back(text);
    // Setting the current mode again, perhaps with another mask, leaves the engine's state alone.
    if (mode != bitMode)
        engine.reset();
    bitMode = mode;
    bitMask = mask;
}

FtdiDevice::FtdiDevice(Target *target, const FtdiConfig &config, unsigned number) : target_(target), config_(config)
{
    const bool dual = config.chip != FtdiChip::Ft232h;
    const char *chipName = config.chip == FtdiChip::Ft2232c   ? "FT2232C"
                           : config.chip == FtdiChip::Ft2232h ? "FT2232H"
                                                              : "FT232H";
    for (int c = 0; c < (dual ? 2 : 1); ++c) {
        auto channel = std::make_unique<FtdiChannel>(highSpeed());
        channel->serial = config.serial + (dual ? std::string(1, static_cast<char>('A' + c)) : "");
        channel->description = std::string("Simulated ") + chipName + (dual ? std::string(" ") + char('A' + c) : "");
        // Device number 0 gives 0x01000101 for its first channel and 0x01000102 for its second.
        channel->location = 0x01000000u | (number + 1) << 8 | static_cast<uint32_t>(c + 1);
        channels_.push_back(std::move(channel));
    }
    if (target_ != nullptr) {
        // The wire keeps a reference to the first channel's log, and the engine gets a plain
        // pointer while the device keeps ownership. The member order destroys the wire before the
        // channels.
        wire_ = std::make_unique<SwdJtagWire>(*target_, channels_.front()->engine.log());
        channels_.front()->engine.attach(wire_.get());
    }
}

uint32_t FtdiDevice::nodeType() const
{
    switch (config_.chip) {
    case FtdiChip::Ft2232c:
        return 4;
    case FtdiChip::Ft2232h:
        return 6;
    case FtdiChip::Ft232h:
        return 8;
    }
    return 0;
}

uint16_t FtdiDevice::productId() const
{
    if (config_.productId != 0)
        return config_.productId;
    return config_.chip == FtdiChip::Ft232h ? 0x6014 : 0x6010;
}

bool parseFtdiChip(const std::string &text, FtdiChip &chip)
{
    if (text == "2232c")
        chip = FtdiChip::Ft2232c;
    else if (text == "2232h")
        chip = FtdiChip::Ft2232h;
    else if (text == "232h")
        chip = FtdiChip::Ft232h;
    else
        return false;
    return true;
}

} // namespace TargetSim
