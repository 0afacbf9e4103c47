#pragma once

#include "probeserver/common/probe_table.h"
#include "probeserver/probes/hotplug_names.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// What the hot-plug monitor remembers of the probes it saw arrive, and how a
// notice becomes an ATTACH or DETACH line and a re-enumeration.
namespace quiver::probes {

inline constexpr std::size_t kHotplugEntries = 64;

struct HotplugEntry {
    std::uint16_t vendorId = 0; // 0 and 0: a free entry
    std::uint16_t productId = 0;
    std::int32_t interfaceNumber = kUnknownInterface;
    std::string name;

    bool free() const { return vendorId == 0 && productId == 0; }
};

class HotplugList
{
public:
    // Where the lines go, and the re-enumeration a notice triggers.
    HotplugList(std::function<void(const std::string &)> print, std::function<void()> reenumerate)
        : print_(std::move(print)), reenumerate_(std::move(reenumerate))
    {
    }

    // Clears the list; false (with its line printed) when the table has more
    // rows than the list has entries.
    bool configure(const ProbeTable &table);

    void arrival(const std::string &deviceName);
    void removal(const std::string &deviceName);

    const std::array<HotplugEntry, kHotplugEntries> &entries() const { return entries_; }

private:
    // The first row for the device's IDs whose interface fits; the interface
    // used afterwards in `interfaceNumber` (-1 unless both are known).
    const ProbeTableRow *matchRow(const DeviceNameIds &ids, std::int32_t &interfaceNumber) const;
    HotplugEntry *findEntry(const DeviceNameIds &ids, std::int32_t interfaceNumber, const std::string &name);

    std::function<void(const std::string &)> print_;
    std::function<void()> reenumerate_;
    ProbeTable table_;
    std::array<HotplugEntry, kHotplugEntries> entries_{};
};

} // namespace quiver::probes
