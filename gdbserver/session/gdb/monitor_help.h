#pragma once
// Texts of `monitor help`.

namespace gdbstub {

// The list of monitor commands, one or two lines each.
const char *monitor_help_summary();
// The help of one command (compared exactly); an unknown name gets an error text.
const char *monitor_help_text(const char *name, bool hasCycleCounter);

} // namespace gdbstub
