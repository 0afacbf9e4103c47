#pragma once

#include "probeserver/transports/hid_backend.h"

namespace quiver::transports {

// HID devices served by a simulated-device server on a Unix socket. Paths
// are "sim-hid:" and the device's serial number.
class SimHidBackend final : public HidBackend
{
public:
    explicit SimHidBackend(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    bool initialise() override { return true; }
    std::vector<HidDeviceEntry> enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidDevice> open(const std::string &path) override;

private:
    std::string socketPath_;
};

} // namespace quiver::transports
