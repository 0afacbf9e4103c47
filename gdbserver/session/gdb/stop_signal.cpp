// Stop replies: the S, T, W and X texts GDB gets when the target stops or ends.
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cstdarg>
#include <cstdio>

const char *Gdb_sp_rem::StopSignal(char kind, const char *signal, const char *format, ...)
{
    int used = -1;
    // Only a stop names a thread; an exit (X, W) is the whole process's.
    const bool threadStop = kind == 'S' || kind == 'T';
    bool threadReply = nonStop.mode && threadStop;
    // With a reported RTOS the stop names the task that was running.
    if (threadStop && rtosReported()) {
        IRTOS *inUse = rtosInUse();
        inUse->TargetSuspended();
        uint64_t id = 0;
        if (inUse->IsSchedulerActive() && inUse->FindCurrentThread(nullptr, &id) == nullptr) {
            threads.current = id;
            threadReply = true;
            used = std::snprintf(stopText, sizeof stopText, "$%c%sthread:%llX;", 'T', signal,
                                 static_cast<unsigned long long>(id));
        }
    }
    if (used < 0) {
        threads.current = 1;
        if (threadReply)
            used = std::snprintf(stopText, sizeof stopText, "$%c%sthread:%llX;", 'T', signal,
                                 static_cast<unsigned long long>(threads.current));
        else
            used = std::snprintf(stopText, sizeof stopText, "$%c%s", kind, signal);
    }
    if (format && (kind == 'T' || threadReply) && used > 0 && static_cast<unsigned>(used) < sizeof stopText) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(stopText + used, sizeof stopText - used, format, args);
        va_end(args);
    }
    if (kind == 'X' && nonStop.backAfterExit) {
        nonStop.mode = true;
        nonStop.backAfterExit = false;
    }
    return stopText;
}
