/*
 * Converts between USB IDs and the device names that hot-plug notices carry. Parsing splits a name
 * at its separators and reads the token after each keyword; building writes the same layout, so a
 * built name parses back to its IDs. Both go through the same normalization, which lets names be
 * compared as plain strings.
 */
#include "probeserver/probes/hotplug_names.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace quiver::probes {
namespace {

std::vector<std::string> tokens(const std::string &name)
{
    // Starts with one empty token so that back() is valid at once. "usb#vid_1209" gives "usb",
    // "vid" and "1209"; two separators in a row give an empty token between them.
    std::vector<std::string> out(1);
    for (char c : name) {
        if (c == '#' || c == '&' || c == '_')
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

// The first `digits` characters of a token as hexadecimal; 0 past the first non-digit.
std::uint32_t hexPrefix(const std::string &token, std::size_t digits)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits && i < token.size(); ++i) {
        const int c = static_cast<unsigned char>(token[i]);
        if (!std::isxdigit(c))
            break;
        // Letters must be lower case here, which parseDeviceName() ensures by normalizing first.
        // "da43" runs through 13, 218 and 3492 to 55875.
        value = value * 16 + static_cast<std::uint32_t>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
    }
    return value;
}

} // namespace

std::string normalizedDeviceName(const std::string &name)
{
    std::string out = name.substr(0, kDeviceNameLimit);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

DeviceNameIds parseDeviceName(const std::string &name)
{
    // A keyword that is missing, or is the last token, leaves its default. "mi" followed by a
    // token that is not hexadecimal gives interface 0, not kUnknownInterface.
    DeviceNameIds ids;
    const std::vector<std::string> parts = tokens(normalizedDeviceName(name));
    bool vid = false;
    bool pid = false;
    bool mi = false;
    // The first token of each kind counts.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "vid" && !vid) {
            ids.vendorId = static_cast<std::uint16_t>(hexPrefix(parts[i + 1], 4));
            vid = true;
        } else if (parts[i] == "pid" && !pid) {
            ids.productId = static_cast<std::uint16_t>(hexPrefix(parts[i + 1], 4));
            pid = true;
        } else if (parts[i] == "mi" && !mi) {
            ids.interfaceNumber = static_cast<std::int32_t>(hexPrefix(parts[i + 1], 2));
            mi = true;
        }
    }
    return ids;
}

std::string buildDeviceName(std::uint16_t vendorId, std::uint16_t productId, std::int32_t interfaceNumber,
                            std::uint8_t bus, const std::string &ports)
{
    // The longest head, such as "usb#vid_1209&pid_da43&mi_01#", has 28 characters, because the
    // interface number is masked to two digits.
    char head[64];
    if (interfaceNumber >= 0)
        std::snprintf(head, sizeof head, "usb#vid_%04x&pid_%04x&mi_%02x#", vendorId, productId,
                      static_cast<unsigned>(interfaceNumber & 0xFF));
    else
        std::snprintf(head, sizeof head, "usb#vid_%04x&pid_%04x#", vendorId, productId);
    return normalizedDeviceName(std::string(head) + std::to_string(bus) + "-" + ports);
}

} // namespace quiver::probes
