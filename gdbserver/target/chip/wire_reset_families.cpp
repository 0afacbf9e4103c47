#include "gdbserver/target/chip/wire_reset_families.h"

#include <cstring>
#include <strings.h>

namespace gdbstub {

namespace {

// The chip-name prefixes of each case, compared without regard to case. No
// family supported today needs one: every list is empty.
const char *const kAfterScriptedStart[] = {nullptr};
const char *const kAfterSystemResetStart[] = {nullptr};
const char *const kAfterAnyResetStart[] = {nullptr};
const char *const kAfterStartAfterScript[] = {nullptr};

// In the order of WireResetAfter.
const char *const *const kPrefixes[] = {kAfterScriptedStart, kAfterSystemResetStart, kAfterAnyResetStart,
                                        kAfterStartAfterScript};

} // namespace

bool needs_wire_reset(const char *chip_name, WireResetAfter when)
{
    if (chip_name == nullptr)
        return false;
    for (const char *const *prefix = kPrefixes[static_cast<int>(when)]; *prefix != nullptr; ++prefix)
        if (strncasecmp(chip_name, *prefix, std::strlen(*prefix)) == 0)
            return true;
    return false;
}

} // namespace gdbstub
