#pragma once

#include "probeserver/common/probe_table.h"
#include "probeserver/drivers/report_io_pair.h"
#include "probeserver/transports/hid_backend.h"

#include <memory>
#include <string>
#include <vector>

// CMSIS-DAP probes on bulk USB, through the exported bulk transport.
namespace quiver::probes {

// The bulk interfaces of a "CMSIS-DAP#WINUSB" row: its IDs, its interface
// (or any) and its release number (or any), listed as device entries.
std::vector<transports::HidDeviceEntry> listBulkDevices(const ProbeTableRow &row);

// The device at `path` as a packet channel that closes it when it goes; null
// when it does not open. `packetSize` gets its IN endpoint's packet size.
std::unique_ptr<drivers::PacketChannel> openBulkDevice(const std::string &path, std::uint32_t &packetSize);

} // namespace quiver::probes
