// Core control over the real chain: connect and identification, halt, run,
// step, breakpoints, watchpoints, resets and close-down on the test firmware.
#include "gdbserver/target/processor/processor.h"
#include "tests/gdbserver/processor/chain_fixture.h"
#include "tests/gdbserver/processor/elf_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quiver::test;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Filled by collect_status(). start() empties it just before registering the callback, so from
// then on it holds the connect's lines and whatever later calls report.
std::vector<std::string> g_status;

// Takes each status text by copy, so the entries stay valid after the processor has reused its
// buffer. The second argument is not recorded.
int collect_status(const char *text, int)
{
    g_status.emplace_back(text);
    return 0;
}

std::string image(const char *name)
{
    return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name;
}

// Kinds of execution change in the order they were reported. start() does not touch this list, so
// a test clears it itself before it registers collect_change().
std::vector<int> g_changes;

void collect_change(EXEC_CHANGE change, bool)
{
    g_changes.push_back(change);
}

// Says whether the change was reported at least once since the last clear; order and repeats do
// not matter to the callers.
bool has_change(int change)
{
    return std::find(g_changes.begin(), g_changes.end(), change) != g_changes.end();
}

// The processor's sleeps, in milliseconds: noted, not slept.
std::vector<unsigned> g_sleeps;

// Stands in for the processor's sleep, so waits cost no time in the tests and their requested
// lengths can be checked afterwards.
void note_sleep(unsigned ms)
{
    g_sleeps.push_back(ms);
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Fixture for one debug session. start() brings up the simulator chain with a firmware image,
// loads the symbols of the same program and connects a Processor_plain; the helpers below then
// read memory, read the PC or run to a stop through that one object. TearDown() ends the session
// before the base class takes the chain down.
class CoreControlTest : public ChainTest
{
protected:
    // Loads name.bin into the simulator and name.elf for symbol lookup, so both must come from the
    // same build. With reset false the core is attached to as it runs; with reset true it is reset
    // as part of the connect, which tests need when the program's first instructions matter.
    void start(const char *program, const std::vector<std::string> &options = {}, bool reset = false)
    {
        ::unsetenv("VYR_DEBUG_TRACE");
        // Emptied before the connect, because the connect itself sleeps and RomStallConnectTest
        // looks for those entries.
        g_sleeps.clear();
        start_chain(image((std::string(program) + ".bin").c_str()), options);
        symbols = ElfSymbols(image((std::string(program) + ".elf").c_str()));
        Emu_if_quiver *emu = connect();
        ASSERT_NE(emu, nullptr);
        // Captured from before the construction up to the end of the connect, so connect_err holds
        // the messages of both.
        CaptureStderr();
        cpu = std::make_unique<Processor_plain>(emu, &remote);
        // Must be set before PrcConnect(), whose waits would otherwise be slept for real and be
        // missing from g_sleeps.
        cpu->SetSleep(note_sleep);
        g_status.clear();
        cpu->PrcRegisterStatusCB(collect_status);
        bool halted = false, in_reset = false;
        const char *text = cpu->PrcConnect(reset, true, &halted, &in_reset, -1, 0);
        connect_err = GetCapturedStderr();
        // The streamed part is evaluated only when the assertion fails, which is exactly when text
        // is not null, so a successful connect does not stream a null pointer.
        ASSERT_EQ(text, nullptr) << text << connect_err;
    }
    // Skips the close-down when start() was not called or did not get as far as creating cpu. The
    // server is reached through cpu->emu(), so it has to be terminated before cpu is released, and
    // both come before the base class removes the chain.
    void TearDown() override
    {
        if (cpu) {
            CaptureStderr();
            (void)cpu->PrcCloseDown();
            (void)cpu->emu()->EmuTerminateServer();
            cpu.reset();
            GetCapturedStderr();
        }
        ChainTest::TearDown();
    }
    // Reads one target word. A failed read marks the test as failed without ending it; the value
    // is preset to 0 so that something defined is returned even then.
    std::uint32_t word(std::uint32_t address)
    {
        std::uint32_t value = 0;
        EXPECT_EQ(cpu->MemRead1Word(address, &value, true, nullptr), nullptr);
        return value;
    }
    // The call delivers PC, SP and PSR together; the last two are read and dropped.
    std::uint32_t pc()
    {
        std::uint32_t p = 0, sp = 0, psr = 0;
        EXPECT_EQ(cpu->PrcReadSpPcPsr(&p, &sp, &psr), nullptr);
        return p;
    }
    // Runs with the wait for a halt, then reads the execution state; the tests look at stop_text,
    // stop_code and hit_id only after that second call. Returns the first error text, or nullptr
    // when both calls succeeded. The halted flag is not passed on, so callers check the stop
    // itself.
    const char *run_to_stop()
    {
        if (const char *text = cpu->PrcStartExecution(false, true, 0xFFFFFFFF, false))
            return text;
        bool halted = false;
        return cpu->PrcGetExecutionState(&halted, nullptr, false, false);
    }

    ElfSymbols symbols;
    // Null until start() creates it, which is what TearDown() tests for.
    std::unique_ptr<Processor_plain> cpu;
    std::string connect_err;
};

TEST_F(CoreControlTest, ConnectReportsTheDebugUnits)
{
    start("counter");
    const std::vector<std::string> expected = {
        "Nc: debug interface type      = CoreSight DP (DAP DP ID 2BA01477) over SWD TAP 0",
        "Nc: processor type            = Cortex-M7 (CPU ID 00000C27) on DAP AP 0", "Nc: number of h/w breakpoints = 8",
        "Nc: number of flash patches   = 0", "Nc: number of h/w watchpoints = 4"};
    // Has to be a fatal check: the next line steps back five entries from the end, which is not
    // valid on a shorter list.
    ASSERT_GE(g_status.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(g_status.end() - 5, g_status.end()), expected);
    // The state line comes before the five identification lines or among other output, so it is
    // searched for by whole-line equality and its position is left open.
    EXPECT_NE(std::find(g_status.begin(), g_status.end(), "Pc: ( 40) Debug Halt"), g_status.end());
    EXPECT_EQ(cpu->core_number, 7);
    EXPECT_STREQ(cpu->short_core_name, "CM7");
    EXPECT_STREQ(cpu->compiler_name, "cortex-m7");
    EXPECT_TRUE(cpu->identified);
    EXPECT_EQ(cpu->core_reset_support, 3);
    EXPECT_EQ(cpu->emu()->connection_state, kStateConnectedReset);
    EXPECT_EQ(cpu->catchable, 0xFE);
    // The architecture states interrupt lines in groups of 32, so the count must be a multiple of
    // 32; the exact number is left open.
    EXPECT_EQ(cpu->interrupt_lines % 32, 0u);
}

// The lookups are static, so start() is not called, no session exists and cpu stays null.
TEST_F(CoreControlTest, CpuTable)
{
    struct Row {
        std::uint32_t part;
        const char *type;
        const char *short_name;
        int number;
    };
    // M0 and M0+ share the number 0, so the number alone does not tell the cores apart. The last
    // row is a part number the lookups do not know: both texts become "<unknown>" and the number
    // 255.
    const Row rows[] = {{0xC20, "Cortex-M0", "CM0", 0},    {0xC60, "Cortex-M0+", "CM0+", 0},
                        {0xC23, "Cortex-M3", "CM3", 3},    {0xC24, "Cortex-M4", "CM4", 4},
                        {0xC27, "Cortex-M7", "CM7", 7},    {0xD20, "Cortex-M23", "CM23", 23},
                        {0xD21, "Cortex-M33", "CM33", 33}, {0xC21, "<unknown>", "<unknown>", 255}};
    for (const Row &r : rows) {
        EXPECT_STREQ(Processor::CoreTypeText(r.part), r.type);
        EXPECT_STREQ(Processor::CoreShortName(r.part), r.short_name);
        EXPECT_EQ(Processor::CoreNumber(r.part), r.number);
    }
}

// The connect identifies the core the simulator is given.
struct CoreRow {
    // Full CPUID register value as hex digits without a prefix. The part number in the status line
    // is bits 15 to 4 of it: 410CC601 gives C60, 412FC231 gives C23 and 410FD212 gives D21.
    const char *cpuid;
    // Must be the complete status line, spacing included, since it is compared for equality and
    // not as a substring.
    const char *line;
    const char *compiler;
    int number;
};

// Adds a parameter to the fixture so that each row gets its own simulator and its own connect
// through start().
class ConnectCoreTest : public CoreControlTest, public ::testing::WithParamInterface<CoreRow>
{
};

TEST_P(ConnectCoreTest, IdentifiesTheCore)
{
    const CoreRow &r = GetParam();
    start("counter", {"--cpuid", r.cpuid, "--no-fpu"});
    EXPECT_NE(std::find(g_status.begin(), g_status.end(), r.line), g_status.end()) << connect_err;
    EXPECT_STREQ(cpu->compiler_name, r.compiler);
    EXPECT_EQ(cpu->core_number, r.number);
}

INSTANTIATE_TEST_SUITE_P(
    Cores, ConnectCoreTest,
    ::testing::Values(CoreRow{"410CC601", "Nc: processor type            = Cortex-M0+ (CPU ID 00000C60) on DAP AP 0",
                              "cortex-m0+", 0},
                      CoreRow{"412FC231", "Nc: processor type            = Cortex-M3 (CPU ID 00000C23) on DAP AP 0",
                              "cortex-m3", 3},
                      CoreRow{"410FD212", "Nc: processor type            = Cortex-M33 (CPU ID 00000D21) on DAP AP 0",
                              "cortex-m33", 33}));

TEST_F(CoreControlTest, CounterMovesOnlyWhileRunningAndStepsOneInstruction)
{
    start("counter");
    const std::uint32_t counter = symbols.address("counter");
    // Running: it counts. Halted: it does not.
    ASSERT_EQ(cpu->PrcStartExecution(false, false, 0xFFFFFFFF, false), nullptr);
    // Two separate reads over the debug link while the core runs; the program has to change the
    // counter in the time between them.
    const std::uint32_t a = word(counter);
    const std::uint32_t b = word(counter);
    EXPECT_NE(a, b);
    char text[128] = {};
    bool halted = false;
    ASSERT_EQ(cpu->PrcExecutionHalt(&halted, text, false), nullptr);
    EXPECT_TRUE(halted);
    // rfind with start position 0 can only match at the beginning, so this is a prefix test and
    // the rest of the text is free.
    EXPECT_EQ(std::string(text).rfind("Stopped", 0), 0u) << text;
    // Looks for the remark on what the core was doing before the halt, as in "Stopped (Was
    // Running) ".
    EXPECT_NE(std::string(text).find("Running)"), std::string::npos) << text;
    EXPECT_EQ(word(counter), word(counter));
    bool continued = false;
    // Emptied so that the "Halt" checked below must have been written by PrcStopReason() and
    // cannot be left over from an earlier call.
    cpu->stop_text[0] = '\0';
    ASSERT_EQ(cpu->PrcStopReason(&continued, nullptr, nullptr), nullptr);
    EXPECT_STREQ(cpu->stop_text, "Halt");
    EXPECT_EQ(cpu->stop_code, 5);

    const std::uint32_t before = pc();
    ASSERT_EQ(cpu->PrcStartExecution(true, true, 0xFFFFFFFF, false), nullptr);
    const std::uint32_t after = pc();
    // Thumb instructions are 2 or 4 bytes long, so one step moves the PC by that much. A lower PC
    // is accepted because the step may execute the branch back to the top of the loop.
    EXPECT_TRUE(after == before + 2 || after == before + 4 || after < before) << std::hex << before << " " << after;
    // Reading the state after the step is what the checks of stop_text and stop_code rely on, as
    // in run_to_stop().
    ASSERT_EQ(cpu->PrcGetExecutionState(&halted, nullptr, false, false), nullptr);
    EXPECT_STREQ(cpu->stop_text, "Step");
    EXPECT_EQ(cpu->stop_code, 7);

    // A step asked for while running only halts.
    ASSERT_EQ(cpu->PrcStartExecution(false, false, 0xFFFFFFFF, false), nullptr);
    ASSERT_EQ(cpu->PrcStartExecution(true, false, 0xFFFFFFFF, false), nullptr);
    EXPECT_TRUE(cpu->halted);
}

TEST_F(CoreControlTest, BreakpointProgramStopsAtItsBkpt)
{
    // From reset: the program has long passed its BKPT when the connect comes.
    start("breakpoint", {}, true);
    // The session starts at the reset vector, before the program's first instruction, so the run
    // below meets the BKPT for the first time.
    EXPECT_STREQ(cpu->stop_text, "VectorCatch:Reset (PC unknown: stack=0x20020000)");
    ASSERT_EQ(run_to_stop(), nullptr);
    // The BKPT is part of the program and has no entry in the breakpoint table, hence "Unknown"
    // where an inserted breakpoint would show its number.
    EXPECT_STREQ(cpu->stop_text, "Breakpoint (Unknown)");
    EXPECT_EQ(cpu->stop_code, 2);
    std::uint32_t r[4] = {};
    // Registers 0 to 3 fill the four elements. Checking the first and the last shows that the
    // range starts and ends where it was asked to.
    ASSERT_EQ(cpu->PrcReadRegs(0, 0, 3, r, true), nullptr);
    EXPECT_EQ(r[0], 0x11111111u);
    EXPECT_EQ(r[3], 0x44444444u);
}

TEST_F(CoreControlTest, HardwareBreakpointStepsOffAndStopsAgain)
{
    start("counter");
    // ELF symbols of Thumb functions have bit 0 set to mark the instruction set. Breakpoint
    // addresses and the PC are plain halfword addresses, so the bit is cleared: 0xA7 becomes 0xA6.
    const std::uint32_t loop = symbols.address("counter_loop") & ~1u;
    const std::uint32_t counter = symbols.address("counter");
    int id = 0;
    ASSERT_EQ(cpu->PrcBWInsertExecution(loop, &id, true, false, nullptr), nullptr);
    EXPECT_EQ(id, 1);
    int again = 0;
    ASSERT_EQ(cpu->PrcBWInsertExecution(loop, &again, true, false, nullptr), nullptr);
    EXPECT_EQ(again, 1) << "the same address gives the same entry";
    ASSERT_EQ(run_to_stop(), nullptr);
    EXPECT_STREQ(cpu->stop_text, "Breakpoint #1");
    EXPECT_EQ(cpu->hit_id, 1);
    EXPECT_EQ(pc(), loop);
    const std::uint32_t first = word(counter);
    // The core now stands on the breakpoint itself. It has to execute that instruction with the
    // breakpoint out of the way, or it would stop again at once; the counter rising by exactly one
    // proves a full pass through the loop.
    ASSERT_EQ(run_to_stop(), nullptr);
    EXPECT_STREQ(cpu->stop_text, "Breakpoint #1");
    EXPECT_EQ(pc(), loop);
    EXPECT_EQ(word(counter), first + 1);
    // A step from the breakpoint is the step-off step alone: one instruction,
    // and the breakpoint is planted again behind it.
    ASSERT_EQ(cpu->PrcStartExecution(true, true, 0xFFFFFFFF, false), nullptr);
    const std::uint32_t stepped = pc();
    EXPECT_TRUE(stepped == loop + 2 || stepped == loop + 4) << std::hex << stepped;
    // Ids count from 1 and table entries from 0, so breakpoint #1 is entry(0), and the step must
    // leave it in the table.
    EXPECT_EQ(cpu->entry(0).address, loop);
    ASSERT_EQ(run_to_stop(), nullptr);
    EXPECT_STREQ(cpu->stop_text, "Breakpoint #1");
    EXPECT_EQ(pc(), loop);
    ASSERT_EQ(cpu->PrcBWClearByID(1), nullptr);
    // The entry went with the first call, so clearing the same id again must give the error text
    // and not pass silently.
    EXPECT_STREQ(cpu->PrcBWClearByID(1), "Ep(30). No matching breakpoint or watchpoint.");
}

TEST_F(CoreControlTest, SoftwareBreakpointInRamIsOutOfMemoryWhileHalted)
{
    start("ramcode");
    const std::uint32_t tick = symbols.address("ram_tick") & ~1u;
    // Memory is read by aligned words, so the word containing the instruction is compared,
    // whichever half of it the instruction occupies.
    const std::uint32_t original = word(tick & ~3u);
    int id = 0;
    ASSERT_EQ(cpu->PrcBWInsertExecution(tick, &id, true, true, "tick"), nullptr);
    // The fourth argument of the insertion asks for a software breakpoint, which is possible here
    // because the function runs from RAM.
    EXPECT_EQ(cpu->entry(id - 1).kind, kBwSoftware);
    EXPECT_EQ(word(tick & ~3u), original) << "halted: memory keeps the program's instruction";
    ASSERT_EQ(run_to_stop(), nullptr);
    EXPECT_STREQ(cpu->stop_text, "Breakpoint #1 - tick");
    EXPECT_EQ(pc(), tick);
    EXPECT_EQ(word(tick & ~3u), original) << "lifted again at the stop";
    const std::uint32_t ram_counter = symbols.address("ram_counter");
    const std::uint32_t count = word(ram_counter);
    ASSERT_EQ(run_to_stop(), nullptr);
    // One more call of the function shows that the original instruction was executed on the way
    // and that the breakpoint was in place again for the next arrival.
    EXPECT_EQ(word(ram_counter), count + 1);
    ASSERT_EQ(cpu->PrcBWClearByAddr(tick, kBwSoftware), nullptr);
}

// A revision 1 comparator holds a word address, and its top two bits select the halfword: 1 the
// lower, 2 the upper, 3 both. Two breakpoints in the same word can therefore live in one
// comparator.
TEST_F(CoreControlTest, RevisionOneFpbSharesAComparatorBetweenHalfwords)
{
    start("counter", {"--fpb-revision", "1"});
    const std::uint32_t loop = symbols.address("counter_loop") & ~1u; // 0xA6: upper half of 0xA4
    int low = 0, high = 0;
    // With loop at 0xA6 this is 0xA4, the lower half of the same word.
    ASSERT_EQ(cpu->PrcBWInsertExecution(loop - 2, &low, true, false, nullptr), nullptr);
    ASSERT_EQ(cpu->PrcBWInsertExecution(loop, &high, true, false, nullptr), nullptr);
    EXPECT_EQ(cpu->entry(low - 1).unit, cpu->entry(high - 1).unit);
    // Units count from 1 and the comparator registers are 4 bytes apart, so unit 1 is at FP_COMP0
    // itself. The shift leaves only the halfword selection, which must now name both halves.
    EXPECT_EQ(word(Processor::FP_COMP0 + 4u * (cpu->entry(low - 1).unit - 1)) >> 30, 3u);
    ASSERT_EQ(cpu->PrcBWClearByID(low), nullptr);
    // Removing the lower breakpoint must not free the comparator: it stays on the word, narrowed
    // to the upper half.
    EXPECT_EQ(word(Processor::FP_COMP0 + 4u * (cpu->entry(high - 1).unit - 1)) >> 30, 2u);
    ASSERT_EQ(run_to_stop(), nullptr);
    EXPECT_STREQ(cpu->stop_text, "Breakpoint #2");
    EXPECT_EQ(pc(), loop);
    // The first address outside the code region, so it tests the limit itself. The address field
    // of a revision 1 comparator does not reach any higher.
    EXPECT_STREQ(cpu->PrcBWInsertExecution(0x20000000, nullptr, true, false, nullptr),
                 "Ep(22). HW Execution break may only be set below 0x20000000.");

    // A comparator cleared behind our back is not shared: the other half of
    // its word gets a comparator of its own, and the core stops there.
    ASSERT_EQ(cpu->PrcBWClearByID(high), nullptr);
    const int lost = cpu->entry(low - 1).unit;
    ASSERT_EQ(cpu->MemWrite1Word(Processor::FP_COMP0 + 4u * (lost - 1), 0), nullptr);
    ASSERT_EQ(cpu->MemCompleteReadWrite1(nullptr), nullptr);
    int again = 0;
    ASSERT_EQ(cpu->PrcBWInsertExecution(loop, &again, true, false, nullptr), nullptr);
    const int unit = cpu->entry(again - 1).unit;
    EXPECT_NE(unit, lost);
    // Word address, upper-half selection in bit 31 and the enable in bit 0: for 0xA6 that is 0xA4
    // with both added, 0x800000A5.
    EXPECT_EQ(word(Processor::FP_COMP0 + 4u * (unit - 1)), (loop & ~3u) | 0x80000001u);
    ASSERT_EQ(run_to_stop(), nullptr);
    EXPECT_EQ(pc(), loop);
    EXPECT_EQ(cpu->hit_id, again);
}

TEST_F(CoreControlTest, WriteWatchpointOnTheCounter)
{
    start("counter");
    const std::uint32_t counter = symbols.address("counter");
    // 6 is binary 110 and leaves a gap at bit 0. Accepted masks are unbroken runs of low ones,
    // such as 7 (binary 111), which covers 8 bytes.
    EXPECT_STREQ(cpu->PrcBWInsertWatchpoint(counter, nullptr, 6, kBwWrite, nullptr),
                 "Ep(27). Watchpoint mask must be a power of two - 1.");
    int id = 0;
    ASSERT_EQ(cpu->PrcBWInsertWatchpoint(counter, &id, 7, kBwWrite, nullptr), nullptr);
    // The DWT registers of one comparator are 16 bytes apart from the next, and the mask register
    // follows the comparator at offset 4. It holds the number of ignored low address bits, so the
    // byte mask 7 is stored as 3.
    EXPECT_EQ(word(Processor::DWT_COMP0 + 16u * (cpu->entry(id - 1).unit - 1) + 4), 3u) << "mask 7 covers 3 bits";
    ASSERT_EQ(run_to_stop(), nullptr);
    EXPECT_EQ(cpu->stop_code, 3);
    char expected[96];
    std::snprintf(expected, sizeof expected, "Watchpoint #%d - write watchpoint at 0x%X", id, counter);
    EXPECT_STREQ(cpu->stop_text, expected);
    // The DWT reset behind our back is set up again with the table's watches.
    ASSERT_EQ(cpu->MemWrite1Word(Processor::DWT_CTRL, 0), nullptr);
    // Finishes the write first, so that the insertion below finds DWT_CTRL already at 0.
    ASSERT_EQ(cpu->MemCompleteReadWrite1(nullptr), nullptr);
    int second = 0;
    // Mask 0 also fits the rule (1 - 1) and ignores no address bits. This insertion is what must
    // bring the unit back, together with the earlier watch on the counter.
    ASSERT_EQ(cpu->PrcBWInsertWatchpoint(counter + 0x100, &second, 0, kBwRead, nullptr), nullptr);
    // Bit 0 enables the cycle counter; it was cleared above, so finding it set shows that the
    // setup ran again.
    EXPECT_EQ(word(Processor::DWT_CTRL) & 1, 1u);
    EXPECT_EQ(word(Processor::DWT_COMP0 + 16u * (cpu->entry(id - 1).unit - 1)), counter);
    ASSERT_EQ(cpu->PrcBWClearByAddr(0xFFFFFFFF, kBwAccess), nullptr);
}

TEST_F(CoreControlTest, SystemResetWithHaltCatchesTheResetVector)
{
    start("counter");
    // Running, so that the DHCSR value the reset starts from has the
    // status bits (S_RETIRE_ST) above the key's half.
    ASSERT_EQ(cpu->PrcStartExecution(false, false, 0xFFFFFFFF, false), nullptr);
    // Drops the accesses of the connect and the start, so that the loop below judges only those of
    // the reset.
    clear_log();
    char text[128] = {};
    ASSERT_EQ(cpu->PrcResetProcessor(true, true, 0, -1, text), nullptr);
    EXPECT_STREQ(cpu->stop_text, "VectorCatch:Reset (PC unknown: stack=0x20020000)");
    EXPECT_EQ(cpu->stop_code, 1);
    EXPECT_EQ(cpu->last_reset_kind, 2);
    // Every DRW write while TAR holds DHCSR carries the key.
    unsigned tar = 0, dhcsr_writes = 0;
    // Replays the log in order. Memory goes through two registers of the access port: TAR at 0x04
    // takes the address and DRW at 0x0C the data, so the last TAR value tells which register a DRW
    // write was meant for.
    for (const LoggedAccess &a : accesses()) {
        if (a.port != "AP0" || a.direction != 'W')
            continue;
        if (a.address == 0x04)
            tar = a.value;
        if (a.address == 0x0C && tar == Processor::DHCSR) {
            ++dhcsr_writes;
            // The core ignores a DHCSR write without 0xA05F in the upper half. Reading DHCSR gives
            // status bits in that half, so a value that was read and written back must have them
            // replaced by the key.
            EXPECT_EQ(a.value >> 16, 0xA05Fu) << std::hex << a.value;
        }
    }
    // Without this the test would also pass if no DHCSR write had been found and the key had not
    // been checked at all.
    EXPECT_GT(dhcsr_writes, 0u);
}

// A reset arms VC_CORERESET for its own halt and clears it when it must
// not halt; afterwards DEMCR and the catch mask hold the user's catches as
// they were before it.
struct ResetCatchRow {
    // True asks for a system reset, false for a reset of the other kind.
    bool system;
    bool halt;
    // Bit 0 is the reset catch and bit 7 the hard fault catch, which appear in DEMCR as bit 0 and
    // bit 10.
    std::uint8_t mask; // the catches set before the reset
};

class ResetCatchTest : public CoreControlTest, public ::testing::WithParamInterface<ResetCatchRow>
{
};

TEST_P(ResetCatchTest, TheCatchMaskBeforeTheResetHoldsAfterIt)
{
    const ResetCatchRow &r = GetParam();
    start("counter");
    // Clears all eight catches first, so that the mask afterwards is exactly the row's and does
    // not include what the connect had set.
    ASSERT_EQ(cpu->PrcEventCatch(false, 0xFF), nullptr);
    ASSERT_EQ(cpu->PrcEventCatch(true, r.mask), nullptr);
    ASSERT_EQ(cpu->PrcStartExecution(false, false, 0xFFFFFFFF, false), nullptr);
    char text[128] = {};
    ASSERT_EQ(cpu->PrcResetProcessor(r.system, r.halt, 0, -1, text), nullptr);
    EXPECT_EQ(cpu->catch_mask, r.mask);
    EXPECT_EQ(cpu->reset_catch, (r.mask & 1) != 0);
    // Read from the core to check the register against the mask. For 0x81 both bits must be set;
    // for 0x80 bit 0 must be clear and 0x400 set, even though the reset armed bit 0 for its own
    // halt.
    const std::uint32_t demcr = word(Processor::DEMCR);
    EXPECT_EQ(demcr & 1, r.mask & 1u) << std::hex << demcr;
    EXPECT_EQ(demcr & 0x400, r.mask & 0x80 ? 0x400u : 0u) << std::hex << demcr;
    bool halted = false;
    ASSERT_EQ(cpu->PrcGetExecutionState(&halted, nullptr, false, false), nullptr);
    EXPECT_EQ(halted, r.halt) << "a reset without halt passes even the user's RESET catch";
}

// The fourth row is the critical one for running on: the user's reset catch is set, yet the core
// must pass it and still have it armed afterwards.
INSTANTIATE_TEST_SUITE_P(Resets, ResetCatchTest,
                         ::testing::Values(ResetCatchRow{true, true, 0x00}, ResetCatchRow{false, true, 0x80},
                                           ResetCatchRow{true, true, 0x81}, ResetCatchRow{true, false, 0x01},
                                           ResetCatchRow{false, false, 0x00}));

TEST_F(CoreControlTest, CloseDownLeavesTheCoreAsChosen)
{
    start("counter");
    const std::uint32_t counter = symbols.address("counter");
    // 0 leaves the core as it is, halted or running; 1 halts it, 2 runs it,
    // 3 resets the core and runs it.
    struct Step {
        int choice;
        bool running;
    };
    // The order matters. Choice 0 comes once after a halt and once after a run, so it is shown to
    // preserve either state.
    for (const Step step : {Step{1, false}, Step{0, false}, Step{2, true}, Step{0, true}, Step{3, true}}) {
        cpu->close_down_choice = step.choice;
        clear_log();
        CaptureStderr();
        // Only one capture of stderr may be active. The message expression runs only on failure
        // and ends the capture there; on success the next line ends it.
        ASSERT_EQ(cpu->PrcCloseDown(), nullptr) << GetCapturedStderr();
        GetCapturedStderr();
        // 0x05FA0001 is the key of AIRCR with the core-reset bit. It must be written for choice 3
        // and for none of the others.
        bool core_reset = false;
        for (const LoggedAccess &a : accesses())
            core_reset |= a.port == "AP0" && a.direction == 'W' && a.address == 0x0C && a.value == 0x05FA0001;
        EXPECT_EQ(core_reset, step.choice == 3) << step.choice;
        const std::uint32_t a = word(counter);
        const std::uint32_t b = word(counter);
        const std::uint32_t dhcsr = word(Processor::DHCSR);
        if (step.running) {
            EXPECT_NE(a, b) << step.choice;
            // Bit 0 is C_DEBUGEN. A core left running must have it clear, so that it no longer
            // acts as a debugged core.
            EXPECT_EQ(dhcsr & 1, 0u) << "a core left running leaves debug: " << step.choice;
        } else {
            EXPECT_EQ(a, b) << step.choice;
            // Bit 17 is S_HALT.
            EXPECT_TRUE(dhcsr & (1u << 17)) << step.choice;
        }
        // The same object is closed down again in the next round and in TearDown(), so it is
        // marked as connected once more.
        cpu->connected_to_processor = true;
    }
}

TEST_F(CoreControlTest, LockedUpCoreIsSeenRunningAndHaltedByTheWait)
{
    start("lockup", {}, true);
    g_changes.clear();
    cpu->PrcRegisterExecChangeCB(collect_change);
    ASSERT_EQ(cpu->PrcStartExecution(false, false, 0xFFFFFFFF, false), nullptr);
    // Without halt-if-locked the core is left as it is: locked up, and
    // retiring nothing, so stalled too.
    char text[128] = {};
    // Preset to the opposite of what is expected, so the check below shows that the call wrote the
    // flag.
    bool halted = true;
    // The core needs some time to run into the lockup. The bound of 50 looks turns a core that
    // does not lock up into a failed assertion below instead of an endless loop.
    for (int i = 0; i < 50 && !cpu->locked_up; ++i)
        ASSERT_EQ(cpu->PrcGetExecutionState(&halted, text, true, false), nullptr);
    ASSERT_TRUE(cpu->locked_up);
    // The read that saw the lockup may still show the instructions before it.
    ASSERT_EQ(cpu->PrcGetExecutionState(&halted, text, false, false), nullptr);
    EXPECT_FALSE(halted);
    EXPECT_STREQ(text, "Running: Locked-up, Stalled");
    // 0x80 stands for stalled and 0x20 for locked up; the mask also covers the two lowest bits,
    // which must be clear. A stalled core without a lockup gives 0x80 alone.
    EXPECT_EQ(cpu->state_word & 0xA3, 0xA0u);
    EXPECT_TRUE(has_change(kExecStalled));

    // The wait for a halt halts a locked-up core.
    g_changes.clear();
    cpu->PrcRegisterExecChangeCB(collect_change);
    ASSERT_EQ(cpu->PrcStartExecution(false, true, 0xFFFFFFFF, false), nullptr);
    ASSERT_EQ(cpu->PrcGetExecutionState(&halted, text, false, false), nullptr);
    EXPECT_TRUE(halted);
    EXPECT_STREQ(text, "Stopped: Locked-up");
    EXPECT_STREQ(cpu->stop_text, "Halt");
    EXPECT_EQ(cpu->stop_code, 5);
    EXPECT_TRUE(has_change(kExecLockedUp));

    // A reset ends the lockup: the vector catch stops the core at reset.
    ASSERT_EQ(cpu->PrcResetProcessor(true, true, 0, -1, text), nullptr);
    EXPECT_FALSE(cpu->locked_up);
    EXPECT_STREQ(cpu->stop_text, "VectorCatch:Reset (PC unknown: stack=0x20020000)");
    // Polled with halt-if-locked, as the GDB session polls, the lockup halts the core.
    ASSERT_EQ(cpu->PrcStartExecution(false, false, 0xFFFFFFFF, false), nullptr);
    // Set to false because the loop runs only while it is; the halt just before the restart left
    // it true.
    halted = false;
    for (int i = 0; i < 50 && !halted; ++i)
        ASSERT_EQ(cpu->PrcPollExecution(&halted, text, true), nullptr);
    EXPECT_TRUE(halted);
    EXPECT_STREQ(text, "Stopped: Locked-up");
    EXPECT_STREQ(cpu->stop_text, "Halt");
}

TEST_F(CoreControlTest, StalledCoreHaltsOnlyWithSnapStall)
{
    start("counter");
    const std::uint32_t counter = symbols.address("counter");
    ASSERT_EQ(cpu->PrcStartExecution(false, false, 0xFFFFFFFF, false), nullptr);
    // Tells the simulator to stall the core, so it stays in the running state but retires no
    // instructions.
    ASSERT_EQ(control(std::string("core-stall ") + kSerial + " 1"), "ok");
    g_changes.clear();
    cpu->PrcRegisterExecChangeCB(collect_change);
    char text[128] = {};
    bool halted = true;
    ASSERT_EQ(cpu->PrcGetExecutionState(&halted, text, false, false), nullptr);
    EXPECT_FALSE(halted);
    EXPECT_STREQ(text, "Running: Stalled");
    EXPECT_EQ(cpu->state_word & 0x83, 0x80u);
    EXPECT_TRUE(has_change(kExecStalled));
    // Memory can still be read through the debug port while the core is stalled, and the counter
    // stands still.
    EXPECT_EQ(word(counter), word(counter));

    // A plain halt is not taken; the wait for a halt gives up at once.
    g_status.clear();
    // One capture spans both failing calls; the warning about giving up is searched for in their
    // joint output.
    CaptureStderr();
    EXPECT_STREQ(cpu->PrcExecutionHalt(&halted, text, false), "Ep(04). Cannot halt processor.");
    EXPECT_STREQ(cpu->PrcStartExecution(false, true, 0xFFFFFFFF, false), "Ep(04). Cannot halt processor.");
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Wc: Warning - processor did not halt - gave up waiting\n"), std::string::npos) << err;
    EXPECT_NE(std::find(g_status.begin(), g_status.end(), "Cannot halt processor"), g_status.end());

    // With snap-stall the halt goes out with C_SNAPSTALL and is taken.
    clear_log();
    // The third argument selects snap-stall; with false the same call failed above.
    ASSERT_EQ(cpu->PrcExecutionHalt(&halted, text, true), nullptr);
    EXPECT_TRUE(halted);
    EXPECT_STREQ(text, "Stopped (Was Running) ");
    // 0xA05F0023 is the key plus C_SNAPSTALL (0x20), C_HALT (0x02) and C_DEBUGEN (0x01).
    bool snap = false;
    for (const LoggedAccess &a : accesses())
        snap |= a.port == "AP0" && a.direction == 'W' && a.address == 0x0C && a.value == 0xA05F0023;
    EXPECT_TRUE(snap);

    // Running again, the core counts.
    ASSERT_EQ(control(std::string("core-stall ") + kSerial + " 0"), "ok");
    ASSERT_EQ(cpu->PrcStartExecution(false, false, 0xFFFFFFFF, false), nullptr);
    // Each operand is a read of its own, and since only a difference is asked for, the order in
    // which they are evaluated does not matter.
    EXPECT_NE(word(counter), word(counter));
}

// A transfer that fails inside one look at a locked-up core is reported with
// what the core was doing; the next look halts the core.
TEST_F(CoreControlTest, AFailedHaltOfALockedUpCoreIsReportedAndTheNextLookHaltsIt)
{
    start("lockup", {}, true);
    ASSERT_EQ(cpu->PrcStartExecution(false, false, 0xFFFFFFFF, false), nullptr);
    char text[128] = {};
    bool halted = true;
    for (int i = 0; i < 50 && !cpu->locked_up; ++i)
        ASSERT_EQ(cpu->PrcGetExecutionState(&halted, text, true, false), nullptr);
    ASSERT_TRUE(cpu->locked_up);
    // The halt that halt-if-locked writes meets a bus error.
    ASSERT_EQ(control(std::string("bus-error ") + kSerial + " write E000EDF0 1"), "ok");
    g_changes.clear();
    cpu->PrcRegisterExecChangeCB(collect_change);
    CaptureStderr();
    const char *error = cpu->PrcGetExecutionState(&halted, text, false, true);
    const std::string err = GetCapturedStderr();
    // Fatal, because the error text is joined into a string next and a null pointer cannot be.
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(contains(err, std::string("Nc: failed to use debug bus when CPU is locked-up - ") + error + "\n"))
        << err;
    EXPECT_FALSE(halted);
    EXPECT_TRUE(g_changes.empty()) << "a look that failed reports no change";
    // Bit 19 is S_LOCKUP, read from the core itself and not from the state kept by the processor
    // object.
    EXPECT_NE(word(Processor::DHCSR) & (1u << 19), 0u) << "still locked up";

    // The injected fault is used up, so the same call with halt-if-locked has to succeed now; a
    // few looks are allowed for the halt to show.
    for (int i = 0; i < 5 && !halted; ++i)
        ASSERT_EQ(cpu->PrcGetExecutionState(&halted, text, false, true), nullptr);
    EXPECT_TRUE(halted);
    EXPECT_STREQ(text, "Stopped: Locked-up");
    EXPECT_STREQ(cpu->stop_text, "Halt");
    EXPECT_TRUE(has_change(kExecLockedUp));
}

// Connect with reset and a boot-ROM stall address: the reset stops the core
// with a read watchpoint at the address instead of the reset catch; the
// watch is given back once it has fired.
struct RomStallRow {
    const char *program;
    // 0 means no delay was configured; the rows then expect a sleep of 200 ms, while a configured
    // 30 is used as it is.
    std::uint32_t delay_ms;
    unsigned slept_ms;
    bool stalls; // the program reads the stall address
};

class RomStallConnectTest : public CoreControlTest, public ::testing::WithParamInterface<RomStallRow>
{
};

TEST_P(RomStallConnectTest, ResetStopsAtTheStallAddress)
{
    const RomStallRow &r = GetParam();
    // Address and delay have to be in place before start(), because the connect with reset is what
    // uses them.
    remote.romstall_address = 0x40000040;
    remote.romstall_delay_ms = r.delay_ms;
    start(r.program, {}, true);
    const std::string &err = connect_err;
    EXPECT_TRUE(contains(err, "Nc: On debug connection - use system reset, stalling when 0x40000040 is accessed\n"))
        << err;
    EXPECT_TRUE(contains(err, "Nc: Retask read watchpoint 1 at 0x40000040 to use for boot ROM stall\n")) << err;
    // Searched for in the whole list, since the connect may note other sleeps as well.
    EXPECT_NE(std::find(g_sleeps.begin(), g_sleeps.end(), r.slept_ms), g_sleeps.end()) << r.program;
    EXPECT_EQ(cpu->stall_watch(), 0) << "the stall watch is given back";
    // Watchpoint 1 occupied entry(0), so the slot must be free again and not just forgotten by
    // stall_watch().
    EXPECT_EQ(cpu->entry(0).kind, kBwFree);
    EXPECT_EQ(word(Processor::DEMCR) & 1, 0u) << "no reset catch with a stall address";
    EXPECT_EQ(cpu->last_reset_kind, 2);
    const std::uint32_t counter = symbols.address("counter");
    if (r.stalls) {
        EXPECT_TRUE(contains(err, "Nc: Boot ROM stalled accessing address 0x40000040 (restoring watchpoint 1)\n"))
            << err;
        EXPECT_FALSE(contains(err, "Wc: ")) << err;
        EXPECT_STREQ(cpu->stop_text,
                     "Watchpoint (Temp) #1 - read watchpoint at 0x40000040 Data watch for bootloader stall\n");
        EXPECT_EQ(cpu->stop_code, 3);
        // The program reads the stall address before its counting loop, so a stop in time leaves
        // the counter at zero.
        EXPECT_EQ(word(counter), 0u) << "stopped before the program counts";
        const std::uint32_t main = symbols.address("main") & ~1u;
        // A data watchpoint stops the core after the access, so the PC is past the start of main.
        // The upper bound keeps it within the first 0x20 bytes, where the read is.
        EXPECT_GT(pc(), main);
        EXPECT_LT(pc(), main + 0x20);
    } else {
        EXPECT_TRUE(
            contains(err, "Wc: rst - Boot ROM stall address was not accessed (but we entered debug on Halt anyway)\n"))
            << err;
        // This program does not read the address, so the stop comes from a halt request and is
        // reported as such, with a warning in place of the stall message.
        EXPECT_STREQ(cpu->stop_text, "Halt");
        EXPECT_EQ(cpu->stop_code, 5);
    }
    // Run on: the program counts.
    ASSERT_EQ(cpu->PrcStartExecution(false, false, 0xFFFFFFFF, false), nullptr);
    EXPECT_NE(word(counter), word(counter));
}

INSTANTIATE_TEST_SUITE_P(Programs, RomStallConnectTest,
                         ::testing::Values(RomStallRow{"romstall", 0, 200, true}, RomStallRow{"romstall", 30, 30, true},
                                           RomStallRow{"counter", 0, 200, false}));

// A stall watch that needs a comparator the user's watchpoints hold borrows
// the first of them and gives it back; a watch at another address than the
// configured one is reported as such.
TEST_F(CoreControlTest, RomStallBorrowsAWatchpointAndGivesItBack)
{
    start("romstall");
    // Four addresses for the four comparators the connect reports, so none is free when the reset
    // needs its stall watch. They are in ascending order, which the comparison with the sorted
    // list below relies on.
    const std::uint32_t spare[] = {0x20010000, 0x20010100, 0x20010200, 0x20010300};
    for (std::uint32_t address : spare) {
        int id = 0;
        ASSERT_EQ(cpu->PrcBWInsertWatchpoint(address, &id, 0, kBwWrite, "user"), nullptr);
    }
    // Differs on purpose from the address passed to the reset, which is where the watch is set and
    // where the core stops.
    cpu->stall_address = 0x40000044;
    char text[128] = {};
    CaptureStderr();
    const char *error = cpu->PrcResetProcessor(true, true, 0x40000040, -1, text);
    const std::string err = GetCapturedStderr();
    ASSERT_EQ(error, nullptr) << error << err;
    EXPECT_TRUE(contains(err, "Nc: Retask read watchpoint 1 at 0x40000040 to use for boot ROM stall\n")) << err;
    EXPECT_TRUE(contains(err, "Nc: Boot ROM stalled accessing address 0x40000040 but expected stall at 0x40000044\n"))
        << err;
    EXPECT_TRUE(contains(err, "Wc: Boot ROM stalled - at read watch #1 address 0x40000040\n")) << err;
    EXPECT_EQ(cpu->stop_code, 3);
    EXPECT_EQ(cpu->stall_watch(), 0);
    // The borrowed watchpoint is back: four user watches on four comparators.
    std::vector<std::uint32_t> held;
    for (int i = 0; i < 64; ++i)
        if (cpu->entry(i).kind == kBwWrite)
            held.push_back(cpu->entry(i).address);
    // Sorted because the borrowed watchpoint may return to another entry or comparator than it
    // had; only the set of addresses has to be the same.
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, std::vector<std::uint32_t>(std::begin(spare), std::end(spare)));
    std::vector<std::uint32_t> comparators;
    // Reads the comparators from the core, so the table and the hardware are both shown to hold
    // the user's four addresses.
    for (unsigned n = 0; n < 4; ++n)
        comparators.push_back(word(Processor::DWT_COMP0 + 16 * n));
    std::sort(comparators.begin(), comparators.end());
    EXPECT_EQ(comparators, held);
    // Taken back before TearDown() closes the session.
    cpu->stall_address = 0;
}

TEST_F(CoreControlTest, MonitorCommands)
{
    start("counter");
    std::string reply;
    // Captures nothing, so it converts to a plain callback pointer; the reply string arrives
    // through the context. Text is appended by length and may come in several pieces.
    const auto collect = [](void *context, const char *text, unsigned length) {
        static_cast<std::string *>(context)->append(text, length);
        return true;
    };
    unsigned length = 0;
    // The length counts the characters without the terminator: 7 for "mcuarch" and 10 for each
    // cyclehz command.
    ASSERT_TRUE(cpu->PrcMonitorCommand("mcuarch", 7, collect, &reply, &length));
    EXPECT_EQ(reply, "Cortex\n");
    reply.clear();
    // A number with trailing characters is refused. The call still returns true, since the error
    // is delivered as reply text.
    ASSERT_TRUE(cpu->PrcMonitorCommand("cyclehz 5x", 10, collect, &reply, &length));
    EXPECT_EQ(reply, "error expected a numeric baud rate\n\n");
    reply.clear();
    ASSERT_TRUE(cpu->PrcMonitorCommand("cyclehz 10", 10, collect, &reply, &length));
    // start() leaves the core halted, so a valid number gets past the parser and meets this error.
    EXPECT_EQ(reply, "error Can't time target while it is halted\n");
}

} // namespace

namespace {

// Result of a child process: code stays -1 if it did not exit by itself, and err holds its stdout
// as well as its stderr.
struct ProgramRun {
    int code = -1;
    std::string err;
};

// Runs the program to its end with stdin from /dev/null, so it cannot wait for input, and collects
// its output through err_file. If the program cannot be executed, the child leaves with code 127
// and does not return into the test.
ProgramRun run_program(const std::string &program, const std::vector<std::string> &args, const std::string &err_file)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(err, 1);
        ::dup2(err, 2);
        // execv takes pointers to non-const characters. They point into program and args, which
        // live until the child is replaced.
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProgramRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after waitpid, when the child has finished writing.
    std::ifstream in(err_file);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

// Uses ChainTest directly because the debug session belongs to a separate process; the test itself
// only supplies the simulator and inspects what is left behind.
TEST_F(ChainTest, StubConnectLeavesTheCounterRunningAndNoServer)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_chain(image("counter.bin"));
    // The stub and the client library are placed side by side in the test's own folder, under the
    // names given here.
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
    std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
    const ProgramRun run = run_program(
        (bin / "vyr_emu_cm_quiver").string(),
        {"--connect", "--quiver-port", std::to_string(port), "-x", CHIPDATA_DIR, "--flash-dir", FLASH_DRIVER_DIR},
        (folder.path() / "err").string());
    EXPECT_EQ(run.code, 0) << run.err;
    for (const char *line : {"Nc: debug interface type      = CoreSight DP (DAP DP ID 2BA01477) over SWD TAP 0\n",
                             "Nc: processor type            = Cortex-M7 (CPU ID 00000C27) on DAP AP 0\n",
                             "Nc: number of h/w breakpoints = 8\n", "Nc: number of flash patches   = 0\n",
                             "Nc: number of h/w watchpoints = 4\n", "Pc: ( 40) No Halt on Attach\n"})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err;
    std::smatch match;
    // Fatal, since the process id is taken from the match next. The match refers to the characters
    // of run.err, which stays unchanged in scope.
    ASSERT_TRUE(std::regex_search(run.err, match, std::regex("Nc: Restarted Ostrel process \\(PID ([0-9]+)\\)\\.\n")));
    const pid_t server = static_cast<pid_t>(std::stoi(match[1]));
    // Signal 0 delivers nothing and only checks that the process exists. ESRCH is required because
    // another error, such as a lack of permission, would mean it is still there.
    EXPECT_TRUE(::kill(server, 0) != 0 && errno == ESRCH) << "no quiverserv is left running";

    // Another connection sees the counter still counting.
    Emu_if_quiver *emu = connect();
    ASSERT_NE(emu, nullptr);
    CaptureStderr();
    Processor_plain cpu(emu, &remote);
    // Opens memory access without PrcConnect(), so this second session does not attach to the core
    // and halt it.
    ASSERT_EQ(cpu.MemConnectToAP(kMemApNone, -2, nullptr), nullptr);
    GetCapturedStderr();
    const std::uint32_t counter = ElfSymbols(image("counter.elf")).address("counter");
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(cpu.MemRead1Word(counter, &a, true, nullptr), nullptr);
    ASSERT_EQ(cpu.MemRead1Word(counter, &b, true, nullptr), nullptr);
    // A difference between two reads shows that the stub's exit left the core running.
    EXPECT_NE(a, b);
    (void)emu->EmuTerminateServer();
}

} // namespace
