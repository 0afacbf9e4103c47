// Real FTDI chips (vendor 0x0403) through libftdi1: one node per channel,
// serials ending A, B... on multi-channel chips, as the D2XX list shows them.
#include "standins/d2xx/backend.h"

#include <ftdi.h>
#include <libusb.h>

#include <array>

namespace d2xx {
namespace {

constexpr std::uint16_t kFtdiVendor = 0x0403;

struct ChipKind {
    std::uint32_t type;
    int channels;
};

// The chip from the device release number, as FTDI assigns them.
ChipKind chipOf(std::uint16_t release)
{
    switch (release) {
    case 0x0500:
        return {FT_DEVICE_2232C, 2};
    case 0x0700:
        return {FT_DEVICE_2232H, 2};
    case 0x0800:
        return {FT_DEVICE_4232H, 4};
    case 0x0900:
        return {FT_DEVICE_232H, 1};
    default:
        // An unknown release still gets a node, with type 0 and one channel.
        return {0, 1};
    }
}

// Bus in the top byte, up to five port numbers of four bits, the channel last.
std::uint32_t locationOf(libusb_device *device, int channel)
{
    std::array<std::uint8_t, 7> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    std::uint32_t location = static_cast<std::uint32_t>(libusb_get_bus_number(device)) << 24;
    // The shifts run 20, 16, 12, 8, 4, which leaves the low four bits for the channel. Bus 1,
    // ports 2 and 3, channel 1 give 0x01230002. A negative depth, libusb's error result, skips the
    // loop.
    for (int i = 0; i < depth && i < 5; ++i)
        location |= static_cast<std::uint32_t>(ports[static_cast<std::size_t>(i)] & 0x0F) << (20 - 4 * i);
    return location | static_cast<std::uint32_t>(channel + 1);
}

// Takes over a context that UsbBackend::open has already opened on one channel, and closes and
// frees it in the destructor. Negative libftdi results become FT_IO_ERROR.
class UsbDevice final : public Device
{
public:
    explicit UsbDevice(ftdi_context *context) : context_(context) {}
    ~UsbDevice() override
    {
        ftdi_usb_close(context_);
        ftdi_free(context_);
    }

    FT_STATUS write(const std::uint8_t *data, std::uint32_t size, std::uint32_t &written) override
    {
        const int n = ftdi_write_data(context_, data, static_cast<int>(size));
        if (n < 0)
            return FT_IO_ERROR;
        written = static_cast<std::uint32_t>(n);
        return FT_OK;
    }
    FT_STATUS fetch(std::deque<std::uint8_t> &received) override
    {
        std::array<std::uint8_t, 4096> chunk{};
        // One call takes up to 4096 bytes; libftdi returns 0 when no data has arrived, which
        // counts as success and appends nothing.
        const int n = ftdi_read_data(context_, chunk.data(), static_cast<int>(chunk.size()));
        if (n < 0)
            return FT_IO_ERROR;
        received.insert(received.end(), chunk.begin(), chunk.begin() + n);
        return FT_OK;
    }
    FT_STATUS setBitMode(std::uint8_t mask, std::uint8_t mode) override
    {
        return ftdi_set_bitmode(context_, mask, mode) < 0 ? FT_IO_ERROR : FT_OK;
    }
    FT_STATUS getBitMode(std::uint8_t &mode) override
    {
        // Samples the pins at this moment, which is not the mode last given to setBitMode.
        return ftdi_read_pins(context_, &mode) < 0 ? FT_IO_ERROR : FT_OK;
    }
    FT_STATUS reset() override { return ftdi_usb_reset(context_) < 0 ? FT_IO_ERROR : FT_OK; }
    FT_STATUS purge(std::uint32_t mask) override
    {
        if ((mask & FT_PURGE_RX) && ftdi_tciflush(context_) < 0)
            return FT_IO_ERROR;
        if ((mask & FT_PURGE_TX) && ftdi_tcoflush(context_) < 0)
            return FT_IO_ERROR;
        return FT_OK;
    }
    FT_STATUS setLatency(std::uint8_t ms) override
    {
        // libftdi accepts 1 to 255 ms, so 0 comes back as FT_IO_ERROR.
        return ftdi_set_latency_timer(context_, ms) < 0 ? FT_IO_ERROR : FT_OK;
    }
    FT_STATUS setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override
    {
        // Nothing is sent to the chip: the limits apply to the USB transfers that follow, where
        // libusb takes 0 as no limit.
        context_->usb_read_timeout = static_cast<int>(readMs);
        context_->usb_write_timeout = static_cast<int>(writeMs);
        return FT_OK;
    }
    FT_STATUS setUsbParameters(std::uint32_t inSize, std::uint32_t outSize) override
    {
        if (ftdi_read_data_set_chunksize(context_, inSize) < 0)
            return FT_IO_ERROR;
        // An outSize below 64 leaves the write chunk size unchanged, so a pair such as 4096 and 0
        // sets the read side alone.
        if (outSize >= 64 && ftdi_write_data_set_chunksize(context_, outSize) < 0)
            return FT_IO_ERROR;
        return FT_OK;
    }

private:
    ftdi_context *context_;
};

class UsbBackend final : public Backend
{
public:
    FT_STATUS list(std::vector<Node> &nodes) override
    {
        nodes.clear();
        ftdi_context *context = ftdi_new();
        if (!context)
            return FT_INSUFFICIENT_RESOURCES;
        libusb_device **devices = nullptr;
        // A negative count is an error with no list allocated: the loop is skipped, no list is
        // freed, and the result is FT_OK without nodes.
        const ssize_t count = libusb_get_device_list(context->usb_ctx, &devices);
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(devices[i], &descriptor) != 0 || descriptor.idVendor != kFtdiVendor)
                continue;
            char product[64] = {};
            char serial[16] = {};
            // Devices we may not open still show, without their texts.
            (void)ftdi_usb_get_strings2(context, devices[i], nullptr, 0, product, sizeof product, serial,
                                        sizeof serial);
            const ChipKind chip = chipOf(descriptor.bcdDevice);
            for (int channel = 0; channel < chip.channels; ++channel) {
                Node node;
                node.type = chip.type;
                node.id = static_cast<std::uint32_t>(descriptor.idVendor) << 16 | descriptor.idProduct;
                node.location = locationOf(devices[i], channel);
                // The flag follows the speed the device is connected at, not the chip type, so a
                // 2232H behind a full-speed hub lacks it.
                node.flags = libusb_get_device_speed(devices[i]) >= LIBUSB_SPEED_HIGH ? std::uint32_t{FT_FLAGS_HISPEED}
                                                                                      : 0u;
                node.serial = serial;
                node.description = product;
                // A serial FT12 on a two-channel chip becomes FT12A and FT12B; a one-channel chip
                // keeps its texts unchanged.
                if (chip.channels > 1) {
                    node.serial += static_cast<char>('A' + channel);
                    node.description += std::string(" ") + static_cast<char>('A' + channel);
                }
                nodes.push_back(std::move(node));
                // Kept for open: the location holds bus and ports, but opening needs the device
                // address as well.
                buses_.push_back({nodes.back().location, libusb_get_bus_number(devices[i]),
                                  libusb_get_device_address(devices[i]), channel});
            }
        }
        // The 1 also drops the references to the devices, so no libusb_device pointer may be kept
        // past here; Place holds plain numbers. The list must go before ftdi_free shuts down the
        // libusb context.
        if (count >= 0)
            libusb_free_device_list(devices, 1);
        ftdi_free(context);
        return FT_OK;
    }

    FT_STATUS open(const Node &node, std::unique_ptr<Device> &device) override
    {
        // Works from what list has recorded in this object, so a location must have been listed
        // before it can be opened.
        for (const Place &place : buses_) {
            if (place.location != node.location)
                continue;
            ftdi_context *context = ftdi_new();
            if (!context)
                return FT_INSUFFICIENT_RESOURCES;
            // The channel must be chosen before opening, because libftdi refuses to change the
            // interface of an open device. Channel 0 maps to INTERFACE_A, channel 1 to the one
            // after it.
            if (ftdi_set_interface(context, static_cast<ftdi_interface>(INTERFACE_A + place.channel)) < 0 ||
                ftdi_usb_open_bus_addr(context, place.bus, place.address) < 0) {
                ftdi_free(context);
                return FT_DEVICE_NOT_OPENED;
            }
            device = std::make_unique<UsbDevice>(context);
            return FT_OK;
        }
        return FT_DEVICE_NOT_FOUND;
    }

private:
    struct Place {
        std::uint32_t location;
        std::uint8_t bus;
        std::uint8_t address;
        int channel;
    };
    std::vector<Place> buses_;
};

} // namespace

// none_backend.cpp defines the same function, so a program links one of the two.
std::unique_ptr<Backend> makeUsbBackend()
{
    return std::make_unique<UsbBackend>();
}

} // namespace d2xx
