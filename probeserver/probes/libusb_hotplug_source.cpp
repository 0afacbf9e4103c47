/*
 * Feeds hot-plug notices from libusb to a caller that polls for them. start() registers a
 * callback, which libusb runs while next() handles events; the callback queues notices and next()
 * hands them out one at a time. A map from device to names holds a libusb reference for each
 * device in it, and stop() gives these back before the context goes. The factory at the end picks
 * this source or the simulated one from an environment variable.
 */
#include "probeserver/probes/libusb_hotplug_source.h"

#include "probeserver/probes/hotplug_names.h"
#include "probeserver/probes/sim_hotplug_source.h"

#include <libusb.h>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace quiver::probes {

namespace {

constexpr const char *kUsbDeviceFolder = "/dev/bus/usb";

int LIBUSB_CALL onHotplug(libusb_context *, libusb_device *device, libusb_hotplug_event event, void *user)
{
    // `user` is the source that start() registered, so it has to outlive the registration; its
    // destructor calls stop(), which deregisters.
    static_cast<LibusbHotplugSource *>(user)->deviceEvent(device, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    return 0; // stay registered
}

} // namespace

std::vector<std::string> interfaceNames(libusb_device *device)
{
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != 0)
        return {};
    // USB nests devices at most seven ports deep, so eight bytes hold any path.
    std::array<std::uint8_t, 8> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    std::string path;
    // An error gives a negative depth, so the loop does not run and the path stays empty. Ports 1
    // and 2 give "1.2".
    for (int i = 0; i < depth; ++i)
        path += (i == 0 ? "" : ".") + std::to_string(ports[static_cast<std::size_t>(i)]);
    const std::uint8_t bus = libusb_get_bus_number(device);

    libusb_config_descriptor *config = nullptr;
    // A device that is not configured has no active configuration, so its first one is tried. When
    // both fail, the device is named as if it had a single interface.
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0)
        config = nullptr;
    std::vector<std::string> names;
    // One interface: no "mi" part, as the system names such a device.
    if (config == nullptr || config->bNumInterfaces <= 1) {
        names.push_back(buildDeviceName(descriptor.idVendor, descriptor.idProduct, kUnknownInterface, bus, path));
    } else {
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface &interface = config->interface[i];
            // The descriptor's own number is used because interface numbers need not follow their
            // position in the list; the position is the fallback when there is no setting to read.
            const int number = interface.num_altsetting > 0 ? interface.altsetting[0].bInterfaceNumber : i;
            names.push_back(buildDeviceName(descriptor.idVendor, descriptor.idProduct, number, bus, path));
        }
    }
    if (config != nullptr)
        libusb_free_config_descriptor(config);
    return names;
}

bool LibusbHotplugSource::start(std::string &why)
{
    // Without the USB device files no device can be opened, and in such a
    // container no notice ever arrives either.
    if (!std::filesystem::exists(kUsbDeviceFolder)) {
        why = std::string("no ") + kUsbDeviceFolder + ": USB devices cannot be reached here";
        return false;
    }
    if (const int rc = libusb_init(&context_); rc != 0) {
        context_ = nullptr;
        why = std::string("libusb cannot start: ") + libusb_error_name(rc);
        return false;
    }
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0) {
        // Leaves the context null, so a later next() answers nothing instead of touching libusb.
        stop();
        why = "libusb offers no hot-plug notices here";
        return false;
    }
    // LIBUSB_HOTPLUG_ENUMERATE runs the callback for devices already present, inside the register
    // call. While the flag is set, deviceEvent() records their names without queueing notices, so
    // that their later removal can still be reported.
    enumerating_ = true;
    const int rc = libusb_hotplug_register_callback(
        context_,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        onHotplug, this, &callback_);
    enumerating_ = false;
    if (rc != 0) {
        stop();
        why = std::string("libusb refuses hot-plug notices: ") + libusb_error_name(rc);
        return false;
    }
    registered_ = true;
    return true;
}

void LibusbHotplugSource::deviceEvent(libusb_device *device, bool arrived)
{
    if (arrived) {
        // libusb may report one device both from the enumeration and as an arrival; the second
        // report must not take another reference or queue more notices.
        if (names_.contains(device))
            return;
        std::vector<std::string> names = interfaceNames(device);
        if (!enumerating_)
            for (const std::string &name : names)
                pending_.push_back({true, name});
        // The reference keeps the device object alive, so its address cannot be reused for another
        // device while it is a key in the map.
        names_.emplace(libusb_ref_device(device), std::move(names));
        return;
    }
    const auto known = names_.find(device);
    if (known == names_.end())
        return;
    for (const std::string &name : known->second)
        pending_.push_back({false, name});
    // The reference is dropped before the erase, because the pointer is read from the map entry.
    libusb_unref_device(known->first);
    names_.erase(known);
}

std::optional<HotplugNotice> LibusbHotplugSource::next()
{
    if (context_ == nullptr)
        return std::nullopt;
    // Events are handled only once the queue is empty, and with a zero timeout. A device with
    // three interfaces queues three notices in one pass; the next two calls take theirs without
    // asking libusb.
    if (pending_.empty()) {
        timeval none{0, 0};
        (void)libusb_handle_events_timeout_completed(context_, &none, nullptr); // nothing waiting is no failure
    }
    if (pending_.empty())
        return std::nullopt;
    HotplugNotice notice = std::move(pending_.front());
    pending_.pop_front();
    return notice;
}

void LibusbHotplugSource::stop()
{
    // Makes a repeated stop() harmless, as when the destructor follows an explicit one.
    if (context_ == nullptr)
        return;
    // The callback goes first so that it can no longer fire, then the device references, and the
    // context last because the devices belong to it.
    if (registered_)
        libusb_hotplug_deregister_callback(context_, callback_);
    registered_ = false;
    for (auto &[device, names] : names_)
        libusb_unref_device(device);
    names_.clear();
    pending_.clear();
    libusb_exit(context_);
    context_ = nullptr;
}

std::unique_ptr<HotplugSource> makeHotplugSource()
{
    // A variable that is set but empty counts as unset.
    if (const char *socket = std::getenv("QUIVER_SIM_SOCKET"); socket && *socket)
        return std::make_unique<SimHotplugSource>(socket);
    return std::make_unique<LibusbHotplugSource>();
}

} // namespace quiver::probes
