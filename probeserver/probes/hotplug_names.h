#pragma once

#include <cstdint>
#include <string>

// Device names of hot-plug notices: "usb#vid_1209&pid_da43&mi_01#3-1.2".
namespace quiver::probes {

inline constexpr std::size_t kDeviceNameLimit = 512;
inline constexpr std::int32_t kUnknownInterface = -1;

struct DeviceNameIds {
    std::uint16_t vendorId = 0;  // 0 when the name has no "vid" token
    std::uint16_t productId = 0; // 0 when the name has no "pid" token
    std::int32_t interfaceNumber = kUnknownInterface;
};

// Lower case, cut to kDeviceNameLimit characters.
std::string normalizedDeviceName(const std::string &name);

// Splits the lower-cased name into tokens at '#', '&' and '_': the vendor ID
// is the first 4 characters of the token after "vid" (hexadecimal), the
// product ID after "pid", the interface the first 2 after "mi".
DeviceNameIds parseDeviceName(const std::string &name);

// The name of one interface of a USB device; `interfaceNumber` -1 leaves
// the "mi" part out (a device with a single interface). `ports` is the port
// path from the root hub ("1.2").
std::string buildDeviceName(std::uint16_t vendorId, std::uint16_t productId, std::int32_t interfaceNumber,
                            std::uint8_t bus, const std::string &ports);

} // namespace quiver::probes
