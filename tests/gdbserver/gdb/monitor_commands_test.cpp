// Monitor commands through the packet server: qRcmd with the command in hex,
// the reply the command's text in hex (or "OK", empty, E22).
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "tests/gdbserver/gdb/fake_target.h"
#include "tests/gdbserver/gdb/packet_text.h"
#include "tests/gdbserver/gdb/server_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stands in for the processor side of the server. A test sets public fields to choose what the
// next command meets, then reads the recorded ones to see what arrived. Calls returning const char
// * give null for success or an error text, which the server puts in its reply or passes on
// unchanged.
class MonitorTarget : public FakeTarget
{
public:
    // Handed out afresh on each call of capabilities(), so a test can change a field between two
    // commands and the next command follows it.
    MonitorCapabilities caps;
    // Copy of the global msg_stderr as it stood during the last forwarded command; reading the
    // global after the command would be too late.
    bool consoleSeen = false;
    // Text of the last command the server did not handle itself. Nothing clears it, so it keeps an
    // earlier command's text until another one is forwarded.
    std::string forwarded;
    // The info report, when the test gives one.
    unsigned (*report)(void *context, bool mi, char *out, unsigned size, unsigned flags) = nullptr;
    // Passed through to report untouched; it must point to something that outlives the command,
    // such as the fixture's reportFlags.
    void *reportContext = nullptr;

    bool infoReport(bool mi, char *out, unsigned size, unsigned flags) override
    {
        // Without a report function there is no info report at all, which false tells the server.
        if (report == nullptr)
            return false;
        (void)report(reportContext, mi, out, size, flags);
        // The length that report returns is dropped, so the server has to go by the terminated
        // text in out, even when the report wanted more room.
        return true;
    }

    bool monitorCommand(const char *text, unsigned length, MonitorOutputFn output, void *context) override
    {
        consoleSeen = msg_stderr;
        // Copies by length, so the text need not end in a zero byte.
        forwarded.assign(text, length);
        if (forwarded == "mcuarch")
            return output(context, "Cortex\n", 7);
        // False means the processor does not know the command either; the server then answers with
        // an empty packet.
        return false;
    }
    MonitorCapabilities capabilities() override { return caps; }
    int semihostingState = 1;
    const char *semihostingError = nullptr;
    int semihosting(int set, const char **error) override
    {
        // A negative set only asks for the state and leaves *error alone. A set of 0 or 1 writes
        // *error, null on success.
        if (set >= 0) {
            *error = semihostingError;
            // A failed change keeps the old state, which is what the test with semihostingError
            // checks.
            if (!semihostingError)
                semihostingState = set;
        }
        return semihostingState;
    }
    // Stored as the server's number for the action: 0 shows as nochange and run_cont arrives as 3.
    int disconnectAction = 0;
    int onDisconnectAction(int set) override
    {
        // A negative value is a query, so showing the action does not change it.
        if (set >= 0)
            disconnectAction = set;
        return disconnectAction;
    }

    // r0-r15 and d0 (8 bytes, number 90); r7 keeps its low byte only.
    bool lookupRegister(const char *name, int *number, int *size) override
    {
        // Checked before the general rule below, which takes only names beginning with r.
        if (std::strcmp(name, "d0") == 0) {
            *number = 90;
            *size = 8;
            return true;
        }
        // An empty name fails on its first character, so name[1] is read only after an r. The cast
        // keeps isdigit defined for bytes above 0x7F.
        if (name[0] != 'r' || !std::isdigit(static_cast<unsigned char>(name[1])))
            return false;
        *number = std::atoi(name + 1);
        *size = 4;
        // For a number out of range the outputs are already written but must not be used: r16
        // gives 16 and false.
        return *number < 16;
    }
    bool registerValueFromText(int, const char *text, uint64_t *value) override
    {
        // Base 0 takes decimal, 0x hex and octal with a leading 0, so 0x1FF becomes 511.
        char *end = nullptr;
        *value = std::strtoull(text, &end, 0);
        // Both checks are needed: the first refuses text with no digits, such as "five" or an
        // empty string, the second refuses digits followed by anything else.
        return end != text && *end == '\0';
    }
    const char *readRegisterValue(int number, int, uint64_t *value) override
    {
        // Number 90 has no slot in registers, so it must be answered before the array is indexed.
        if (number == 90) {
            *value = 0x1122334455667788ull;
            return nullptr;
        }
        // r9 can be looked up but not read, which gives the tests a read error on a known
        // register.
        if (number == 9)
            return "Ee(01). Read failed.";
        *value = registers[static_cast<unsigned>(number)];
        return nullptr;
    }
    const char *writeRegisterValue(int number, int, uint64_t value) override
    {
        // Writing 0x1FF to r7 stores 0xFF. The write itself succeeds, so the server can notice the
        // difference only by reading the register back.
        registers[static_cast<unsigned>(number)] = static_cast<uint32_t>(number == 7 ? value & 0xFF : value);
        return nullptr;
    }
    GdbClockRates rates;
    // Counts the reads, so a test can tell a fresh reading from a remembered one.
    int clockReads = 0;
    uint32_t crystalSet = 0, pllSet = 0;
    const char *clockError = nullptr;
    GdbClockRates clockRates() override
    {
        ++clockReads;
        return rates;
    }
    const char *setCrystalPll(uint32_t crystal, uint32_t pll) override
    {
        // The values are recorded even when clockError is set; an unchanged crystalSet therefore
        // proves that the server never made the call.
        crystalSet = crystal;
        pllSet = pll;
        return clockError;
    }

    const char *reconnectError = nullptr;
    const char *startError = nullptr;
    int reconnects = 0, imageStarts = 0;
    const char *reconnectCore() override
    {
        // Attempts are counted, failed ones included; startLoadedImage counts the same way.
        ++reconnects;
        return reconnectError;
    }
    const char *startLoadedImage(bool, bool, uint32_t) override
    {
        ++imageStarts;
        return startError;
    }
    const char *readSpPcPsr(uint32_t *pc, uint32_t *sp, uint32_t *xpsr) override
    {
        *pc = *sp = *xpsr = 0;
        return nullptr;
    }
    const char *writeSpLrPcPsr(uint32_t, uint32_t, uint32_t) override { return nullptr; }

    // Software breakpoints of a core without them built in.
    bool swbAllowed = true, swbInUse = false;
    const char *swbError = nullptr;
    bool softwareBreaksAllowed() override { return swbAllowed; }
    bool softwareBreaksInUse() override { return swbInUse; }
    const char *allowSoftwareBreaks(bool allow) override
    {
        // With an error set the permission stays as it was.
        if (!swbError)
            swbAllowed = allow;
        return swbError;
    }

    // Two peripherals: UART0 (enabled, absolute) and TIM1 (disabled, behind a pointer register).
    int peripheralLoads = 0;
    // The comma operator counts the load and then returns true; a load never fails here.
    bool loadPeripherals() override { return ++peripheralLoads, true; }
    // Must match the indexes that peripheral() accepts, 0 and 1.
    int peripheralCount() override { return 2; }
    bool peripheral(int index, GdbPeripheral *out) override
    {
        // The fields for enabling and for a pointer register are left at their defaults here; the
        // tests expect UART0 to be listed as enabled, with a plus sign.
        if (index == 0) {
            out->name = "UART0";
            out->description = "Serial port";
            out->partOf = "Chip";
            out->base = 0x40001000;
            out->size = 0x100;
            return true;
        }
        if (index != 1)
            return false;
        // TIM1's base is an offset from the register named in locationRegister, not an address.
        // With pointerFound false the display can only print SYS.TIMBASE+0x20. partOf is left
        // unset, which the display shows as Core.
        out->name = "TIM1";
        out->description = "Timer";
        out->enable = "SYS.EN&0x2";
        out->enabled = false;
        out->locationRegister = "SYS.TIMBASE";
        out->pointerFound = false;
        out->base = 0x20;
        out->size = 0x40;
        return true;
    }
    int formatPeripheralRegister(const char *name, bool force, bool fields, char *buffer, unsigned size) override
    {
        // Gives 1 for a formatted register, -1 for a known one that cannot be read and 0 for an
        // unknown name. The comma operator drops the length from snprintf in favour of the 1.
        if (std::strcmp(name, "UART0.CTRL") == 0)
            return std::snprintf(buffer, size, "UART0.CTRL=00000001%s%s\n", force ? " forced" : "",
                                 fields ? "\nUART0.CTRL.EN=true" : ""),
                   1;
        return std::strcmp(name, "UART0.DATA") == 0 ? -1 : 0;
    }
    // UART0.BAUD keeps its low 16 bits; UART0.LOCK refuses writes; UART0.MODE has the names slow and fast.
    uint32_t baud = 0;
    // Checks the name first, then the value, then whether the write is accepted, and each failure
    // has its own result. *back is set only for kModified and *error only for kWriteFailed.
    PeripheralModify modifyPeripheralRegister(const char *name, const char *text, uint64_t *value, uint64_t *back,
                                              const char **error) override
    {
        const std::string reg = name;
        if (reg != "UART0.BAUD" && reg != "UART0.LOCK" && reg != "UART0.MODE")
            return kNoSuchRegister;
        char *end = nullptr;
        *value = std::strtoull(text, &end, 0);
        // The names come before the number check because strtoull finds no digits in them and they
        // would count as bad values. The first letter decides: fast is 1, slow is 0.
        if (reg == "UART0.MODE" && (std::strcmp(text, "slow") == 0 || std::strcmp(text, "fast") == 0))
            *value = text[0] == 'f';
        else if (end == text || *end)
            return kBadValue;
        if (reg == "UART0.LOCK")
            return *error = "Ee(24). Data abort on memory access.", kWriteFailed;
        // Writing 0x12345 to UART0.BAUD keeps 0x2345. *value still holds the full number, and the
        // difference between the two makes the server warn.
        baud = static_cast<uint32_t>(*value & 0xFFFF);
        *back = reg == "UART0.BAUD" ? baud : *value;
        return kModified;
    }
    int formatPeripheral(const char *name, int columns, char *buffer, unsigned size) override
    {
        // A negative columns value selects the form with the "-{uart0.ctrl}" prefix; the server
        // asks for it when the name ends in an exclamation mark. The results 1, -1 and 0 mean the
        // same as for a single register.
        if (std::strcmp(name, "UART0") == 0)
            return std::snprintf(buffer, size,
                                 columns < 0 ? "-{uart0.ctrl}UART0.CTRL=00000001\n" : "UART0.CTRL=00000001\n"),
                   1;
        return std::strcmp(name, "TIM1") == 0 ? -1 : 0;
    }

    bool formatCoreRegisters(int set, char *buffer, unsigned size) override
    {
        // Set 7 is what core-all asks for. Its lines carry the Flags, IPSR and Faults items that
        // register_display must be able to cut out by name, so the spacing and the trailing parts
        // matter to those rows.
        if (set == 7)
            std::snprintf(buffer, size,
                          "set 7\nxPSR=0x61000000  Flags=0xC:nZCvq       IPSR=0x0:0  (Base)\n"
                          "CFSR  Faults=none  MMAR=ignore\n");
        else
            std::snprintf(buffer, size, "set %d\n", set);
        // Set 6, asked for by core-extra, fails although text was written, so the server must go
        // by the result and not by the buffer.
        return set != 6;
    }
};

// The loop variable is unsigned char so that a byte from 0x80 up gives two digits instead of a
// sign-extended number. "info" becomes 696e666f.
std::string hexOf(const std::string &text)
{
    std::string out;
    char pair[3];
    for (unsigned char c : text) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
    return out;
}

// Takes digits in pairs and drops an odd one at the end. A pair that does not start with a hex
// digit makes std::stoi throw, so a plain OK reply must not be passed in.
std::string unhex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Fixture with one server over one MonitorTarget. The server is given the target's address, so
// target is declared first and is destroyed last. Commands go through body() or output(), and
// server settings persist from one command to the next within a test.
class MonitorTest : public ::testing::Test
{
protected:
    MonitorTarget target;
    Gdb_sp_rem server{Wire::links()};
    unsigned reportFlags = 0; // what the info report was asked for, as long as the server may ask

    void SetUp() override
    {
        // Wire's records are static and shared by the tests, so each test has to start from a
        // reset.
        Wire::reset();
        server.MsgRegisterChipSupp(&target);
        // A core with breakpoint and watchpoint units and a cycle counter. The expected
        // capabilities string and the counter commands depend on these values, so changing one
        // here changes expected texts below.
        target.caps.coreIdentified = true;
        target.caps.fpbPresent = true;
        target.caps.fpbComparators = 6;
        target.caps.dwtPresent = true;
        target.caps.dwtComparators = 4;
        target.caps.cycleCounter = true;
        target.caps.cycleCounters = 1;
    }

    // The reply body (between "$" and "#") to `monitor <command>`.
    std::string body(const std::string &command)
    {
        // Cleared so that the last send below belongs to this command.
        Wire::sends.clear();
        std::string bytes = packet("qRcmd," + hexOf(command));
        std::vector<char> buffer(bytes.begin(), bytes.end());
        // Adds one zero byte behind the packet; the length passed on does not count it.
        buffer.resize(bytes.size() + 1);
        auto length = static_cast<unsigned>(bytes.size());
        server.MsgProcessCmd(buffer.data(), &length);
        if (Wire::sends.empty())
            return "<nothing sent>";
        // Only the last send is taken as the reply; earlier ones are ignored.
        const std::string &sent = Wire::sends.back();
        const size_t start = sent.find('$');
        const size_t end = sent.rfind('#');
        EXPECT_NE(start, std::string::npos);
        // The hash and two checksum digits close the packet. In $OK#9A the hash is at 3 and the
        // size is 6, and the body is the two characters from index 1.
        EXPECT_EQ(end + 3, sent.size()) << "reply not closed by its checksum";
        return sent.substr(start + 1, end - start - 1);
    }
    // For replies that carry text in hex. Use body() where OK, an empty reply or E22 is expected.
    std::string output(const std::string &command) { return unhex(body(command)); }
};

TEST_F(MonitorTest, CommandsAnswerTheirTexts)
{
    // The rows run in order on one server and some depend on earlier ones: the second plain
    // console expects the state left by console ena. The rows also cover upper case and a comma
    // after the command word.
    const struct {
        const char *command;
        const char *text;
    } cases[] = {
        {"success", "This is a success\n"},
        {"SUCCESS", "This is a success\n"},
        {"capabilities", "VYRv00.1/apfe/MB06W04C1S/rt/Lf\n"},
        {"help capabilities",
         "Displays capabilities using upper/lower case letters.\nThis command is intended for Eclipse use.\n"},
        {"help, help", "Show help on all commands or a named one.\n"},
        {"help nosuch", "Error: unknown monitor command to show help on.\n"},
        {"console", "Console disabled.\n"},
        {"console ena", "Console enabled.\n"},
        {"console", "Console enabled.\n"},
        {"console maybe", "Et:81: Invalid console argument. Expected 'ena' or 'dis'.\n"},
        {"breakmodel", "Software breakpoints built-in and always supported.\n"},
        {"breakmodel no_swb", "Nt: Command ignored: software breaks are builtin.\n"},
        {"stdout", "No semihosting I/O configured"},
        {"stdout sometimes", "Et:68: Error: invalid argument for stdout. Must be one of buffered or unbuffered.\n"},
        {"flash_load_option", "Mass erase load at 0, No Mass erase load at not 0, No Vector check load not at 0.\n"},
        {"flash_load_option mass_always",
         "Et:78: Error: invalid argument for flash_load_option. Must be one of mass_always, [no_]mass_at_0, "
         "[no_]mass_not_0, [no_]check_0, default.\n"},
        {"info bogus", "Et:71: Invalid argument for info. Must be: all, emu, or periph\n"},
        {"fakestop ena",
         "Fakestop activated. On next start (c or s),\n^C will fake a stop of the target to allow access.\n"},
        {"fakestop dis", "Fakestop de-activated.\n"},
        {"fakestop on", "Et:77: Unknown fakestop argument. Expected 'ena' or 'dis'.\n"},
        {"kill_server", "Server will now quit when GDB does\n"},
        {"mcuarch", "Cortex\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(output(c.command), c.text) << c.command;
    EXPECT_TRUE(server.killServerOnQuit);
    // Holds because mcuarch is the last row and the only one forwarded to the target.
    EXPECT_EQ(target.forwarded, "mcuarch");
}

TEST_F(MonitorTest, HelpSummaryListsEveryCommand)
{
    // Compared byte for byte, so a new or reworded command in the server's help needs the same
    // change here.
    const char *golden =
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
    EXPECT_EQ(output("help"), golden);
    EXPECT_EQ(output("HELP ,"), golden);
}

TEST_F(MonitorTest, CounterHelpDependsOnTheCycleCounter)
{
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the long help text open.
    EXPECT_EQ(output("help counter").rfind("Watch or Clear, (re)Set", 0), 0u);
    target.caps.cycleCounter = false;
    EXPECT_EQ(output("help counter"), "Counters not available on this processor.\n");
}

TEST_F(MonitorTest, FlashLoadOptionsChangeAndReturnToDefault)
{
    // Three options set one at a time; the single display after them shows that each command kept
    // what the others had set.
    EXPECT_EQ(body("flash_load_option no_mass_at_0"), "OK");
    EXPECT_EQ(body("flash_load_option MASS_NOT_0"), "OK");
    EXPECT_EQ(body("flash_load_option check_0"), "OK");
    EXPECT_EQ(output("flash_load_option"),
              "No Mass erase load at 0, Mass erase load at not 0, Vector check load not at 0.\n");
    EXPECT_EQ(body("flash_load_option default"), "OK");
    EXPECT_EQ(output("flash_load_option"),
              "Mass erase load at 0, No Mass erase load at not 0, No Vector check load not at 0.\n");
}

TEST_F(MonitorTest, QuietFailErrorAndUnknownReplies)
{
    EXPECT_EQ(body("quiet"), "OK");
    // An empty reply is how the GDB remote protocol says that a request is not supported.
    EXPECT_EQ(body("fail"), "");
    EXPECT_EQ(body("error"), "E22");
    EXPECT_EQ(body("no such command"), "");
    // The server offers an unknown command to the target before it gives the empty reply.
    EXPECT_EQ(target.forwarded, "no such command");
}

TEST_F(MonitorTest, MiModePrintsTheTextAndRepliesOk)
{
    server.miMode = true;
    EXPECT_EQ(body("capabilities"), "OK");
    // In MI mode the text goes to the log and the packet carries only OK.
    EXPECT_EQ(Wire::log, "VYRv00.1/apfe/MB06W04C1S/rt/Lf\nNi: monitor command completed.\n");
    // body() clears the sends but not the log, so without this the next comparison would also see
    // the first command's text.
    Wire::log.clear();
    EXPECT_EQ(body("mcuarch"), "OK");
    EXPECT_EQ(Wire::log, "Cortex\nNi: monitor command completed.\n");
}

TEST_F(MonitorTest, ConsoleFlagIsPublishedOnlyDuringTheCommand)
{
    output("mcuarch");
    EXPECT_FALSE(target.consoleSeen);
    output("console ena");
    output("mcuarch");
    EXPECT_TRUE(target.consoleSeen);
    // The console is still enabled in the server here, but the global is false again once the
    // command has ended.
    EXPECT_FALSE(msg_stderr);
}

TEST_F(MonitorTest, RegisterDisplayAndModify)
{
    target.registers[4] = 0x1234;
    // The display width follows the register size: 8 digits for r4, 16 for d0. The names Flags,
    // IPSR and Faults are found in the text of set 7, while CFSR, which has no value of its own
    // there, ends as an unknown peripheral.
    const struct {
        const char *command;
        const char *text;
    } cases[] = {
        {"register_display core", "set 0\n"},
        {"register_display core-all", "set 7\nxPSR=0x61000000  Flags=0xC:nZCvq       IPSR=0x0:0  (Base)\n"
                                      "CFSR  Faults=none  MMAR=ignore\n"},
        {"register_display Flags", "Flags=0xC:nZCvq\n"},
        {"register_display IPSR", "IPSR=0x0:0\n"},
        {"register_display Faults", "Faults=none\n"},
        {"register_display CFSR", "Et:37: Unknown peripheral name: 'CFSR'\n"},
        {"register_display core-extra", "Et:35: Cannot format core registers\n"},
        {"register_display core-more", "Et:34: Invalid core register extension name: -more\n"},
        {"register_display", "Et:76: Unknown register_display argument: ''\n"},
        {"REGISTER_DISPLAY r4", "r4=0x00001234\n"},
        {"register_display r4!/", "r4=0x00001234\n"},
        {"register_display d0", "d0=0x1122334455667788\n"},
        {"register_display r9", "Ed:14: Error reading register r9: Ee(01). Read failed.\n"},
        {"register_display GPIOA", "Et:37: Unknown peripheral name: 'GPIOA'\n"},
        {"register_modify r4", "Et:72: Invalid register modify request, missing '=' assignment.\n"},
        {"register_modify  =5", "Et:73: Invalid register modify request, missing register name.\n"},
        {"register_modify r4= ", "Et:74: Invalid register modify request, missing value to assign.\n"},
        {"register_modify q1=5", "Et:33: Unknown register in register modify q1\n"},
        {"register_modify r4=five", "Et:75: Invalid value string in register modify: 'five'\n"},
        {"register_modify r7=0x1FF", "Wt: r7 read back as 0x00000000000000FF (vs.0x00000000000001FF)\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(output(c.command), c.text) << c.command;
    // A dollar sign before the name and blanks around the equals sign are accepted.
    EXPECT_EQ(body("register_modify $r4 = 5"), "OK");
    EXPECT_EQ(target.registers[4], 5u);
    // The fake's number parser would refuse TRUE, so the server must have turned it into 1 before
    // asking the target.
    EXPECT_EQ(body("peripheral_modify r5=TRUE"), "OK");
    EXPECT_EQ(target.registers[5], 1u);
}

TEST_F(MonitorTest, PeripheralListsRegistersAndBlocks)
{
    const struct {
        const char *command;
        const char *text;
    } cases[] = {
        {"register_display *", "+UART0\n-TIM1\n"},
        {"peripheral_display -", "2 peripherals:\n[UART0]@0x40001000{size=256}. Is part of Chip.\n\tIs Serial port\n"
                                 "[TIM1]@SYS.TIMBASE+0x20 (pointer reg not found){size=64}. Is part of Core.\n"
                                 "\tIs Timer\n\tEnabled by SYS.EN&0x2\n"},
        {"register_display UART0.CTRL", "UART0.CTRL=00000001\n"},
        {"register_display UART0.CTRL!/", "UART0.CTRL=00000001 forced\nUART0.CTRL.EN=true\n"},
        {"register_display UART0.DATA", "Et:36: Unable to read register 'UART0.DATA'\n"},
        {"register_display UART0", "UART0.CTRL=00000001\n"},
        {"register_display UART0!", "-{uart0.ctrl}UART0.CTRL=00000001\n"},
        {"register_display TIM1", "Et:38: Failed to format TIM1 registers from target\n"},
        {"register_display SPI9", "Et:37: Unknown peripheral name: 'SPI9'\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(output(c.command), c.text) << c.command;
    // One load for each of the nine rows above; adding a row raises this number.
    EXPECT_EQ(target.peripheralLoads, 9) << "descriptions are loaded before every display";
}

TEST_F(MonitorTest, PeripheralRegistersAreModifiedByName)
{
    const struct {
        const char *command;
        const char *text;
    } cases[] = {
        {"peripheral_modify UART0.BAUD=9600", "OK"},
        {"register_modify UART0.BAUD=0x12345",
         "Wt: UART0.BAUD read back as 0x0000000000002345 (vs.0x0000000000012345)\n"},
        {"register_modify UART0.MODE=fast", "OK"},
        {"register_modify UART0.MODE=true", "OK"},
        {"register_modify UART0.MODE=medium", "Et:75: Invalid value string in register modify: 'medium'\n"},
        {"register_modify UART0.LOCK=1",
         "Ed:12: Failed writing register UART0.LOCK: Ee(24). Data abort on memory access.\n"},
        {"register_modify UART0.NONE=1", "Et:33: Unknown register in register modify UART0.NONE\n"},
    };
    // UART0.MODE=true succeeds only because the server replaces true with a number; the fake
    // itself knows just slow, fast and numbers.
    for (const auto &c : cases) {
        const std::string reply = body(c.command);
        // The plain OK is compared as it is, because unhex would throw on it.
        EXPECT_EQ(reply == "OK" ? reply : unhex(reply), c.text) << c.command;
    }
}

TEST_F(MonitorTest, BreakmodelWithoutBuiltinSoftwareBreaks)
{
    target.caps.softwareBreaksBuiltin = false;
    EXPECT_EQ(output("breakmodel"), "Software breakpoints allowed.\n");
    target.swbInUse = true;
    // While software breaks are in use the server refuses by itself, and the next check shows that
    // the target's permission was not touched.
    EXPECT_EQ(output("breakmodel no_swb"), "Et:66: Software break mechanism is in use: you must make sure no "
                                           "software breaks, flash breaks, semihosting, or vector catches.\n");
    EXPECT_TRUE(target.swbAllowed);
    target.swbInUse = false;
    EXPECT_EQ(body("breakmodel no_swb"), "OK");
    EXPECT_EQ(output("breakmodel"), "Software breakpoints not allowed.\n;");
    EXPECT_EQ(body("breakmodel allow_swb"), "OK");
    EXPECT_TRUE(target.swbAllowed);
    EXPECT_EQ(output("breakmodel maybe"), "Et:67: Invalid breakmodel argument. Must be one of: no_swb or allow_swb.\n");
    target.swbError = "Ep(12). FPB set-up failed.";
    // The target's own error text comes back unchanged, with no prefix or newline added.
    EXPECT_EQ(output("breakmodel no_swb"), "Ep(12). FPB set-up failed.");
}

TEST_F(MonitorTest, OnDisconnectShowsAndSets)
{
    EXPECT_EQ(output("ondisconnect"), "Current on disconnect action is: nochange\n");
    EXPECT_EQ(body("ondisconnect run_cont"), "OK");
    // run_cont is the fourth name in the list nochange, stop, cont, run_cont, counted from 0.
    EXPECT_EQ(target.disconnectAction, 3);
    EXPECT_EQ(output("ondisconnect"), "Current on disconnect action is: run_cont\n");
    EXPECT_EQ(output("ondisconnect later"),
              "Et:70: Error: invalid argument for ondisconnect. Must be one of: nochange, stop, cont, run_cont.\n");
}

// Records what the counter and catch commands hand to the break/watch handler.
class BreakWatchServer : public Gdb_sp_rem
{
public:
    using Gdb_sp_rem::Gdb_sp_rem;
    std::vector<std::string> calls;

protected:
    // Replaces the real handler, so no breakpoint or watchpoint is set up. Each call becomes a
    // line of letter, address and count, plus the data when there is any.
    bool MsgBW_zZ(char letter, unsigned addr, uint64_t, unsigned count, void *data) override
    {
        calls.push_back(std::string(1, letter) + " " + std::to_string(addr) + " " + std::to_string(count) +
                        (data ? " " + std::string(static_cast<const char *>(data)) : ""));
        // The handler has to send a reply itself; OK is what the test then expects for each
        // accepted command.
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    }
};

TEST_F(MonitorTest, CounterAndCatchGoToTheBreakWatchHandler)
{
    // A second server on the same target; the fixture's own server stays idle in this test.
    BreakWatchServer bw(Wire::links());
    bw.MsgRegisterChipSupp(&target);
    // Does what body() does, but for bw. It needs at least one send, as back() on an empty list is
    // undefined.
    auto run = [&](const std::string &command) {
        Wire::sends.clear();
        std::string bytes = packet("qRcmd," + hexOf(command));
        std::vector<char> buffer(bytes.begin(), bytes.end());
        buffer.resize(bytes.size() + 1);
        auto length = static_cast<unsigned>(bytes.size());
        bw.MsgProcessCmd(buffer.data(), &length);
        const std::string &sent = Wire::sends.back();
        return sent.substr(sent.find('$') + 1, sent.rfind('#') - sent.find('$') - 1);
    };
    for (const char *command : {"counter", "counter set=0x100", "counter, set 16", "counter clear",
                                "counter watch=1000", "catch", "catch set=reset,fault", "catch clear all"})
        EXPECT_EQ(run(command), "OK") << command;
    // One entry per command above, in the same order. Capital Z sets and small z shows or clears.
    // The counter uses 21 for show and set and 20 for watch and clear; catch uses 10 to show and
    // 11 to change, with the event list as data.
    const std::vector<std::string> expected = {"z 0 21", "Z 256 21",           "Z 16 21",   "z 0 20", "Z 1000 20",
                                               "z 0 10", "Z 0 11 reset,fault", "z 0 11 all"};
    EXPECT_EQ(bw.calls, expected);
    EXPECT_EQ(unhex(run("counter set=")), "Et:63: Unknown counter argument. Expecting watch=VALUE, clear, "
                                          "set=VALUE, or no argument to displat current.\n");
    EXPECT_EQ(unhex(run("catch set=")).rfind("Et:65: Invalid catch argument.", 0), 0u);
    EXPECT_EQ(unhex(run("catch sometimes")).rfind("Et:65: Invalid catch argument.", 0), 0u);
    // Without a cycle counter the word goes on to the processor, which does not know it.
    target.caps.cycleCounter = false;
    EXPECT_EQ(run("counter"), "");
    EXPECT_EQ(target.forwarded, "counter");
    // Neither the refused arguments nor the forwarded counter command reached the handler.
    EXPECT_EQ(bw.calls.size(), expected.size());
}

// A report as long as it is allowed to be.
unsigned fillReport(void *context, bool, char *out, unsigned size, unsigned flags)
{
    *static_cast<unsigned *>(context) = flags;
    // Far more than one reply can carry, so the text has to be cut to the room given.
    constexpr unsigned kWanted = 200000;
    // Leaves one byte for the terminator: a size of 1000 gives 999 letters. Size 0 is handled
    // first, because size - 1 would wrap round to a huge number.
    const unsigned n = size == 0 ? 0 : (kWanted < size - 1 ? kWanted : size - 1);
    std::memset(out, 'r', n);
    if (size)
        out[n] = '\0';
    // Returns the wanted length and not the written one, as snprintf does.
    return kWanted;
}

TEST_F(MonitorTest, InfoSelectsSectionsAndALongReportEndsInsideTheReply)
{
    target.report = &fillReport;
    target.reportContext = &reportFlags;
    // Peripherals are part of every selection; the probe is included only with all or emu.
    const struct {
        const char *command;
        unsigned flags;
    } cases[] = {
        {"info", Gdb_sp_rem::INFO_CHIP | Gdb_sp_rem::INFO_PROCESSOR | Gdb_sp_rem::INFO_PERIPHERALS},
        {"info all",
         Gdb_sp_rem::INFO_CHIP | Gdb_sp_rem::INFO_PROCESSOR | Gdb_sp_rem::INFO_PROBE | Gdb_sp_rem::INFO_PERIPHERALS},
        {"info,emu", Gdb_sp_rem::INFO_PROBE | Gdb_sp_rem::INFO_PERIPHERALS},
        {"info periph", Gdb_sp_rem::INFO_PERIPHERALS},
    };
    for (const auto &c : cases) {
        const std::string text = output(c.command);
        EXPECT_EQ(reportFlags, c.flags) << c.command;
        // Every reported byte arrived whole, hex-encoded inside the reply buffer.
        EXPECT_GT(text.size(), 60000u);
        EXPECT_EQ(text.find_first_not_of('r'), std::string::npos);
        // Each letter takes two hex digits, so more than 60000 letters make a reply of over 120000
        // characters that must still stay below the limit.
        EXPECT_LT(Wire::sends.back().size(), Gdb_sp_rem::MAX_RBUFF);
    }
}

TEST_F(MonitorTest, SemihostingIsShownEnabledAndDisabled)
{
    EXPECT_EQ(unhex(body("semihosting")), "Semihosting enabled.\n");
    // The command word may be shortened and the argument written out in full; the later
    // semihostingena shows that the blank between them is optional too.
    EXPECT_EQ(unhex(body("semihost DISABLE")), "Semihosting disabled.\n");
    EXPECT_EQ(target.semihostingState, 0);
    EXPECT_EQ(unhex(body("semihosting")), "Semihosting disabled.\n");
    EXPECT_EQ(unhex(body("semihostingena")), "Semihosting enabled.\n");
    EXPECT_EQ(target.semihostingState, 1);
    EXPECT_EQ(unhex(body("semihosting maybe")), "Et:80: Invalid semihosting argument. Expected 'ena' or 'dis'.\n");
    target.semihostingError = "no";
    EXPECT_EQ(unhex(body("semihosting dis")), "Ed:18: Failed to disable semihosting: no\n");
    // The failed disable left semihosting on, as it was before.
    EXPECT_EQ(target.semihostingState, 1);
}

TEST_F(MonitorTest, TargetClockShowsAndSetsTheClock)
{
    EXPECT_EQ(output("targetclock"), "Clock rate is 0.000MHz(imprecise), Crystal is UNKNOWN\n");
    EXPECT_EQ(output("targetclock ?"), "unknown\n");
    // Rates are in KHz, so 216500 is shown as 216.500MHz. Until accurate is set the rate counts as
    // imprecise.
    target.rates.clockKHz = 216500;
    EXPECT_EQ(output("targetclock\t?"), "imprecise\n");
    target.rates.accurate = true;
    target.rates.crystalKHz = 12000;
    EXPECT_EQ(output("targetclock?"), "xtal\n");
    EXPECT_EQ(output("targetclock"), "Clock rate is 216.500MHz, Crystal is 12.0MHz\n");
    // Five shows came before this line, the short forms with a question mark included.
    EXPECT_EQ(target.clockReads, 5) << "each show reads the clock afresh";

    // A part that is left out reaches the target as 0. The equals sign and blanks are optional,
    // and 0x1F40 is 8000.
    const struct {
        const char *command;
        uint32_t crystal, pll;
    } sets[] = {
        {"targetclock =8000", 8000, 0},
        {"targetclock 0x1F40,216000", 8000, 216000},
        {"targetclock = 12000 , 200000", 12000, 200000},
        {"targetclock ,180000", 0, 180000},
    };
    for (const auto &c : sets) {
        EXPECT_EQ(body(c.command), "OK") << c.command;
        EXPECT_EQ(target.crystalSet, c.crystal) << c.command;
        EXPECT_EQ(target.pllSet, c.pll) << c.command;
    }
    // The last accepted command left 0 here; a nonzero marker makes even a wrongly passed 0
    // visible.
    target.crystalSet = 1;
    // The last entry is 2 to the power of 32, one more than a 32-bit value can hold.
    for (const char *bad : {"targetclock =", "targetclock =8000x", "targetclock ,", "targetclock =1,2,3",
                            "targetclock fast", "targetclock =-5", "targetclock =0x100000000"})
        EXPECT_EQ(output(bad), "Et:69: Error: invalid argument for targetclock. Must be =xtal and/or ,pll as KHz.\n")
            << bad;
    EXPECT_EQ(target.crystalSet, 1u) << "a refused argument sets nothing";

    target.clockError = "Ec(03). No plugin support.";
    EXPECT_EQ(output("targetclock =4000"), "Ec(03). No plugin support.");
}

TEST_F(MonitorTest, ResetReconnectsAndRestartsTheImage)
{
    EXPECT_EQ(output("reset"), "Processor connection reset\n");
    EXPECT_EQ(output("RESET"), "Processor connection reset\n");
    EXPECT_EQ(target.reconnects, 2);
    // Each reset reconnects and then starts the image once.
    EXPECT_EQ(target.imageStarts, 2);

    target.startError = "Ee(04). Start failed.";
    EXPECT_EQ(output("reset"), "Failed to reset to initial execution state - Ee(04). Start failed.\n");

    // A failed reconnect says nothing more and does not start the image.
    target.reconnectError = "Ee(01). No core.";
    // startError is still set, so the empty reply also shows that the start was not tried.
    EXPECT_EQ(body("reset"), "");
    // Two good starts and the failed one; the reset with the failed reconnect adds none.
    EXPECT_EQ(target.imageStarts, 3);
}

} // namespace
