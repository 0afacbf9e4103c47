// The two ways a flash-driver file can fail before it runs, worded once for
// the driver loader and the session's region set-up: not there (with the
// folders searched), or there but unusable (with the file and what is wrong).
#pragma once

#include <cstddef>

class DirPath_Impl;

namespace gdbstub {

// "Ef: VendorFlashInit: Flash driver file not found: '<name>' is in none of
// the --flash-dir folders '<dir>', ...", written into out; returns out.
const char *flash_driver_search_text(char *out, std::size_t capacity, const char *name, const DirPath_Impl *dirs);

// "Ef: VendorFlashInit: Flash driver file '<path>' is unusable: <reason>."
// The text lives until the next call.
const char *flash_driver_unusable_text(const char *path, const char *reason);

} // namespace gdbstub
