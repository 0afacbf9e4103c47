// Monitor commands (GDB's `monitor ...`, packet qRcmd): the stub's own
// commands, then the processor's, which hands unknown ones to the probe.
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/semihosting/gdb_fileio.h"
#include "gdbserver/session/gdb/monitor_help.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// Turns the text of a monitor command into a reply for GDB. MsgCmds_q sets msg_stderr from
// consoleEcho while the command runs and calls MsgCmds_qR, which tries stubMonitorCommand first,
// then the counter and catch commands, and hands what is left to chipSupp. Handlers pass their
// text through monitorText or monitorPrintf to monitorOutput, which picks the form of the reply.
// Counter and catch requests go through MsgBW_zZ and so share the break and watch code. chipSupp
// must be set before MsgCmds_qR runs.
bool msg_stderr = false;

namespace {

const char *skipBlanksCommas(const char *p)
{
    // The terminating NUL is neither character, so the loop stops at the end of the text and an
    // absent argument comes back as an empty string.
    while (*p == ' ' || *p == ',')
        ++p;
    return p;
}

// Compares the first n characters only, so a longer word passes too: "disable" matches "dis". A
// text shorter than n differs at its NUL and is not read beyond it.
bool startsWith(const char *text, const char *word, size_t n)
{
    return std::strncmp(text, word, n) == 0;
}

bool startsWithAnyCase(const char *text, const char *word, size_t n)
{
    return strncasecmp(text, word, n) == 0;
}

bool equalsAnyCase(const char *text, const char *word)
{
    return strcasecmp(text, word) == 0;
}

// Holds the flag true for the duration of one command.
struct PublishConsole {
    explicit PublishConsole(bool on) { msg_stderr = on; }
    // Clears the flag instead of restoring an earlier value, so these objects must not be nested.
    // As a destructor it also covers every early return of a handler.
    ~PublishConsole() { msg_stderr = false; }
};

} // namespace

// Chooses between three forms: exactly "OK" becomes the protocol's OK, MI mode prints the text and
// answers with one OK, and otherwise the text goes into the reply as hex. One command may call
// this several times, as the processor's commands do through the callback in MsgCmds_qR.
bool Gdb_sp_rem::monitorOutput(const char *text, unsigned length)
{
    // Empty output adds nothing to the reply and still counts as success.
    if (length == 0)
        return true;
    if (length == 2 && std::memcmp(text, "OK", 2) == 0)
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    if (miMode) {
        // The text comes with a length and need not end in a NUL, which "%s" requires.
        const std::string copy(text, length);
        printErr("%s", copy.c_str());
        // Output may arrive in pieces but GDB expects one answer, so only the first piece adds the
        // OK. MsgCmds_qR clears the flag at the start of each command.
        if (!monitorOkSent_) {
            monitorOkSent_ = true;
            return MsgFormatMsgPart(CP_OK, 0, nullptr);
        }
        return true;
    }
    return MsgFormatMsgPart(CP_HEXBYTES, length, text);
}

bool Gdb_sp_rem::monitorText(const char *text)
{
    return monitorOutput(text, static_cast<unsigned>(std::strlen(text)));
}

// Formats into a fixed buffer, so a result longer than 511 characters is cut. Long reports go to
// monitorText or monitorOutput directly.
bool Gdb_sp_rem::monitorPrintf(const char *fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return monitorText(text);
}

bool Gdb_sp_rem::MsgCmds_q(char letter, unsigned, uint64_t, unsigned count, void *data)
{
    // Only letter 'C' carries a monitor command. The error part is added here and the false result
    // tells the caller that the request failed.
    if (letter != 'C') {
        MsgFormatMsgPart(CP_ERROR, 0, "Ep:02: Unknown q request");
        return false;
    }
    bool ok;
    {
        // The flag is taken from consoleEcho once, at construction. A "console ena" or "console
        // dis" therefore changes the echo from the next command on, not for its own output.
        PublishConsole publish(consoleEcho);
        ok = MsgCmds_qR(static_cast<const char *>(data), count);
    }
    if (miMode)
        printErr("Ni: monitor command completed.\n");
    return ok;
}

bool Gdb_sp_rem::MsgCmds_qR(const char *data, unsigned count)
{
    // The decoded text may hold anything; a copy ends it with a NUL.
    const std::string command(data ? data : "", data ? count : 0);
    const char *text = command.c_str();
    monitorOkSent_ = false;

    bool handled = false;
    // The result alone cannot tell "not mine" from "done", since both may be true; `handled`
    // decides whether the search goes on.
    const bool ok = stubMonitorCommand(text, handled);
    if (handled)
        return ok;

    // Without a cycle counter the command is not refused here but falls through to the processor's
    // handler like an unknown one.
    if (startsWith(text, "counter", 7) && chipSupp->capabilities().cycleCounter)
        return monitorCounter(skipBlanksCommas(text + 7));
    if (startsWith(text, "catch", 5))
        return monitorCatch(skipBlanksCommas(text + 5));

    // The lambda captures nothing and gets the object through its context argument, so it can be
    // passed as a plain function pointer. Its output takes the same path through monitorOutput as
    // the stub's own text.
    auto forward = [](void *context, const char *out, unsigned length) {
        return static_cast<Gdb_sp_rem *>(context)->monitorOutput(out, length);
    };
    // Nobody recognising the command leaves the reply empty.
    chipSupp->monitorCommand(text, static_cast<unsigned>(command.size()), forward, this);
    return true;
}

// The stub's own commands, tried in table order. `handled` tells whether one
// matched; the result is the handler's.
bool Gdb_sp_rem::stubMonitorCommand(const char *text, bool &handled)
{
    // Set up front so that each branch can simply return; only the end of the function, reached
    // when nothing matched, takes it back.
    handled = true;
    if (startsWithAnyCase(text, "help", 4)) {
        const char *name = skipBlanksCommas(text + 4);
        if (*name == '\0')
            return monitorText(gdbstub::monitor_help_summary());
        return monitorText(gdbstub::monitor_help_text(name, chipSupp->capabilities().cycleCounter));
    }
    if (startsWithAnyCase(text, "console", 7)) {
        const char *arg = skipBlanksCommas(text + 7);
        if (*arg == '\0')
            return monitorPrintf("Console %s.\n", consoleEcho ? "enabled" : "disabled");
        if (startsWithAnyCase(arg, "dis", 3)) {
            consoleEcho = false;
            return monitorText("Console disabled.\n");
        }
        if (startsWithAnyCase(arg, "ena", 3)) {
            consoleEcho = true;
            return monitorText("Console enabled.\n");
        }
        return monitorText("Et:81: Invalid console argument. Expected 'ena' or 'dis'.\n");
    }
    if (equalsAnyCase(text, "capabilities"))
        return monitorCapabilities();
    // The argument is looked for after 10 characters, the length of "breakmodel". "breakmodel
    // no_swb" has 17, so the argument is "no_swb"; a text of 10 or fewer counts as having none,
    // and the length test keeps text + 10 inside the string.
    if (startsWith(text, "break", 5))
        return monitorBreakmodel(std::strlen(text) > 10 ? skipBlanksCommas(text + 10) : "");
    if (startsWith(text, "stdout", 6)) {
        // Unbuffered: each console write of the target goes to GDB as it comes.
        const char *arg = skipBlanksCommas(text + 6);
        if (*arg != '\0' && !equalsAnyCase(arg, "buffered") && !equalsAnyCase(arg, "unbuffered"))
            return monitorText("Et:68: Error: invalid argument for stdout. Must be one of buffered or unbuffered.\n");
        // Without a semihosting back end a valid argument is still accepted with OK, though there
        // is no setting to change.
        if (!fileio.backEnd)
            return monitorText(*arg ? "OK" : "No semihosting I/O configured");
        if (*arg) {
            fileio.backEnd->direct_console = equalsAnyCase(arg, "unbuffered");
            return monitorText("OK");
        }
        return monitorText(fileio.backEnd->direct_console ? "Stdout is currently unbuffered\n"
                                                          : "Stdout is currently buffered\n");
    }
    if (startsWith(text, "flash_load_option", 17))
        return monitorFlashLoadOption(skipBlanksCommas(text + 17));
    if (startsWith(text, "targetclock", 11))
        return monitorTargetClock(text + 11);
    if (startsWith(text, "ondisconnect", 12))
        return monitorOnDisconnect(skipBlanksCommas(text + 12));
    if (startsWith(text, "info", 4))
        return monitorInfo(skipBlanksCommas(text + 4));
    for (const char *word : {"register_modify", "peripheral_modify"}) {
        if (startsWithAnyCase(text, word, std::strlen(word)))
            return monitorRegisterModify(skipBlanksCommas(text + std::strlen(word)));
    }
    for (const char *word : {"register_display", "peripheral_display"}) {
        if (startsWithAnyCase(text, word, std::strlen(word)))
            return monitorRegisterDisplay(skipBlanksCommas(text + std::strlen(word)));
    }
    // Both spellings are accepted: 11 characters are skipped for "semihosting" and 8 for
    // "semihost". Looking at text + 8 is within bounds because the first 8 characters have just
    // matched, so at worst it is the NUL.
    if (startsWithAnyCase(text, "semihost", 8))
        return monitorSemihosting(text + (startsWithAnyCase(text + 8, "ing", 3) ? 11 : 8));
    if (startsWithAnyCase(text, "fakestop", 8)) {
        const char *arg = skipBlanksCommas(text + 8);
        if (equalsAnyCase(arg, "dis")) {
            execution.fakeStopEnabled = false;
            return monitorText(execution.stopOwed ? "Fakestop de-activated.\nUse 'c' or 's' to start execution.\n"
                                                  : "Fakestop de-activated.\n");
        }
        if (equalsAnyCase(arg, "ena")) {
            execution.fakeStopEnabled = true;
            return monitorText("Fakestop activated. On next start (c or s),\n"
                               "^C will fake a stop of the target to allow access.\n");
        }
        return monitorText("Et:77: Unknown fakestop argument. Expected 'ena' or 'dis'.\n");
    }
    if (equalsAnyCase(text, "kill_server")) {
        killServerOnQuit = true;
        return monitorText("Server will now quit when GDB does\n");
    }
    // The connection is renewed before the execution state is reset, and ResetRun is not tried
    // when the reconnect fails.
    if (startsWithAnyCase(text, "reset", 5)) {
        // A failed reconnect has been reported by the processor: nothing more to say.
        if (chipSupp->reconnectCore())
            return true;
        if (const char *error = ResetRun())
            return monitorPrintf("Failed to reset to initial execution state - %s\n", error);
        return monitorText("Processor connection reset\n");
    }
    if (equalsAnyCase(text, "success"))
        return monitorText("This is a success\n");
    if (equalsAnyCase(text, "quiet"))
        return monitorText("OK");
    // Returns true without adding any text, so GDB gets an empty reply, which it takes as an
    // unrecognised command.
    if (equalsAnyCase(text, "fail"))
        return true;
    // Unlike the argument errors above, which are ordinary text with a true result, this one
    // produces a protocol error and a false result.
    if (equalsAnyCase(text, "error")) {
        MsgFormatMsgPart(CP_ERROR, 0, "Et: Invalidly formed command");
        return false;
    }
    handled = false;
    return true;
}

bool Gdb_sp_rem::monitorCapabilities()
{
    // Each letter is upper case when the feature is there and lower case when not; the comparator
    // counts are padded to two digits. With every flag true, 6 FPB and 4 DWT comparators and 1
    // cycle counter the text is "VYRv00.1/APFe/MB06W04C1S/rt/Lf".
    const MonitorCapabilities c = chipSupp->capabilities();
    auto letter = [](bool on, char upper) { return on ? upper : static_cast<char>(std::tolower(upper)); };
    return monitorPrintf("VYRv00.1/%c%c%ce/%c%c%02d%c%02d%c%u%c/rt/L%c\n", letter(c.chipNamed, 'A'),
                         letter(c.peripheralsLoaded, 'P'), letter(c.hasFlash, 'F'), letter(c.coreIdentified, 'M'),
                         letter(c.fpbPresent, 'B'), c.fpbComparators, letter(c.dwtPresent, 'W'), c.dwtComparators,
                         letter(c.cycleCounter, 'C'), c.cycleCounters, c.softwareBreaksBuiltin ? 'S' : 's', 'f');
}

bool Gdb_sp_rem::monitorBreakmodel(const char *arg)
{
    const bool builtin = chipSupp->capabilities().softwareBreaksBuiltin;
    if (*arg == '\0') {
        if (builtin)
            return monitorText("Software breakpoints built-in and always supported.\n");
        return monitorText(chipSupp->softwareBreaksAllowed() ? "Software breakpoints allowed.\n"
                                                             : "Software breakpoints not allowed.\n;");
    }
    // Tested before the argument is looked at, so with built-in software breaks even an unknown
    // word gets this answer.
    if (builtin)
        return monitorText("Nt: Command ignored: software breaks are builtin.\n");
    const char *error = nullptr;
    if (startsWith(arg, "no_swb", 6)) {
        // Software breaks cannot be forbidden while something depends on them, so the setting
        // stays as it is until they are released. Allowing them needs no such test.
        if (chipSupp->softwareBreaksInUse())
            return monitorText("Et:66: Software break mechanism is in use: you must make sure no software breaks, "
                               "flash breaks, semihosting, or vector catches.\n");
        error = chipSupp->allowSoftwareBreaks(false);
    } else if (startsWith(arg, "allow_swb", 9)) {
        error = chipSupp->allowSoftwareBreaks(true);
    } else {
        return monitorText("Et:67: Invalid breakmodel argument. Must be one of: no_swb or allow_swb.\n");
    }
    return monitorText(error ? error : "OK");
}

bool Gdb_sp_rem::monitorFlashLoadOption(const char *arg)
{
    if (*arg == '\0') {
        std::string show = flashOptions.massAt0 ? "Mass erase load at 0, " : "No Mass erase load at 0, ";
        show += flashOptions.massNot0 ? "Mass erase load at not 0, " : "No Mass erase load at not 0, ";
        show += flashOptions.check0 ? "Vector check load not at 0.\n" : "No Vector check load not at 0.\n";
        return monitorText(show.c_str());
    }
    struct Word {
        const char *name;
        bool *flag;
        bool value;
    };
    // Each word points at the flag it changes and holds the new value, so "no_mass_at_0" clears
    // massAt0. The whole argument is compared, which means one word per command.
    const Word words[] = {
        {"mass_at_0", &flashOptions.massAt0, true},   {"no_mass_at_0", &flashOptions.massAt0, false},
        {"mass_not_0", &flashOptions.massNot0, true}, {"no_mass_not_0", &flashOptions.massNot0, false},
        {"check_0", &flashOptions.check0, true},      {"no_check_0", &flashOptions.check0, false},
    };
    for (const Word &w : words) {
        if (equalsAnyCase(arg, w.name)) {
            *w.flag = w.value;
            return monitorText("OK");
        }
    }
    // Two of the flags return to fixed values, but check0 returns to check0Default, which can
    // differ between sessions.
    if (equalsAnyCase(arg, "default")) {
        flashOptions.massAt0 = true;
        flashOptions.massNot0 = false;
        flashOptions.check0 = flashOptions.check0Default;
        return monitorText("OK");
    }
    // mass_always is named in the text but was never a setting: refused like any other word.
    return monitorText("Et:78: Error: invalid argument for flash_load_option. Must be one of mass_always, "
                       "[no_]mass_at_0, [no_]mass_not_0, [no_]check_0, default.\n");
}

bool Gdb_sp_rem::monitorInfo(const char *arg)
{
    // With no argument the probe is left out; "all" adds it. The words are compared exactly, with
    // case, so "ALL" is refused.
    unsigned flags = 0;
    if (*arg == '\0')
        flags = INFO_CHIP | INFO_PROCESSOR | INFO_PERIPHERALS;
    else if (std::strcmp(arg, "all") == 0)
        flags = INFO_CHIP | INFO_PROCESSOR | INFO_PROBE | INFO_PERIPHERALS;
    else if (std::strcmp(arg, "emu") == 0)
        flags = INFO_PROBE | INFO_PERIPHERALS;
    else if (std::strcmp(arg, "periph") == 0)
        flags = INFO_PERIPHERALS;
    else
        return monitorText("Et:71: Invalid argument for info. Must be: all, emu, or periph\n");
    // The text is hex-encoded into the reply, so it gets half the room left
    // (MI mode prints it instead and needs no more than the report's own limit).
    constexpr unsigned kReportLimit = 128 * 1024;
    // For example, 1000 bytes of room allow 500 characters, because each takes two hex digits.
    // With 400000 bytes left, half would be 200000, which the limit cuts to 131072.
    unsigned room = miMode ? kReportLimit : replyRoomLeft() / 2;
    if (room > kReportLimit)
        room = kReportLimit;
    if (room == 0)
        return true;
    // The buffer starts as NULs and the string keeps one more behind its end, so the strlen below
    // finds an end even if the report fills the whole room.
    std::string report(room, '\0');
    if (!chipSupp->infoReport(miMode, report.data(), room, flags))
        return true;
    return monitorOutput(report.c_str(), static_cast<unsigned>(std::strlen(report.c_str())));
}

bool Gdb_sp_rem::monitorRegisterDisplay(const char *arg)
{
    (void)chipSupp->loadPeripherals();
    // These two must be caught before the suffix handling and the lookups below, which would take
    // them for names.
    if (std::strcmp(arg, "*") == 0 || std::strcmp(arg, "-") == 0)
        return monitorPeripheralList(*arg == '-');
    // Any name beginning with "core" is settled here: "core" is set 0, "core-extra" set 6 and
    // "core-all" set 7. Others are refused and never reach the register or peripheral lookups.
    if (startsWith(arg, "core", 4)) {
        int set = -1;
        if (arg[4] == '\0')
            set = 0;
        else if (std::strcmp(arg + 4, "-extra") == 0)
            set = 6;
        else if (std::strcmp(arg + 4, "-all") == 0)
            set = 7;
        if (set < 0)
            return monitorPrintf("Et:34: Invalid core register extension name: %s\n", arg + 4);
        std::string display(16 * 1024, '\0');
        if (!chipSupp->formatCoreRegisters(set, display.data(), static_cast<unsigned>(display.size())))
            return monitorText("Et:35: Cannot format core registers\n");
        return monitorText(threadContextDisplay(display.c_str()).c_str());
    }
    if (*arg == '\0')
        return monitorPrintf("Et:76: Unknown register_display argument: '%s'\n", arg);
    // "name!" asks for the raw (freshly read) form and "name/" for the bit fields.
    std::string name(arg);
    bool raw = false, fields = false;
    // Suffixes may come in either order and may repeat: "NAME/!" sets both flags and leaves
    // "NAME". They matter only to the peripheral lookups; a core register ignores them.
    while (!name.empty() && (name.back() == '/' || name.back() == '!')) {
        (name.back() == '/' ? fields : raw) = true;
        name.pop_back();
    }
    int number = -1;
    int size = 4;
    // The name is tried from the narrowest meaning to the widest: a core register, a peripheral
    // register, an entry of the core display, then a whole peripheral. A name known to two of them
    // is answered by the first.
    if (chipSupp->lookupRegister(name.c_str(), &number, &size)) {
        uint64_t value = 0;
        // The thread layer is asked first, and the target is read only when it has no value of its
        // own for this register.
        if (!threadRegisterValue(number, &value)) {
            if (const char *error = chipSupp->readRegisterValue(number, size, &value))
                return monitorPrintf("Ed:14: Error reading register %s: %s\n", name.c_str(), error);
        }
        if (size == 8)
            return monitorPrintf("%s=0x%016llX\n", name.c_str(), static_cast<unsigned long long>(value));
        return monitorPrintf("%s=0x%08X\n", name.c_str(), static_cast<unsigned>(value));
    }
    std::string display(64 * 1024, '\0');
    const auto room = static_cast<unsigned>(display.size());
    // 1 means the text is in the buffer and -1 that the register exists but could not be read,
    // which ends the search. Any other result means the name is not known here and the search goes
    // on.
    switch (chipSupp->formatPeripheralRegister(name.c_str(), raw, fields, display.data(), room)) {
    case 1:
        return monitorText(display.c_str());
    case -1:
        return monitorPrintf("Et:36: Unable to read register '%s'\n", name.c_str());
    default:
        break;
    }
    std::string entry;
    if (coreDisplayEntry(name.c_str(), &entry))
        return monitorText(entry.c_str());
    // A peripheral's raw form is the machine-readable one.
    switch (chipSupp->formatPeripheral(name.c_str(), raw ? -1 : 1, display.data(), room)) {
    case 1:
        return monitorText(display.c_str());
    case -1:
        return monitorPrintf("Et:38: Failed to format %s registers from target\n", name.c_str());
    default:
        return monitorPrintf("Et:37: Unknown peripheral name: '%s'\n", name.c_str());
    }
}

// register_modify of a peripheral register (32 bits wide).
bool Gdb_sp_rem::monitorModifyPeripheral(const char *name, const char *text, const char *given)
{
    // `text` is the value to parse, with "true" and "false" already turned into "1" and "0";
    // `given` is what the user typed and appears only in the error message.
    uint64_t value = 0, back = 0;
    const char *error = nullptr;
    switch (chipSupp->modifyPeripheralRegister(name, text, &value, &back, &error)) {
    case GdbTargetAccess::kNoSuchRegister:
        return monitorPrintf("Et:33: Unknown register in register modify %s\n", name);
    case GdbTargetAccess::kBadValue:
        return monitorPrintf("Et:75: Invalid value string in register modify: '%s'\n", given);
    case GdbTargetAccess::kWriteFailed:
        return monitorPrintf("Ed:12: Failed writing register %s: %s\n", name, error);
    case GdbTargetAccess::kReadBackFailed:
        return monitorPrintf("Ed:13: Failed reading back %s: %s\n", name, error);
    case GdbTargetAccess::kModified:
        break;
    }
    // Only 32 bits are written, so a value of 0xFFFFFFFFFFFFFFFF is compared as 0xFFFFFFFF and its
    // upper half cannot cause a false mismatch.
    value &= 0xFFFFFFFFu;
    // A difference is a warning and not a failure, since hardware registers may have bits that are
    // read-only or clear themselves.
    if (back != value)
        return monitorPrintf("Wt: %s read back as 0x%016llX (vs.0x%016llX)\n", name,
                             static_cast<unsigned long long>(back), static_cast<unsigned long long>(value));
    return monitorText("OK");
}

// An entry of the full core display that is no register of its own
// ("Flags", "IPSR", "Faults" ...): "label=value" up to the next two blanks.
bool Gdb_sp_rem::coreDisplayEntry(const char *label, std::string *entry)
{
    std::string display(16 * 1024, '\0');
    (void)chipSupp->formatCoreRegisters(7, display.data(), static_cast<unsigned>(display.size()));
    // Cuts the unused NULs off, so the searches below see only the text. If formatting wrote
    // nothing, the string becomes empty and no entry is found.
    display.resize(std::strlen(display.c_str()));
    const size_t length = std::strlen(label);
    // An empty label would match at every position, so the length test ends the loop at once. The
    // suffix stripping in monitorRegisterDisplay can produce such a name from "/" or "!".
    for (size_t at = display.find(label); length && at != std::string::npos; at = display.find(label, at + 1)) {
        // The label must begin a word: "PSR" is not accepted inside "IPSR", and the search moves
        // on by one character.
        if (at > 0 && display[at - 1] != ' ' && display[at - 1] != '\n')
            continue;
        size_t equals = at + length;
        while (equals < display.size() && display[equals] == ' ')
            ++equals;
        if (equals >= display.size() || display[equals] != '=')
            continue;
        size_t end = equals + 1;
        // Single blanks belong to the value. From "IPSR = 3 (HardFault)  CONTROL=0" the label
        // "IPSR" gives "IPSR= 3 (HardFault)": the blanks before '=' are dropped and the two blanks
        // end the entry.
        while (end < display.size() && display[end] != '\n' && display.compare(end, 2, "  ") != 0)
            ++end;
        *entry = std::string(label) + display.substr(equals, end - equals) + "\n";
        return true;
    }
    return false;
}

// "*": one line per peripheral, '+' when enabled; "-": every detail.
bool Gdb_sp_rem::monitorPeripheralList(bool details)
{
    const int count = chipSupp->peripheralCount();
    std::string text;
    char line[1024];
    if (details) {
        std::snprintf(line, sizeof line, "%d peripherals:\n", count);
        text += line;
    }
    for (int i = 0; i < count; ++i) {
        GdbPeripheral p;
        // A record that cannot be had ends the list, and what was gathered so far is still sent.
        if (!chipSupp->peripheral(i, &p))
            break;
        if (!details) {
            std::snprintf(line, sizeof line, "%c%s\n", p.enabled ? '+' : '-', p.name);
            text += line;
            continue;
        }
        char where[256];
        // With a location register the base is an offset from what that register holds, so it is
        // shown as "REG+0x10". Only this pointer may be null; partOf and enable are read directly
        // and use an empty string for "none".
        if (p.locationRegister)
            std::snprintf(where, sizeof where, "%s+0x%X%s", p.locationRegister, p.base,
                          p.pointerFound ? "" : " (pointer reg not found)");
        else
            std::snprintf(where, sizeof where, "0x%08X", p.base);
        std::snprintf(line, sizeof line, "[%s]@%s{size=%u}. Is part of %s.\n\tIs %s\n", p.name, where, p.size,
                      *p.partOf ? p.partOf : "Core", p.description);
        text += line;
        if (*p.enable) {
            std::snprintf(line, sizeof line, "\tEnabled by %s\n", p.enable);
            text += line;
        }
    }
    return monitorText(text.c_str());
}

bool Gdb_sp_rem::monitorRegisterModify(const char *arg)
{
    // Accepts GDB's own way of writing a register, as in "$r0=5".
    if (*arg == '$')
        ++arg;
    // The first '=' divides name and value, so a later one becomes part of the value text and is
    // left to the value parser.
    const char *equals = std::strchr(arg, '=');
    if (!equals)
        return monitorText("Et:72: Invalid register modify request, missing '=' assignment.\n");
    std::string name(arg, equals);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    if (name.empty())
        return monitorText("Et:73: Invalid register modify request, missing register name.\n");
    const char *valueText = equals + 1;
    while (*valueText == ' ' || *valueText == '\t')
        ++valueText;
    if (*valueText == '\0')
        return monitorText("Et:74: Invalid register modify request, missing value to assign.\n");

    (void)chipSupp->loadPeripherals();
    int number = -1;
    int size = 4;
    const bool truth = equalsAnyCase(valueText, "true"), falsehood = equalsAnyCase(valueText, "false");
    // A name that is no core register is passed on as a peripheral register. The words for true
    // and false are translated first, because that parser is given digits for them, while the
    // original text goes along for messages.
    if (!chipSupp->lookupRegister(name.c_str(), &number, &size))
        return monitorModifyPeripheral(name.c_str(), truth ? "1" : falsehood ? "0" : valueText, valueText);
    uint64_t value = 0;
    if (truth)
        value = 1;
    else if (falsehood)
        value = 0;
    else if (!chipSupp->registerValueFromText(number, valueText, &value))
        return monitorPrintf("Et:75: Invalid value string in register modify: '%s'\n", valueText);
    uint64_t back = 0;
    // When the thread layer takes the write it also supplies the value read back. Otherwise the
    // target is written and then read, in that order, so the comparison below tests what the
    // register now holds.
    if (!threadRegisterWrite(number, value, &back)) {
        if (const char *error = chipSupp->writeRegisterValue(number, size, value))
            return monitorPrintf("Ed:12: Failed writing register %s: %s\n", name.c_str(), error);
        if (const char *error = chipSupp->readRegisterValue(number, size, &back))
            return monitorPrintf("Ed:13: Failed reading back %s: %s\n", name.c_str(), error);
    }
    // For registers that are not 8 bytes wide only the low 32 bits count. Without the masks a
    // sign-extended value such as 0xFFFFFFFFFFFFFFFF would differ from 0xFFFFFFFF read back.
    if (size != 8) {
        back &= 0xFFFFFFFFu;
        value &= 0xFFFFFFFFu;
    }
    if (back != value)
        return monitorPrintf("Wt: %s read back as 0x%016llX (vs.0x%016llX)\n", name.c_str(),
                             static_cast<unsigned long long>(back), static_cast<unsigned long long>(value));
    return monitorText("OK");
}

namespace {

// The position of a word is the number given to and returned by onDisconnectAction, so the order
// must not change.
constexpr const char *kDisconnectActions[] = {"nochange", "stop", "cont", "run_cont"};

// After a keyword: blanks or '=' may separate it from its value.
const char *skipBlanksEquals(const char *p)
{
    while (*p == ' ' || *p == '=')
        ++p;
    return p;
}

// A number in C notation filling the rest of the text.
bool parseNumber(const char *p, unsigned long long *value)
{
    // Base 0 below reads "0x10" as 16, "010" as 8 and "10" as 10.
    if (*p == '\0')
        return false;
    char *end = nullptr;
    *value = std::strtoull(p, &end, 0);
    // Something must have been converted and nothing may follow it, so "100k" and a number with a
    // trailing blank are both refused.
    return end != p && *end == '\0';
}

} // namespace

bool Gdb_sp_rem::monitorOnDisconnect(const char *arg)
{
    if (*arg == '\0') {
        // -1 asks for the current action without changing it. A result outside the table is shown
        // as "nochange", which keeps the index in range.
        const int current = chipSupp->onDisconnectAction(-1);
        return monitorPrintf("Current on disconnect action is: %s\n",
                             current >= 0 && current <= 3 ? kDisconnectActions[current] : "nochange");
    }
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(arg, kDisconnectActions[i]) == 0) {
            chipSupp->onDisconnectAction(i);
            return monitorText("OK");
        }
    }
    return monitorText(
        "Et:70: Error: invalid argument for ondisconnect. Must be one of: nochange, stop, cont, run_cont.\n");
}

// The cycle counter is served by the break/watch handler: type 21 the counter
// itself, type 20 its watchpoint.
bool Gdb_sp_rem::monitorCounter(const char *arg)
{
    // The number travels in the address argument: "set=1000" writes 1000 to the counter. A watch
    // value is a counter reading and not a delay: "watch=5000" with the counter at 2000 is
    // reported as 3000 cycles from now. A keyword with a malformed number falls through to the
    // error text.
    unsigned long long number = 0;
    if (*arg == '\0')
        return MsgBW_zZ('z', 0, 0, 21, nullptr);
    if (startsWith(arg, "set", 3) && parseNumber(skipBlanksEquals(arg + 3), &number))
        return MsgBW_zZ('Z', static_cast<unsigned>(number), 0, 21, nullptr);
    if (std::strcmp(arg, "clear") == 0)
        return MsgBW_zZ('z', 0, 0, 20, nullptr);
    if (startsWith(arg, "watch", 5) && parseNumber(skipBlanksEquals(arg + 5), &number))
        return MsgBW_zZ('Z', static_cast<unsigned>(number), 0, 20, nullptr);
    return monitorText("Et:63: Unknown counter argument. Expecting watch=VALUE, clear, set=VALUE, or no argument "
                       "to displat current.\n");
}

// Event catches: type 10 lists them, type 11 sets or clears the named ones.
bool Gdb_sp_rem::monitorCatch(const char *arg)
{
    // The listing ignores the letter, so 'z' serves here as a filler.
    if (*arg == '\0')
        return MsgBW_zZ('z', 0, 0, 10, nullptr);
    char letter = 0;
    const char *list = nullptr;
    if (startsWith(arg, "set", 3)) {
        letter = 'Z';
        list = skipBlanksEquals(arg + 3);
    } else if (startsWith(arg, "clear", 5)) {
        letter = 'z';
        list = skipBlanksEquals(arg + 5);
    }
    // Catches both an unknown keyword, which leaves the list null, and a keyword with nothing
    // after it, such as "set=".
    if (!list || *list == '\0')
        return monitorText("Et:65: Invalid catch argument. Expecting set=list, clear=list, or no argument to display "
                           "current. List is comma separated list of events or 'all'\n");
    // The handler takes a pointer to non-const data, so it gets a copy that lives until the call
    // returns.
    std::string copy(list);
    return MsgBW_zZ(letter, 0, 0, 11, copy.data());
}

bool Gdb_sp_rem::monitorSemihosting(const char *text)
{
    const char *arg = skipBlanksCommas(text);
    const bool disable = startsWithAnyCase(arg, "dis", 3);
    const bool enable = startsWithAnyCase(arg, "ena", 3);
    if (*arg && !disable && !enable)
        return monitorText("Et:80: Invalid semihosting argument. Expected 'ena' or 'dis'.\n");
    const char *error = nullptr;
    // -1 only asks for the state. A negative answer means semihosting is not available, and even a
    // request to enable it is then answered as disabled.
    const int state = chipSupp ? chipSupp->semihosting(-1, &error) : -1;
    if (state < 0)
        return monitorText("Semihosting disabled.\n");
    if (!*arg)
        return monitorPrintf("Semihosting %s.\n", state ? "enabled" : "disabled");
    // The target is touched only when the state really changes, so repeating "ena" has no further
    // effect. Past the tests above, not `enable` means `disable`.
    if (state != (enable ? 1 : 0))
        (void)chipSupp->semihosting(enable ? 1 : 0, &error);
    if (error)
        return monitorPrintf(
            enable ? "Ed:17: Failed to enable semihosting: %s\n" : "Ed:18: Failed to disable semihosting: %s\n", error);
    return monitorText(enable ? "Semihosting enabled.\n" : "Semihosting disabled.\n");
}

// "targetclock", "targetclock ?" or "targetclock =xtal,pll" (kHz, C notation).
bool Gdb_sp_rem::monitorTargetClock(const char *text)
{
    // Blanks and tabs only: a leading ',' begins the PLL part.
    auto blanks = [](const char *p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        return p;
    };
    const char *arg = blanks(text);
    // Blanks may follow the '?', but "?x" is no query and is refused by the parser below.
    if (*arg == '\0' || (*arg == '?' && *blanks(arg + 1) == '\0')) {
        // One record serves both queries: '?' reports only how good the figure is, the bare
        // command gives the rates. A clock of 72500 kHz prints as 72.500MHz.
        const GdbClockRates rates = chipSupp->clockRates();
        if (*arg == '?')
            return monitorText(rates.accurate ? "xtal\n" : rates.clockKHz ? "imprecise\n" : "unknown\n");
        char crystal[32] = "UNKNOWN\n";
        if (rates.crystalKHz)
            std::snprintf(crystal, sizeof crystal, "%d.%dMHz\n", static_cast<int>(rates.crystalKHz / 1000),
                          static_cast<int>(rates.crystalKHz % 1000));
        return monitorPrintf("Clock rate is %d.%03dMHz%s, Crystal is %s", static_cast<int>(rates.clockKHz / 1000),
                             static_cast<int>(rates.clockKHz % 1000), rates.accurate ? "" : "(imprecise)", crystal);
    }
    // "=xtal" (the '=' may be left out) and ",pll", either or both, nothing after them.
    auto number = [](const char *&p, unsigned long long *value) {
        char *end = nullptr;
        // strtoull would also accept a sign or leading white space; asking for a digit first
        // refuses "-1" instead of letting it wrap to a huge value.
        const bool digit = std::isdigit(static_cast<unsigned char>(*p)) != 0;
        *value = std::strtoull(p, &end, 0);
        p = end;
        // The setting is 32 bits wide, so larger numbers are refused here. One too big for
        // strtoull comes back as its maximum and fails the same test.
        return digit && *value <= 0xFFFFFFFFull;
    };
    // A part that is not given stays 0 and is passed on as such. "=8000,72000" gives crystal 8000
    // and PLL 72000; ",72000" leaves the crystal at 0.
    unsigned long long crystal = 0, pll = 0;
    const char *p = arg;
    bool ok = true;
    if (*p != ',') {
        if (*p == '=')
            p = blanks(p + 1);
        ok = number(p, &crystal);
        p = blanks(p);
    }
    if (ok && *p == ',') {
        p = blanks(p + 1);
        ok = number(p, &pll);
        p = blanks(p);
    }
    // Anything left over is an error: "=8000 72000" stops at the 7, because the PLL part must
    // begin with a comma. Nothing has been set at this point.
    if (!ok || *p != '\0')
        return monitorText("Et:69: Error: invalid argument for targetclock. Must be =xtal and/or ,pll as KHz.\n");
    if (const char *error = chipSupp->setCrystalPll(static_cast<uint32_t>(crystal), static_cast<uint32_t>(pll)))
        return monitorText(error);
    return monitorText("OK");
}
