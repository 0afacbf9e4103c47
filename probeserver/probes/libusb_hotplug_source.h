#pragma once

#include "probeserver/probes/hotplug_source.h"

#include <deque>
#include <map>
#include <vector>

struct libusb_context;
struct libusb_device;

namespace quiver::probes {

// libusb's hot-plug callbacks, run while the main thread's pump handles
// libusb events: one notice per interface of a device, and a removal reports
// the names its arrival had.
class LibusbHotplugSource final : public HotplugSource
{
public:
    LibusbHotplugSource() = default;
    ~LibusbHotplugSource() override { stop(); }
    LibusbHotplugSource(const LibusbHotplugSource &) = delete;
    LibusbHotplugSource &operator=(const LibusbHotplugSource &) = delete;

    bool start(std::string &why) override;
    std::optional<HotplugNotice> next() override;
    void stop() override;

    // libusb's callback; `arrived` false for a removal.
    void deviceEvent(libusb_device *device, bool arrived);

private:
    libusb_context *context_ = nullptr;
    int callback_ = 0;
    bool registered_ = false;
    bool enumerating_ = false; // devices present at start give no notice
    std::map<libusb_device *, std::vector<std::string>> names_;
    std::deque<HotplugNotice> pending_;
};

// The names of the interfaces of a device, in the notices' form.
std::vector<std::string> interfaceNames(libusb_device *device);

} // namespace quiver::probes
