// The reset and run methods the processor uses, from what the command line gave.
#pragma once

#include "gdbserver/session/main/option_records.h"

namespace gdbstub {

// Chips of the maker's own family run their flash drivers after the flash reset method.
bool is_house_chip(const char *package);

// --reset hard: flash and RAM run methods "hard", nothing else copied. Otherwise
// copies the scripts and fills the four methods with their defaults.
void apply_run_methods(Gdb_remote &remote, const StubOptions &stub);

} // namespace gdbstub
