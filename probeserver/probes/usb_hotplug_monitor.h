#pragma once

#include "probeserver/common/hotplug_monitor.h"
#include "probeserver/probes/hotplug_list.h"
#include "probeserver/probes/hotplug_source.h"
#include "probeserver/probes/probe_manager.h"

#include <functional>
#include <string>

namespace quiver::probes {

// The server's hot-plug monitor: notices from a source, taken one per pump
// on the main thread, become ATTACH and DETACH lines and re-enumerations
// under the server lock.
class UsbHotplugMonitor final : public server::HotplugMonitor
{
public:
    // `print` takes the notice lines, `warn` the one line saying that no
    // notices will come.
    UsbHotplugMonitor(ProbeManager &manager, HotplugSource &source, std::function<void(const std::string &)> print,
                      std::function<void(const std::string &)> warn);

    // False (with "\nToo many probetable.csv entries.\n" printed) when the
    // probe table has more rows than the list has entries. A source that
    // cannot start leaves the server running without notices.
    bool start() override;
    void dispatchOne(server::ServerLock &serverLock) override;
    void stop() override;

    // Told whether notices come once the monitor has started.
    std::function<void(bool)> onNotices;
    bool notices() const { return notices_; }
    const HotplugList &list() const { return list_; }

private:
    ProbeManager &manager_;
    HotplugSource &source_;
    std::function<void(const std::string &)> warn_;
    HotplugList list_;
    bool notices_ = false;
};

} // namespace quiver::probes
