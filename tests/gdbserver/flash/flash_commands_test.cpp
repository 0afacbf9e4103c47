// Commands to a running driver against a fake processor: the mailbox driver
// answers after a set number of polls, the call-protocol driver "returns" by
// halting at a chosen PC. Time is a counter advanced by the sleeps.
#include "gdbserver/target/flash/flash_torvane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <map>
#include <string>
#include <vector>

namespace {

// Has the shape of getenv and returns null for every name, so nothing from the machine's
// environment reaches a driver through it.
const char *no_env(const char *)
{
    return nullptr;
}

// Answers the driver code from a word map and a register array. The hooks play the part of the
// code on the target: they run inside a read, a run or a halt query and may change memory,
// registers and the halted state.
class FakeProcessor : public FlashChip
{
public:
    FlashMessageFn FlashMessageCallback(void **user) override
    {
        *user = this;
        // A lambda without captures converts to the plain function pointer needed here, so the
        // object travels through the user pointer. The level is put in front, and a missing line
        // end is added, so that tests can search for whole lines such as "0:Ec: ...".
        return [](void *u, const char *text, int level) {
            static_cast<FakeProcessor *>(u)->log += std::to_string(level) + ":" + text +
                                                    (text[0] && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
        };
    }
    DirPath_Impl *FlashDriverDirs() override { return nullptr; }
    void FlashBaseKnown() override {}
    bool FlashAttachMode() override { return false; }
    bool FlashHashingAllowed() override { return true; }

    const char *FlashReadWords(std::uint32_t address, std::uint32_t count, std::uint32_t *words) override
    {
        // Called once per read with its start address, and before any word is copied, so a hook
        // can decide what this very read returns.
        if (on_read)
            on_read(address);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Words ahead of the unreadable one have already been copied when the error text is
            // returned. A null return means success throughout this interface.
            if (unreadable.count(address + 4 * i))
                return "Em(12). Target rejected debug access";
            // Reading an unset address gives 0 and also creates the entry. A test that asks for an
            // empty map therefore checks that nothing was read or written.
            words[i] = memory[address + 4 * i];
        }
        return nullptr;
    }
    const char *FlashWriteWords(std::uint32_t address, std::uint32_t count, const std::uint32_t *words) override
    {
        for (std::uint32_t i = 0; i < count; ++i)
            memory[address + 4 * i] = words[i];
        return nullptr;
    }
    const char *FlashReadCoreRegs(int first, int last, std::uint32_t *values) override
    {
        // The range includes both ends and must stay within 0 to 20, the size of the array.
        for (int i = first; i <= last; ++i)
            values[i - first] = regs[i];
        return nullptr;
    }
    const char *FlashWriteCoreRegs(int first, int last, const std::uint32_t *values) override
    {
        for (int i = first; i <= last; ++i)
            regs[i] = values[i - first];
        return nullptr;
    }
    const char *FlashRunCore() override
    {
        // Cleared before the hook runs, so that a hook can set it again to act as code that stops
        // at once. The other order would undo that.
        halted = false;
        ++runs;
        if (on_run)
            on_run();
        return nullptr;
    }
    const char *FlashHaltCore() override
    {
        halted = true;
        ++halts;
        return nullptr;
    }
    const char *FlashCoreHalted(bool *h) override
    {
        // Counted ahead of the hook, so a hook sees the number of the current query.
        ++queries;
        if (on_query)
            on_query();
        *h = halted;
        return nullptr;
    }

    // One entry per 32-bit word, keyed by its byte address.
    std::map<std::uint32_t, std::uint32_t> memory;
    std::set<std::uint32_t> unreadable;
    // The tests use 13 to 15 for SP, LR and PC, 16 for xPSR and 17 for MSP. Bit 0 of register 20
    // is the interrupt mask.
    std::uint32_t regs[21] = {};
    bool halted = true;
    int runs = 0, halts = 0, queries = 0;
    std::function<void(std::uint32_t)> on_read;
    std::function<void()> on_run, on_query;
    std::string log;
};

// Only the sleep callback moves the time, so timeouts come out exact and take no real time.
struct Clock {
    std::uint64_t now = 0;
    int sleeps = 0;
};

class CommandTest : public ::testing::Test
{
protected:
    // A loaded driver of the given protocol with a standard flash information block.
    void load(unsigned protocol, std::uint16_t device_type = 1, std::uint32_t flags = 0)
    {
        // The protocol number stands above the low four bits: 2 gives version 0x20 and 1 gives
        // 0x10.
        d.header.version = static_cast<std::uint16_t>(protocol << 4);
        d.header_valid = true;
        d.header.load_base = 0x20000000;
        d.header.image_size = 0x100;
        d.header.info_address = 0x20000200; // outside: the code check compares the image
        d.header.buffer_address = 0x20001000;
        d.header.buffer_size = 0x4000;
        d.header.stack_pointer = 0x20006000;
        // For protocol 1 this word holds the return address for a driver call, and the flags
        // argument is not used. The address is odd for Thumb state, so the core halts at
        // 0x20000080.
        d.header.flags = protocol == 1 ? 0x20000081 : flags;
        // The entry addresses are odd for the same reason, and each command has its own, so a test
        // can tell from the PC which one was called.
        d.header.entry = 0x20000041;
        d.header.program_page = 0x20000051;
        d.header.erase_sector = 0x20000061;
        d.header.verify = 0x20000071;
        // Version word 0 means a 128-byte name, so the fixed part is 32 + 128 = 160 bytes and 16
        // remain for sectors. The device type is then at 2 + 128 = 130.
        auto *info = new unsigned char[176]();
        info[130] = static_cast<unsigned char>(device_type);
        // Second byte of the page size at 140, which makes it 0x400.
        info[141] = 0x04;
        info[148] = 0xFF;
        info[152] = 100;
        info[156] = 0xF4;
        info[157] = 0x01; // erase 500 ms
        d.SetFlashInfo(info, 176);
        // The callbacks get the clock through clock_user, so they must not run before that pointer
        // is set below.
        d.clock = [](void *u) { return static_cast<Clock *>(u)->now; };
        d.sleep = [](void *u, std::uint32_t ms) {
            static_cast<Clock *>(u)->now += ms;
            ++static_cast<Clock *>(u)->sleeps;
        };
        d.clock_user = &clock;
        // Messages go to the fixture's own processor. A test that uses another one has to redirect
        // them after each load.
        d.message_callback = chip.FlashMessageCallback(&d.message_user);
    }

    // The mailbox driver: answers a command after `polls` reads of STATUS/COMMAND.
    void mailbox_driver(int polls, std::uint32_t status, std::uint32_t result)
    {
        // The counter lives inside the lambda and starts anew only when this method is called
        // again. Reads of other addresses are passed over without being counted.
        chip.on_read = [this, polls, status, result, count = 0](std::uint32_t address) mutable {
            if (address != mailbox + 16)
                return;
            // The second condition keeps an idle mailbox from being answered. Once the count is
            // reached it stays reached, so a later command would be answered at its first poll.
            if (++count >= polls && chip.memory[mailbox + 20] != 0) {
                // The result is stored at offset 0 and the status at 16, and clearing the command
                // at 20 marks the answer as complete. As this happens before the words are copied,
                // the same read already sees it.
                chip.memory[mailbox] = result;
                chip.memory[mailbox + 16] = status;
                chip.memory[mailbox + 20] = 0;
            }
        };
    }

    // The processor and the clock stand ahead of the driver, which keeps pointers to both. Members
    // are destroyed in reverse order, so they outlive it.
    FakeProcessor chip;
    Clock clock;
    Flash_torvane d{0, 0x40000, 4096, no_env};
    // The mailbox lies directly behind the data buffer: 0x20001000 + 0x4000.
    const std::uint32_t mailbox = 0x20005000;
};

// The same code means different things for different device types: 1 is a failure for type 10,
// while its 16 is only a warning. Codes without a text are shown in decimal and hexadecimal, and
// count as errors unless they are 0.
TEST(ReturnCodes, TablesByDeviceType)
{
    struct Case {
        std::uint32_t type, code;
        const char *text;
        bool error;
    } cases[] = {
        {1, 0, "ONCHIP driver rc 0 - Command is executed successfully", false},
        {1, 8, "ONCHIP driver rc 8 - Sector is not blank", true},
        {8, 27, "INTIAP driver rc 27 - no clock for flash", true},
        {1, 28, "ONCHIP driver rc 28 (0x1C)", true},
        {5, 13, "EXTSPI driver rc 13 - No supported TARNI device found", true},
        {9, 0, "INTVFMM driver rc 0 - No error", false},
        {9, 1, "INTVFMM driver rc 1 - Failed", true},
        {9, 33, "INTVFMM driver rc 33 - Flash address out of range (failed)", true},
        {9, 120, "INTVFMM driver rc 120 - Flash read collision error, bad flash address, protection and verify error",
         true},
        {9, 2, "INTVFMM driver rc 2 (0x2)", true},
        {10, 16, "EXTSPIJ driver warning rc 16 - SFDP data not found - using common defaults", false},
        {10, 1, "EXTSPIJ driver rc 1 - Operation failed", true},
        {2, 3, "EXT8BIT driver rc 3 (0x3)", true},
        {0, 0, "UNKNOWN driver rc 0 (0x0)", false},
        {7, 4, "unknown-type-of driver rc 4 (0x4)", true},
    };
    for (const Case &c : cases) {
        char text[160];
        // Starts as the opposite of the expected value, so a call that leaves it unwritten is
        // noticed.
        bool error = !c.error;
        gdbstub::flash_return_code_text(text, sizeof text, true, c.type, c.code, &error);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(error, c.error) << c.text;
    }
    char text[64];
    // With an unknown driver the type is not used, and a null error pointer is accepted. The code
    // 26 appears with its hexadecimal form 1A.
    gdbstub::flash_return_code_text(text, sizeof text, false, 1, 26, nullptr);
    EXPECT_STREQ(text, "(from unknown driver) rc 26 (1A)");
    EXPECT_STREQ(gdbstub::flash_command_name(0x8000), "ChecksumSectors");
    EXPECT_STREQ(gdbstub::flash_command_name(0x3), "<cmd unknown>");
}

// The three parameters of the block are expected in the mailbox words behind the result, p1 at
// offset 4 and p3 at 12.
TEST_F(CommandTest, MailboxCommandSucceedsWhenTheDriverAnswers)
{
    load(2);
    mailbox_driver(3, 0, 0);
    DriverMessageBlock block;
    block.command = kCmdProgramPage;
    block.p1 = 0x1000;
    block.p2 = 0x20001000;
    block.p3 = 0x400;
    EXPECT_EQ(d.FlashCommand(&chip, &block), nullptr);
    EXPECT_EQ(chip.memory[mailbox + 4], 0x1000u);
    EXPECT_EQ(chip.memory[mailbox + 12], 0x400u);
    // The answer comes at the third poll, and each poll costs one sleep.
    EXPECT_EQ(clock.sleeps, 3);
}

// A status of 1 alone does not decide the outcome, as the result code is then looked up by device
// type. Status 0x40 is an error for EraseSector but not for Terminate, which may follow a failed
// Init.
TEST_F(CommandTest, StatusDecode)
{
    struct Case {
        std::uint16_t type;
        std::uint32_t command, status, result;
        const char *error;
        const char *line;
    } cases[] = {
        {1, kCmdEraseSector, 1, 8, "Ef(49): Flash driver operation gave error.",
         "0:Ec: op EraseSector (0x0, 0x0, 0x1) status 0x1 - driver reported driver error - ONCHIP driver rc 8 - Sector "
         "is not blank\n"},
        {10, kCmdEraseSector, 1, 16, nullptr,
         "1:Wc: op EraseSector (0x0, 0x0, 0x1) status 0x1 - driver reported driver "
         "error - EXTSPIJ driver warning rc 16 - SFDP data not found - using common "
         "defaults\n"},
        {10, kCmdEraseSector, 1, 1, "Ef(49): Flash driver operation gave error.", nullptr},
        // An error status with the result "no error" is still a failure.
        {1, kCmdEraseSector, 1, 0, "Ef(49): Flash driver operation gave error.",
         "0:Ec: op failure with OK result - driver corrupt?\n"},
        {1, kCmdEraseSector, 2, 0, "Ef(48): Flash driver does not support this operation.",
         "1:Wc: op EraseSector status 0x2 - driver doesn't support this operation\n"},
        {1, kCmdEraseSector, 0x40, 3, "Ef(56): Flash Driver rejects operation called after failed initialisation",
         "0:Ec: Driver complains because another operation was called after Init failed (status 0x40)\n"},
        {1, kCmdTerminate, 0x40, 3, nullptr, nullptr},
        {1, kCmdEraseSector, 0x20, 0, "Ef(38): Flash operation has returned an error (see log)",
         "1:Wc: op EraseSector status 0x20 - driver reported undecipherable status value\n"},
    };
    // Every case gets a fresh driver, an empty log and a new answering hook whose poll count
    // starts at zero.
    for (const Case &c : cases) {
        chip.log.clear();
        load(2, c.type);
        mailbox_driver(1, c.status, c.result);
        DriverMessageBlock block;
        block.command = c.command;
        block.p3 = 1;
        const char *error = d.FlashCommand(&chip, &block);
        if (c.error) {
            EXPECT_STREQ(error, c.error) << c.status << " " << c.result;
        } else {
            EXPECT_EQ(error, nullptr) << c.status << " " << c.result;
        }
        // A null line means that only the returned error matters for the case.
        if (c.line) {
            EXPECT_NE(chip.log.find(c.line), std::string::npos) << chip.log;
        }
    }
}

TEST_F(CommandTest, MailboxLimitsAndTimeout)
{
    // EraseSector of 4 sectors: type 5 waits 4 x 500 ms, type 1 (fast) 500 ms.
    for (std::uint16_t type : {5, 1}) {
        load(2, type);
        // Set back to zero, so that the time read afterwards is the duration of this command
        // alone.
        clock = {};
        chip.on_read = nullptr; // never answers
        DriverMessageBlock block;
        block.command = kCmdEraseSector;
        block.p3 = 4;
        const char *error = d.FlashCommand(&chip, &block);
        const std::uint32_t limit = type == 5 ? 2000 : 500;
        char expected[120];
        // The PC is zero because the fake's registers are never set here.
        std::snprintf(expected, sizeof expected, "Ec: Flash driver \"EraseSector\" timeout (%u ms)  PC: 00000000",
                      limit);
        EXPECT_STREQ(error, expected);
        EXPECT_EQ(clock.now, limit + 5); // polls until the limit is passed
        EXPECT_TRUE(chip.halted);
    }
    // The report text is the driver's own: another driver's report leaves it.
    const std::string first = d.timeout_text();
    Flash_torvane other{0, 0x40000, 4096, no_env};
    EXPECT_EQ(std::string(d.timeout_text()), first);
}

// Flag bits decide what a driver is asked to do. With no bit set, Verify succeeds without being
// sent. With bits 1 and 2 set, Verify and BlankCheck are refused, and with bit 0 so is EraseChip.
TEST_F(CommandTest, MailboxCommandsThatAreNotSent)
{
    load(2, 1, 0); // program verifies: Verify is implied
    DriverMessageBlock block;
    block.command = kCmdVerify;
    EXPECT_EQ(d.FlashCommand(&chip, &block), nullptr);
    // Stronger than a check of the command word: the mailbox was not even read.
    EXPECT_TRUE(chip.memory.empty());
    load(2, 1, (1u << 2) | (1u << 1));
    EXPECT_STREQ(d.FlashCommand(&chip, &block), "Ef(37): No support for requested flash operation.");
    block.command = kCmdBlankCheck;
    EXPECT_STREQ(d.FlashCommand(&chip, &block), "Ef(37): No support for requested flash operation.");
    load(2, 1, 1u << 0);
    block.command = kCmdEraseChip;
    EXPECT_STREQ(d.FlashCommand(&chip, &block), "Ef(37): No support for requested flash operation.");
    block.command = kCmdInit;
    // No hook answers in this test, so a command that was sent would time out. The null return
    // shows that Init is not sent from here.
    EXPECT_EQ(d.FlashCommand(&chip, &block), nullptr);
    EXPECT_STREQ(d.FlashCommand(&chip, nullptr), "Ef(38): Flash operation has returned an error (see log)");
}

// In this protocol a command is a function call: arguments go into R0 to R2, the core runs, and a
// halt at the return address counts as the return. R0 then holds the result.
TEST_F(CommandTest, CallProtocolRegistersAndReturn)
{
    load(1);
    // The "driver" returns at once: the core halts at the return stub with R0 = 0.
    chip.on_run = [this] {
        chip.regs[15] = 0x20000080;
        chip.regs[0] = 0;
        chip.halted = true;
    };
    DriverMessageBlock block;
    block.command = kCmdProgramPage;
    block.p1 = 0x1000;
    block.p2 = 0x2000;
    block.p3 = 0x100;
    std::uint32_t seen[3] = {};
    // The order in the registers is not that of the block: R0 takes p1, R1 the size from p3, and
    // R2 the buffer from p2. The run hook sees them as they are when the core starts.
    chip.on_run = [this, &seen] {
        seen[0] = chip.regs[0];
        seen[1] = chip.regs[1];
        seen[2] = chip.regs[2];
        EXPECT_EQ(chip.regs[13], 0x20006000u);
        EXPECT_EQ(chip.regs[14], 0x20000081u);
        EXPECT_EQ(chip.regs[15], 0x20000051u);
        // Bit 24 is the Thumb bit of the xPSR, without which a Cortex-M core faults on its first
        // instruction.
        EXPECT_EQ(chip.regs[16], 0x01000000u);
        // The return address without its Thumb bit. Together with the halted flag this is what
        // makes the call count as finished.
        chip.regs[15] = 0x20000080;
        chip.regs[0] = 0;
        chip.halted = true;
    };
    EXPECT_EQ(d.FlashCommand(&chip, &block), nullptr);
    EXPECT_EQ(seen[0], 0x1000u);
    EXPECT_EQ(seen[1], 0x100u);
    EXPECT_EQ(seen[2], 0x2000u);

    // Verify succeeds with address + size, fails with the first failing address.
    block.command = kCmdVerify;
    chip.on_run = [this] {
        chip.regs[15] = 0x20000080;
        // Start 0x1000 plus size 0x100, the value that means everything was verified.
        chip.regs[0] = 0x1100;
        chip.halted = true;
    };
    EXPECT_EQ(d.FlashCommand(&chip, &block), nullptr);
    chip.on_run = [this] {
        chip.regs[15] = 0x20000080;
        chip.regs[0] = 0x1004;
        chip.halted = true;
    };
    EXPECT_STREQ(d.FlashCommand(&chip, &block), "Ef(38): Flash operation has returned an error (see log)");
    // The raw R0 is kept, so a caller can still learn the failing address.
    EXPECT_EQ(d.driver_result, 0x1004u);

    // EraseSector takes one sector only.
    block.command = kCmdEraseSector;
    block.p3 = 2;
    EXPECT_STREQ(d.FlashCommand(&chip, &block), "Ef(37): No support for requested flash operation.");
}

// The block counts sectors, but the driver function takes bytes, so the count has to be multiplied
// by the sector size: two sectors of 0x1000 are checked as 0x2000.
TEST_F(CommandTest, CallProtocolBlankCheckTakesTheByteLengthOfTheSectors)
{
    load(1);
    d.header.blank_check = 0x20000091;
    d.uniform_sector_size = 0x1000;
    // 64 sectors of 0x1000 bytes fill the 0x40000 bytes the driver was made for.
    d.total_sectors_minus_1 = 63;
    // BlankCheck answers "not blank" (1) or "blank" (0); every call is noted
    // with its entry and R0-R2.
    std::vector<std::vector<std::uint32_t>> calls;
    std::uint32_t blank_answer = 1;
    // The registers are noted first, since R0 and the PC are overwritten to play the return.
    chip.on_run = [this, &calls, &blank_answer] {
        calls.push_back({chip.regs[15], chip.regs[0], chip.regs[1], chip.regs[2]});
        // Must come before the PC changes, as the PC tells which function was called. An erase
        // returns 0, and only the blank check gives the chosen answer.
        chip.regs[0] = chip.regs[15] == 0x20000091 ? blank_answer : 0;
        chip.regs[15] = 0x20000080;
        chip.halted = true;
    };
    // The 0xFF in R2 is the erased value from the flash information. The range is checked once as
    // a whole, and only if it is not blank does one erase per sector follow.
    struct Case {
        std::uint32_t address, count, answer;
        std::vector<std::vector<std::uint32_t>> calls;
    } cases[] = {
        // One sector whose first bytes are erased: checked whole, then erased.
        {0x10000, 1, 1, {{0x20000091, 0x10000, 0x1000, 0xFF}, {0x20000061, 0x10000, 0, 0}}},
        // Two sectors: one check of both, then one erase each.
        {0x14000,
         2,
         1,
         {{0x20000091, 0x14000, 0x2000, 0xFF}, {0x20000061, 0x14000, 0, 0}, {0x20000061, 0x15000, 0, 0}}},
        // Blank: nothing erased.
        {0x20000, 3, 0, {{0x20000091, 0x20000, 0x3000, 0xFF}}},
    };
    for (const Case &c : cases) {
        calls.clear();
        blank_answer = c.answer;
        EXPECT_EQ(d.BlankCheckOrErase(&chip, c.address, c.count, false), nullptr);
        EXPECT_EQ(calls, c.calls) << std::hex << c.address;
    }
}

// Two failures are covered: a core that stops at the wrong place and one that does not stop at
// all. Both are tried twice before the timeout is reported.
TEST_F(CommandTest, CallProtocolRetriesOnceThenReports)
{
    load(1);
    chip.on_run = [this] {
        chip.regs[15] = 0x20000300; // halts somewhere else
        chip.halted = true;
    };
    DriverMessageBlock block;
    block.command = kCmdEraseSector;
    block.p3 = 1;
    EXPECT_STREQ(d.FlashCommand(&chip, &block), "Ec: Flash driver \"EraseSector\" timeout (500 ms)  PC: 20000300");
    EXPECT_EQ(chip.runs, 2);
    // A driver that never stops: polls = limit / interval + 1, then a halt.
    chip.runs = 0;
    chip.halts = 0;
    chip.queries = 0;
    chip.on_run = nullptr;
    EXPECT_NE(d.FlashCommand(&chip, &block), nullptr);
    // Each attempt of 500 ms at 5 ms per poll makes 101 queries, so two make 202.
    EXPECT_EQ(chip.queries, 2 * (500 / 5 + 1));
    // One halt per attempt, so the core does not keep running after the command has been given up.
    EXPECT_EQ(chip.halts, 2);
}

// First compares the code in target memory with the copy kept in the driver, then checks the
// report on a stacked exception.
TEST_F(CommandTest, CodeCheckAndPostMortem)
{
    load(2);
    unsigned char code[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    d.code_copy = new unsigned char[16];
    std::memcpy(d.code_copy, code, 16);
    d.code_copy_size = 16;
    // The compared length has to match the 16-byte copy; load had set a larger image.
    d.header.image_size = 16;
    for (std::uint32_t i = 0; i < 4; ++i)
        std::memcpy(&chip.memory[0x20000000 + 4 * i], code + 4 * i, 4);
    bool differs = true;
    EXPECT_EQ(d.FlashCodeCheck(&chip, "testing", &differs), nullptr);
    EXPECT_FALSE(differs);
    // Changes the third word. Words are counted from zero, hence "word 2/4", and the bytes 9, 10,
    // 11 and 12 read as a little-endian word give 0x0C0B0A09, printed without its leading zero.
    chip.memory[0x20000008] = 0xDEADBEEF;
    EXPECT_STREQ(d.FlashCodeCheck(&chip, "testing", &differs), "Ef(50): Flash driver failed to initialize");
    EXPECT_TRUE(differs);
    EXPECT_NE(chip.log.find("0:Ec: Driver code (0x20000000 .. 0x20000010 dev 0x20000000) not set as written - first "
                            "corrupted at 0x20000008 (word 2/4 is 0xDEADBEEF not 0xC0B0A09)\n"),
              std::string::npos)
        << chip.log;
    // A generic (dynamic) driver passes.
    d.header.flags = 1u << 6;
    // The memory still differs from the copy at this point. The generic driver is excused by its
    // flag, and a note in the log is all that remains.
    chip.log.clear();
    EXPECT_EQ(d.FlashCodeCheck(&chip, "testing", &differs), nullptr);
    EXPECT_NE(chip.log.find("Nc: Flash driver binary change ignored in generic driver\n"), std::string::npos);

    chip.log.clear();
    std::uint32_t regs[21] = {};
    // This exception return value means a return to thread mode on the main stack, so the frame is
    // looked for at the MSP in register 17.
    regs[14] = 0xFFFFFFF9;
    regs[17] = 0x20005F00;
    chip.memory[0x20005F00 + 24] = 0x00000102; // stacked PC
    chip.memory[0x20005F00 + 28] = 0x01000000;
    // Bit 11 is RETTOBASE and the low bits give the active exception, 3 for the hard fault.
    chip.memory[0xE000ED04] = 0x00000803;
    // The bus fault status is the second byte of this word, so it is reported at 0xE000ED29 as
    // 0x82, which is bits 7 and 1.
    chip.memory[0xE000ED28] = 0x00008200; // BFSR PRECISERR, BFARVALID
    chip.memory[0xE000ED2C] = 0x40000000;
    // The stacked PC 0x102 lies in this word. The dump has to show the readable word before it and
    // put the error text in place of this one.
    chip.unreadable.insert(0x100);
    d.FlashPostMortem(&chip, regs, false, false, 0);
    const char *expected[] = {
        "Wc:  LR:     FFFFFFF9 (exception from main thread)\n",
        "Wc:Stacked Exception information at MSP\n",
        "Wc:20005F1C:  xPSR:   01000000\n",
        "Wc:20005F18:  VECTPC: 00000102\n",
        "Wc:E000ED04:  ICSR:   00000803 (RETTOBASE, VECTPEND=0(none), VECTACTIVE=3(hard fault))\n",
        "Wc:E000ED29:  BFSR:   82 (BFARVALID, PRECISERR)\n",
        "Wc:E000ED2C:  HFSR:   40000000 (FORCED)\n",
        "Wc:VECTPC instructions near 00000102\n",
        "Wc:000000FC:  0000\n",
        "Wc:00000100:  (can't read - Em(12). Target rejected debug access)\n",
    };
    // Each line is searched for by itself, so their order is not checked.
    for (const char *line : expected)
        EXPECT_NE(chip.log.find(line), std::string::npos) << line << chip.log;
}

// Adds what a full start needs to the loaded driver: an image to download, a name, a sector list
// and the core information. The tests load again to change flags, which leaves all of these as
// they are.
class StartTest : public CommandTest
{
protected:
    void SetUp() override
    {
        load(2);
        // The length equals the image size that load puts into the header.
        d.code_copy = new unsigned char[0x100]();
        d.code_copy_size = 0x100;
        // Each byte holds its own offset, so a downloaded word shows where it came from: offset 4
        // reads back as 0x07060504.
        for (int i = 0; i < 0x100; ++i)
            d.code_copy[i] = static_cast<unsigned char>(i);
        d.name = "MFlash256";
        // One entry of 0x1000-byte sectors from address 0, then the end marker with both words all
        // ones.
        const FlashDeviceSector list[] = {{0x1000, 0}, {0xFFFFFFFF, 0xFFFFFFFF}};
        ASSERT_EQ(d.AppendSectors(0, 0x40000, list, 2, nullptr, nullptr), nullptr);
        chip_core.reset_level = 1;
        chip_core.soft = true;
    }
    // The core information is reached through a pointer to the fixture's object, so the reset
    // level kept there lasts from one start to the next. Waiting for a halt succeeds at once.
    struct CoreChip : FakeProcessor {
        FlashCoreInfo *core = nullptr;
        int interrupts_cleared = 0;
        FlashCoreInfo *FlashCore() override { return core; }
        const char *FlashClearInterrupts() override
        {
            ++interrupts_cleared;
            return nullptr;
        }
        const char *FlashWaitForHalt() override { return nullptr; }
    };
    FlashCoreInfo chip_core;
};

// No hook answers Init, so the start has to give up by itself, halt the core and report the
// registers.
TEST_F(StartTest, MailboxStartUpTimesOutAfterItsPolls)
{
    CoreChip c;
    c.core = &chip_core;
    d.message_callback = c.FlashMessageCallback(&d.message_user);
    int polls = 0;
    // Only counts the reads of the status word and leaves the mailbox unanswered.
    c.on_read = [&](std::uint32_t address) {
        if (address == mailbox + 16)
            ++polls;
    };
    EXPECT_STREQ(d.FlashStart(&c, false), "Ef(34): Timed-out initializing flash.");
    EXPECT_EQ(polls, 1500 / 5 + 1 + 1); // the mailbox check after the reset, then 301 polls
    EXPECT_NE(c.log.find("Nc: halted processor on startup timeout\n"), std::string::npos);
    EXPECT_NE(c.log.find("Wc: Driver Register State\n"), std::string::npos);
    // Soft reset: DFSR written, no reset request.
    EXPECT_EQ(c.memory[0xE000ED30], 2u);
    // Uses count because indexing would create the entry. The address is that of the register
    // through which a system reset is requested.
    EXPECT_EQ(c.memory.count(0xE000ED0C), 0u);
    EXPECT_NE(c.log.find("Nc: Using SOFT reset to run the flash driver\n"), std::string::npos);
    EXPECT_EQ(c.memory[0x20000004], 0x07060504u); // downloaded
}

TEST_F(StartTest, StartRunsInitAndEndRestoresTheCore)
{
    CoreChip c;
    c.core = &chip_core;
    d.message_callback = c.FlashMessageCallback(&d.message_user);
    // Every register gets a value of its own, so a wrong or missing restore shows up in FlashEnd.
    for (int i = 0; i < 21; ++i)
        c.regs[i] = 0x100 + i;
    c.regs[20] = 0;
    // Plays the driver's entry code. The command must be in the mailbox before the core runs, and
    // clearing it while the status is zero reports success.
    c.on_run = [&] {
        EXPECT_EQ(c.regs[0], mailbox);
        EXPECT_EQ(c.regs[15], 0x20000041u);
        EXPECT_EQ(c.regs[13], 0x20006000u);
        EXPECT_EQ(c.memory[mailbox + 20], kCmdInit);
        c.memory[mailbox + 20] = 0; // Init done
    };
    EXPECT_EQ(d.FlashStart(&c, false), nullptr);
    EXPECT_EQ(c.interrupts_cleared, 1);
    EXPECT_NE(c.log.find("Nc: Opening flash driver MFlash256\n"), std::string::npos);
    EXPECT_NE(c.log.find("Nc: Flash device supported ("), std::string::npos) << c.log;
    EXPECT_EQ(c.regs[20] & 1, 1u); // interrupts masked while the driver runs
    // Terminate is answered by the driver; then the core is restored with PRIMASK set.
    c.on_read = [&](std::uint32_t address) {
        // Answers Terminate only, and does so inside the poll itself.
        if (address == mailbox + 16 && c.memory[mailbox + 20] == kCmdTerminate)
            c.memory[mailbox + 20] = 0;
    };
    // The run hook had left the core marked as running or not as the start chose; this makes sure
    // FlashEnd meets a running driver.
    c.halted = false;
    EXPECT_EQ(d.FlashEnd(&c), nullptr);
    EXPECT_EQ(c.memory[mailbox + 20], 0u);
    EXPECT_EQ(c.regs[0], 0x100u);
    // Register 15 was saved as 0x100 + 15, so the PC returns to where the core had been before the
    // driver ran.
    EXPECT_EQ(c.regs[15], 0x10Fu);
    EXPECT_EQ(c.regs[20], 1u);
    EXPECT_NE(c.log.find("Nc: Closing flash driver MFlash256\n"), std::string::npos);

    // The second start with the resident flag downloads nothing.
    c.memory[0x20000004] = 0;
    c.log.clear();
    d.settings.trace = 256;
    EXPECT_EQ(d.FlashStart(&c, true), nullptr);
    // The zero put there after FlashEnd is still in place, which a download would have replaced by
    // 0x07060504.
    EXPECT_EQ(c.memory[0x20000004], 0u);
    EXPECT_NE(c.log.find("Nc: Flash driver using previously downloaded code\n"), std::string::npos);
}

TEST_F(StartTest, FailedInitFailsTheStart)
{
    CoreChip c;
    c.core = &chip_core;
    d.message_callback = c.FlashMessageCallback(&d.message_user);
    c.on_run = [&] {
        // Status, result and the cleared command arrive together: the driver has answered in time,
        // but with a failure. The start must therefore end with an initialisation error and not
        // with a timeout.
        c.memory[mailbox + 16] = 0x40;
        c.memory[mailbox] = 12;
        c.memory[mailbox + 20] = 0;
    };
    EXPECT_STREQ(d.FlashStart(&c, false), "Ef(50): Flash driver failed to initialize");
    EXPECT_EQ(c.log.find("startup - OK"), std::string::npos);
    EXPECT_NE(c.log.find("Nc: Flash Driver V.2 startup failed - rc Ef(50)"), std::string::npos) << c.log;
}

// A dynamic driver is expected to supply its flash parameters during Init. This one answers Init
// without doing so, and the start then has to shut it down again.
TEST_F(StartTest, DynamicDriverWithoutDescriptionIsTerminated)
{
    load(2, 1, 1u << 6);
    CoreChip c;
    c.core = &chip_core;
    d.message_callback = c.FlashMessageCallback(&d.message_user);
    c.on_run = [&] { c.memory[mailbox + 20] = 0; };
    EXPECT_STREQ(d.FlashStart(&c, false), "Ef(55): Dynamic flash driver startup failed to provide flash parameters.");
    // Still present because the hook clears commands only when the core is started, and nothing
    // answers this one.
    EXPECT_EQ(c.memory[mailbox + 20], kCmdTerminate);
}

// The level of the last reset is remembered in the core information, which both starts share.
TEST_F(StartTest, ResetRequestAndRepeatedResetOmitted)
{
    CoreChip c;
    chip_core.soft = false;
    chip_core.reset_level = 2;
    c.core = &chip_core;
    d.message_callback = c.FlashMessageCallback(&d.message_user);
    c.on_run = [&] { c.memory[mailbox + 20] = 0; };
    ASSERT_EQ(d.FlashStart(&c, false), nullptr);
    // The upper half is the key without which the register ignores a write. The 6 is bit 2, the
    // system reset request, plus bit 1.
    EXPECT_EQ(c.memory[0xE000ED0C], 0x05FA0006u);
    EXPECT_NE(c.log.find("Nc: Sending SYSRESETREQ to run flash driver\n"), std::string::npos);
    // A driver that needs a reset only once keeps the level: the next start omits it.
    load(2, 1, 1u << 8);
    // The load before this pointed the messages back at the fixture's processor, so they are
    // redirected once more.
    d.message_callback = c.FlashMessageCallback(&d.message_user);
    ASSERT_EQ(d.FlashStart(&c, false), nullptr);
    // Removes the trace of the earlier start, so that an entry found afterwards could only come
    // from the next one.
    c.memory.erase(0xE000ED0C);
    c.log.clear();
    ASSERT_EQ(d.FlashStart(&c, false), nullptr);
    EXPECT_NE(c.log.find("Nc: SYSRESETREQ reset omitted - already reset\n"), std::string::npos) << c.log;
    EXPECT_EQ(c.memory.count(0xE000ED0C), 0u);
}

} // namespace

namespace {

// Each trace line shows with its mask and stays out without it.
TEST_F(CommandTest, TraceLinesShowUnderTheirMasks)
{
    load(1);
    chip.on_run = [this] {
        chip.regs[15] = 0x20000080;
        chip.regs[0] = 0;
        chip.halted = true;
    };
    DriverMessageBlock block;
    block.command = kCmdProgramPage;
    block.p1 = 0x1000;
    block.p2 = 0x2000;
    block.p3 = 0x100;
    // Four zeroed words although only two are read: the trace line shows four, and the last two
    // appear as zeros.
    std::uint32_t out[4] = {};
    chip.memory[0x100] = 0x11111111;
    chip.memory[0x104] = 0x22222222;
    const struct {
        std::uint32_t mask;
        std::function<void()> run;
        const char *line;
    } cases[] = {
        {16, [&] { EXPECT_EQ(d.FlashCommand(&chip, &block), nullptr); },
         "Nc: 20005000: v.1 cmd 0002 (ProgramPage) param [00001000, 00002000, 00000100]\n"},
        {2, [&] { EXPECT_EQ(d.FlashRead(&chip, 0x100, 8, out), nullptr); },
         "Nc: 00000100[0x8] read - 11111111 22222222 00000000 00000000 ... [2 words in 0 ms >8kBps] - rc OK\n"},
    };
    for (const auto &c : cases) {
        // Each line is tried with its own mask and then with all other bits of the low 16. For
        // mask 16 these are 0x10 and 0xFFEF, so a line tied to the wrong bit fails one of the two.
        for (const std::uint32_t trace : {c.mask, ~c.mask & 0xFFFFu}) {
            d.settings.trace = trace;
            chip.log.clear();
            c.run();
            EXPECT_EQ(chip.log.find(c.line) != std::string::npos, trace == c.mask)
                << "trace 0x" << std::hex << trace << "\n"
                << chip.log;
        }
    }
}

// Init is answered without an error, so the failure can come only from the check of the flash
// information that follows.
TEST_F(StartTest, UnknownFlashInformationVersionFailsTheStart)
{
    auto *info = new unsigned char[176]();
    // The version is little-endian, so this is its upper byte.
    info[1] = 0x40; // version word 0x4000: no known layout
    d.SetFlashInfo(info, 176);
    CoreChip c;
    c.core = &chip_core;
    d.message_callback = c.FlashMessageCallback(&d.message_user);
    c.on_run = [&] { c.memory[mailbox + 20] = 0; };
    EXPECT_STREQ(d.FlashStart(&c, false), "Ef(47): Flash information version is unknown.");
}

TEST_F(StartTest, HaltedRegistersAfterTheDriverResetUnderTrace0x1000)
{
    CoreChip c;
    chip_core.soft = false;
    chip_core.reset_level = 2;
    c.core = &chip_core;
    d.message_callback = c.FlashMessageCallback(&d.message_user);
    c.on_run = [&] { c.memory[mailbox + 20] = 0; };
    c.regs[15] = 0x00000123;
    // The mask alone, then the other 15 bits without it.
    for (const std::uint32_t trace : {0x1000u, 0xEFFFu}) {
        d.settings.trace = trace;
        c.log.clear();
        // Forgets the reset of the previous round. Otherwise the second start might omit it, and
        // the register line would be missing for that reason and not because of the mask.
        chip_core.last_reset_level = 0;
        ASSERT_EQ(d.FlashStart(&c, false), nullptr);
        // Makes sure a reset took place in both rounds before the presence of the register line is
        // judged.
        ASSERT_NE(c.log.find("Nc: Sending SYSRESETREQ to run flash driver\n"), std::string::npos) << c.log;
        EXPECT_EQ(c.log.find("Nc: Target halted with registers:\n") != std::string::npos, trace == 0x1000u) << c.log;
        d.FlashEnd(&c);
    }
    d.message_callback = chip.FlashMessageCallback(&d.message_user); // c goes before d
}

} // namespace
