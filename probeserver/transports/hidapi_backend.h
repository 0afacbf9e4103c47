#pragma once

#include "probeserver/transports/hid_backend.h"

namespace quiver::transports {

// Real HID devices through the system's HID library (hidraw).
class HidapiBackend final : public HidBackend
{
public:
    HidapiBackend() = default;
    ~HidapiBackend() override;

    bool initialise() override;
    std::vector<HidDeviceEntry> enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidDevice> open(const std::string &path) override;

private:
    bool initialised_ = false;
};

} // namespace quiver::transports
