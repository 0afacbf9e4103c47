// The texts of `monitor help`: the summary and one text per command.
#include "gdbserver/session/gdb/monitor_help.h"

#include <cstring>

namespace {

// One string, joined by the compiler from adjacent literals, so a line ends in the output only
// where a \n stands. Descriptions start at column 36, counted from 0: "capabilities" has 12
// characters and is padded with 24 spaces. Where the syntax is too long for that, as with catch,
// the description moves to a line of its own, indented by 36 spaces. Nothing ties this list to
// kHelp, so a command listed here gets a text of its own only through an entry there.
constexpr const char *kSummary =
    "breakmodel [no_swbrk | allow_swbrk] -- set breakpoint model\n"
    "capabilities                        -- display capabilities string\n"
    "catch [set=, | clear=] [event-list | all]\n"
    "                                    -- set or clear event-catches\n"
    "counter [watch=0x1234 | clear | set=0x0]\n"
    "                                    -- watch/clear/set/reset/show cycle counter\n"
    "fakestop [ena | dis]                -- enable/disable fake-stop support\n"
    "flashbreakmodel [manual | auto]     -- how to set flash breakpoints\n"
    "flashbreak [set=addr | clear=addr | clearall][,now | ,onload]\n"
    "                                    -- set or clear flash patched breakpoint\n"
    "flash_load_option [mass_at_0 | no_mass_at_0 | mass_not_0 | no_mass_not_0 | check_0 | no_check_0 | default]\n"
    "                                    -- set erase rules for load into flash.\n"
    "help [command]                      -- show info on all or a specific mon command\n"
    "info [,all | ,emu | ,periph ]       -- display target information\n"
    "ondisconnect [nochange | stop | cont | run_cont]\n"
    "                                    -- behavior on disconnect/quit\n"
    "semihosting [ena | dis]             -- enable or disable semihosting\n"
    "stdout [buffered | unbuffered]      -- buffer or unbuffer stdout\n"
    "targetclock [=xtal [,pll]]          -- set crystal/osc speed into target\n"
    "register_display [* | -| core[-extra|-all] | <name>[!][/] ]\n"
    "                  *                 -- display all peripheral names\n"
    "                  -                 -- display all peripheral details\n"
    "                  core              -- display main core registers\n"
    "                  core-extra        -- display additional core registers\n"
    "                  core-all          -- display main+additional registers\n"
    "                  <name>[!][/]      -- display peripheral, reg, or field\n"
    "register_modify [$]<name>=<value>   -- update peripheral or register\n";

// Both pointers refer to string literals, which live as long as the program, so an entry owns
// nothing and its text can be handed out without a copy.
struct HelpEntry {
    const char *name;
    const char *text;
};

// The name is the lookup key and has to be spelled exactly as it will be asked for, without
// arguments or brackets. Names are compared whole, so "flashbreakmodel" and "flashbreak" can stand
// in either order although one begins with the other. If a name appeared twice, the first entry
// would win. Where a literal is split across source lines the pieces join without a break or a
// space, so the space between two words must be inside one of the quotes.
constexpr HelpEntry kHelp[] = {
    {"breakmodel", "Set rules for use of software breakpoints. For processors\nwith builtin support for "
                   "software-breaks (e.g. Cortex-M3),\nthis command is ignored. For processors without such "
                   "support\n(e.g. ARM7), a choice must be made whether to use a watchpoint\nfor software breaks or to "
                   "provide one more hardware break or\nwatchpoint.\nNote that some other features may rely on "
                   "software breakpoints,\nsuch as flash patch breaks, vector catch, and semihosting.\n"},
    {"capabilities",
     "Displays capabilities using upper/lower case letters.\nThis command is intended for Eclipse use.\n"},
    {"catch", "Set, Clear, or Display event catches. Used without any arguments, this\nwill display all catchable "
              "events by name, and current state. Otherwise,\nyou can set or clear one or more by a comma separated "
              "list (or 'all').\nE.g. catch set=reset,fault\n"},
    {"counter", "Watch or Clear, (re)Set, or show the state of the cycle counter. Watch\nsets the value to match. When "
                "the cycle counter reaches that number,\nit will stop execution. Clear removes the watch. Set is used "
                "to set a\nnew value for the counter, which is reset by load.\nNote that the 'FPS' register shows the "
                "current counter number as\na relative value (from last execution start.\n"},
    {"fakestop",
     "Enable or disable fakestop mode. The fakestop model is to allow ^C to enter\na faked stop mode, rather than "
     "actually stopping the target. This is due\nto GDB being modal and not able to take normal commands when the "
     "target\nis running. When in fake stop mode, GDB thinks the target is stopped.\nCommands which set/clear "
     "breakpoints, watchpoints, and read/write memory\nwill be allowed (depends on target). Register access of core "
     "registers\nwill act on cached values. Peripheral registers are accessible, but\ncare must be taken, since "
     "operations may interact with the application.\n"},
    {"flashbreakmodel", "Define whether flash patched breaks should be inserted\nautomatically (when setting a break "
                        "in flash) or only manually\n(using mon flashbreak command). The default is manual.\nNote that "
                        "flash breaks are only possible if software breaks are\nenabled."},
    {"flashbreak",
     "Set or Clear a breakpoint in flash using patching. This sets a\nsoftware breakpoint into flash by patching it "
     "in. The command\ncan choose whether to patch immediately, or on next load command.\nA load break means that when "
     "the flash is being written, the\nbreakpoint will be inserted.\nNote that flash breakpoints are slower to set, "
     "clear, and step\noff of. Also note that if you quit and leave a flash breakpoint\nin, it will cause problems on "
     "next debug session unless the flash\nis rewritten (loaded).\n"},
    {"flash_load_option",
     "Set erase rules for load into flash.\nChoose one of mass_at_0, no_mass_at_0, and default (mass at 0).\nChoose "
     "one of mass_not_0, no_mass_not_0, and default (no mass on not 0)\nChoose one of check_0, no_check_0, or default. "
     "Default is dependent\non processor. Check_0 means to check reset vector when not loading\nat 0.\n"},
    {"help", "Show help on all commands or a named one.\n"},
    {"info",
     "Show information on the target and/or emulator. This command's output will be different depending on whether the "
     "stub was started with -mi or not (MI is used by Eclipse). If started with -mi, output will be XML, else normal "
     "text. The ',all' qualifier causes all information to be displayed (same as no qualifier). The ',periph' "
     "qualifier only shows the perpipheral information. The ',emu' qualifier only shows the emulator detauils.\n"},
    {"ondisconnect", "When disconnecting from the target (ending a debug session),\nit is possible to choose what "
                     "state the target is left in.\nThe default is the same as when disconnecting. It is possible\nto "
                     "always have it stop, always have it continue, and to run\n(reset) and continue.\n"},
    {"semihosting",
     "Semihosting allows a target application to access host services\nsuch as files, and notably stdio (printf). It "
     "does this in a\nvery non-realtime way (breakpoints). It also requires software\nbreakpoints on some systems. The "
     "default depends on whether\nsoftware breakpoints are builtin to the processor.\n"},
    {"targetclock", "Sets the target-clock's crystal/osc field (so it knows what the\nthe input speed is in KHz (e.g. "
                    "4000 is 4MHz). It can also set\nthe PLL on some processors/chips. So, the ',pll' field should "
                    "only\nbe used when that is supported, and is the desired PLL speed in KHz.\n"},
};

// Takes the place of the "counter" text when the caller reports that there is no cycle counter.
constexpr const char *kNoCounters = "Counters not available on this processor.\n";

} // namespace

namespace gdbstub {

// The pointer refers to constant static text: the caller must neither free nor change it, and it
// stays valid for the whole run. The summary takes no account of the processor, so it lists
// counter even where monitor_help_text would answer that counters are not available.
const char *monitor_help_summary()
{
    return kSummary;
}

// Looks the name up by exact, case-sensitive comparison. The name must be a NUL-terminated string
// and not null, since it goes straight to strcmp. An empty name matches no entry and gives the
// error text, not the summary, so a plain help request has to go to monitor_help_summary. The
// result is never null and always points to static text.
const char *monitor_help_text(const char *name, bool hasCycleCounter)
{
    // The loop takes its bounds from the array, so a new entry needs no count or end marker. For
    // "catch" it passes breakmodel and capabilities and stops at the third entry.
    for (const HelpEntry &entry : kHelp) {
        if (std::strcmp(entry.name, name) != 0)
            continue;
        // Reached only once an entry has matched, so the flag changes the answer for "counter"
        // alone: with false, "counter" gives kNoCounters while "catch" still gives its own text.
        if (std::strcmp(name, "counter") == 0 && !hasCycleCounter)
            return kNoCounters;
        return entry.text;
    }
    // An unknown name is answered with printable text as well, so a caller can print any result
    // unchecked, but it cannot tell a failed lookup from a found one without looking at the text.
    return "Error: unknown monitor command to show help on.\n";
}

} // namespace gdbstub
