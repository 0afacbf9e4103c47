// The exported bulk USB transport over the USB backend. Used under the
// server lock only: the backend, its context and the open-handle map are
// process-wide.
#include "probeserver/transports/winusb.h"

#include "probeserver/transports/usb_backend.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>

// One opened interface, owned by the caller from winusb_open_path until winusb_close. Endpoints,
// packet sizes and string indices are copied at open, so later calls need no new device listing.
struct winusb_device {
    std::unique_ptr<quiver::transports::UsbHandle> handle;
    std::uint64_t id = 0;
    std::uint8_t inEndpoint = 0; // 0 = none
    std::uint8_t outEndpoint = 0;
    int inSize = 0;
    int outSize = 0;
    int interfaceNumber = 0;
    std::uint8_t manufacturerIndex = 0;
    std::uint8_t productIndex = 0;
    std::uint8_t serialIndex = 0;
};

namespace quiver::transports {

namespace {

constexpr std::uint8_t kMiscellaneousClass = 0xEF;
constexpr std::uint8_t kVendorClass = 0xFF;
constexpr std::uint8_t kBulk = 2;
constexpr int kStringTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 2000; // as long as an answer may take
constexpr std::size_t kLanguageListBytes = 64;
constexpr std::size_t kStringBytes = 512;

struct TransportState {
    std::unique_ptr<UsbBackend> backend;
    bool initialised = false;
    // The pointers are borrowed: each handle belongs to its winusb_device, so an entry must go
    // before the handle is destroyed. winusb_enumerate uses the map to read the strings of a
    // device that refuses a second open.
    std::map<std::uint64_t, UsbHandle *> open; // devices this transport holds open
};

TransportState &state()
{
    static TransportState s;
    return s;
}

// Creates the backend on first use and initialises it when needed. A failed init is tried again at
// the next call, and after winusb_exit the same backend object is initialised anew.
bool ready()
{
    TransportState &s = state();
    if (!s.backend)
        s.backend = makeUsbBackend();
    if (!s.initialised)
        s.initialised = s.backend->init();
    return s.initialised;
}

std::string pathOf(const UsbDeviceInfo &device, int interfaceNumber)
{
    std::array<char, 16> path{};
    // Bus 1, address 5 and interface 0 give "0001:0005:00", twelve characters and a terminator in
    // the 16 bytes. The mask keeps the interface part to two digits.
    std::snprintf(path.data(), path.size(), "%04x:%04x:%02x", device.bus, device.address, interfaceNumber & 0xFF);
    return path.data();
}

// The text of string `index`, in the environment's language when the device
// lists it, else in the device's first language.
bool readString(UsbHandle &handle, std::uint8_t index, std::u16string &text)
{
    std::array<std::uint8_t, kLanguageListBytes> list{};
    const int received = handle.stringDescriptor(0, 0, list, kStringTimeoutMs);
    std::u16string languages;
    if (decodeStringDescriptor(list.data(), received, languages) != 0)
        return false;
    // The list's code units are language IDs, taken before any '?' folding.
    std::vector<std::uint16_t> ids;
    // The decode above has checked list[0], the descriptor's length, against the bytes received.
    // Little-endian IDs follow the two header bytes: 04 03 09 04 gives the single ID 0x0409.
    for (int i = 2; i + 1 < list[0]; i += 2)
        ids.push_back(
            static_cast<std::uint16_t>(list[static_cast<std::size_t>(i)] | list[static_cast<std::size_t>(i) + 1] << 8));
    if (ids.empty())
        return false;
    const std::uint16_t wanted = environmentLanguage();
    // An environment language that is unknown or not listed falls back to the first ID. With
    // 0x0409 and 0x0407 listed, a de_DE environment picks 0x0407 and a fr_FR one 0x0409.
    const std::uint16_t language = std::find(ids.begin(), ids.end(), wanted) != ids.end() ? wanted : ids.front();
    std::array<std::uint8_t, kStringBytes> descriptor{};
    const int got = handle.stringDescriptor(index, language, descriptor, kStringTimeoutMs);
    return decodeStringDescriptor(descriptor.data(), got, text) == 0;
}

// The copy is made with new[] and belongs to the list entry; winusb_free_enumeration releases it
// with delete[].
char16_t *newText(const std::u16string &text)
{
    auto *copy = new char16_t[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    return copy;
}

// Index 0 means the device names no such string, so no transfer is made. A failed read gives null
// as well, and the entry is still listed.
char16_t *stringOrNone(UsbHandle &handle, std::uint8_t index)
{
    std::u16string text;
    if (index == 0 || !readString(handle, index, text))
        return nullptr;
    return newText(text);
}

// `length` counts code units including the terminator. A null device or buffer, zero length, index
// 0 or a failed read returns -1 and leaves the buffer untouched.
int copyString(winusb_device *device, std::uint8_t index, char16_t *string, std::size_t length)
{
    std::u16string text;
    if (device == nullptr || string == nullptr || length == 0 || index == 0 ||
        !readString(*device->handle, index, text))
        return -1;
    // A longer text is cut and still returns 0: "ABCDEF" with length 4 becomes "ABC" and the
    // terminator. The zero-length check above keeps length - 1 from wrapping.
    const std::size_t count = std::min(text.size(), length - 1);
    std::copy_n(text.begin(), count, string);
    string[count] = 0;
    return 0;
}

} // namespace

void setWinusbBackend(std::unique_ptr<UsbBackend> backend)
{
    TransportState &s = state();
    // The old backend is shut down while it still exists; the assignment below destroys it. The
    // next ready() initialises the new one, or makes a default backend if null was passed.
    if (s.initialised && s.backend)
        s.backend->exit();
    s.initialised = false;
    s.open.clear();
    s.backend = std::move(backend);
}

} // namespace quiver::transports

using namespace quiver::transports;

extern "C" {

int winusb_init(void)
{
    return ready() ? 0 : -1;
}

// Keeps the backend object, so a later call can initialise it again.
int winusb_exit(void)
{
    TransportState &s = state();
    if (s.initialised)
        s.backend->exit();
    s.initialised = false;
    return 0;
}

// Returns a list the caller must pass to winusb_free_enumeration, or null when nothing matches or
// the backend isn't ready. Entries are made per alternate setting, so one interface may appear
// more than once with the same path.
winusb_device_info *winusb_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    if (!ready())
        return nullptr;
    TransportState &s = state();
    winusb_device_info *first = nullptr;
    winusb_device_info **tail = &first;
    for (const UsbDeviceInfo &device : s.backend->devices()) {
        if (device.deviceClass != kMiscellaneousClass)
            continue;
        for (const UsbAltSetting &setting : device.settings) {
            if (setting.interfaceClass != kVendorClass)
                continue;
            // Only two zero IDs together match everything: 0x1234 with product 0 finds just
            // devices whose product ID is 0.
            const bool any = vendor_id == 0 && product_id == 0;
            if (!any && (vendor_id != device.vendorId || product_id != device.productId))
                continue;
            UsbBackend::OpenResult result = UsbBackend::OpenResult::Failed;
            std::unique_ptr<UsbHandle> opened = s.backend->open(device, result);
            UsbHandle *handle = opened.get();
            if (!opened && result == UsbBackend::OpenResult::AccessRefused) {
                // Held open by this transport: read its strings through that handle.
                const auto held = s.open.find(device.id);
                handle = held != s.open.end() ? held->second : nullptr;
            }
            if (handle == nullptr)
                continue;
            auto *entry = new winusb_device_info{};
            const std::string path = pathOf(device, setting.interfaceNumber);
            entry->path = new char[path.size() + 1];
            std::memcpy(entry->path, path.c_str(), path.size() + 1);
            entry->vendor_id = device.vendorId;
            entry->product_id = device.productId;
            entry->release_number = device.releaseNumber;
            entry->interface_number = setting.interfaceNumber;
            entry->serial_number = stringOrNone(*handle, device.serialIndex);
            entry->manufacturer_string = stringOrNone(*handle, device.manufacturerIndex);
            entry->product_string = stringOrNone(*handle, device.productIndex);
            *tail = entry;
            // Appending at the tail keeps the backend's order, which decides the device
            // winusb_open tries first.
            tail = &entry->next;
        }
    }
    return first;
}

void winusb_free_enumeration(winusb_device_info *devices)
{
    while (devices != nullptr) {
        winusb_device_info *next = devices->next;
        delete[] devices->path;
        delete[] devices->serial_number;
        delete[] devices->manufacturer_string;
        delete[] devices->product_string;
        delete devices;
        devices = next;
    }
}

// Opens the first vendor-class setting whose path matches. A failed open, detach or claim gives up
// on that device.
winusb_device *winusb_open_path(const char *path)
{
    if (path == nullptr || !ready())
        return nullptr;
    TransportState &s = state();
    for (const UsbDeviceInfo &device : s.backend->devices()) {
        for (const UsbAltSetting &setting : device.settings) {
            if (setting.interfaceClass != kVendorClass || pathOf(device, setting.interfaceNumber) != path)
                continue;
            UsbBackend::OpenResult result = UsbBackend::OpenResult::Failed;
            std::unique_ptr<UsbHandle> handle = s.backend->open(device, result);
            if (!handle)
                break; // a refused open ends the search of this device
            s.open[device.id] = handle.get();
            if (handle->detachKernelDriver(setting.interfaceNumber) != 0 ||
                handle->claimInterface(setting.interfaceNumber) != 0) {
                // The entry has to go before the block is left, which destroys the handle it
                // points to.
                s.open.erase(device.id);
                break;
            }
            auto *open = new winusb_device{};
            // Moving the unique_ptr leaves the UsbHandle where it is, so the pointer in the map
            // stays valid.
            open->handle = std::move(handle);
            open->id = device.id;
            open->interfaceNumber = setting.interfaceNumber;
            open->manufacturerIndex = device.manufacturerIndex;
            open->productIndex = device.productIndex;
            open->serialIndex = device.serialIndex;
            for (const UsbEndpoint &endpoint : setting.endpoints) {
                // The low two attribute bits hold the transfer type and address bit 7 the
                // direction. The first bulk endpoint each way is kept: 0x81 is taken for reading,
                // 0x02 for writing.
                if ((endpoint.attributes & 3) != kBulk)
                    continue;
                if ((endpoint.address & 0x80) != 0 && open->inEndpoint == 0) {
                    open->inEndpoint = endpoint.address;
                    open->inSize = endpoint.maxPacketSize;
                } else if ((endpoint.address & 0x80) == 0 && open->outEndpoint == 0) {
                    open->outEndpoint = endpoint.address;
                    open->outSize = endpoint.maxPacketSize;
                }
            }
            return open;
        }
    }
    return nullptr;
}

// Lists the devices, then tries each match by path until one opens. A null serial accepts any
// device; otherwise the device must report exactly that text.
winusb_device *winusb_open(unsigned short vendor_id, unsigned short product_id, const char16_t *serial_number)
{
    winusb_device_info *devices = winusb_enumerate(vendor_id, product_id);
    winusb_device *opened = nullptr;
    for (winusb_device_info *entry = devices; entry != nullptr && opened == nullptr; entry = entry->next) {
        if (entry->vendor_id != vendor_id || entry->product_id != product_id)
            continue;
        if (serial_number != nullptr &&
            (entry->serial_number == nullptr || std::u16string(entry->serial_number) != serial_number))
            continue;
        opened = winusb_open_path(entry->path);
    }
    winusb_free_enumeration(devices);
    return opened;
}

void winusb_close(winusb_device *device)
{
    if (device == nullptr)
        return;
    // The release needs the handle, and the map entry goes before delete destroys it.
    device->handle->releaseInterface(device->interfaceNumber);
    state().open.erase(device->id);
    delete device;
}

int winusb_read_timeout(winusb_device *device, unsigned char *data, std::size_t length, int milliseconds)
{
    if (device == nullptr || device->inEndpoint == 0 || data == nullptr)
        return -1;
    return device->handle->bulkTransfer(device->inEndpoint, std::span<std::uint8_t>(data, length), milliseconds);
}

// The const data is copied because bulkTransfer is given a writable buffer for both directions.
int winusb_write(winusb_device *device, const unsigned char *data, std::size_t length)
{
    if (device == nullptr || device->outEndpoint == 0 || data == nullptr)
        return -1;
    // Bounded: a device that never takes the packet must not hold the server lock for ever.
    std::vector<std::uint8_t> copy(data, data + length);
    return device->handle->bulkTransfer(device->outEndpoint, copy, kWriteTimeoutMs);
}

int winusb_get_packet_in_size(winusb_device *device)
{
    return device != nullptr ? device->inSize : 0;
}

int winusb_get_packet_out_size(winusb_device *device)
{
    return device != nullptr ? device->outSize : 0;
}

// A null device passes index 0, and copyString then returns -1.
int winusb_get_manufacturer_string(winusb_device *device, char16_t *string, std::size_t length)
{
    return copyString(device, device != nullptr ? device->manufacturerIndex : 0, string, length);
}

int winusb_get_product_string(winusb_device *device, char16_t *string, std::size_t length)
{
    return copyString(device, device != nullptr ? device->productIndex : 0, string, length);
}

int winusb_get_serial_number_string(winusb_device *device, char16_t *string, std::size_t length)
{
    return copyString(device, device != nullptr ? device->serialIndex : 0, string, length);
}

int winusb_get_indexed_string(winusb_device *device, int string_index, char16_t *string, std::size_t length)
{
    // Checked before the cast, which would turn 0x101 into 1.
    if (string_index < 0 || string_index > 0xFF)
        return -1;
    return copyString(device, static_cast<std::uint8_t>(string_index), string, length);
}

const char16_t *winusb_error(winusb_device *)
{
    return nullptr; // no error text is kept
}

} // extern "C"
