// The USB backend over libusb-1.0.
#include "probeserver/transports/usb_backend.h"

#include "probeserver/transports/sim_usb_backend.h"

#include <libusb.h>

#include <cstdlib>

namespace quiver::transports {

namespace {

constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kStringType = 3;

// Puts the bus number above the low byte and the device address in it: bus 3, address 7 gives
// 0x0307. open() finds a device by comparing this value with the id that describe() stored, so
// both must keep using this function.
std::uint64_t idOf(libusb_device *device)
{
    return static_cast<std::uint64_t>(libusb_get_bus_number(device)) << 8 | libusb_get_device_address(device);
}

// Owns the libusb handle from construction and closes it on destruction. Copying is deleted
// because a second owner would close the same handle twice.
class LibusbHandle final : public UsbHandle
{
public:
    explicit LibusbHandle(libusb_device_handle *handle) : handle_(handle) {}
    ~LibusbHandle() override { libusb_close(handle_); }
    LibusbHandle(const LibusbHandle &) = delete;
    LibusbHandle &operator=(const LibusbHandle &) = delete;

    int detachKernelDriver(int interfaceNumber) override
    {
        // Only 1 means that a kernel driver is attached. Both 0 and the negative error codes, such
        // as the one for a platform without this feature, count as nothing to detach and give 0.
        if (libusb_kernel_driver_active(handle_, interfaceNumber) != 1)
            return 0;
        return libusb_detach_kernel_driver(handle_, interfaceNumber) == 0 ? 0 : -1;
    }
    int claimInterface(int interfaceNumber) override
    {
        return libusb_claim_interface(handle_, interfaceNumber) == 0 ? 0 : -1;
    }
    void releaseInterface(int interfaceNumber) override
    {
        (void)libusb_release_interface(handle_, interfaceNumber); // the device closes next either way
    }
    int stringDescriptor(std::uint8_t index, std::uint16_t language, std::span<std::uint8_t> buffer,
                         int milliseconds) override
    {
        // LIBUSB_ENDPOINT_IN alone (0x80) makes this a standard request to the device, as the type
        // and recipient bits stay zero. The value field holds the descriptor type in its high byte
        // and the index in its low byte, so string 2 asks for 0x0302. The length field has 16
        // bits, so the buffer must not exceed 65535 bytes.
        const int got = libusb_control_transfer(
            handle_, LIBUSB_ENDPOINT_IN, kGetDescriptor, static_cast<std::uint16_t>(kStringType << 8 | index), language,
            buffer.data(), static_cast<std::uint16_t>(buffer.size()), static_cast<unsigned>(milliseconds));
        return got < 0 ? -1 : got;
    }
    int bulkTransfer(std::uint8_t endpoint, std::span<std::uint8_t> data, int milliseconds) override
    {
        int moved = 0;
        // The count in moved is passed on only when libusb returns 0; a time-out answers -1.
        // libusb takes a timeout of 0 as no limit.
        const int rc = libusb_bulk_transfer(handle_, endpoint, data.data(), static_cast<int>(data.size()), &moved,
                                            static_cast<unsigned>(milliseconds));
        return rc == 0 ? moved : -1;
    }

private:
    libusb_device_handle *handle_;
};

class LibusbBackend final : public UsbBackend
{
public:
    ~LibusbBackend() override { exit(); }

    bool init() override
    {
        // A repeated call keeps the existing context, so the current listing stays usable.
        if (context_ != nullptr)
            return true;
        if (libusb_init(&context_) != 0)
            context_ = nullptr;
        return context_ != nullptr;
    }
    void exit() override
    {
        // The list has to go before the context its devices belong to. Handles given out by open()
        // are owned by the callers and must be destroyed before this runs, as libusb expects
        // devices to be closed before libusb_exit. Both pointers end up null, so the destructor
        // can run this again after an explicit exit().
        forgetList();
        if (context_ != nullptr)
            libusb_exit(context_);
        context_ = nullptr;
    }

    std::vector<UsbDeviceInfo> devices() override
    {
        std::vector<UsbDeviceInfo> out;
        if (context_ == nullptr)
            return out;
        // Each listing replaces the one before, so ids passed to open() are looked up in the
        // newest list only.
        forgetList();
        const ssize_t count = libusb_get_device_list(context_, &list_);
        if (count < 0) {
            list_ = nullptr;
            return out;
        }
        for (ssize_t i = 0; i < count; ++i)
            out.push_back(describe(list_[i]));
        return out;
    }

    std::unique_ptr<UsbHandle> open(const UsbDeviceInfo &device, OpenResult &result) override
    {
        result = OpenResult::Failed;
        // The list ends with a null pointer. Without an earlier successful devices() call list_ is
        // null, the loop does not run and the result stays Failed.
        for (libusb_device **d = list_; d != nullptr && *d != nullptr; ++d) {
            if (idOf(*d) != device.id)
                continue;
            libusb_device_handle *handle = nullptr;
            const int rc = libusb_open(*d, &handle);
            if (rc != 0) {
                // Missing permission and a busy device are both reported as AccessRefused; other
                // errors, such as a device that has been unplugged, stay Failed.
                result = rc == LIBUSB_ERROR_ACCESS || rc == LIBUSB_ERROR_BUSY ? OpenResult::AccessRefused
                                                                              : OpenResult::Failed;
                return nullptr;
            }
            result = OpenResult::Opened;
            return std::make_unique<LibusbHandle>(handle);
        }
        return nullptr;
    }

private:
    // Fills in as much as can be read. If a descriptor fails, the device is still listed with its
    // id, bus and address, and the remaining fields keep their defaults.
    static UsbDeviceInfo describe(libusb_device *device)
    {
        UsbDeviceInfo info;
        info.id = idOf(device);
        info.bus = libusb_get_bus_number(device);
        info.address = libusb_get_device_address(device);
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(device, &d) != 0)
            return info;
        info.vendorId = d.idVendor;
        info.productId = d.idProduct;
        info.releaseNumber = d.bcdDevice;
        info.deviceClass = d.bDeviceClass;
        info.manufacturerIndex = d.iManufacturer;
        info.productIndex = d.iProduct;
        info.serialIndex = d.iSerialNumber;
        libusb_config_descriptor *config = nullptr;
        // An unconfigured device has no active configuration, so the first one (index 0) is tried
        // next. If that fails too, settings stays empty and there is nothing to free.
        if (libusb_get_active_config_descriptor(device, &config) != 0 &&
            libusb_get_config_descriptor(device, 0, &config) != 0)
            return info;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface &interface = config->interface[i];
            for (int a = 0; a < interface.num_altsetting; ++a) {
                const libusb_interface_descriptor &alt = interface.altsetting[a];
                // Settings are stored flat: an interface with two alternate settings gives two
                // entries with the same interfaceNumber.
                UsbAltSetting setting{alt.bInterfaceNumber, alt.bAlternateSetting, alt.bInterfaceClass, {}};
                for (int e = 0; e < alt.bNumEndpoints; ++e)
                    setting.endpoints.push_back({alt.endpoint[e].bEndpointAddress, alt.endpoint[e].bmAttributes,
                                                 alt.endpoint[e].wMaxPacketSize});
                info.settings.push_back(std::move(setting));
            }
        }
        libusb_free_config_descriptor(config);
        return info;
    }
    void forgetList()
    {
        // The 1 also drops the list's reference on each device. Handles already open survive this,
        // because libusb_open takes a reference of its own.
        if (list_ != nullptr)
            libusb_free_device_list(list_, 1);
        list_ = nullptr;
    }

    libusb_context *context_ = nullptr;
    libusb_device **list_ = nullptr; // the last listing, for open
};

} // namespace

std::unique_ptr<UsbBackend> makeUsbBackend()
{
    // A variable that is set but empty counts as unset and selects libusb.
    if (const char *socket = std::getenv("QUIVER_SIM_SOCKET"); socket && *socket)
        return std::make_unique<SimUsbBackend>(socket);
    return std::make_unique<LibusbBackend>();
}

} // namespace quiver::transports
