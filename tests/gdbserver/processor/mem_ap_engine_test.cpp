// The MEM-AP transaction engine over an interface that delivers tagged AP
// data and statuses (the in-process simulator).
#include "gdbserver/target/processor/mem_ap.h"
#include "tests/gdbserver/processor/sim_emu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace quiver::test;

namespace {

class TestMemAp : public Mem_ap
{
public:
    using Mem_ap::Mem_ap;
    const char *MemBFaultErr(unsigned address) override { return bus_fault_text_for(address); }
    const char *MemDPFaultErr(unsigned address) override { return dp_fault_text_for(address); }
};

// One callback from the engine. The bytes are copied, so the tests do not depend on the engine's
// buffer after the callback has returned.
struct Notice {
    int code;
    unsigned address;
    std::vector<unsigned char> data;
};

constexpr unsigned kRam = 0x20000000;

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *emu = new SimEmu(target);
        // Keeps the concrete type at hand, for the forced statuses and counters that Mem_ap's
        // interface does not offer.
        sim = emu;
        mem = std::make_unique<TestMemAp>(emu, &remote);
        ASSERT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
        testing::internal::CaptureStderr();
        ASSERT_EQ(mem->MemConnectToAP(kMemApNone, -2, nullptr), nullptr);
        testing::internal::GetCapturedStderr();
        // The callback has no captures, so the list of notices reaches it through the context
        // pointer.
        mem->MemRegisterNCB(
            [](void *context, MNCB_TYPE code, unsigned address, unsigned char *data, unsigned size) {
                auto *list = static_cast<std::vector<Notice> *>(context);
                Notice n{code, address, {}};
                // The unit of size depends on the code: words for kNcbSlotDone, bytes for
                // kNcbReadsDone. A slot of 3 words gives 12 bytes; other codes copy no data.
                const unsigned bytes = code == kNcbSlotDone ? size * 4 : code == kNcbReadsDone ? size : 0;
                if (data)
                    n.data.assign(data, data + bytes);
                list->push_back(n);
            },
            &notices);
    }

    TargetSim::Target target;
    Gdb_remote remote;
    SimEmu *sim = nullptr;
    std::unique_ptr<TestMemAp> mem;
    std::vector<Notice> notices;
};

// Under pushed verify a DRW write compares memory with the value instead of
// writing it: the buffer checks what is there.
TEST_F(EngineTest, VerifiedWriteBufferReportsSuccessAndAMismatch)
{
    std::vector<unsigned char> data(256);
    for (unsigned i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(mem->MemWriteN(kRam + 0x100, 64, 4, data.data()), nullptr);
    // The same bytes were written just before, so the comparison has matching memory to find. The
    // outcome is known only after MemCompleteN.
    ASSERT_EQ(mem->MemWriteBuffered(kRam + 0x100, 64, 4, data.data(), true), nullptr);
    bool failed = true;
    const char *text = mem->MemCompleteN(&failed);
    ASSERT_EQ(text, nullptr) << text;
    EXPECT_FALSE(failed);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, kNcbWbuffVerified);
    EXPECT_EQ(notices[0].address, kRam + 0x100);

    notices.clear();
    // Changes one bit in word 3 of the expected data, not in memory. Unlike MemVerifyN with a
    // callback, the engine both sends the notice and returns the error.
    data[13] ^= 0x40;
    ASSERT_EQ(mem->MemWriteBuffered(kRam + 0x100, 64, 4, data.data(), true), nullptr);
    EXPECT_STREQ(mem->MemCompleteN(&failed), "Em(13). Verify error: did not match expected.");
    EXPECT_TRUE(failed);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, kNcbVerifyMismatch);
}

TEST_F(EngineTest, PlainWriteBuffersCombineAndLand)
{
    std::vector<unsigned char> data(6000);
    for (unsigned i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 3);
    // Two pieces that continue each other, across a 4 KB window and 1 KB blocks.
    ASSERT_EQ(mem->MemWriteBuffered(kRam + 0xF00, 1000, 2, data.data(), false), nullptr);
    // The first piece is 1000 halfwords, 2000 bytes from offset 0xF00 to 0x16CF; this one starts
    // at 0x16D0 and adds 4000 bytes. Together they fill the 6000 bytes read back below.
    ASSERT_EQ(mem->MemWriteBuffered(kRam + 0xF00 + 2000, 1000, 4, data.data() + 2000, false), nullptr);
    const char *text = mem->MemCompleteN(nullptr);
    ASSERT_EQ(text, nullptr) << text;
    EXPECT_TRUE(notices.empty()) << "plain buffers report failures only";
    std::vector<unsigned char> back(6000);
    ASSERT_EQ(mem->MemReadN(kRam + 0xF00, 6000, 1, back.data()), nullptr);
    EXPECT_EQ(back, data);
}

TEST_F(EngineTest, DelayedVerifySlotHandsBackItsReadBack)
{
    // The controller's registers: command at +0, status at +4 (expected 0x5),
    // result at +8.
    unsigned block[4] = {0, 5, 0xCAFE0001, 0};
    // Plain memory stands in for the controller. The status word already holds 5, so the delayed
    // check passes without any waiting.
    ASSERT_EQ(mem->MemWriteN(kRam + 0x800, 4, 4, reinterpret_cast<unsigned char *>(block)), nullptr);
    unsigned char registers[4] = {0, 1, 2, 3};
    unsigned first[3] = {0x11, 0x22, 0x33};
    unsigned results[3] = {};
    // Three commands go to the same register in turn and the result register is read for each,
    // which is why three words come back and 0x33 is what remains at +0.
    ASSERT_EQ(
        mem->MemWriteDelayVerifyNWord(kRam + 0x800, 3, kWrVerRead, registers, first, nullptr, results, 0xF, 5, 0, true),
        nullptr);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, kNcbSlotDone);
    EXPECT_EQ(notices[0].address, kRam + 0x800);
    ASSERT_EQ(notices[0].data.size(), 12u);
    unsigned read_back[3];
    std::memcpy(read_back, notices[0].data.data(), 12);
    EXPECT_EQ(read_back[2], 0xCAFE0001u);
    EXPECT_EQ(results[0], 0xCAFE0001u);
    unsigned command = 0;
    ASSERT_EQ(mem->MemRead1Word(kRam + 0x800, &command, true, nullptr), nullptr);
    EXPECT_EQ(command, 0x33u);
}

TEST_F(EngineTest, ByteAndHalfwordRunsComplete)
{
    unsigned char pattern[40];
    for (unsigned i = 0; i < sizeof pattern; ++i)
        pattern[i] = static_cast<unsigned char>(0xA0 + i);
    ASSERT_EQ(mem->MemWriteN(kRam + 0x40, 40, 1, pattern), nullptr);
    for (unsigned char size : {1, 2}) {
        notices.clear();
        unsigned char got[40] = {};
        // The run starts two bytes into the pattern, hence the comparison with pattern + 2. Both
        // sizes cover 36 bytes: 36 single bytes or 18 halfwords.
        ASSERT_EQ(mem->MemReadRuns(kRam + 0x42, 36 / size, size, got), nullptr);
        ASSERT_EQ(mem->MemCompleteN(nullptr), nullptr);
        ASSERT_EQ(notices.size(), 1u) << unsigned{size};
        EXPECT_EQ(notices[0].code, kNcbReadsDone);
        EXPECT_EQ(notices[0].address, kRam + 0x42);
        EXPECT_EQ(std::memcmp(got, pattern + 2, 36), 0) << unsigned{size};
    }
}

// With forced_times at -1 the simulator answers WAIT without end, so the engine itself must give
// up. A count of 3 lets the retries succeed.
TEST_F(EngineTest, EndlessWaitStopsAfterThirtyTwoTries)
{
    sim->forced_sticky = kStickyWait;
    sim->forced_times = -1;
    unsigned char got[16];
    ASSERT_EQ(mem->MemReadRuns(kRam, 4, 4, got), nullptr);
    EXPECT_STREQ(mem->MemCompleteN(nullptr), "Em(11). Cannot complete transaction, even after slowing speed.");
    // 32 tries but 31 speed adjustments: the speed is lowered between tries, and not again after
    // the last one.
    EXPECT_EQ(sim->statuses_delivered, 32u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, kNcbReadsIncomplete);
    EXPECT_EQ(mem->speed_adjustments, 31);
    // A few WAITs are ridden out.
    sim->forced_times = 3;
    notices.clear();
    ASSERT_EQ(mem->MemReadRuns(kRam, 4, 4, got), nullptr);
    EXPECT_EQ(mem->MemCompleteN(nullptr), nullptr);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, kNcbReadsDone);
}

TEST_F(EngineTest, RunOverUnmappedMemoryIsABusFault)
{
    unsigned char got[16];
    // Starting the run succeeds because the fault is not known yet. It appears at completion, with
    // kNcbReadsFailed rather than the kNcbReadsIncomplete that endless WAITs give.
    ASSERT_EQ(mem->MemReadRuns(0x30000000, 4, 4, got), nullptr);
    const char *text = mem->MemCompleteN(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Em(12). Target rejected debug access at location 0x30000000");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, kNcbReadsFailed);
}

} // namespace
