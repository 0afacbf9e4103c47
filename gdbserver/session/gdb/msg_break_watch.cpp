// Z and z: breakpoints and watchpoints, and for the monitor commands the
// event catches and the cycle counter (types GDB never sends).
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr unsigned kExcReturnFirst = 0xFFFFFFE0u;
constexpr int kKindBreaks = 1, kKindWatches = 5, kKindCycles = 6;
constexpr unsigned kTypeEventList = 10, kTypeCyclesFirst = 12, kTypeCounter = 21;

// The pseudo-addresses of EXC_RETURN never hold code.
bool is_exc_return(unsigned address)
{
    return address >= kExcReturnFirst;
}

// True when `name` (length n) begins `full`, ignoring case.
bool is_prefix_of(const char *name, std::size_t n, const char *full)
{
    return std::strlen(full) >= n && strncasecmp(name, full, n) == 0;
}

} // namespace

bool Gdb_sp_rem::MsgBW_zZ(char letter, unsigned addr, uint64_t value, unsigned count, void *data)
{
    if (!chipSupp)
        return MsgNotServed();
    const bool insert = letter == 'Z';
    const unsigned type = count;
    const char *error = nullptr;
    if (type <= 1) {
        if (insert) {
            const bool thumb16 = value == 2;
            if (is_exc_return(addr) || (thumb16 && is_exc_return(addr + 1))) {
                // The error texts are static; the stub has one thread.
                static char text[96];
                std::snprintf(text, sizeof text,
                              "Et:96: Pseudo-address (0x%08X) for EXC_RETURN is invalid (GDB error?)\n",
                              is_exc_return(addr) ? addr : addr + 1);
                errorText = text;
                return false;
            }
            error = chipSupp->insertExecutionBreak(addr, thumb16, type == 0);
        } else {
            error = chipSupp->clearBreakWatch(addr, kKindBreaks);
        }
    } else if (type <= 4) {
        // The watched length does not narrow the comparator: GDB's ranges are
        // at most a word and the DWT matches the whole word.
        error = insert ? chipSupp->insertWatchpoint(addr, 0, static_cast<int>(type) + 1)
                       : chipSupp->clearBreakWatch(addr, kKindWatches);
    } else if (type < kTypeCyclesFirst) {
        return breakWatchEvents(letter, type, static_cast<const char *>(data));
    } else if (type <= kTypeCounter) {
        return breakWatchCycles(letter, type, addr);
    } else {
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    }
    if (error) {
        errorText = error;
        return false;
    }
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

// Event catches: type 10 lists them; the others set ('Z') or clear ('z')
// those named in the list (names may be abbreviated; "all" is every event).
bool Gdb_sp_rem::breakWatchEvents(char letter, unsigned type, const char *list)
{
    const int events = chipSupp->eventCatchCount();
    if (type == kTypeEventList) {
        monitorPrintf("There are %u events for catching\n", static_cast<unsigned>(events));
        monitorText("Name\tStops\tDefault\tCurrent\tDescription\n");
        const uint32_t mask = chipSupp->eventCatchMask();
        for (int i = 0; i < events; ++i) {
            GdbEventCatch e{};
            if (!chipSupp->eventCatchRecord(i, &e))
                continue;
            const unsigned bit = e.word & 0xFF;
            monitorPrintf("%s\t%s\t%s\t%s\t%s\n", e.name, (e.word >> 8 & 0xFF) ? "Yes" : "no",
                          (e.word >> 24 & 0xFF) ? "Ena" : "Dis", (mask >> bit & 1) ? "Ena" : "Dis",
                          e.description ? e.description : "");
        }
        return true;
    }

    uint32_t mask = 0;
    const char *p = list ? list : "";
    while (*p) {
        while (*p == ' ' || *p == ',')
            ++p;
        if (!*p)
            break;
        const char *name = p;
        while (*p && *p != ',')
            ++p;
        const std::size_t n = static_cast<std::size_t>(p - name);
        bool found = false;
        for (int i = 0; i < events && !found; ++i) {
            GdbEventCatch e{};
            if (chipSupp->eventCatchRecord(i, &e) && is_prefix_of(name, n, e.name)) {
                mask |= 1u << (e.word & 0x1F);
                found = true;
            }
        }
        if (!found && is_prefix_of(name, n, "all")) {
            mask = 0xFFFFFFFFu;
            found = true;
        }
        if (!found)
            return monitorPrintf("Error: Unknown event name: %s\n", name);
    }
    if (const char *error = chipSupp->eventCatch(letter == 'Z', static_cast<uint8_t>(mask)))
        return monitorPrintf("Error: Unable to set/clear events: %s\n", error);
    return monitorText("OK");
}

// The DWT cycle counter: types 12-20 its watchpoint, 21 the counter itself.
bool Gdb_sp_rem::breakWatchCycles(char letter, unsigned type, unsigned addr)
{
    const bool insert = letter == 'Z';
    if (type < kTypeCounter) {
        const char *error = insert ? chipSupp->insertWatchpoint(addr, 0, kKindCycles)
                                   : chipSupp->clearBreakWatch(0xFFFFFFFFu, kKindCycles);
        if (error)
            return monitorPrintf("Error: Unable to %s cycle counter watchpoint: %s\n", insert ? "set" : "clear", error);
        if (!insert)
            return monitorText("OK");
        uint32_t now = 0;
        if (chipSupp->readCycleCounter(&now))
            now = 0;
        return monitorPrintf("Set cycle counter watchpoint for %u cycles from now.\n", addr - now);
    }
    uint32_t old = 0;
    if (const char *error = chipSupp->readCycleCounter(&old))
        return monitorPrintf("Error: Unable to access counter: %s\n", error);
    if (!insert)
        return monitorPrintf("Counter is 0x%08X (%u)\n", old, old);
    uint32_t now = 0;
    const char *error = chipSupp->writeCycleCounter(addr);
    if (!error)
        error = chipSupp->readCycleCounter(&now);
    if (error)
        return monitorPrintf("Error: Unable to access counter: %s\n", error);
    return monitorPrintf("Counter was 0x%08X, now 0x%08X\n", old, now);
}
