/*
 * Turns hot-plug notices into calls on the probe list, which re-enumerates through the callback
 * set up in the constructor. start must come first: it loads the probe table and then starts the
 * source. Until that succeeds, dispatchOne and stop do nothing.
 */
#include "probeserver/probes/usb_hotplug_monitor.h"

#include <mutex>

namespace quiver::probes {

UsbHotplugMonitor::UsbHotplugMonitor(ProbeManager &manager, HotplugSource &source,
                                     std::function<void(const std::string &)> print,
                                     std::function<void(const std::string &)> warn)
    : manager_(manager), source_(source), warn_(std::move(warn)),
      list_(std::move(print), [this] { (void)manager_.enumerate(); })
{
}

bool UsbHotplugMonitor::start()
{
    notices_ = false;
    if (!list_.configure(manager_.table()))
        return false;
    std::string why;
    notices_ = source_.start(why);
    if (!notices_)
        warn_("Ws: server - no USB hot-plug notices (" + why + "); PROBELIST enumerates every time\n");
    if (onNotices)
        onNotices(notices_);
    return true;
}

void UsbHotplugMonitor::dispatchOne(server::ServerLock &serverLock)
{
    if (!notices_)
        return;
    // The notice is fetched before the lock is taken, so a call with nothing to deliver never
    // waits for a running request.
    const std::optional<HotplugNotice> notice = source_.next();
    if (!notice)
        return;
    // The re-enumeration must never overlap a request or a script line.
    std::lock_guard lock(serverLock);
    if (notice->arrival)
        list_.arrival(notice->name);
    else
        list_.removal(notice->name);
}

void UsbHotplugMonitor::stop()
{
    if (notices_)
        source_.stop();
    notices_ = false;
}

} // namespace quiver::probes
