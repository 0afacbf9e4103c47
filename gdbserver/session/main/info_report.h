#pragma once
// The target information report of `monitor info`.

class Processor;

// Writes the sections named by `flags` (Gdb_sp_rem::InfoSections) of the
// report into out (at most size bytes, always terminated); returns the
// length written. `context` is the processor.
unsigned info_report(void *context, bool mi, char *out, unsigned size, unsigned flags);

// Name of a memory kind (Memory_type::kRom ...); unknown kinds are "Unknown".
const char *memory_kind_name(unsigned kind);
