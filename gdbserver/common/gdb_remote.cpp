/*
 * Holds the single set of debug flags shared by all callers, and turns access bits into an fopen
 * mode string.
 */
#include "gdbserver/common/gdb_remote.h"

namespace gdbstub {

DebugLevelFlags &debug_level_flags()
{
    static DebugLevelFlags flags;
    return flags;
}

// At most five letters and the NUL are written, so out[8] suffices.
void fd_mode_text(std::uint8_t access, char out[8])
{
    int n = 0;
    if ((access & (kAccessRead | kAccessWrite | kAccessAppend)) != 0) {
        if (access & kAccessRead)
            out[n++] = 'r';
        if (access & kAccessWrite)
            out[n++] = 'w';
        if (access & kAccessAppend)
            out[n++] = 'a';
        if (access & kAccessBinary)
            out[n++] = 'b';
        if (access & kAccessPlus)
            out[n++] = '+';
    }
    out[n] = '\0';
}

} // namespace gdbstub
