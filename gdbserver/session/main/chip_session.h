// A session over chip support: the chip named on the command line is looked
// up, connected and set up with its flash regions, then GDB is served with
// flash downloads or one command-line flash operation runs.
#pragma once

#include "gdbserver/session/main/stub_main.h"

class Chip_supp;
class GdbFlashTarget;
class Pipe_supp;
class Processor;

namespace gdbstub {

int session_with_chip(SessionRequest &request);

// Registers the regions of the list with their flash drivers; false when one failed.
bool register_regions(RegionList &regions, Chip_supp &chip);

// The operation of a set-up session (operation codes 1-9, 11); true on success.
bool run_flash_operation(SessionRequest &request, Chip_supp &chip);

// Serves GDB until it detaches, kills or goes away (session_runner.cpp);
// `chip`, when given, is the processor with chip support.
void serve_gdb(Pipe_supp &transport, Processor &processor, GdbFlashTarget *flash, const Gdb_remote &remote,
               const StubOptions &stub, Chip_supp *chip = nullptr);

} // namespace gdbstub
