// The qSymbol exchange: GDB is asked for every RTOS symbol once; the answers
// fill the RTOS objects' import lists and decide which RTOS is in use.
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cstring>
#include <vector>

namespace {

// An answer's name has to fit here with its closing NUL, so 255 characters are kept and the rest
// is dropped.
constexpr unsigned SYMBOL_NAME_ROOM = 256;

// Tabs that line the addresses up whatever the name's length.
const char *tabsFor(const char *name)
{
    const size_t length = std::strlen(name);
    return length < 11 ? "\t\t\t" : length < 21 ? "\t\t" : "\t";
}

} // namespace

// Builds the two vectors in step: index i in symbolAsked is the cursor for index i in symbolLists.
// The list pointers are borrowed from the RTOS objects, so those objects must outlive the lookup.
void Gdb_sp_rem::RTOSRegisterSymbols()
{
    rtos.symbolLists.clear();
    rtos.symbolAsked.clear();
    for (const auto &object : rtos.objects) {
        if (!object)
            continue;
        if (_SymbolImportWrapper *list = object->GetSymbolsImportList()) {
            rtos.symbolLists.push_back(list);
            // Asking starts at entry 1. The loops that match, count and log entries start there
            // too, so entry 0 is never sent to GDB.
            rtos.symbolAsked.push_back(1);
        }
    }
}

// Serves the opening packet and the later answers alike: store the value if there is one, then
// reply with the next name or with OK. The cursor moves on when a name is sent, so a name GDB
// cannot resolve is not asked twice and keeps the address it had.
bool Gdb_sp_rem::MsgSymbol_q(char, unsigned addr, uint64_t, unsigned count, void *data)
{
    // An answer: the value of the name GDB was asked for.
    if (addr != 0 && addr != 0xFFFFFFFFu && data && count > 0) {
        char name[SYMBOL_NAME_ROOM] = {};
        const char *hex = static_cast<const char *>(data);
        unsigned n = 0;
        // Two hex digits make one character, so "70784375" becomes "pxCu". An odd last digit is
        // ignored, and n + 1 leaves the final zero byte in place.
        for (unsigned i = 0; i + 1 < count && n + 1 < sizeof name; i += 2)
            name[n++] = convert_hex_token_to_char(hex + i);
        // The search goes on after a match, because several RTOS lists may import the same name
        // and each needs the address.
        for (_SymbolImportWrapper *list : rtos.symbolLists)
            for (int e = 1; e < list->count; ++e)
                if (list->entries[e].name && std::strcmp(list->entries[e].name, name) == 0)
                    list->entries[e].address = addr;
    }
    // Once the decision has been made, a late answer can still store an address but does not
    // reopen the choice of RTOS.
    if (rtos.symbolLookupDone)
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    for (size_t i = 0; i < rtos.symbolLists.size(); ++i) {
        _SymbolImportWrapper *list = rtos.symbolLists[i];
        // One list is exhausted before the next begins. A list with count 4 sends entries 1, 2 and
        // 3 in three replies.
        if (rtos.symbolAsked[i] < list->count) {
            const char *name = list->entries[rtos.symbolAsked[i]++].name;
            return MsgFormatMsgPart(CP_TEXT, 0, "qSymbol:") &&
                   MsgFormatMsgPart(CP_HEXBYTES, static_cast<unsigned>(std::strlen(name)), name);
        }
    }
    symbolLookupFinished();
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

void Gdb_sp_rem::symbolLookupFinished()
{
    // Set first, so later qSymbol packets get a plain OK.
    rtos.symbolLookupDone = true;
    rtos.kind = RTOS_NONE;
    std::vector<_SymbolImportWrapper *> collected;
    for (_SymbolImportWrapper *list : rtos.symbolLists) {
        bool any = false;
        for (int e = 1; e < list->count; ++e)
            any = any || list->entries[e].address != 0;
        // A list without a single resolved name is left out, so an RTOS that is absent from the
        // image causes no log lines or warnings.
        if (any)
            collected.push_back(list);
    }
    for (_SymbolImportWrapper *list : collected) {
        const char *rtosName = gdbstub::rtos_kind_name(list->kind);
        bool foundHeader = false, missingHeader = false, missingRequired = false;
        const bool firstMissing = list->count > 1 && list->entries[1].address == 0;
        for (int e = 1; e < list->count; ++e) {
            const SymbolImport &entry = list->entries[e];
            if (entry.address != 0) {
                if (!foundHeader)
                    logAt(logging.commands, "Lg: %s symbol(s) found:\n", rtosName);
                foundHeader = true;
                logAt(logging.commands, "Lg: - \"%s\"%s0x%08X\n", entry.name, tabsFor(entry.name), entry.address);
            } else {
                if (!missingHeader && firstMissing)
                    logAt(logging.commands, "Lg: %s symbols(s) not found:\n", rtosName);
                missingHeader = true;
                logAt(logging.commands, "Lg: - \"%s\"%s%s\n", entry.name, tabsFor(entry.name),
                      entry.required ? "required" : "not required");
                missingRequired = missingRequired || entry.required;
            }
        }
        // Missing optional names do not rule an RTOS out. If several lists are complete, the last
        // one wins.
        if (!missingRequired)
            rtos.kind = list->kind;
    }
    if (collected.empty())
        return;
    // The kind is saved before it may be cleared, so the messages below can still tell an
    // incomplete symbol set from a complete one whose awareness is off.
    const int kind = rtos.kind;
    if (kind != RTOS_NONE && !rtos.awareness)
        rtos.kind = RTOS_NONE;
    for (_SymbolImportWrapper *list : collected) {
        const char *rtosName = gdbstub::rtos_kind_name(list->kind);
        if (kind == RTOS_NONE)
            printErr("Wc: %s stack backtrace is disabled\n", rtosName);
        else if (rtos.awareness)
            printErr("Wc: %s stack backtrace is enabled\n", rtosName);
        else if (rtos.given)
            printErr("Wc: %s stack backtrace is disabled\n", rtosName);
        else if (nonStop.mode)
            printErr("Wc: %s stack backtrace is disabled in Non-stop mode (use All-stop)\n", rtosName);
    }
}
