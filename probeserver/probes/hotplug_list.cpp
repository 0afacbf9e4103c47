/*
 * Turns arrival and removal notices into printed lines and re-enumerations, for devices that fit a
 * row of the probe table. Both directions normalize the name, parse its IDs and look for a row
 * first; a name without one is dropped silently. The entries hold what has arrived, so that a
 * repeated arrival is recognised. configure() has to supply the table before a notice can match.
 */
#include "probeserver/probes/hotplug_list.h"

#include <cstdio>

namespace quiver::probes {

bool HotplugList::configure(const ProbeTable &table)
{
    // Cleared before the size check, so a refused table also leaves an empty list.
    entries_ = {};
    table_ = table;
    if (table.rows.size() > kHotplugEntries) {
        print_("\nToo many probetable.csv entries.\n");
        return false;
    }
    return true;
}

const ProbeTableRow *HotplugList::matchRow(const DeviceNameIds &ids, std::int32_t &interfaceNumber) const
{
    for (const ProbeTableRow &row : table_.rows) {
        if (row.vendorId != ids.vendorId || row.productId != ids.productId)
            continue;
        const bool deviceKnown = ids.interfaceNumber != kUnknownInterface;
        if (row.anyInterface() || !deviceKnown ||
            row.interfaceNumber == static_cast<std::uint32_t>(ids.interfaceNumber)) {
            // A row for interface 1 and a name with "mi_01" give 1; a row for any interface, or a
            // name without "mi", gives -1. The same name therefore leads to the same key on
            // arrival and removal.
            interfaceNumber = deviceKnown && !row.anyInterface() ? ids.interfaceNumber : kUnknownInterface;
            return &row;
        }
    }
    return nullptr;
}

HotplugEntry *HotplugList::findEntry(const DeviceNameIds &ids, std::int32_t interfaceNumber, const std::string &name)
{
    for (HotplugEntry &entry : entries_) {
        if (entry.free() || entry.vendorId != ids.vendorId || entry.productId != ids.productId ||
            entry.interfaceNumber != interfaceNumber)
            continue;
        // An empty name on either side matches by IDs and interface alone.
        if (entry.name.empty() || name.empty() || entry.name == name)
            return &entry;
    }
    return nullptr;
}

void HotplugList::arrival(const std::string &deviceName)
{
    const std::string name = normalizedDeviceName(deviceName);
    const DeviceNameIds ids = parseDeviceName(name);
    std::int32_t interfaceNumber = kUnknownInterface;
    if (matchRow(ids, interfaceNumber) == nullptr || findEntry(ids, interfaceNumber, name) != nullptr)
        return;
    char line[64];
    std::snprintf(line, sizeof line, "\nDEVICE ATTACH  %04X:%04X  ", ids.vendorId, ids.productId);
    print_(line + name + "\n");
    // With no free entry the device is not remembered, but its line and the re-enumeration still
    // happen.
    for (HotplugEntry &entry : entries_) {
        if (entry.free()) {
            entry = HotplugEntry{ids.vendorId, ids.productId, interfaceNumber, name};
            break;
        }
    }
    reenumerate_();
}

void HotplugList::removal(const std::string &deviceName)
{
    const std::string name = normalizedDeviceName(deviceName);
    const DeviceNameIds ids = parseDeviceName(name);
    std::int32_t interfaceNumber = kUnknownInterface;
    if (matchRow(ids, interfaceNumber) == nullptr)
        return;
    // A device that was not listed, such as one plugged in before the monitor started, still gets
    // its line and re-enumeration.
    if (HotplugEntry *entry = findEntry(ids, interfaceNumber, name))
        *entry = HotplugEntry{};
    char line[64];
    std::snprintf(line, sizeof line, "\nDEVICE DETACH  %04X:%04X  ", ids.vendorId, ids.productId);
    print_(line + name + "\n");
    reenumerate_();
}

} // namespace quiver::probes
