#pragma once
// The target information report of `monitor info`, as text or as an XML
// infoList document (MI mode).

#include <cstdint>

class Flash_program;

// Writes the sections named by `flags` (Gdb_sp_rem::InfoSections) of the
// report into out (at most size bytes, always terminated); returns the
// length written. A part that does not get its room ends the report early.
// `context` is the chip (Chip_supp); null reports "not connected".
unsigned info_report(void *context, bool mi, char *out, unsigned size, unsigned flags);

// The registry's enumeration callback of the report: the area's sector groups
// through the driver's sector enumeration, clipped to the area.
bool info_flash_area(Flash_program *driver, const char *area_name, std::uint32_t base, std::uint32_t size,
                     const char *driver_name, bool is_default, void *context);
// The driver's sector enumeration callbacks of the text and the XML form.
bool info_sector_text(void *context, std::uint32_t start, std::uint32_t length, std::uint32_t sector_size, bool locked);
bool info_sector_xml(void *context, std::uint32_t start, std::uint32_t length, std::uint32_t sector_size, bool locked);

namespace gdbstub {

// Name of a memory kind (Memory_type::kRom ...); unknown kinds are "Unknown".
const char *memory_kind_name(unsigned kind);

} // namespace gdbstub
