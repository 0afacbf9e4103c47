// Stop replies: the S, T, W and X texts GDB gets when the target stops or ends.
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cstdarg>
#include <cstdio>

const char *Gdb_sp_rem::StopSignal(char kind, const char *signal, const char *format, ...)
{
    // Thread reports of an RTOS come with thread awareness; until then the
    // one core is thread 1.
    currentThreadId = 1;
    int used = 0;
    if (nonStopMode)
        used = std::snprintf(stopText, sizeof stopText, "$%c%sthread:%llX;", 'T', signal,
                             static_cast<unsigned long long>(currentThreadId));
    else
        used = std::snprintf(stopText, sizeof stopText, "$%c%s", kind, signal);
    if (format && (kind == 'T' || nonStopMode) && used > 0 && static_cast<unsigned>(used) < sizeof stopText) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(stopText + used, sizeof stopText - used, format, args);
        va_end(args);
    }
    if (kind == 'X' && backToNonStop) {
        nonStopMode = true;
        backToNonStop = false;
    }
    return stopText;
}
