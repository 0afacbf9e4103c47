// The fifteen exported functions over one backend chosen at first use: the
// simulated devices when QUIVER_SIM_SOCKET is set, else real chips.
#include "standins/d2xx/backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#if defined(D2XX_PREFIX_KX)
// The prefix is chosen at build time: CreateDeviceInfoList is exported as KX_CreateDeviceInfoList
// or FT_CreateDeviceInfoList from the same source.
#define D2XX_ENTRY(name) KX_##name
#else
#define D2XX_ENTRY(name) FT_##name
#endif
// C linkage keeps the names unmangled, and default visibility exports them even when the build
// hides other symbols.
#define D2XX_EXPORT extern "C" __attribute__((visibility("default")))

namespace d2xx {
namespace {

// One open channel; its address is the FT_HANDLE the caller holds. Serial and location are copied
// from the node because the device list can be replaced while the channel is open.
struct Handle {
    std::unique_ptr<Device> device;
    std::deque<std::uint8_t> received; // bytes the chip sent that nobody read yet
    std::uint32_t location = 0;
    std::string serial;
    std::uint32_t readTimeoutMs = 0;
};

// State shared by all entry points. The helpers take no lock themselves, so callers must hold the
// mutex, and keep it through device calls as well: a slow call on one handle holds up calls on the
// others.
struct Library {
    std::mutex mutex;
    std::unique_ptr<Backend> backend;
    std::string socket;      // the simulator socket the backend serves; empty = real chips
    std::vector<Node> nodes; // the list of the last CreateDeviceInfoList
    std::set<Handle *> handles;

    // Follows QUIVER_SIM_SOCKET while no device is open.
    Backend &theBackend()
    {
        const char *named = std::getenv("QUIVER_SIM_SOCKET");
        const std::string wanted = named ? named : "";
        // A changed variable is ignored while handles exist, so a switch never removes the backend
        // under an open device.
        if (!backend || (wanted != socket && handles.empty())) {
            socket = wanted;
            backend = wanted.empty() ? makeUsbBackend() : makeSimBackend(wanted);
        }
        return *backend;
    }
    Handle *find(FT_HANDLE handle)
    {
        // The pointer is only compared with known addresses, not dereferenced, so a handle that is
        // already closed gives null instead of a read of freed memory.
        Handle *h = static_cast<Handle *>(handle);
        return handles.count(h) ? h : nullptr;
    }
    // Marks the nodes of open channels the way the list reports them.
    void markOpen(Node &node, FT_HANDLE &handle)
    {
        handle = nullptr;
        for (Handle *h : handles) {
            if (h->serial == node.serial && h->location == node.location) {
                node.flags |= FT_FLAGS_OPENED;
                handle = h;
            }
        }
    }
};

Library &library()
{
    // Built on the first call, with the language guaranteeing a single construction even when
    // threads race for it.
    static Library instance;
    return instance;
}

// Copies a text into a fixed field, cut to fit and always terminated.
template <std::size_t N>
void copyText(char (&field)[N], const std::string &text)
{
    // One place is reserved for the terminator: in a field of 16, a text of 20 characters keeps
    // its first 15.
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace
} // namespace d2xx

using d2xx::Handle;
using d2xx::library;

D2XX_EXPORT FT_STATUS D2XX_ENTRY(CreateDeviceInfoList)(std::uint32_t *count)
{
    if (!count)
        return FT_INVALID_PARAMETER;
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    // Listing into a local vector keeps the previous list intact when the backend fails, although
    // the reported count is then 0.
    std::vector<d2xx::Node> nodes;
    const FT_STATUS status = lib.theBackend().list(nodes);
    if (status != FT_OK) {
        *count = 0;
        return status;
    }
    lib.nodes = std::move(nodes);
    *count = static_cast<std::uint32_t>(lib.nodes.size());
    return FT_OK;
}

// Fills as many nodes as the last CreateDeviceInfoList counted; the caller
// gives room for that many.
D2XX_EXPORT FT_STATUS D2XX_ENTRY(GetDeviceInfoList)(FT_DEVICE_LIST_INFO_NODE *nodes, std::uint32_t *count)
{
    if (!nodes || !count)
        return FT_INVALID_PARAMETER;
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    for (std::size_t i = 0; i < lib.nodes.size(); ++i) {
        // A copy is marked, so the opened flag is worked out afresh on each call and does not
        // stick to the stored list after Close.
        d2xx::Node node = lib.nodes[i];
        FT_DEVICE_LIST_INFO_NODE &out = nodes[i];
        std::memset(&out, 0, sizeof out);
        lib.markOpen(node, out.ftHandle);
        out.Flags = node.flags;
        out.Type = node.type;
        out.ID = node.id;
        out.LocId = node.location;
        d2xx::copyText(out.SerialNumber, node.serial);
        d2xx::copyText(out.Description, node.description);
    }
    *count = static_cast<std::uint32_t>(lib.nodes.size());
    return FT_OK;
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(OpenEx)(void *arg, std::uint32_t flags, FT_HANDLE *handle)
{
    if (!handle)
        return FT_INVALID_PARAMETER;
    *handle = nullptr;
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    // Lets a caller open a device without listing first. If this listing fails the list stays
    // empty, and the call ends as FT_DEVICE_NOT_FOUND rather than with the backend's status.
    if (lib.nodes.empty()) {
        std::vector<d2xx::Node> nodes;
        if (lib.theBackend().list(nodes) == FT_OK)
            lib.nodes = std::move(nodes);
    }
    const d2xx::Node *found = nullptr;
    for (const d2xx::Node &node : lib.nodes) {
        if (flags == FT_OPEN_BY_LOCATION) {
            // For a location the pointer's value is the number itself: an argument of 0x21 looks
            // for location 0x21 and is not read as an address.
            if (node.location == static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(arg)))
                found = &node;
        } else if (arg && (flags == FT_OPEN_BY_SERIAL_NUMBER || flags == FT_OPEN_BY_DESCRIPTION)) {
            // At most 64 characters are read, which bounds the scan when the text has no
            // terminator.
            const std::string wanted(static_cast<const char *>(arg), strnlen(static_cast<const char *>(arg), 64));
            if ((flags == FT_OPEN_BY_SERIAL_NUMBER ? node.serial : node.description) == wanted)
                found = &node;
        } else {
            return FT_INVALID_PARAMETER;
        }
        // The first match wins. Of two devices with the same description the first listed is
        // taken, and if it is already open the call fails below without trying the second.
        if (found)
            break;
    }
    if (!found)
        return FT_DEVICE_NOT_FOUND;
    // A channel has at most one handle, so a second open is refused until Close removes the first.
    for (Handle *h : lib.handles) {
        if (h->serial == found->serial && h->location == found->location)
            return FT_DEVICE_NOT_OPENED;
    }
    // The unique_ptr frees the handle if the backend cannot open the device; the caller's handle
    // then stays null.
    auto h = std::make_unique<Handle>();
    const FT_STATUS status = lib.theBackend().open(*found, h->device);
    if (status != FT_OK)
        return status;
    h->serial = found->serial;
    h->location = found->location;
    *handle = h.get();
    // Ownership passes to the set here, and Close is what deletes the handle.
    lib.handles.insert(h.release());
    return FT_OK;
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(Close)(FT_HANDLE handle)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    // Unregistered first, so the address is no longer accepted once the object is gone. Deleting
    // it destroys the device and drops unread bytes.
    lib.handles.erase(h);
    delete h;
    return FT_OK;
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(Write)(FT_HANDLE handle, void *buffer, std::uint32_t size, std::uint32_t *written)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    // A null buffer is accepted when the size is 0, and such an empty write still reaches the
    // device.
    if (!written || (!buffer && size > 0))
        return FT_INVALID_PARAMETER;
    *written = 0;
    return h->device->write(static_cast<const std::uint8_t *>(buffer), size, *written);
}

// Returns what arrived, up to `size`; fewer bytes when the chip sent no more.
D2XX_EXPORT FT_STATUS D2XX_ENTRY(Read)(FT_HANDLE handle, void *buffer, std::uint32_t size, std::uint32_t *read)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    if (!read || (!buffer && size > 0))
        return FT_INVALID_PARAMETER;
    *read = 0;
    // Fetches only while the buffer is short, at most three times, and one empty first fetch is
    // forgiven. With 4 bytes held and 10 wanted, two fetches that bring nothing end the loop and 4
    // bytes are returned.
    for (int attempt = 0; attempt < 3 && h->received.size() < size; ++attempt) {
        const std::size_t before = h->received.size();
        // On failure the count stays 0, but bytes gathered so far remain in the buffer for a later
        // Read.
        if (const FT_STATUS status = h->device->fetch(h->received); status != FT_OK)
            return status;
        if (h->received.size() == before && attempt > 0)
            break;
    }
    // Surplus bytes stay queued in order: with 25 held and 10 wanted, the next Read starts at the
    // eleventh.
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(size, h->received.size()));
    std::copy_n(h->received.begin(), n, static_cast<std::uint8_t *>(buffer));
    h->received.erase(h->received.begin(), h->received.begin() + n);
    *read = n;
    return FT_OK;
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(GetQueueStatus)(FT_HANDLE handle, std::uint32_t *waiting)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    if (!waiting)
        return FT_INVALID_PARAMETER;
    // Bytes are moved into the library's buffer before counting, so the count includes what Read
    // has not taken yet. It is filled in even when the fetch fails and the status reports the
    // error.
    const FT_STATUS status = h->device->fetch(h->received);
    *waiting = static_cast<std::uint32_t>(h->received.size());
    return status;
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(GetStatus)(FT_HANDLE handle, std::uint32_t *rxQueue, std::uint32_t *txQueue,
                                            std::uint32_t *events)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    if (!rxQueue || !txQueue || !events)
        return FT_INVALID_PARAMETER;
    // As in GetQueueStatus, the chip is emptied into the buffer first and the count is set
    // whatever the status.
    const FT_STATUS status = h->device->fetch(h->received);
    *rxQueue = static_cast<std::uint32_t>(h->received.size());
    *txQueue = 0; // writes go out before Write returns
    *events = 0;
    return status;
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(ResetDevice)(FT_HANDLE handle)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    // Bytes from before the reset would otherwise be returned by the next Read; they are dropped
    // even if the chip's reset then fails.
    h->received.clear();
    return h->device->reset();
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(Purge)(FT_HANDLE handle, std::uint32_t mask)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    // The receive bit has to clear both sides, this buffer and the chip's queue, so the whole mask
    // is still passed on. Without that bit, bytes already fetched survive.
    if (mask & FT_PURGE_RX)
        h->received.clear();
    return h->device->purge(mask);
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(SetTimeouts)(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    h->readTimeoutMs = readMs;
    return h->device->setTimeouts(readMs, writeMs);
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(SetLatencyTimer)(FT_HANDLE handle, std::uint8_t ms)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    // A latency of 0 is refused here; 1 to 255, the rest of the type's range, goes to the device.
    return ms < 1 ? FT_INVALID_PARAMETER : h->device->setLatency(ms);
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(SetBitMode)(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    // Mask and mode are passed on as given, and the device's status is the answer.
    return h ? h->device->setBitMode(mask, mode) : FT_INVALID_HANDLE;
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(GetBitMode)(FT_HANDLE handle, std::uint8_t *mode)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    // The handle is checked first, so a bad handle with a null mode reports FT_INVALID_HANDLE.
    return mode ? h->device->getBitMode(*mode) : FT_INVALID_PARAMETER;
}

D2XX_EXPORT FT_STATUS D2XX_ENTRY(SetUSBParameters)(FT_HANDLE handle, std::uint32_t inSize, std::uint32_t outSize)
{
    auto &lib = library();
    std::lock_guard lock(lib.mutex);
    Handle *h = lib.find(handle);
    if (!h)
        return FT_INVALID_HANDLE;
    // Both limits are allowed: inbound sizes of 64 and 65536 pass, while 63 and 65537 are refused
    // before the device sees them.
    if (inSize < 64 || inSize > 65536)
        return FT_INVALID_PARAMETER;
    return h->device->setUsbParameters(inSize, outSize);
}
