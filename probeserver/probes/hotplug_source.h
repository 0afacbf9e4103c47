#pragma once

#include <memory>
#include <optional>
#include <string>

// Where device arrival and removal notices come from: the system's USB
// notices, or the simulated-device server's events.
namespace quiver::probes {

struct HotplugNotice {
    bool arrival = true;
    std::string name; // "usb#vid_1209&pid_da42&mi_00#1-3"
};

class HotplugSource
{
public:
    virtual ~HotplugSource() = default;
    // False when no notices can come; `why` says what is missing.
    virtual bool start(std::string &why) = 0;
    // The next notice, without waiting for one; called from the main thread only.
    virtual std::optional<HotplugNotice> next() = 0;
    virtual void stop() = 0;
};

// The simulated-device server's events when QUIVER_SIM_SOCKET names a
// socket, else libusb's hot-plug notices.
std::unique_ptr<HotplugSource> makeHotplugSource();

} // namespace quiver::probes
