// The processor model on the in-process simulator: class chain, memory
// regions, word cache, work monitor, DAP stride and the core registers of a
// core stopped at the breakpoint program's BKPT.
#include "gdbserver/target/processor/processor.h"
#include "tests/gdbserver/processor/sim_emu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quiver::test;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

TargetSim::Bytes firmware(const std::string &name)
{
    // A file that cannot be read gives empty bytes here; the failure shows only in what the caller
    // does with the image.
    std::ifstream in(std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name, std::ios::binary);
    return TargetSim::Bytes(std::istreambuf_iterator<char>(in), {});
}

// Shared by the seam classes below. The test that compares it must clear it first, as other tests
// construct a LoggedSeam-derived object in the same process.
std::vector<std::string> g_log;

// A semihoster that only notes that the mailbox poll was asked for.
class LoggedSeam : public SemihostingSeam
{
public:
    // Reports semihosting as off, so a breakpoint stop is not taken for a request. The derived
    // ExitSeam turns this round.
    bool SeamEnabled() const override { return false; }
    const char *SeamEnable(bool) override { return nullptr; }
    void SeamPreCharge() override {}
    int SeamHandle(char *, unsigned) override { return 0; }
    bool SeamOutputWaiting(bool) const override { return false; }
    int SeamFlush() override { return 0; }
    void SeamResetTarget() override {}
    bool SeamRegisterMailboxMonitor(Processor_execution *) override
    {
        g_log.push_back("mailbox monitor");
        return true;
    }
};

// A LoggedSeam that notes its teardown.
class TornDownSeam : public LoggedSeam
{
public:
    // The entry is written when the processor lets go of its seam, which makes the order of
    // teardown visible in the log.
    ~TornDownSeam() override { g_log.push_back("~semihoster"); }
};

// A processor that reaches a halted core by writing the debug registers itself.
class TestProcessor : public Processor_plain
{
public:
    using Processor_plain::Processor_plain;
    using Processor_plain::PrcEvaluateState;

    // Brings the core to the program's BKPT in two stops: first held at reset by the reset catch,
    // then released to run into the breakpoint. The first error text ends the sequence and is
    // returned; null means the core is halted.
    const char *halt_at_breakpoint()
    {
        // No processor-level connect is made here, and register access without this flag ends with
        // Ep(06).
        connected_to_processor = true;
        // A DHCSR write needs the key 0xA05F in its upper half; 3 sets debug enable and halt.
        // DEMCR then arms the reset catch along with trace enable, and AIRCR, with its own key
        // 0x05FA, resets the core. The order matters: the catch has to be armed before the reset
        // it is meant for.
        const char *text = MemWrite1Word(DHCSR, 0xA05F0003);
        if (!text)
            text = MemWrite1Word(DEMCR, 0x01000001);
        if (!text)
            text = MemWrite1Word(AIRCR, 0x05FA0001);
        // The three writes may still be queued, so they are pushed out before the core is polled.
        if (!text)
            text = MemCompleteReadWrite1(nullptr);
        if (!text)
            text = wait_halted();
        // The same key without the halt bit lets the core run from its reset vector. The second
        // wait then sees the halt caused by the BKPT.
        if (!text)
            text = MemWrite1Word(DHCSR, 0xA05F0001);
        if (!text)
            text = MemCompleteReadWrite1(nullptr);
        if (!text)
            text = wait_halted();
        return text;
    }
    const char *run()
    {
        // halted is set to false on both sides of PUpdateRegsStart, so the model takes the core
        // for running whatever that call does to the flag. The DHCSR write then clears the halt
        // bit.
        halted = false;
        (void)PUpdateRegsStart(false);
        halted = false;
        const char *text = MemWrite1Word(DHCSR, 0xA05F0001);
        if (!text)
            text = MemCompleteReadWrite1(nullptr);
        return text;
    }
    // Polls at most 200 times. An access error is returned at once; a core that stays running
    // gives a text of this helper's own, so the two can be told apart in a failed test.
    const char *wait_halted()
    {
        for (int i = 0; i < 200; ++i) {
            bool h = false;
            if (const char *text = PrcGetExecutionState(&h, nullptr, true, false))
                return text;
            if (h)
                return nullptr;
        }
        return "did not halt";
    }
};

class ProcessorModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The image must be in place before the reset, because a Cortex-M core takes its initial
        // stack pointer and PC from the vector table.
        ASSERT_TRUE(target.loadImage(0, firmware("breakpoint.bin")));
        target.reset(true);
        emu = new SimEmu(target);
        ASSERT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
        CaptureStderr();
        // Construction prints notices of its own, so the capture starts before it and ends after
        // the connect.
        cpu = std::make_unique<TestProcessor>(emu, &remote);
        const char *text = cpu->MemConnectToAP(kMemApNone, -2, nullptr);
        GetCapturedStderr();
        ASSERT_EQ(text, nullptr) << text;
    }

    TargetSim::Target target;
    Gdb_remote remote;
    SimEmu *emu = nullptr;
    std::unique_ptr<TestProcessor> cpu;
};

// Builds a processor over an interface that is never connected, so construction alone is tested:
// defaults, parsed reset methods, the registered poll and the teardown of the seam.
TEST(ProcessorChainTest, LayersAreBuiltInOrderAndTornDownInReverse)
{
    g_log.clear();
    TargetSim::Target target;
    Gdb_remote remote;
    // One valid name, one unknown name and, for connect_reset, none set. The unknown one falls
    // back to system with a notice.
    remote.flash_run_method = "core";
    remote.ram_run_method = "bogus";
    CaptureStderr();
    {
        // The inner scope ends the processor's life before the capture is read and g_log is
        // compared, so the destructor's entry is included.
        Processor_plain cpu(new SimEmu(target), &remote, std::make_unique<TornDownSeam>());
        EXPECT_EQ(cpu.flash_reset.code, ResetMethod::kCore);
        EXPECT_EQ(cpu.ram_reset.code, ResetMethod::kSystem);
        EXPECT_EQ(cpu.connect_reset.code, ResetMethod::kSystem);
        EXPECT_EQ(cpu.core_number, 255);
        EXPECT_EQ(cpu.core_reset_support, 1);
        EXPECT_TRUE(cpu.mask_while_stepping);
        ASSERT_NE(cpu.work_monitor().polls(), nullptr);
        EXPECT_STREQ(cpu.work_monitor().polls()->name, "debug entry monitor");
        unsigned word = 0;
        // No AP was chosen and no processor connected, so memory and register access fail in their
        // own layers, with Em(02) and Ep(06).
        EXPECT_STREQ(cpu.MemRead1Word(0x20000000, &word, true, nullptr),
                     "Em(02). No MEM-AP is selected by core index.");
        std::uint32_t values[1];
        EXPECT_STREQ(cpu.PrcReadRegs(0, 0, 0, values, false), "Ep(06). Not connected to processor.");
    }
    const std::string out = GetCapturedStderr();
    EXPECT_NE(out.find("Nc: unknown Cortex reset method 'bogus' - defaulting to 'system'\n"), std::string::npos);
    EXPECT_NE(out.find("Wc(03). No cache support.\n"), std::string::npos);
    EXPECT_EQ(g_log, (std::vector<std::string>{"mailbox monitor", "~semihoster"}));
}

// A repeated state is reported once, but registering a callback forgets the last one reported. The
// four reports give "ssl": s, nothing, s again after the new registration, then l.
TEST(ProcessorChainTest, ExecChangeIsReportedOnceUntilReRegistered)
{
    TargetSim::Target target;
    Gdb_remote remote;
    CaptureStderr();
    Processor_plain cpu(new SimEmu(target), &remote);
    GetCapturedStderr();
    static std::string seen;
    seen.clear();
    // The letters are gathered in a static, because a lambda without captures can reach nothing
    // else here.
    cpu.PrcRegisterExecChangeCB([](EXEC_CHANGE change, bool) { seen += kExecChangeLetters[change]; });
    cpu.PrcReportExecChange(kExecSleeping, false);
    cpu.PrcReportExecChange(kExecSleeping, false);
    cpu.PrcRegisterExecChangeCB([](EXEC_CHANGE change, bool) { seen += kExecChangeLetters[change]; });
    cpu.PrcReportExecChange(kExecSleeping, false);
    cpu.PrcReportExecChange(kExecLockedUp, false);
    EXPECT_EQ(seen, "ssl");
    cpu.PrcSetScanNMask(0x55);
    cpu.PrcMemorySetFeatures(3);
    EXPECT_EQ(cpu.PrcGetScanNMask(), 0x55u);
    EXPECT_EQ(cpu.PrcGetFeatures(), 3u);
}

// The memory map is a linked list in which each region points to the next. Lookups either gather
// address ranges by kind, with inclusive ends, or test a single address against a mask.
TEST(MemoryTypeTest, RegionsMergeOnlyWithTheirNeighbour)
{
    Memory_type c{nullptr, Memory_type::kRam, 0x2000, 0x1000};
    Memory_type b{&c, Memory_type::kRam, 0x1000, 0x1000};
    Memory_type a{&b, Memory_type::kRam, 0x0, 0x1000};
    Memory_type::Pair pairs[8];
    // Starting from a, regions a and b join into 0x0 to 0x1FFF. c follows directly on that range,
    // yet stays a pair of its own: a region joins with one neighbour, not with a range already
    // joined.
    ASSERT_EQ(a.MemTypeFind(Memory_type::kMaskRam, pairs, 8, false), 2);
    EXPECT_EQ(pairs[0].first, 0x0u);
    EXPECT_EQ(pairs[0].last, 0x1FFFu);
    EXPECT_EQ(pairs[1].first, 0x2000u);
    EXPECT_EQ(pairs[1].last, 0x2FFFu);
    // With room for just two pairs, the two found fill the array and the count comes back negated.
    EXPECT_EQ(a.MemTypeFind(Memory_type::kMaskRam, pairs, 2, true), -2);
    // The region is 0x100 bytes long, so 0x080000FF is its last address and 0x08000100 is already
    // outside. Address 0x1000 is in the map too, but as RAM, which this mask does not select.
    Memory_type flash{&a, Memory_type::kFlash, 0x08000000, 0x100};
    EXPECT_TRUE(flash.MemTypeFind(Memory_type::kMaskNoSoftBreak, 0x080000FF));
    EXPECT_FALSE(flash.MemTypeFind(Memory_type::kMaskNoSoftBreak, 0x08000100));
    EXPECT_FALSE(flash.MemTypeFind(Memory_type::kMaskNoSoftBreak, 0x1000));
    // Sorting puts later regions first when they start lower.
    Memory_type low{nullptr, Memory_type::kRam, 0x100, 0x100};
    Memory_type high{&low, Memory_type::kRam, 0x200, 0x100};
    // high comes first in the list although it starts at 0x200. Sorted, low precedes it and the
    // two join into one range from 0x100 to 0x2FF.
    ASSERT_EQ(high.MemTypeFind(Memory_type::kMaskRam, pairs, 8, true), 1);
    EXPECT_EQ(pairs[0].first, 0x100u);
    EXPECT_EQ(pairs[0].last, 0x2FFu);
}

// The third argument is the text to hand back on a mismatch, so the caller decides how a wrong ID
// is worded. A match gives null.
TEST_F(ProcessorModelTest, ComponentIdOfTheSystemControlSpace)
{
    EXPECT_EQ(cpu->PrcCMReadCid(0xE000E000, 0xB105E00D, "Ep(03). Invalid ID for processor."), nullptr);
    EXPECT_STREQ(cpu->PrcCMReadCid(0xE000E000, 0xB105900D, "Ep(03). Invalid ID for processor."),
                 "Ep(03). Invalid ID for processor.");
}

// Queued words become readable after two completions, and the cache has four entries. Once they
// are taken, a read of any other address fails until the cache is invalidated.
TEST_F(ProcessorModelTest, WordCacheHoldsFourWords)
{
    WordReadCache &cache = cpu->word_cache();
    for (std::uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(cache.WCQueueRead1Word(0xE000ED00 + 4 * i), nullptr);
    EXPECT_STREQ(cache.WCQueueRead1Word(0xE000ED10), "Ec: out of cache entries");
    // The order counts: the memory layer first delivers the queued values, then the cache accepts
    // them as valid.
    ASSERT_EQ(cpu->MemCompleteReadWrite1(nullptr), nullptr);
    ASSERT_EQ(cache.WCCompleteReadWrite1(), nullptr);
    std::uint32_t cpuid = 0;
    ASSERT_EQ(cache.WCRead1Word(0xE000ED00, &cpuid), nullptr);
    // Bits 4 to 15 of CPUID are the part number; 0xC27 is a Cortex-M7.
    EXPECT_EQ(cpuid >> 4 & 0xFFF, 0xC27u);
    ASSERT_EQ(cache.WCWrite1Word(0x20000000, 5), nullptr); // not cached: written through
    ASSERT_EQ(cpu->MemCompleteReadWrite1(nullptr), nullptr);
    // The address itself is readable, but the four entries still hold the words from 0xE000ED00
    // on. After WCInvalidate the same read goes through and finds the 5 written above.
    EXPECT_STREQ(cache.WCRead1Word(0x20000000, &cpuid), "Ec: out of cache entries");
    cache.WCInvalidate();
    EXPECT_EQ(cache.WCRead1Word(0x20000000, &cpuid), nullptr);
    EXPECT_EQ(cpuid, 5u);
    // A cache that was not bound to a memory layer reports this instead of reading through a null
    // pointer.
    WordReadCache unbound;
    EXPECT_STREQ(unbound.WCRead1Word(0, &cpuid), "Ec: internal error - no memory for read word cache");
}

// Poll first lets the entries queue their reads and then runs the completions of those that
// announced work. The first monitor checks the order, the second the completion.
TEST_F(ProcessorModelTest, WorkMonitorOrderAndCompletion)
{
    MemWorkMonitor monitor;
    static std::string order;
    static int completions = 0;
    order.clear();
    completions = 0;
    const auto queue_none = [](Mem_ap *, void *c, bool *) -> const char * {
        order += static_cast<const char *>(c);
        return nullptr;
    };
    // A lower number runs earlier, and among equal numbers the one registered last goes first.
    // With 10, 10 and 5 for a, b and c the order is therefore c, b, a.
    ASSERT_EQ(monitor.RegisterPoll("a", 10, queue_none, nullptr, const_cast<char *>("a")), nullptr);
    ASSERT_EQ(monitor.RegisterPoll("b", 10, queue_none, nullptr, const_cast<char *>("b")), nullptr);
    ASSERT_EQ(monitor.RegisterPoll("c", 5, queue_none, nullptr, const_cast<char *>("c")), nullptr);
    bool handled = true;
    ASSERT_EQ(monitor.Poll(cpu.get(), &handled), nullptr);
    EXPECT_EQ(order, "cba");
    // handled started as true; as no entry announced pending work, Poll must have cleared it.
    EXPECT_FALSE(handled);

    MemWorkMonitor reads;
    // Static because the queued read fills it after the lambda that asked for it has returned; a
    // local there would be gone by then.
    static std::uint32_t word = 0;
    ASSERT_EQ(reads.RegisterPoll(
                  "cpuid", 1,
                  [](Mem_ap *m, void *, bool *pending) -> const char * {
                      *pending = true;
                      // Passing false leaves the read in the queue. Setting pending tells Poll to
                      // complete the transfer and then call the second function, which finds the
                      // word in place.
                      return m->MemRead1Word(0xE000ED00, &word, false, nullptr);
                  },
                  [](Mem_ap *, void *, bool *h) -> const char * {
                      ++completions;
                      *h = true;
                      return nullptr;
                  },
                  nullptr),
              nullptr);
    ASSERT_EQ(reads.Poll(cpu.get(), &handled), nullptr);
    EXPECT_TRUE(handled);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(word >> 4 & 0xFFF, 0xC27u);
}

// Goes through the interface's stride settings in turn on one processor. The boundary left by the
// step before is still set, so the last step, from 4096 back to 1024, shows a real change.
TEST_F(ProcessorModelTest, DapStrideSettings)
{
    // The stride set-up takes its RAM from the processor's memory map, which would otherwise be
    // empty here.
    Memory_type ram{nullptr, Memory_type::kRam, 0x20000000, 0x20000};
    cpu->memory_map = &ram;
    emu->dap_stride = 1;
    CaptureStderr();
    EXPECT_EQ(cpu->PrcMemoryTargetInit(), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Nc: DAP stride is 1024 bytes (256 words)\n");
    emu->dap_stride = 3;
    EXPECT_EQ(cpu->PrcMemoryTargetInit(), nullptr);
    EXPECT_EQ(cpu->increment_boundary, 4096);
    emu->dap_stride = 2;
    EXPECT_EQ(cpu->PrcMemoryTargetInit(), nullptr);
    EXPECT_EQ(cpu->increment_boundary, 4096) << "an SW-DP of a Cortex-M3 or later";
    emu->dap_stride = 4;
    EXPECT_EQ(cpu->PrcMemoryTargetInit(), nullptr);
    EXPECT_EQ(cpu->increment_boundary, 1024);
    // ram is a local and the processor lives on until the fixture is destroyed, so the pointer
    // must not be left behind.
    cpu->memory_map = nullptr;
}

// Reads and writes core registers by number while halted, then repeats the calls on a running
// core. The false or true at the end of a read chooses between what the cache holds and a fresh
// transfer from the core.
TEST_F(ProcessorModelTest, RegistersAtTheBreakpoint)
{
    ASSERT_EQ(cpu->halt_at_breakpoint(), nullptr);
    std::uint32_t r[50] = {};
    target.log().clear();
    ASSERT_EQ(cpu->PrcReadRegs(0, 0, 20, r, true), nullptr);
    EXPECT_EQ(r[0], 0x11111111u);
    EXPECT_EQ(r[1], 0x22222222u);
    EXPECT_EQ(r[2], 0x33333333u);
    EXPECT_EQ(r[3], 0x44444444u);
    // Number 19 is no register of its own but the low nine bits of xPSR, number 16: the number of
    // the active exception.
    EXPECT_EQ(r[19], r[16] & 0x1FF);
    unsigned selector_writes = 0;
    // With TAR at DHCSR, 0x14 is the banked AP register that reaches DCRSR, the core register
    // selector. Numbers 0 to 20 make 21 selections.
    for (const auto &a : target.log().accesses)
        selector_writes += a.ap && !a.read && a.address == 0x14;
    EXPECT_EQ(selector_writes, 21u) << "one selector per register, sent together";

    // A written R5 survives the write-back and a fresh read.
    const std::uint32_t r5 = 0xCAFEF00D;
    ASSERT_EQ(cpu->PrcWriteRegs(0, 5, 5, &r5, true), nullptr);
    // The refresh makes the value come from the core; without it a value merely kept in the cache
    // would pass as well.
    ASSERT_EQ(cpu->PrcReadRegs(0, 5, 5, r, true), nullptr);
    EXPECT_EQ(r[0], r5);

    // Number 19 changes only the exception bits of xPSR.
    std::uint32_t xpsr = 0;
    ASSERT_EQ(cpu->PrcReadRegs(0, 16, 16, &xpsr, true), nullptr);
    const std::uint32_t isr = 0x13;
    ASSERT_EQ(cpu->PrcWriteRegs(0, 19, 19, &isr, true), nullptr);
    std::uint32_t after = 0;
    ASSERT_EQ(cpu->PrcReadRegs(0, 16, 16, &after, true), nullptr);
    EXPECT_EQ(after, (xpsr & ~0x1FFu) | 0x13);
    const std::uint32_t zero = 0;
    // Back to exception 0, thread mode, since the core is set running again further down.
    ASSERT_EQ(cpu->PrcWriteRegs(0, 19, 19, &zero, true), nullptr);

    // PRIMASK and BASEPRI go back as one CFBP write.
    const std::uint32_t masks[2] = {1, 0x20};
    target.log().clear();
    ASSERT_EQ(cpu->PrcWriteRegs(0, 36, 37, masks, false), nullptr);
    // In 0x10014, bit 16 asks for a write and 0x14 selects the word that holds PRIMASK, FAULTMASK,
    // BASEPRI and CONTROL. Numbers 36 and 37 are parts of that one word, so writing them
    // separately would select it twice.
    unsigned cfbp_writes = 0;
    for (const auto &a : target.log().accesses)
        cfbp_writes += a.ap && !a.read && a.address == 0x14 && a.value == 0x10014;
    EXPECT_EQ(cfbp_writes, 1u);
    std::uint32_t cfbp = 0;
    ASSERT_EQ(cpu->PrcReadRegs(0, 20, 20, &cfbp, true), nullptr);
    // PRIMASK is in the lowest byte and BASEPRI in the next one: 1 and 0x20 read as 0x2001.
    EXPECT_EQ(cfbp & 0xFFFF, 0x2001u);
    // Clears the masks again, so the core does not run on with its interrupts held off.
    ASSERT_EQ(cpu->PrcWriteRegs(0, 20, 20, &zero, true), nullptr);

    // A running core: zeros and a cleared cache, or an error when a refresh is asked.
    ASSERT_EQ(cpu->run(), nullptr);
    // r still holds values from the halted core, so the zeros must have been written by this call.
    // Index 49 is the last of the 50 elements.
    ASSERT_EQ(cpu->PrcReadRegs(0, 0, 49, r, false), nullptr);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(r[i], 0u) << i;
    EXPECT_FALSE(cpu->cache_valid());
    EXPECT_STREQ(cpu->PrcReadRegs(0, 0, 1, r, true), "Ep(08). Cannot access core regs when target running.");
    EXPECT_STREQ(cpu->PrcWriteRegs(0, 0, 0, r, true), "Ep(08). Cannot access core regs when target running.");
    // The index is checked before the state of the core, so this is Ep(07) although the core is
    // running. Group 3 does not exist, and group 1 needs the name of a peripheral to say which
    // block is meant.
    EXPECT_STREQ(cpu->PrcReadRegs(0, 0, 88, r, false), "Ep(07). Invalid register index for read/write.");
    EXPECT_STREQ(cpu->PrcReadRegs(3, 0, 0, r, false), "Ep(07). Invalid register index for read/write.");
    EXPECT_STREQ(cpu->PrcReadRegs(1, 0, 0, r, false), "Ep(09). Group not specified for special register.");
    EXPECT_STREQ(cpu->PrcReadRegs(1, 0, 0, r, false, "UART9"), "Ep(10). Named group not found as peripheral name.");
}

// Debug-entry reasons the simulated core never raises on its own (an
// external request, a vector catch in an interrupt, two reasons at once)
// are set in DFSR by hand at the breakpoint program's BKPT.
TEST_F(ProcessorModelTest, StopReasonsFromDfsr)
{
    ASSERT_EQ(cpu->halt_at_breakpoint(), nullptr);
    namespace Dfsr = TargetSim::Dfsr;
    struct Row {
        std::uint32_t dfsr;
        int mode;
        const char *text;
        int code;
    };
    // Breakpoint and watchpoint together are both named, while an external request hides a plain
    // halt. The halt bit reads as "Step" with code 7 when the execution mode says a step was under
    // way.
    const Row rows[] = {
        {Dfsr::Bkpt | Dfsr::DwtTrap, 0, "Breakpoint (Unknown) (Watchpoint)", 2},
        {Dfsr::External, 0, "EDBGRQ", 2},
        {Dfsr::Halted, 0, "Halt", 5},
        {Dfsr::Halted, 1, "Step", 7},
        {Dfsr::Halted | Dfsr::External, 0, "EDBGRQ", 2},
        {0, 0, "Unknown", 6},
    };
    for (const Row &r : rows) {
        // DFSR bits are cleared by writing ones. 0x1F covers all five reasons, so only the row's
        // own are set when enterDebug returns.
        ASSERT_TRUE(target.memory().write(Processor::DFSR, 4, 0x1F));
        target.scs().enterDebug(r.dfsr);
        cpu->execution_mode = r.mode;
        // Emptied so that the comparison sees this row's text alone.
        cpu->stop_text[0] = '\0';
        bool continued = true;
        ASSERT_EQ(cpu->PrcStopReason(&continued, nullptr, nullptr), nullptr) << r.text;
        EXPECT_STREQ(cpu->stop_text, r.text);
        EXPECT_EQ(cpu->stop_code, r.code) << r.text;
        EXPECT_FALSE(continued);
        // Starts with bits set, so the zero below has to come from the register.
        std::uint32_t dfsr = 0xFF;
        ASSERT_TRUE(target.memory().read(Processor::DFSR, 4, dfsr));
        EXPECT_EQ(dfsr, 0u) << "the reasons are cleared once read";
    }
    cpu->execution_mode = 0;

    // A vector catch in exception 70 names the interrupt line.
    const std::uint32_t exception = 70;
    // The first 16 exception numbers belong to the core itself, so exception 70 is interrupt 70 -
    // 16 = 54.
    ASSERT_EQ(cpu->PrcWriteRegs(0, 19, 19, &exception, true), nullptr);
    std::uint32_t msp = 0;
    // Number 17 is the main stack pointer, which the expected text quotes. It is read before the
    // stop reason, so that the text can be built from the live value.
    ASSERT_EQ(cpu->PrcReadRegs(0, 17, 17, &msp, true), nullptr);
    target.scs().enterDebug(Dfsr::Vcatch);
    cpu->stop_text[0] = '\0';
    bool continued = false;
    ASSERT_EQ(cpu->PrcStopReason(&continued, nullptr, nullptr), nullptr);
    char expected[64];
    std::snprintf(expected, sizeof expected, "VectorCatch:IRQ54 (PC unknown: stack=0x%08X)", msp);
    EXPECT_STREQ(cpu->stop_text, expected);
    EXPECT_EQ(cpu->stop_code, 1);

    // The state text with no flags and no history.
    char text[128];
    // The text is made from the fields alone, so they are set by hand: 2 reads as stopped, 0 as
    // running, and 0x10 adds the sleep note.
    cpu->state_known = true;
    cpu->state_word = 2;
    cpu->PrcExecutionStateText(text);
    EXPECT_STREQ(text, "Stopped");
    cpu->halted = false;
    cpu->state_word = 0;
    cpu->PrcExecutionStateText(text);
    EXPECT_STREQ(text, "Running");
    cpu->state_word = 0x10;
    cpu->PrcExecutionStateText(text);
    EXPECT_STREQ(text, "Running: Sleeping");
}

TEST_F(ProcessorModelTest, ResetCatchIsKeptWithAStallAddress)
{
    ASSERT_EQ(cpu->halt_at_breakpoint(), nullptr);
    constexpr std::uint32_t kDemcr = 0xE000EDFC;
    // Reads DEMCR straight from the simulator's memory, past the model's queue and caches.
    const auto demcr = [&]() {
        std::uint32_t value = 0;
        EXPECT_TRUE(target.memory().read(kDemcr, 4, value));
        return value;
    };
    // With a boot-ROM stall address the reset catch is the stall's business.
    cpu->stall_address = 0x100;
    ASSERT_EQ(demcr() & 1, 1u);
    // halt_at_breakpoint left bit 0, the reset catch, set. Turning off all catches must not touch
    // it while a stall address is set.
    ASSERT_EQ(cpu->PrcEventCatch(false, 0xFF), nullptr);
    EXPECT_EQ(demcr() & 1, 1u);
    // Leaves just trace enable, so the opposite case can be checked: turning on the catches must
    // not set bit 0 either.
    ASSERT_TRUE(target.memory().write(kDemcr, 4, 0x01000000));
    ASSERT_EQ(cpu->PrcEventCatch(true, 0xFF), nullptr);
    // 0x7F0 is the seven fault catches, bits 4 to 10. The mask adds bit 0, which has to stay
    // clear.
    EXPECT_EQ(demcr() & 0x7F1, 0x7F0u);
    cpu->stall_address = 0;
}

// A core that never halts, on a target that runs a few instructions per
// transfer so that the thousands of polls stay quick. A pending boot-ROM
// stall watch shortens the wait.
TEST(ProcessorWaitTest, AWaitForACoreThatNeverHaltsGivesUpAfterItsPasses)
{
    // passes is how often the wait looks again after its first query.
    struct Row {
        bool stall_watch;
        unsigned passes;
    };
    for (const Row row : {Row{false, 2501}, Row{true, 1501}}) {
        TargetSim::TargetConfig config;
        config.sliceInstructions = 4;
        TargetSim::Target target(config);
        ASSERT_TRUE(target.loadImage(0, firmware("breakpoint.bin")));
        target.reset(true);
        auto *emu = new SimEmu(target);
        ASSERT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
        Gdb_remote remote;
        CaptureStderr();
        TestProcessor cpu(emu, &remote);
        const char *connected = cpu.MemConnectToAP(kMemApNone, -2, nullptr);
        GetCapturedStderr();
        ASSERT_EQ(connected, nullptr) << connected;
        ASSERT_EQ(cpu.halt_at_breakpoint(), nullptr);
        if (row.stall_watch) {
            // With a stall address and a read watchpoint placed on it, stall_watch() is no longer
            // zero, which is the condition for the shorter wait.
            cpu.stall_address = 0x40000040;
            cpu.endianness = 2; // no AIRCR read in the counted transfers
            const char *error = nullptr;
            ASSERT_TRUE(cpu.PrcBWRetaskWatchpoint(0x40000040, nullptr, 0, kBwRead, "stall", &error)) << error;
            ASSERT_NE(cpu.stall_watch(), 0);
        }

        std::uint32_t pc = 0;
        ASSERT_EQ(cpu.PrcReadRegs(0, 15, 15, &pc, true), nullptr);
        pc += 2; // past the BKPT, into the endless loop
        ASSERT_EQ(cpu.PrcWriteRegs(0, 15, 15, &pc, true), nullptr);
        // From here on the simulated core ignores halt requests. It is set after the register
        // writes, which need a halted core.
        target.scs().setHaltRefused(true);
        ASSERT_EQ(cpu.run(), nullptr);
        // The halt request is placed directly in the simulated register, so no probe transfer is
        // spent on it.
        ASSERT_TRUE(target.memory().write(Processor::DHCSR, 4, 0xA05F0003));
        // The pauses between passes are replaced by nothing; with real ones the wait would take
        // its full time.
        cpu.SetSleep([](unsigned) {});
        // Cleared last, so that the set-up is not among the reads counted below.
        target.log().clear();
        CaptureStderr();
        EXPECT_STREQ(cpu.PrcWaitForHalt(nullptr), "Ep(04). Cannot halt processor.");
        const std::string err = GetCapturedStderr();
        EXPECT_NE(err.find("Wc: Warning - processor did not halt - gave up waiting\n"), std::string::npos) << err;
        // Two reads per query give 2 * (1 + 2501) = 5004 without the stall watch and 2 * (1 +
        // 1501) = 3004 with it. A further read in the state query changes both totals.
        unsigned reads = 0;
        for (const auto &a : target.log().accesses)
            reads += a.ap && a.read;
        // Each state query of a running core reads DHCSR twice: the first
        // query, then one per pass.
        EXPECT_EQ(reads, 2u * (1 + row.passes)) << row.passes;
    }
}

// A transfer that fails inside one look at the core is reported with what
// the core was doing. The first DHCSR value is given; the transfers that
// follow it reach the simulated core, where one DHCSR write fails.
TEST_F(ProcessorModelTest, AFailedTransferInOneLookNamesTheCoreState)
{
    ASSERT_EQ(cpu->halt_at_breakpoint(), nullptr);
    std::uint32_t pc = 0;
    ASSERT_EQ(cpu->PrcReadRegs(0, 15, 15, &pc, true), nullptr);
    pc += 2; // past the BKPT, into the endless loop
    ASSERT_EQ(cpu->PrcWriteRegs(0, 15, 15, &pc, true), nullptr);
    // The rows describe a core in motion, so it is moved past the BKPT and released before the
    // first of them.
    ASSERT_EQ(cpu->run(), nullptr);

    // DHCSR bits: debug enable, asleep, locked up, an instruction retired since the last read, and
    // a reset since the last read.
    constexpr std::uint32_t kDebugEn = 1, kSleep = 1u << 18, kLockup = 1u << 19, kRetire = 1u << 24, kReset = 1u << 25;
    enum class Core { Running, JustReset, Stalled };
    struct Row {
        const char *cause;
        std::uint32_t dhcsr; // the value the look starts from
        Core core;
        unsigned skip; // DHCSR writes that pass before the one that fails
    };
    const Row rows[] = {
        // The halt written for a locked-up core fails.
        {"locked-up", kDebugEn | kLockup | kRetire, Core::Running, 0},
        // Debug found off after a reset: the write that turns it on fails,
        // and a second read still shows the reset.
        {"in-reset", kReset | kRetire, Core::JustReset, 0},
        // After a reset the core sleeps; debug is turned on, then the
        // post-reset restore's write fails.
        {"sleeping", kReset | kSleep | kRetire, Core::Running, 1},
        // The same restore on a core that retires nothing.
        {"stalled", kReset, Core::Stalled, 1},
    };
    for (const Row &r : rows) {
        std::uint32_t value = 0;
        // The value is thrown away; what matters is that reading DHCSR clears the retire and reset
        // bits left by the row before. The reset that one row needs is therefore noted after this
        // read.
        ASSERT_TRUE(target.memory().read(Processor::DHCSR, 4, value)); // clears the sticky bits
        target.scs().setStalled(r.core == Core::Stalled);
        if (r.core == Core::JustReset)
            target.scs().noteReset();
        // Makes the post-reset restore start from its beginning in every row, so that the count of
        // skipped writes hits the same write each time.
        cpu->post_reset_step = 0;
        cpu->stop_text[0] = 'x';
        // Lets r.skip writes to DHCSR pass and refuses the next one. With 0 the first write fails;
        // with 1 debug gets turned on and the restore's write fails.
        target.memAp().refuseAccesses(Processor::DHCSR, true, r.skip, 1);
        bool halted = true;
        CaptureStderr();
        // The look begins with the row's DHCSR value instead of reading the register. The error
        // returned must be the very text quoted in the notice.
        const char *error = cpu->PrcEvaluateState(r.dhcsr, &halted, nullptr, false, true);
        const std::string err = GetCapturedStderr();
        ASSERT_NE(error, nullptr) << r.cause;
        EXPECT_NE(err.find(std::string("Nc: failed to use debug bus when CPU is ") + r.cause + " - " + error + "\n"),
                  std::string::npos)
            << r.cause << ": " << err;
        EXPECT_FALSE(halted) << r.cause;
        // A count of 0 disarms the refusal, so one that was not used up cannot hit the next row.
        target.memAp().refuseAccesses(0, true, 0, 0);
    }
    target.scs().setStalled(false);

    // Without a cause the failure is only returned.
    target.memAp().refuseAccesses(Processor::DHCSR, true, 0, 1);
    CaptureStderr();
    // The value shows debug off, with no reset, sleep or lock-up to blame, so the error comes back
    // but no notice is printed.
    EXPECT_NE(cpu->PrcEvaluateState(kRetire, nullptr, nullptr, false, true), nullptr);
    EXPECT_EQ(GetCapturedStderr().find("failed to use debug bus"), std::string::npos);
}

// The wait function is given only the milliseconds, so the target and the step reach it through
// these globals. A test must set both before the command runs.
TargetSim::Target *g_timed_target = nullptr;
std::uint32_t g_cycles_in_sleep = 0;

// Stands in for the timed wait of "cyclehz": the core's cycle counter moves
// on by g_cycles_in_sleep while the time passes.
void cycles_pass(unsigned ms)
{
    std::uint32_t count = 0;
    (void)g_timed_target->memory().read(Processor::DWT_CYCCNT, 4, count);
    (void)g_timed_target->memory().write(Processor::DWT_CYCCNT, 4, count + g_cycles_in_sleep);
    // Real time has to pass too, because the command divides the counted cycles by the time it
    // measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST_F(ProcessorModelTest, CycleRateNeedsTimeAndIsWorkedOutIn64Bits)
{
    // The simulated core stays halted, so that no instructions run during
    // the transfers and only the stand-in wait moves the counter; the
    // processor takes it for running.
    ASSERT_EQ(cpu->halt_at_breakpoint(), nullptr);
    // Changes the model's view alone: the command is then handled as for a running core, while the
    // simulated one stays halted.
    cpu->halted = false;
    g_timed_target = &target;
    cpu->SetSleep(cycles_pass);
    // Runs one monitor command and returns its whole reply. The text may come in several parts, so
    // the callback appends each and returns true to go on.
    const auto command = [&](const char *text) {
        std::string reply;
        const auto collect = [](void *context, const char *part, unsigned length) {
            static_cast<std::string *>(context)->append(part, length);
            return true;
        };
        unsigned length = 0;
        EXPECT_TRUE(cpu->PrcMonitorCommand(text, static_cast<unsigned>(std::strlen(text)), collect, &reply, &length));
        return reply;
    };
    // No time to take the reads' own 2 ms off: an error, not a division by
    // zero or a wrapped count (a busy host may stretch one try).
    g_cycles_in_sleep = 1000;
    std::string reply;
    // Up to three tries, ending at the first that gives the expected error.
    for (int i = 0; i < 3 && reply != "error interval too short to time the target\n"; ++i)
        reply = command("cyclehz 0");
    EXPECT_EQ(reply, "error interval too short to time the target\n");
    // A billion cycles in 12 ms or more: far above what 32 bits hold once
    // multiplied by 1000.
    g_cycles_in_sleep = 1000000000;
    // 1000000000 * 1000 needs 40 bits, so a 32-bit product would wrap and give a far smaller rate.
    reply = command("cyclehz 12");
    ASSERT_EQ(reply.rfind("hz ", 0), 0u) << reply;
    const unsigned long long hz = std::stoull(reply.substr(3));
    EXPECT_GE(hz, 1000000000ull) << reply;
    // The upper limit is a billion cycles in 10 ms, the 12 ms wait less the 2 ms taken off for the
    // reads. A slower host only lowers the rate; the lower limit still allows a full second.
    EXPECT_LE(hz, 100000000000ull) << reply;
}

TEST(ResetMethodTest, ExactNamesGiveTheirCodeAndOthersGiveSystem)
{
    struct Row {
        const char *text;
        std::uint32_t code;
        int level;
        bool reported;
    };
    // Names are matched exactly, so "Core" and the empty text both fall back to system with a
    // notice. A null pointer means that nothing was set and gives system without one.
    const Row rows[] = {{"core", 2, 1, false}, {"corevc", 3, 1, false}, {"system", 5, 2, false},
                        {"hard", 6, 3, false}, {"soft", 1, 1, false},   {"romstall", 4, 2, false},
                        {"Core", 5, 2, true},  {"", 5, 2, true},        {nullptr, 5, 2, false}};
    for (const Row &r : rows) {
        const std::string name = r.text ? r.text : "<none>";
        CaptureStderr();
        const ResetMethod method = ResetMethod::Parse(r.text);
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(method.code, r.code) << name;
        EXPECT_EQ(method.Class(), r.level) << name;
        EXPECT_EQ(err, r.reported ? "Nc: unknown Cortex reset method '" + name + "' - defaulting to 'system'\n" : "");
    }
    EXPECT_STREQ(ResetMethod{0}.Name(), "<unset reset type>");
    EXPECT_STREQ(ResetMethod{4}.Name(), "romstall");
    // Beyond the known codes there is no name, so a caller must check for null before printing it.
    EXPECT_EQ(ResetMethod{7}.Name(), nullptr);
    EXPECT_TRUE(ResetMethod{1}.IsSoft());
    EXPECT_TRUE(ResetMethod{3}.IsCoreVc());
    EXPECT_TRUE(ResetMethod{2}.IsCoreLevelCatch() && ResetMethod{3}.IsCoreLevelCatch());
    EXPECT_FALSE(ResetMethod{1}.IsCoreLevelCatch() || ResetMethod{5}.IsCoreLevelCatch());
}

// A semihoster that is on and answers every request with "exit".
class ExitSeam : public LoggedSeam
{
public:
    bool SeamEnabled() const override { return true; }
    // The result 1, where LoggedSeam gives 0, is what the stop handling turns into "Application
    // exit" with code 8.
    int SeamHandle(char *, unsigned) override { return 1; }
    bool SeamRegisterMailboxMonitor(Processor_execution *) override { return true; }
};

// A BKPT 0xAB is found in the half of the aligned word that the PC names.
TEST(ProcessorSemihostingStopTest, TheBkptIsReadFromTheHalfTheProgramCounterNames)
{
    TargetSim::Target target;
    ASSERT_TRUE(target.loadImage(0, firmware("breakpoint.bin")));
    target.reset(true);
    auto *emu = new SimEmu(target);
    ASSERT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
    Gdb_remote remote;
    CaptureStderr();
    auto cpu = std::make_unique<TestProcessor>(emu, &remote, std::make_unique<ExitSeam>());
    const char *connected = cpu->MemConnectToAP(kMemApNone, -2, nullptr);
    GetCapturedStderr();
    ASSERT_EQ(connected, nullptr) << connected;
    ASSERT_EQ(cpu->halt_at_breakpoint(), nullptr);

    // An address in RAM, so the code there can be rewritten for each row.
    constexpr std::uint32_t kCode = 0x20001000;
    constexpr std::uint32_t kNop = 0xBF00, kBkptAb = 0xBEAB;
    struct Row {
        std::uint32_t word; // the two halfwords at kCode
        std::uint32_t pc;
        const char *text;
        int code;
    };
    // Memory is little-endian: the low half of the word is at kCode, the high half at kCode + 2.
    // The last row has BKPT 0xAB in the word but the PC on the NOP beside it, so it must be an
    // ordinary breakpoint.
    const Row rows[] = {
        {kBkptAb << 16 | kNop, kCode + 2, "Application exit", 8},
        {kNop << 16 | kBkptAb, kCode, "Application exit", 8},
        {kNop << 16 | kBkptAb, kCode + 2, "Breakpoint (Unknown)", 2},
    };
    for (const Row &r : rows) {
        ASSERT_TRUE(target.memory().write(kCode, 4, r.word));
        // The PC is set for each row, since it decides which half is looked at.
        ASSERT_EQ(cpu->PrcWriteRegs(0, 15, 15, &r.pc, true), nullptr);
        ASSERT_TRUE(target.memory().write(Processor::DFSR, 4, 0x1F));
        target.scs().enterDebug(TargetSim::Dfsr::Bkpt);
        cpu->stop_text[0] = '\0';
        bool continued = true;
        ASSERT_EQ(cpu->PrcStopReason(&continued, nullptr, nullptr), nullptr) << r.text;
        EXPECT_STREQ(cpu->stop_text, r.text) << std::hex << r.pc;
        EXPECT_EQ(cpu->stop_code, r.code) << std::hex << r.pc;
        EXPECT_FALSE(continued);
    }
}

// Covers three steps of register access by text: finding the number for a name, refusing unknown
// names, and turning the text of a value into bits.
TEST_F(ProcessorModelTest, LookupAndValueParsing)
{
    int number = -1, size = 0;
    const char *group = "x";
    for (const char *name : {"CORE.PC", "PC", "R15", "pc", "r15"}) {
        // Reset on each pass, so that a lookup which leaves the number alone cannot pass on the
        // result of the name before.
        number = -1;
        ASSERT_TRUE(cpu->PrcLookupRegByName(name, &number, &group, &size, nullptr)) << name;
        EXPECT_EQ(number, 15) << name;
        // Core registers belong to no named group. The "x" given at the start shows that the null
        // was written by the lookup.
        EXPECT_EQ(group, nullptr);
    }
    ASSERT_TRUE(cpu->PrcLookupRegByName("PC", &number, &group, &size, "CORE"));
    ASSERT_TRUE(cpu->PrcLookupRegByName("MainSP", &number, nullptr, &size, nullptr));
    EXPECT_EQ(number, 17);
    EXPECT_FALSE(cpu->PrcLookupRegByName("S0", &number, nullptr, &size, nullptr)) << "no FP unit known yet";
    // Set by hand so that the error below is about the name and not about a missing connection.
    cpu->connected_to_processor = true;
    std::uint32_t value = 0;
    EXPECT_STREQ(cpu->PrcReadWriteRegByName("NOPE", false, &value, nullptr), "Register not found.");

    struct Case {
        const char *text;
        bool ok;
        std::uint64_t value;
    };
    // A leading 0 means octal, so "010" is 8. A decimal point gives the bits of a single-precision
    // float: 1.5 is 0x3FC00000. Negative numbers are kept in 64 bits, blanks around a number are
    // ignored, and trailing letters or an empty text are refused.
    const Case cases[] = {{"0b101", true, 5},        {"-0x10", true, static_cast<std::uint64_t>(-16)},
                          {"  42  ", true, 42},      {"010", true, 8},
                          {"1.5", true, 0x3FC00000}, {"0.0", true, 0},
                          {"12x", false, 0},         {"", false, 0}};
    for (const Case &c : cases) {
        std::uint64_t v = 0;
        EXPECT_EQ(cpu->PrcConvertFromEnumToValue(nullptr, 0, c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Compares the register display with stored files, once formatted and once raw, and then checks
// that a short buffer is respected.
TEST_F(ProcessorModelTest, DisplayAtTheBreakpoint)
{
    ASSERT_EQ(cpu->halt_at_breakpoint(), nullptr);
    std::vector<char> buffer(8192);
    ASSERT_TRUE(cpu->PrcFormatCoreRegs(0, static_cast<unsigned>(buffer.size()), buffer.data(), true, 4, nullptr, true));
    const std::string plain = buffer.data();
    // With this variable set, the file is rewritten just before it is read, so the comparison then
    // passes on whatever was printed. Look over the changed files before keeping them.
    if (std::getenv("QUIVER_UPDATE_GOLDEN"))
        std::ofstream(std::string(GOLDEN_DIR) + "/breakpoint_stop.txt") << plain;
    std::ifstream golden(std::string(GOLDEN_DIR) + "/breakpoint_stop.txt");
    const std::string expected((std::istreambuf_iterator<char>(golden)), {});
    EXPECT_EQ(plain, expected) << plain;

    ASSERT_TRUE(
        cpu->PrcFormatCoreRegs(0, static_cast<unsigned>(buffer.size()), buffer.data(), true, -1, nullptr, true));
    const std::string raw = buffer.data();
    if (std::getenv("QUIVER_UPDATE_GOLDEN"))
        std::ofstream(std::string(GOLDEN_DIR) + "/breakpoint_stop_raw.txt") << raw;
    std::ifstream golden_raw(std::string(GOLDEN_DIR) + "/breakpoint_stop_raw.txt");
    const std::string expected_raw((std::istreambuf_iterator<char>(golden_raw)), {});
    EXPECT_EQ(raw, expected_raw) << raw;

    // A buffer too small for the whole display is cut short, never overrun.
    std::vector<char> small(200, '\x7F');
    // The buffer has 200 bytes but the call is told 150. The fill value in the last byte shows
    // that the stated size is the one obeyed.
    EXPECT_FALSE(cpu->PrcFormatCoreRegs(0, 150, small.data(), true, 4, nullptr, true));
    EXPECT_LT(std::string(small.data()).size(), 150u);
    EXPECT_EQ(small[199], '\x7F');
    // The heading fits in 100 bytes but the first register after it does not. The display ends
    // after a whole line and the call returns false.
    EXPECT_FALSE(cpu->PrcFormatCoreRegs(2, 100, small.data(), true, 1, nullptr, true));
    EXPECT_STREQ(small.data(), "[Debug Registers]\n");
}

// A hand-made block: register U0.G.R (short name R) and its field U0.G.R.F.
class FakeBlock : public Proc_peripheral_spec
{
public:
    // Static, so the count can still be read after the block has been deleted. The test using the
    // block must reset both counters.
    static inline int destroyed = 0;
    static inline int cleared = 0;
    FakeBlock()
    {
        defs_[0].number = 0;
        defs_[0].name = "U0.G.R";
        defs_[0].alias = "R";
        defs_[0].group = "U0";
        defs_[1].number = 1;
        defs_[1].name = "U0.G.R.F";
        defs_[1].alias = "F";
        defs_[1].group = "U0";
        defs_[1].is_bit_field = 1;
    }
    ~FakeBlock() override { ++destroyed; }
    const char *GroupName() const override { return "U0"; }
    const char *EnableCondition() const override { return ""; }
    const REG_DEFINITION *PrcSpcGetRegListNames(int *count) override
    {
        *count = 2;
        return defs_;
    }
    const char *PrcSpcReadRegisterValues(int first, int last, std::uint32_t *values, bool) override
    {
        // Register 0 is the whole word and number 1 its bits 4 to 7, so 0x12345678 gives 7 for the
        // field. values[] counts from first, not from 0.
        for (int i = first; i <= last; ++i)
            values[i - first] = i == 0 ? value : (value >> 4 & 0xF);
        return nullptr;
    }
    const char *PrcSpcWriteRegisterValues(int first, int, const std::uint32_t *values, bool) override
    {
        // Only the full register can be written; a write that starts at the field is accepted
        // without effect.
        if (first == 0)
            value = values[0];
        return nullptr;
    }
    bool PrcSpcFormatRegisters(unsigned size, char *buffer, int, int width, bool, int, bool, bool) override
    {
        std::snprintf(buffer, size, "%-*s=0x%08X\n", width, "U0.G.R", value);
        return true;
    }
    bool PrcSpcIsEnabled(const char *) override { return true; }
    bool PSpcEnumLookup(int index, const char *name, std::uint64_t *v) override
    {
        // One name is known, for register 0. Other names or indexes give false and leave *v alone.
        if (index != 0 || std::strcmp(name, "ON") != 0)
            return false;
        *v = 1;
        return true;
    }
    void PrcSpcClearCache() override { ++cleared; }
    std::uint32_t value = 0x12345678;

private:
    REG_DEFINITION defs_[2];
};

// A block added to the processor is found by its group name, and lookup, read, write, enum and
// display calls are passed on to it. Group 1 with the name "U0" is the way to address it by
// number.
TEST_F(ProcessorModelTest, PeripheralBlocksAreReachedByGroupName)
{
    FakeBlock::destroyed = 0;
    FakeBlock::cleared = 0;
    auto *block = new FakeBlock;
    // Ownership passes to the processor here, so the test keeps the pointer for checks but does
    // not delete it.
    cpu->AddPeriph(block);
    EXPECT_EQ(cpu->PFindByGroup("u0"), block);
    EXPECT_EQ(cpu->PFindByGroup("U1"), nullptr);
    int number = -1, size = 0;
    const char *group = nullptr;
    ASSERT_TRUE(cpu->PrcLookupRegByName("U0.G.R", &number, &group, &size, nullptr));
    EXPECT_EQ(number, 0);
    EXPECT_STREQ(group, "U0");
    ASSERT_TRUE(cpu->PrcLookupRegByName("U0.G.R.F", &number, &group, &size, nullptr));
    EXPECT_EQ(number, 1);
    ASSERT_TRUE(cpu->PrcLookupRegByName("F", &number, &group, &size, "U0"));
    EXPECT_EQ(number, 1);
    // Cleared so that the "U0" below must come from this lookup, which is made without naming a
    // group.
    group = nullptr;
    ASSERT_TRUE(cpu->PrcLookupRegByName("R", &number, &group, &size, nullptr)) << "blocks are tried after the core";
    EXPECT_STREQ(group, "U0");
    std::uint32_t values[2] = {};
    ASSERT_EQ(cpu->PrcReadRegs(1, 0, 1, values, false, "U0"), nullptr);
    EXPECT_EQ(values[0], 0x12345678u);
    EXPECT_EQ(values[1], 0x7u);
    const std::uint32_t v = 0xA5;
    ASSERT_EQ(cpu->PrcWriteRegs(1, 0, 0, &v, true, "U0"), nullptr);
    EXPECT_EQ(block->value, 0xA5u);
    std::uint64_t parsed = 0;
    EXPECT_TRUE(cpu->PrcConvertFromEnumToValue("U0", 0, "ON", &parsed));
    EXPECT_EQ(parsed, 1u);
    EXPECT_FALSE(cpu->PrcConvertFromEnumToValue("U0", 0, "OFF", &parsed));
    std::vector<char> buffer(256);
    ASSERT_TRUE(cpu->PrcFormatCoreRegs(1, 256, buffer.data(), false, 1, "U0", true));
    // The name is padded to eight characters, the length of the longer name U0.G.R.F, which gives
    // the two blanks before the equals sign.
    EXPECT_STREQ(buffer.data(), "[+U0]\nU0.G.R  =0x000000A5\n");
    (void)cpu->PUpdateRegsStart(true);
    EXPECT_EQ(FakeBlock::cleared, 1);
    // Destroys the processor early, to see its block go with it. block must not be used after
    // this.
    cpu.reset();
    EXPECT_EQ(FakeBlock::destroyed, 1) << "the processor owns its blocks";
}

} // namespace

namespace {

std::string beside_program(const char *name)
{
    char path[4096];
    // readlink does not add a terminator, so the string is built from the returned length. A
    // failure returns -1 and is treated as length 0.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string text(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    // If there is no slash, rfind gives npos and npos + 1 wraps to 0, so the bare name is
    // returned.
    return text.substr(0, text.rfind('/') + 1) + name;
}

// Loads a test library through the processor, then looks into the same loaded copy to count its
// set-ups and to see which processor it was given.
TEST(ProcessorCacheLibraryTest, ABareNameLoadsBesideTheProgramAndWorksThroughTheServices)
{
    TargetSim::Target target;
    auto *emu = new SimEmu(target);
    ASSERT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
    Gdb_remote remote;
    remote.cache_library = CACHE_LIBRARY;
    CaptureStderr();
    auto cpu = std::make_unique<TestProcessor>(emu, &remote);
    const char *connect = cpu->MemConnectToAP(kMemApNone, -2, nullptr);
    const std::string out = GetCapturedStderr();
    ASSERT_EQ(connect, nullptr);
    EXPECT_EQ(out.find("(03)"), std::string::npos) << out;
    ASSERT_TRUE(cpu->IsLoaded());

    const std::string path = beside_program(CACHE_LIBRARY);
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so success proves that the
    // processor loaded this very path. It also adds a reference, which must be given back before
    // the unload check at the end.
    void *library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto setups = reinterpret_cast<int (*)()>(::dlsym(library, "TestCacheSetups"));
    auto processor = reinterpret_cast<void *(*)()>(::dlsym(library, "TestCacheProcessor"));
    ASSERT_TRUE(setups && processor);
    EXPECT_EQ(setups(), 1) << "set up once at construction";
    // Cast to Processor_memory first, because a base class part may lie at another address than
    // the whole object, and void pointers are compared as they are.
    EXPECT_EQ(processor(), static_cast<void *>(static_cast<Processor_memory *>(cpu.get())));

    // The library reads and writes simulator memory through the services only.
    EXPECT_TRUE(cpu->PrcMemoryFlushCache(6));
    unsigned word = 0;
    ASSERT_EQ(cpu->MemRead1Word(0x20000100, &word, true, nullptr), nullptr);
    // The flush call's argument, 6, was stored by the library and is read back through the
    // processor's own memory access.
    EXPECT_EQ(word, 6u);
    EXPECT_TRUE(cpu->PrcMemoryIsCacheEnabled(6));
    EXPECT_FALSE(cpu->PrcMemoryIsCacheEnabled(2));
    EXPECT_TRUE(cpu->PrcMemoryDisableCache(3));
    ASSERT_EQ(cpu->MemRead1Word(0x20000104, &word, true, nullptr), nullptr);
    // In memory order the bytes are 4F 46 46 03: the letters "OFF", then the argument 3.
    EXPECT_EQ(word, 0x0346464Fu) << "four bytes written with write_n";
    EXPECT_EQ(cpu->PrcMemoryDiscoverFeatures(), nullptr) << "a 2048-byte work area";
    EXPECT_FALSE(cpu->PrcMemoryEnableCache(1));
    ASSERT_EQ(cpu->PrcMemorySetup(), nullptr);
    // PrcMemorySetup runs the library's set-up again, on top of the one at construction.
    EXPECT_EQ(setups(), 2);

    ::dlclose(library);
    // The test's own handle was closed just before, so the processor holds the last reference and
    // destroying it must unload the library.
    cpu.reset();
    EXPECT_EQ(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded with the processor";
}

// A library that cannot be found is reported once at construction and is not fatal.
TEST(ProcessorCacheLibraryTest, AMissingLibraryIsReportedAndTheProcessorGoesOn)
{
    TargetSim::Target target;
    Gdb_remote remote;
    remote.cache_library = "no_such_cache_library.so";
    CaptureStderr();
    Processor_plain cpu(new SimEmu(target), &remote);
    EXPECT_NE(GetCapturedStderr().find("Ec(03). Cache library not found.\n"), std::string::npos);
    EXPECT_FALSE(cpu.IsLoaded());
    // Without a library a cache action answers false, while discovering features is no error and
    // gives null.
    EXPECT_FALSE(cpu.PrcMemoryFlushCache(6));
    EXPECT_EQ(cpu.PrcMemoryDiscoverFeatures(), nullptr);
}

} // namespace
