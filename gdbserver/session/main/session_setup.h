// The steps of a session between the probe and the operation: the connect
// with its report, the flash regions, the area choice and the target reset.
#pragma once

#include "gdbserver/session/main/option_records.h"

class Chip_supp;

namespace gdbstub {

// Connects the processor object; writes the probe line, or the failure
// lines, and the debug protocol line. False on failure.
bool connect_with_report(Chip_supp &chip, bool vector_catch, bool *was_reset, bool *was_stopped);

// Registers every region of the list with its flash driver; true when all were.
bool register_regions(RegionList &regions, Chip_supp &chip);

// Resolves --area to its base and size (those still unset); false when unknown.
bool select_area(FlashOperation &operation, Chip_supp &chip);

// Resets the target and starts the loaded image; the error text or null.
const char *reset_target(Chip_supp &chip, bool halt);

// --reset hard: connects and pulses the reset line; the session's code.
int hard_reset(Chip_supp &chip);

// An ELF file: a name longer than 4 characters ending in .axf or .elf, any case.
bool is_elf_file_name(const char *name);

} // namespace gdbstub
