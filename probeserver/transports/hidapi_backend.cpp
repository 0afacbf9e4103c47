/*
 * Implements the HID interfaces on top of hidapi and picks between that and the simulated backend.
 * Opening a path combines the hidapi handle with report lengths read from sysfs; when the input
 * length is still unknown, the device itself is asked once, on first need. Reads are normalised so
 * that callers find a report-ID byte first whether or not the device numbers its reports. Listing
 * and opening both initialise the library on demand.
 */
#include "probeserver/transports/hidapi_backend.h"

#include "probeserver/transports/report_descriptor.h"
#include "probeserver/transports/sim_hid_backend.h"
#include "probeserver/transports/wide_text.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quiver::transports {

namespace {

constexpr std::size_t kStringCells = 256;
constexpr std::size_t kDefaultReportLength = 65; // 64-byte packets and the report-ID byte
constexpr int kPacketSizeQueryTimeoutMs = 1000;

// The report descriptor that the kernel exposes for a hidraw node.
ReportLengths lengthsFromSysfs(const std::string &path)
{
    // For example, /dev/hidraw3 yields hidraw3, and the descriptor is then read from
    // /sys/class/hidraw/hidraw3/device/report_descriptor. Paths of other forms have no such entry
    // and give an empty result.
    const std::string node = std::filesystem::path(path).filename().string();
    if (!node.starts_with("hidraw"))
        return {};
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (!in)
        return {};
    const std::vector<std::uint8_t> descriptor{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return reportLengths(descriptor);
}

class HidapiDevice final : public HidDevice
{
public:
    // Takes ownership of the handle, which the destructor closes. An unknown output length copies
    // the input length, or becomes 65 when that is unknown too, so writes can be padded from the
    // start.
    HidapiDevice(hid_device *handle, ReportLengths lengths) : handle_(handle), lengths_(lengths)
    {
        if (lengths_.output == 0)
            lengths_.output = lengths_.input != 0 ? lengths_.input : kDefaultReportLength;
    }
    ~HidapiDevice() override { hid_close(handle_); }

    int write(std::span<const std::uint8_t> report) override
    {
        return hid_write(handle_, report.data(), report.size());
    }

    int readReport(std::span<std::uint8_t> buffer, int milliseconds) override
    {
        if (buffer.empty())
            return 0;
        // Numbered reports already arrive with their ID in the first byte, so they are read
        // straight into the buffer.
        if (lengths_.numbered)
            return hid_read_timeout(handle_, buffer.data(), buffer.size(), milliseconds);
        // Reports without numbers come without their ID byte: put it back.
        const int got = hid_read_timeout(handle_, buffer.data() + 1, buffer.size() - 1, milliseconds);
        // A time-out (0) or an error (-1) passes through unchanged; adding the ID byte to it would
        // turn a time-out into a one-byte report.
        if (got <= 0)
            return got;
        buffer[0] = 0;
        return got + 1;
    }

    std::optional<std::u16string> indexedString(int index) override
    {
        // The array starts zeroed and hidapi is offered one cell less than it has, so the text is
        // terminated even when it fills the space.
        std::array<wchar_t, kStringCells> text{};
        if (hid_get_indexed_string(handle_, index, text.data(), text.size() - 1) != 0)
            return std::nullopt;
        return utf16FromWide(text.data());
    }

    // Asked only of probes being opened, so the fallback query never reaches
    // a device that is merely listed.
    std::size_t inputReportLength() const override
    {
        // The device is asked at most once, even if it gives no usable answer; otherwise each call
        // could wait another second for the reply. Until the question has been put,
        // outputReportLength may still return the 65-byte guess.
        if (lengths_.input == 0 && !asked_) {
            asked_ = true;
            lengths_.input = packetSizeAnswer();
            if (lengths_.input != 0)
                lengths_.output = lengths_.input; // the default guess was made without the device
        }
        return lengths_.input;
    }
    std::size_t outputReportLength() const override { return lengths_.output; }

private:
    // Without a readable report descriptor, the probe's own DAP_Info packet
    // size answer gives the report length.
    std::size_t packetSizeAnswer() const
    {
        // Byte 0 stays zero as the report ID, so the command itself starts at byte 1, and the rest
        // is zero padding.
        std::array<std::uint8_t, kDefaultReportLength> command{};
        command[1] = 0x00; // DAP_Info
        command[2] = 0xFF; // packet size
        if (hid_write(handle_, command.data(), command.size()) < 0)
            return 0;
        std::array<std::uint8_t, 1025> answer{};
        // The next report to arrive is taken as the reply, so no other command may be outstanding
        // on this handle.
        const int got = hid_read_timeout(handle_, answer.data(), answer.size(), kPacketSizeQueryTimeoutMs);
        // The reply has no report-ID byte: it starts with the echoed command, then the count of
        // data bytes, which has to be 2, then the size. Four bytes are therefore the least that
        // can be used.
        if (got < 4 || answer[0] != 0x00 || answer[1] != 2)
            return 0;
        // The size comes low byte first: 0x40 0x00 is 64 and gives a report length of 65 with the
        // ID byte. Zero stays zero, so the length remains unknown.
        const std::size_t size = answer[2] | answer[3] << 8;
        return size == 0 ? 0 : size + 1;
    }

    hid_device *handle_;
    // Mutable because the const length getter stores the device's answer here.
    mutable ReportLengths lengths_;
    mutable bool asked_ = false;
};

} // namespace

HidapiBackend::~HidapiBackend()
{
    // hid_exit only pairs with a successful hid_init.
    if (initialised_)
        hid_exit();
}

bool HidapiBackend::initialise()
{
    // A failure is not remembered, so a later call tries again, while a success is not repeated.
    if (!initialised_)
        initialised_ = hid_init() == 0;
    return initialised_;
}

std::vector<HidDeviceEntry> HidapiBackend::enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<HidDeviceEntry> entries;
    if (!initialise())
        return entries;
    hid_device_info *list = hid_enumerate(vendorId, productId);
    for (hid_device_info *info = list; info; info = info->next) {
        HidDeviceEntry entry;
        // A std::string must not be built from a null pointer, so a missing path becomes empty.
        entry.path = info->path ? info->path : "";
        entry.vendorId = info->vendor_id;
        entry.productId = info->product_id;
        entry.serialNumber = utf16FromWide(info->serial_number);
        entry.releaseNumber = info->release_number;
        entry.manufacturer = utf16FromWide(info->manufacturer_string);
        entry.product = utf16FromWide(info->product_string);
        entry.usagePage = info->usage_page;
        entry.usage = info->usage;
        entry.interfaceNumber = info->interface_number;
        entries.push_back(std::move(entry));
    }
    // The entries hold their own copies of the texts, so they outlive the list freed here.
    hid_free_enumeration(list);
    return entries;
}

std::unique_ptr<HidDevice> HidapiBackend::open(const std::string &path)
{
    if (!initialise())
        return nullptr;
    hid_device *handle = hid_open_path(path.c_str());
    if (!handle)
        return nullptr;
    // The lengths are looked up only after the open has succeeded, and the new object takes over
    // closing the handle.
    return std::make_unique<HidapiDevice>(handle, lengthsFromSysfs(path));
}

std::unique_ptr<HidBackend> makeHidBackend()
{
    // A variable that is set but empty counts as unset and selects hidapi.
    if (const char *socket = std::getenv("QUIVER_SIM_SOCKET"); socket && *socket)
        return std::make_unique<SimHidBackend>(socket);
    return std::make_unique<HidapiBackend>();
}

} // namespace quiver::transports
