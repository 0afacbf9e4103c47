// Directories derived from the running program file.
#pragma once

namespace gdbstub {

// The directory of the running program (from /proc/self/exe), without a trailing '/'.
const char *program_directory();
// ZNQSTUB_FLASHDIR when set and not empty, else "<program directory>/Flash".
const char *default_flash_directory();
// The directory the description files are looked up in by default.
const char *default_part_directory();
// argv[0] without its directory.
const char *program_base_name(const char *argv0);

} // namespace gdbstub
