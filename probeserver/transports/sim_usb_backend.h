#pragma once

#include "probeserver/transports/usb_backend.h"

#include <map>

namespace quiver::transports {

// The simulated bulk devices of the simulated-device server, as USB devices.
class SimUsbBackend final : public UsbBackend
{
public:
    explicit SimUsbBackend(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    bool init() override { return true; }
    void exit() override {}
    std::vector<UsbDeviceInfo> devices() override;
    std::unique_ptr<UsbHandle> open(const UsbDeviceInfo &device, OpenResult &result) override;

private:
    std::string socketPath_;
    std::map<std::uint64_t, std::string> serials_; // of the last listing
};

} // namespace quiver::transports
