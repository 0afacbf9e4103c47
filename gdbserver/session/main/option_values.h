// Small parsers for the values of a few options: reset methods, ROM-stall
// addresses, descriptor mappings, flash regions and the debug level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gdbserver/session/main/option_records.h"

namespace gdbstub {

// "system", "core", "corevc", "soft" or "romstall"; null when unknown.
const char *parse_reset_method(const char *text, std::size_t length);

// "<flash>[,<ram>]"; without a comma both methods are the whole text.
bool parse_reset_pair(RunMethods &methods, const char *text);

struct RomStallValue {
    std::uint32_t address = kDefaultRomStallAddress;
    bool invalid = false; // the text was not a number: "Ea: Invalid address in bootromstall (%s)\n"
};
// A value that is missing, empty or "default" gives the default address, as do 0 and 0xFFFFFFFF.
RomStallValue parse_romstall_value(const char *text);

// "<n>:<access>:<target>"; returns the error message or null. On success the
// mapping is stored and *local_io is set.
const char *parse_fd_spec(const char *text, bool *local_io, FdMapping *table);
void set_fd_mapping(FdMapping *table, int fd, const char *text, std::uint8_t access);

// A TCP port given as text: a decimal number from 1 to 65535, nothing else.
bool valid_port_text(const char *text);
// False when text names a telnet target (":telnet:<port>") with a bad port.
bool valid_fd_target(const char *text);

// "<name>{=,:, }<addr>{,: }<length>[{,: }<driver>]"; warnings go to standard error.
bool parse_region_spec(RegionList &list, const char *text);
bool add_region(RegionList &list, const char *name, std::size_t name_length, const char *driver, std::uint32_t start,
                std::uint32_t length);

// 0 none, 1 comms, 2 +target, 3 +parse errors, 4 +commands. False above 4 or below 0.
bool apply_debug_level(int level);

} // namespace gdbstub
