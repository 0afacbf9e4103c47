// The listing of the CoreSight debug ROM tables written at connect, the part
// names of CoreSight components, and the flash region summary.
#pragma once

#include <cstdint>
#include <cstdio>

class Chip_supp;
class CoreSightMemory;
struct CoreSightIds;
struct CoreSightEntryInfo;
struct CoreSightWalk;

namespace gdbstub {

bool dump_rom_tables(Chip_supp &chip, bool full);
bool walk_rom_tables(CoreSightMemory &memory, std::uint32_t rom_base, bool full);

// The name of a component from the built-in table (first match wins), or null.
const char *coresight_part_name(std::uint32_t pid_low, std::uint32_t pid_high, std::uint32_t devtype, bool is_coresight,
                                std::uint32_t devarch);

// Formats one component line (without the newline) as the walk reports it.
void format_rom_component(char *line, std::size_t size, int level, std::uint32_t address, const CoreSightIds &ids,
                          const char *entry_text, const CoreSightEntryInfo *entry);

// "--region" lines of the registered flash areas, reusable on a command line.
bool print_region_summary(std::FILE *stream, const char *prefix, Chip_supp &chip);

} // namespace gdbstub
