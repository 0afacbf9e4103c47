#pragma once

namespace gdbstub {

// When a chip family needs the probe's wire reset again after starting it.
enum class WireResetAfter {
    ScriptedStart,    // a reset script started the image
    SystemResetStart, // a system-level reset started it
    AnyResetStart,    // any reset started it
    StartAfterScript, // execution started after a reset script ran
};

// True when the chip's name begins with a family prefix that needs it.
bool needs_wire_reset(const char *chip_name, WireResetAfter when);

} // namespace gdbstub
