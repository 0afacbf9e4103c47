#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The USB library under the bulk transport: device list with descriptors,
// open, kernel-driver detach, claim and release, string descriptors and
// bulk transfers. libusb on a real system; the simulated devices in tests.
namespace quiver::transports {

struct UsbEndpoint {
    std::uint8_t address = 0;    // bit 7 set: IN
    std::uint8_t attributes = 0; // bits 1..0: transfer type, 2 = bulk
    std::uint16_t maxPacketSize = 0;
};

struct UsbAltSetting {
    std::uint8_t interfaceNumber = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t interfaceClass = 0;
    std::vector<UsbEndpoint> endpoints;
};

// One device as listed: its device descriptor and its active configuration
// (configuration 0 when none is active).
struct UsbDeviceInfo {
    std::uint64_t id = 0; // identity while the device stays plugged in
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t releaseNumber = 0; // bcdDevice
    std::uint8_t deviceClass = 0;
    std::uint8_t manufacturerIndex = 0;
    std::uint8_t productIndex = 0;
    std::uint8_t serialIndex = 0;
    std::vector<UsbAltSetting> settings;
};

// An open device. Transfers answer bytes moved, or -1.
class UsbHandle
{
public:
    virtual ~UsbHandle() = default;
    // 0 when no kernel driver holds the interface or it was detached; -1 else.
    virtual int detachKernelDriver(int interfaceNumber) = 0;
    virtual int claimInterface(int interfaceNumber) = 0;
    virtual void releaseInterface(int interfaceNumber) = 0;
    // A string descriptor as the device sends it (index 0: the language list).
    virtual int stringDescriptor(std::uint8_t index, std::uint16_t language, std::span<std::uint8_t> buffer,
                                 int milliseconds) = 0;
    virtual int bulkTransfer(std::uint8_t endpoint, std::span<std::uint8_t> data, int milliseconds) = 0;
};

class UsbBackend
{
public:
    enum class OpenResult { Opened, AccessRefused, Failed };

    virtual ~UsbBackend() = default;
    virtual bool init() = 0;
    virtual void exit() = 0;
    virtual std::vector<UsbDeviceInfo> devices() = 0;
    virtual std::unique_ptr<UsbHandle> open(const UsbDeviceInfo &device, OpenResult &result) = 0;
};

// The simulated devices when QUIVER_SIM_SOCKET names a socket, else libusb.
std::unique_ptr<UsbBackend> makeUsbBackend();

} // namespace quiver::transports
