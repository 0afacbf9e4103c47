// MEM-AP memory access over the real chain: AP choice, round trips of every
// shape, runs cut at the increment boundary, faults and limits.
#include "gdbserver/target/processor/mem_ap.h"
#include "tests/gdbserver/processor/chain_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <random>

using namespace quiver::test;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The base class asks two virtual hooks for the wording of bus and DP faults. Answering them from
// the fixture's helpers gives the tests complete error strings, address included, to compare
// against.
class TestMemAp : public Mem_ap
{
public:
    using Mem_ap::Mem_ap;
    const char *MemBFaultErr(unsigned address) override { return bus_fault_text_for(address); }
    const char *MemDPFaultErr(unsigned address) override { return dp_fault_text_for(address); }
};

constexpr unsigned kRam = 0x20000000;

class MemApChainTest : public ChainTest
{
protected:
    // Builds the layers from the bottom up: daemon chain, connected interface, then the memory
    // layer over both. No AP is selected here, because the tests differ in how they choose one;
    // memory calls are refused until they do.
    void SetUp() override
    {
        ::unsetenv("VYR_DEBUG_TRACE");
        // The trace variable is removed before this point, so a value left in the caller's shell
        // cannot change what the tests capture from stderr.
        start_chain();
        Emu_if_quiver *emu = connect();
        // A fatal assertion here leaves SetUp with mem still null. GoogleTest then skips the test
        // body but still runs TearDown, which is why TearDown checks the pointer.
        ASSERT_NE(emu, nullptr);
        mem = std::make_unique<TestMemAp>(emu, &remote);
    }
    void TearDown() override
    {
        // Disconnecting and stopping the server both go through mem's interface, so they must come
        // before mem is released. Their results are dropped, since a test that has just broken the
        // link may well end here with errors.
        if (mem) {
            (void)mem->emu()->EmuDisconnect(true);
            (void)mem->emu()->EmuTerminateServer();
        }
        // mem was given the address of the fixture's remote and works over the running chain, so
        // it is destroyed before the base class takes those down.
        mem.reset();
        ChainTest::TearDown();
    }
    // Lets the AP search (-2) pick the core. The notices it prints are captured and shown only if
    // the connect fails.
    void select_any()
    {
        int count = -1;
        CaptureStderr();
        const char *text = mem->MemConnectToAP(kMemApNone, -2, &count);
        const std::string out = GetCapturedStderr();
        // A fatal assertion leaves just this helper. The failure is recorded, but the calling test
        // carries on without a selected AP, so further errors after this one are consequences of
        // it.
        ASSERT_EQ(text, nullptr) << text << out;
    }

    std::unique_ptr<TestMemAp> mem;
};

// Runs the search with trace value 0x8000 set around the connect, then checks both the state it
// leaves (AP 0, its IDR and ROM base) and the lines it prints. AP 1 is probed as well, but its id
// 0x1C0000 does not make it a candidate for memory.
TEST_F(MemApChainTest, AnyCoreChoosesTheFirstMemAp)
{
    ::setenv("VYR_DEBUG_TRACE", "0x8000", 1);
    // Starts at a value the call would not produce, so the 1 expected below must have been written
    // by it.
    int count = -1;
    CaptureStderr();
    const char *text = mem->MemConnectToAP(kMemApNone, -2, &count);
    const std::string out = GetCapturedStderr();
    ::unsetenv("VYR_DEBUG_TRACE");
    ASSERT_EQ(text, nullptr) << text;
    EXPECT_TRUE(mem->mem_ap_selected);
    EXPECT_EQ(mem->selected_ap, 0u);
    EXPECT_EQ(mem->ap_idr, 0x24770011u);
    EXPECT_EQ(mem->ap_base, 0xE00FF003u);
    EXPECT_EQ(count, 1);
    EXPECT_NE(out.find("Nc: AP[0] SWD Ack: 04 id=24770011 rom=E00FF003 - rc OK\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Nc: AP[1] SWD Ack: 04 id=1C0000 rom=0 - rc OK\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Nc: Using memory from core 0 after searching for a good core\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Nc: AP[0] MemAP 0x24770011 ROM Addr: 0xE00FF003\n"), std::string::npos) << out;
    EXPECT_TRUE(mem->device_enabled);
}

// An index of 1 names the AP directly instead of searching. The connect succeeds although that AP
// gives no memory access, so mem_ap_selected stays false and the first memory read is what reports
// Em(02). An index with no AP behind it, 5, already fails in the connect.
TEST_F(MemApChainTest, ExplicitNonMemoryApIsTakenButNotForMemory)
{
    int count = -1;
    CaptureStderr();
    const char *text = mem->MemConnectToAP(kMemApNone, 1, &count);
    GetCapturedStderr();
    ASSERT_EQ(text, nullptr) << text;
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(mem->mem_ap_selected);
    unsigned word = 0;
    EXPECT_STREQ(mem->MemRead1Word(kRam, &word, true, nullptr), "Em(02). No MEM-AP is selected by core index.");
    CaptureStderr();
    EXPECT_STREQ(mem->MemConnectToAP(kMemApNone, 5, &count),
                 "Em(01). Cannot find MEM-AP selected by core index (check target power)");
    GetCapturedStderr();
}

// Writes random bytes and reads them back in 40 rounds, with element size, count, address, packing
// and access mode drawn anew each time.
TEST_F(MemApChainTest, RandomRoundTrips)
{
    select_any();
    // The seed is fixed and std::mt19937 yields the same sequence everywhere, so a failing round
    // can be repeated. Adding or removing a draw changes the shapes of all later rounds.
    std::mt19937 random(12345);
    // The largest transfer is 4096 bytes: with size 4 the count is at most 1 + 1023 = 1024 words.
    // The buffers must stay at least that long.
    std::vector<unsigned char> out(4200), in(4200);
    for (int round = 0; round < 40; ++round) {
        const unsigned char size = static_cast<unsigned char>(1u << (random() % 3));
        const unsigned count = 1 + random() % (4096 / size);
        // Clearing the low bits aligns the address to the element: offset 0x1237 becomes 0x1234
        // for words and 0x1236 for halfwords. The highest byte touched is kRam + 0x8FFE, from a
        // byte run of 4096 at offset 0x7FFF.
        const unsigned address = kRam + ((random() % 0x8000) & ~(size - 1u));
        mem->emu()->packed_transfers = random() % 2;
        mem->access_mode = random() % 3 == 0 ? 2 : 1;
        for (unsigned i = 0; i < count * size; ++i)
            out[i] = static_cast<unsigned char>(random());
        ASSERT_EQ(mem->MemWriteN(address, static_cast<unsigned short>(count), size, out.data()), nullptr);
        // Cleared so that a read which delivers nothing cannot pass on bytes left from the round
        // before.
        std::fill(in.begin(), in.end(), 0);
        ASSERT_EQ(mem->MemReadN(address, static_cast<unsigned short>(count), size, in.data()), nullptr);
        ASSERT_EQ(std::memcmp(in.data(), out.data(), count * size), 0)
            << "round " << round << " address " << std::hex << address << " size " << unsigned{size} << " count "
            << std::dec << count << " mode " << mem->access_mode << " packed " << mem->emu()->packed_transfers;
    }
}

// The pattern puts 2, 3 and 4 at offsets 0x101 to 0x103, all inside one word. The read must return
// them and also stay cheap on the wire, which the DRW count checks.
TEST_F(MemApChainTest, ThreeBytesAtAnOddAddress)
{
    select_any();
    unsigned char pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(mem->MemWriteN(kRam + 0x100, 8, 1, pattern), nullptr);
    unsigned char got[3] = {};
    // Cleared after the setup write, so the accesses counted below belong to the read alone.
    clear_log();
    ASSERT_EQ(mem->MemReadN(kRam + 0x101, 3, 1, got), nullptr);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[2], 4);
    unsigned drw_reads = 0;
    for (const LoggedAccess &a : accesses())
        drw_reads += a.port == "AP0" && a.direction == 'R' && a.address == 0x0C;
    EXPECT_LE(drw_reads, 5u) << "one word, read as four byte lanes at most";
}

// A run may not cross the 1 KB block in which TAR increments. The logged AP writes are grouped
// into runs, and both the starting addresses and the lengths of the runs must match.
TEST_F(MemApChainTest, LongWriteIsCutAtEveryBoundary)
{
    select_any();
    std::vector<unsigned char> data(4096);
    for (unsigned i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    // Eight bytes below a boundary leaves room for two words. The 1024 words therefore split into
    // 2 + 256 + 256 + 256 + 254.
    const unsigned start = kRam + 0x400 - 8;
    clear_log();
    ASSERT_EQ(mem->MemWriteN(start, 1024, 4, data.data()), nullptr);
    std::vector<unsigned> tars, runs;
    for (const LoggedAccess &a : accesses()) {
        if (a.port != "AP0" || a.direction != 'W')
            continue;
        // A write to TAR opens a new run and each DRW write is counted to the latest one. DRW
        // writes before the first TAR belong to no run and are passed over, as are writes to other
        // registers such as CSW.
        if (a.address == 0x04) {
            tars.push_back(a.value);
            runs.push_back(0);
        } else if (a.address == 0x0C && !runs.empty()) {
            ++runs.back();
        }
    }
    EXPECT_EQ(tars, (std::vector<unsigned>{start, kRam + 0x400, kRam + 0x800, kRam + 0xC00, kRam + 0x1000}));
    EXPECT_EQ(runs, (std::vector<unsigned>{2, 256, 256, 256, 254}));
    std::vector<unsigned char> back(4096);
    ASSERT_EQ(mem->MemReadN(start, 1024, 4, back.data()), nullptr);
    EXPECT_EQ(back, data);
}

TEST_F(MemApChainTest, StrideIsMeasured)
{
    select_any();
    EXPECT_STREQ(mem->MemSetDAPStride(kRam + 4),
                 "Em(18). Address provided to determine DAP transfer address stride not properly aligned.");
    // A wrong value is planted first, so the 1024 expected below has to come from the measurement
    // and not from the default.
    mem->increment_boundary = 4096;
    ASSERT_EQ(mem->MemSetDAPStride(kRam), nullptr);
    EXPECT_EQ(mem->increment_boundary, 1024);
}

// A MEM-AP whose TAR wraps at 4 KB: the measured stride follows the target.
class MemApWideWrapTest : public MemApChainTest
{
protected:
    // Replaces the base SetUp instead of calling it, because the daemon must be started once, with
    // the wrap option already in place. TearDown is inherited, so mem has to be set up in the same
    // way.
    void SetUp() override
    {
        ::unsetenv("VYR_DEBUG_TRACE");
        start_chain({}, {"--tar-wrap", "4096"});
        Emu_if_quiver *emu = connect();
        ASSERT_NE(emu, nullptr);
        mem = std::make_unique<TestMemAp>(emu, &remote);
    }
};

TEST_F(MemApWideWrapTest, StrideIsMeasuredAtFourKilobytes)
{
    select_any();
    ASSERT_EQ(mem->MemSetDAPStride(kRam), nullptr);
    EXPECT_EQ(mem->increment_boundary, 4096);

    // A 4 KB run now goes as one TAR write.
    std::vector<unsigned char> data(4096, 0x5A);
    // The run covers 0x20001000 to 0x20001FFF, exactly one 4 KB block. With a 1024-byte stride it
    // would need four TAR writes, so a single one shows that the measured value is used.
    clear_log();
    ASSERT_EQ(mem->MemWriteN(kRam + 0x1000, 1024, 4, data.data()), nullptr);
    unsigned tar_writes = 0;
    for (const LoggedAccess &a : accesses())
        tar_writes += a.port == "AP0" && a.direction == 'W' && a.address == 0x04;
    EXPECT_EQ(tar_writes, 1u);
}

// Block read, block write and single read each fail at an address with no memory, and the text
// must name that address. Good accesses in between show that a fault does not stick to the next
// transfer.
TEST_F(MemApChainTest, UnmappedAddressNamesTheFaultingLocation)
{
    select_any();
    unsigned char data[64] = {};
    EXPECT_STREQ(mem->MemReadN(0x30000000, 16, 4, data), "Em(12). Target rejected debug access at location 0x30000000");
    // The next access works: the sticky error was cleared.
    EXPECT_EQ(mem->MemReadN(kRam, 16, 4, data), nullptr);
    EXPECT_STREQ(mem->MemWriteN(0x30000010, 4, 4, data), "Em(12). Target rejected debug access at location 0x30000010");
    unsigned word = 0;
    EXPECT_STREQ(mem->MemRead1Word(0x30000020, &word, true, nullptr),
                 "Em(12). Target rejected debug access at location 0x30000020");
    EXPECT_EQ(mem->MemRead1Word(kRam, &word, true, nullptr), nullptr);
}

// Single-word accesses are collected and sent together. Reads passed with false return before
// their value has arrived, so values[] may be looked at only after MemCompleteReadWrite1, which
// also takes transaction_type back to kTransNone.
TEST_F(MemApChainTest, SingleWordsQueueAndOverrun)
{
    select_any();
    for (unsigned i = 0; i < 8; ++i)
        ASSERT_EQ(mem->MemWrite1Word(kRam + 0x200 + 4 * i, 0x1000 + i), nullptr);
    unsigned values[8] = {};
    for (unsigned i = 0; i < 8; ++i)
        ASSERT_EQ(mem->MemRead1Word(kRam + 0x200 + 4 * i, &values[i], false, nullptr), nullptr);
    EXPECT_EQ(mem->transaction_type, kTransSingle);
    bool replayed = true;
    ASSERT_EQ(mem->MemCompleteReadWrite1(&replayed), nullptr);
    EXPECT_EQ(values[7], 0x1007u);
    EXPECT_EQ(mem->transaction_type, kTransNone);

    // The completion above emptied the queue, so exactly kMaxSingleRecords writes fit. Their
    // addresses cycle through 64 words (256 bytes), which keeps the test independent of how large
    // that limit is.
    for (unsigned i = 0; i < Mem_ap::kMaxSingleRecords; ++i)
        ASSERT_EQ(mem->MemWrite1Word(kRam + 0x1000 + 4 * (i % 64), i), nullptr) << i;
    EXPECT_STREQ(mem->MemWrite1Word(kRam + 0x1000, 0), "Em(06). Overrun memory transaction buffer.");
    // The refused write does not spoil the ones already queued: they are still sent without an
    // error.
    EXPECT_EQ(mem->MemCompleteReadWrite1(nullptr), nullptr);
}

// With a callback registered, a verify mismatch is reported through it and MemVerifyN returns
// null; with none, the same mismatch comes back as Em(13). The banked calls after that share the
// selected AP but not the data.
TEST_F(MemApChainTest, VerifyAndMailbox)
{
    select_any();
    unsigned char data[16];
    for (unsigned i = 0; i < 16; ++i)
        data[i] = static_cast<unsigned char>(0x30 + i);
    ASSERT_EQ(mem->MemWriteN(kRam + 0x300, 8, 2, data), nullptr);
    // A lambda that converts to a plain function pointer cannot capture, so it reports through
    // statics. They are reset by assignment because a static initializer runs once, even when the
    // test is repeated in one process.
    static int calls = 0;
    static unsigned where = 0;
    calls = 0;
    mem->MemRegisterNCB([](void *, MNCB_TYPE code, unsigned address, unsigned char *, unsigned) {
        ++calls;
        where = code == kNcbVerifyMismatch ? address : 0;
    });
    EXPECT_EQ(mem->MemVerifyN(kRam + 0x300, 8, 2, data), nullptr);
    EXPECT_EQ(calls, 0);
    // Byte 5 lies in the third halfword, bytes 4 and 5, so the mismatch is reported at 0x300 + 4
    // and not at the byte itself.
    data[5] ^= 0xFF;
    EXPECT_EQ(mem->MemVerifyN(kRam + 0x300, 8, 2, data), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(where, kRam + 0x304);
    mem->MemRegisterNCB(nullptr);
    EXPECT_STREQ(mem->MemVerifyN(kRam + 0x300, 8, 2, data), "Em(13). Verify error: did not match expected.");

    // The banked registers address the four words of one 16-byte block.
    unsigned first[2] = {0x11, 0x12}, second[2] = {0x21, 0x22};
    // Each pair goes to words 1 and 2 of the block. The second pair lands on top of the first,
    // which leaves 0x12 and 0x22.
    ASSERT_EQ(mem->MemBankedWrite(kRam + 0x400, 2, first, second, true), nullptr);
    unsigned words[4] = {};
    ASSERT_EQ(mem->MemReadN(kRam + 0x400, 4, 4, reinterpret_cast<unsigned char *>(words)), nullptr);
    EXPECT_EQ(words[1], 0x12u);
    EXPECT_EQ(words[2], 0x22u);
    unsigned sent[1] = {0x99}, received[1] = {};
    // The received value comes from word 2, where the write left 0x22.
    ASSERT_EQ(mem->MemBankedRead(kRam + 0x400, 1, sent, received, true), nullptr);
    EXPECT_EQ(received[0], 0x22u);
}

// The probe packets since the log was cleared, by their command byte:
// 0x05 DAP_Transfer, 0x06 DAP_TransferBlock.
std::map<int, int> packetKinds(const std::string &log)
{
    // The log is a list separated by blanks: a status word, then command and answer in turn, both
    // in hex. A command that starts with "05" is counted under key 5.
    std::istringstream in(log);
    std::string command, answer;
    in >> command; // "ok"
    std::map<int, int> kinds;
    while (in >> command >> answer)
        ++kinds[std::stoi(command.substr(0, 2), nullptr, 16)];
    return kinds;
}

// A short run carries its set-up and data in one probe packet. The packet counts show this, both
// for runs alone and for a queued read that travels with a longer run.
TEST_F(MemApChainTest, ShortRunsGoInOnePacket)
{
    select_any();
    // From offset 0x3E8 there are 24 bytes, or six words, up to the boundary at 0x400; from 0x3EC
    // there is room for five. The limit is therefore tested from both sides.
    EXPECT_TRUE(mem->MemShortRunFits(kRam + 0x3E8, Mem_ap::kShortRunWords));
    EXPECT_FALSE(mem->MemShortRunFits(kRam + 0x3EC, Mem_ap::kShortRunWords)) << "crosses the increment boundary";
    EXPECT_FALSE(mem->MemShortRunFits(kRam + 0x100, Mem_ap::kShortRunWords + 1));
    // An offset of 0x102 is not word aligned, so even two words do not fit a short run.
    EXPECT_FALSE(mem->MemShortRunFits(kRam + 0x102, 2));

    // A mailbox write behind a run (whose CSW restore is still queued), then its read back.
    unsigned char filler[64] = {};
    ASSERT_EQ(mem->MemWriteN(kRam + 0x600, 16, 4, filler), nullptr);
    unsigned box[6] = {0, 0x10000, 0x20001000, 0x400, 0, 2};
    clear_log();
    ASSERT_EQ(mem->MemShortRun(true, kRam + 0x3E8, 6, box), nullptr);
    unsigned back[6] = {};
    ASSERT_EQ(mem->MemShortRun(false, kRam + 0x3E8, 6, back), nullptr);
    EXPECT_EQ(std::vector<unsigned>(back, back + 6), std::vector<unsigned>(box, box + 6));
    // One packet for the write and one for the read: the CSW restore still queued from the run
    // before adds none.
    EXPECT_EQ(packetKinds(control(std::string("packets ") + kSerial)), (std::map<int, int>{{0x05, 2}}));

    // A queued read goes out with the next run's CSW and TAR, ahead of its
    // data: it sees the words from before the run.
    unsigned old_words[2] = {0x11, 0x22}, before[2] = {};
    ASSERT_EQ(mem->MemShortRun(true, kRam + 0x400, 2, old_words), nullptr);
    std::vector<unsigned> run(256, 0xA5A5A5A5u);
    clear_log();
    ASSERT_EQ(mem->MemQueueShortRead(kRam + 0x400, 2, before), nullptr);
    ASSERT_EQ(mem->MemWriteN(kRam + 0x400, 256, 4, reinterpret_cast<unsigned char *>(run.data())), nullptr);
    ASSERT_EQ(mem->MemCompleteShortReads(kRam + 0x400), nullptr);
    EXPECT_EQ(before[0], 0x11u);
    EXPECT_EQ(before[1], 0x22u);
    // The queued read shares the single 0x05 packet with the run's set-up, and the 256 words of
    // the run take the 19 block packets. The completion adds no packet, as the answer has already
    // come.
    EXPECT_EQ(packetKinds(control(std::string("packets ") + kSerial)), (std::map<int, int>{{0x05, 1}, {0x06, 19}}));
    // Without a run after it, completing starts it.
    ASSERT_EQ(mem->MemQueueShortRead(kRam + 0x400, 2, before), nullptr);
    ASSERT_EQ(mem->MemCompleteShortReads(kRam + 0x400), nullptr);
    EXPECT_EQ(before[1], 0xA5A5A5A5u);
}

// The fault may surface when a short read is queued, when a later run carries it, or at
// completion. Each case returns the first error it meets, and the loop expects the same text from
// all of them.
TEST_F(MemApChainTest, ShortRunFaultsNameTheLocation)
{
    select_any();
    unsigned words[2] = {1, 2};
    struct Case {
        const char *what;
        std::function<const char *()> run;
    } cases[] = {
        {"write", [&] { return mem->MemShortRun(true, 0x30000000, 2, words); }},
        {"read", [&] { return mem->MemShortRun(false, 0x30000000, 2, words); }},
        {"queued read",
         [&] {
             if (const char *text = mem->MemQueueShortRead(0x30000000, 2, words))
                 return text;
             return mem->MemCompleteShortReads(0x30000000);
         }},
        // The run that carries the read does not go out after it failed.
        {"queued read before a run",
         [&] {
             if (const char *text = mem->MemQueueShortRead(0x30000000, 2, words))
                 return text;
             std::vector<unsigned> run(64, 0x5A5A5A5Au);
             const char *text = mem->MemWriteN(kRam + 0x800, 64, 4, reinterpret_cast<unsigned char *>(run.data()));
             // Completed even if the write has failed, so that no queued read is left for the next
             // case. The write's error takes precedence when both report one.
             const char *complete = mem->MemCompleteShortReads(0x30000000);
             return text != nullptr ? text : complete;
         }},
    };
    for (const Case &c : cases) {
        CaptureStderr();
        const char *text = c.run();
        const std::string out = GetCapturedStderr();
        EXPECT_STREQ(text, "Em(12). Target rejected debug access at location 0x30000000") << c.what << out;
        // Nothing stale is left: the next short read works.
        unsigned back[2] = {};
        EXPECT_EQ(mem->MemShortRun(false, kRam, 2, back), nullptr) << c.what;
        EXPECT_EQ(mem->transaction_type, kTransNone) << c.what;
    }
    // Reads the run's target address directly: the pattern must be absent there, because the run's
    // data was not to be sent once the read ahead of it had failed.
    unsigned written[1] = {};
    ASSERT_EQ(mem->MemShortRun(false, kRam + 0x800, 1, written), nullptr);
    EXPECT_NE(written[0], 0x5A5A5A5Au) << "the run went out after the failed read";
}

// The transaction engine needs tagged data and statuses, which this interface does not deliver.
// The calls must end with Ee(42) and leave no open transaction, or the next ordinary access would
// meet a half-built one.
TEST_F(MemApChainTest, EngineOverThisInterfaceEndsWithAText)
{
    select_any();
    unsigned char data[64] = {};
    EXPECT_STREQ(mem->MemReadRuns(kRam, 16, 4, data), "Ee(42). Not Supported");
    EXPECT_STREQ(mem->MemCompleteN(nullptr), "Ee(42). Not Supported");
    EXPECT_EQ(mem->transaction_type, kTransNone);
    unsigned char regs[4] = {0, 1, 2, 3};
    unsigned first[4] = {1, 2, 3, 4};
    const char *text = mem->MemWriteDelayVerifyNWord(kRam + 0x500, 4, kWrVerTwo, regs, first, first, nullptr, 0xF, 0, 0,
                                                     true);
    EXPECT_STREQ(text, "Ee(42). Not Supported");
    EXPECT_EQ(mem->transaction_type, kTransNone);
}

} // namespace
