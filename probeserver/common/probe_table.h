#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quiver::probes {

inline constexpr std::uint32_t kAnyInterface = 0xFFFFFFFF;
inline constexpr std::uint16_t kAnyRelease = 0xFFFF;

// One line of "probetable.csv": which USB devices are probes, of which kind
// and with which abilities.
struct ProbeTableRow {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t packetSize = 0;
    std::uint8_t hasSwd = 0;
    std::uint8_t hasJtag = 0;
    std::uint8_t hasSwv = 0;
    std::uint8_t hasEtm = 0;
    std::uint8_t hasBootCtrl = 0;
    std::u16string type; // "CMSIS-DAP", "CMSIS-DAP#WINUSB", "QUIVER", "HID", "WINUSB", "FTDI"
    std::uint16_t usagePage = 0;
    std::uint32_t interfaceNumber = kAnyInterface;
    std::uint16_t releaseNumber = kAnyRelease;

    bool anyInterface() const { return interfaceNumber == kAnyInterface; }
    bool anyRelease() const { return releaseNumber == kAnyRelease; }
};

struct ProbeTable {
    std::vector<ProbeTableRow> rows;
};

// Reads the probe table. Comment lines (first non-blank characters "//") and
// blank lines are skipped; every other line is parsed on its own. A line with
// a bad numeric field is not stored; one whose first bad field is the
// interface or release number is reported on `errors`. A missing file gives
// no rows.
ProbeTable loadProbeTable(const std::filesystem::path &file, std::string &errors);

} // namespace quiver::probes
