// DP/AP transfers over the fake client library: what is queued, started,
// delivered and cleared, and what each failure says.
#include "tests/gdbserver/probe/fake_emu_fixture.h"

#include <gtest/gtest.h>

using namespace quiver::test;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Drives register transfers through an Emu_if_quiver on top of the fake client library and
// compares the returned texts, the delivered values and the exact log of client calls. A test
// first scripts the fake with statuses, read values and clear-errors answers, then calls the
// interface, then compares. A queued read leaves a pending record; its value reaches the
// destination after a start and a copy, which a later read or EmuCheckForResults can bring about.
// Scripted statuses are used up one per call of their entry point. connected() sets the connection
// state directly, so the log holds no connect calls.
class TransfersTest : public FakeEmuTest
{
protected:
    std::unique_ptr<Emu_if_quiver> connected()
    {
        auto emu = make();
        emu->connection_state = kStateConnectedReset;
        return emu;
    }
};

// The abort register is not queued as others are: the write becomes a single ClearErrors call, and
// the value 0x1234 appears nowhere in the log.
TEST_F(TransfersTest, AbortWriteOnlyClearsErrors)
{
    auto emu = connected();
    EXPECT_EQ(emu->EmuWriteDPorAP(kPortDp, kDpIdAbort, 0x1234, 0), nullptr);
    EXPECT_EQ(calls(), "ClearErrors 0\n");
    EXPECT_FALSE(emu->EmuAnyToSend());
}

TEST_F(TransfersTest, RequestBytesOfEveryRegister)
{
    auto emu = connected();
    struct Case {
        DP_AP port;
        DPAP_REG reg;
        unsigned read;
        unsigned write;
    };
    // A request byte is the register address (0, 4, 8 or 0xC) plus 1 for the AP and 2 for a read.
    // kApBd1 at address 4 thus gives 4 + 1 = 0x05 for the write and 4 + 1 + 2 = 0x07 for the read.
    const Case cases[] = {{kPortDp, kDpCtrlStat, 0x06, 0x04}, {kPortDp, kDpSelect, 0x0A, 0x08},
                          {kPortDp, kDpRdBuff, 0x0E, 0x0C},   {kPortAp, kApCsw, 0x03, 0x01},
                          {kPortAp, kApBd1, 0x07, 0x05},      {kPortAp, kAp08, 0x0B, 0x09},
                          {kPortAp, kApBd3, 0x0F, 0x0D}};
    for (const Case &c : cases) {
        fake->calls.clear();
        EXPECT_EQ(emu->EmuWriteDPorAP(c.port, c.reg, 7, 0), nullptr);
        // Queued without a start, so the reads of the whole loop pile up in the records;
        // GetNumReads after each one fetches the server's count for comparison with them.
        EXPECT_EQ(emu->EmuReadDPorAP(c.port, c.reg, nullptr, nullptr, false, 0), nullptr);
        EXPECT_EQ(calls(), "QueueWriteDPAP 0 " + std::to_string(c.write) + " 7\nQueueReadDPAP 0 " +
                               std::to_string(c.read) + "\nGetNumReads 0\n");
    }
    EXPECT_EQ(emu->EmuCheckForResults(true), nullptr);
    fake->calls.clear();
    // A read at DP address 0 is an ordinary queued read with request 0x02, although a write to the
    // same address turns into ClearErrors.
    EXPECT_EQ(emu->EmuReadDPorAP(kPortDp, kDpIdAbort, nullptr, nullptr, false, 0), nullptr);
    EXPECT_EQ(calls(), "QueueReadDPAP 0 2\nGetNumReads 0\n");
}

TEST_F(TransfersTest, ReadWhileNotConnectedTagsTheNextRecordAndCallsNothing)
{
    auto emu = make();
    unsigned value = 0;
    EXPECT_STREQ(emu->EmuReadDPorAP(kPortAp, kApDrw, &value, nullptr, true, 0x77),
                 "Ee(02). Not connected to emulator.");
    // The refused read still stores its tag in the first record; the length stays 0 because no
    // data stands behind it.
    EXPECT_EQ(emu->pending_read(0).tag, 0x77u);
    EXPECT_EQ(emu->pending_read(0).length, 0u);
    EXPECT_EQ(calls(), "");
}

TEST_F(TransfersTest, SendNowWithNothingQueuedCallsNothing)
{
    auto emu = connected();
    EXPECT_EQ(emu->EmuSendNow(true), nullptr);
    EXPECT_EQ(calls(), "");
}

TEST_F(TransfersTest, HeldResultsReachTheirDestinationsInQueueOrder)
{
    auto emu = connected();
    unsigned values[5] = {};
    for (unsigned i = 0; i < 3; ++i)
        ASSERT_EQ(emu->EmuReadDPorAP(kPortAp, kApDrw, &values[i], nullptr, false, 0), nullptr);
    // The first start takes 10, 11 and 12 for the three reads queued so far. The second takes 13
    // and 14, so a wrong copy order would show up as swapped values.
    fake->read_values = {10, 11, 12, 13, 14};
    ASSERT_EQ(emu->EmuSendNow(true), nullptr);
    EXPECT_TRUE(emu->results_held());
    // A read queued while results are held is not refused and lands after them.
    ASSERT_EQ(emu->EmuReadDPorAP(kPortAp, kApDrw, &values[3], nullptr, false, 0), nullptr);
    ASSERT_EQ(emu->EmuReadDPorAP(kPortAp, kApDrw, &values[4], nullptr, true, 0), nullptr);
    EXPECT_EQ(values[0], 10u);
    EXPECT_EQ(values[2], 12u);
    EXPECT_EQ(values[3], 13u);
    EXPECT_EQ(values[4], 14u);
    EXPECT_FALSE(emu->EmuAnyToSend());
}

TEST_F(TransfersTest, ThreeHeldResultsAreCopiedByCheckForResults)
{
    auto emu = connected();
    unsigned values[3] = {};
    for (unsigned &v : values)
        ASSERT_EQ(emu->EmuReadDPorAP(kPortDp, kDpCtrlStat, &v, nullptr, false, 0), nullptr);
    fake->read_values = {1, 2, 3};
    // The fake hands over 1, 2 and 3 during this start. What is left for EmuCheckForResults is the
    // copy, hence no second StartTransfers in its log.
    ASSERT_EQ(emu->EmuSendNow(false), nullptr);
    fake->calls.clear();
    ASSERT_EQ(emu->EmuCheckForResults(true), nullptr);
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[1], 2u);
    EXPECT_EQ(values[2], 3u);
    EXPECT_EQ(calls(), "GetNumReads 0\n") << "nothing new was queued, nothing is started";
}

TEST_F(TransfersTest, AFaultStatusNeverOverwritesDeliveredData)
{
    auto emu = connected();
    unsigned first = 0, second = 0;
    ASSERT_EQ(emu->EmuReadDPorAP(kPortAp, kApDrw, &first, nullptr, false, 0), nullptr);
    fake->read_values = {0x12345678};
    // Two reads are queued when the start comes, but the fake runs min(2, 1) = 1 of them and then
    // answers 5. The completed first read must be delivered although the call as a whole reports
    // the fault.
    fake->executed = 1;
    fail("StartTransfers", {5});
    const char *text = emu->EmuReadDPorAP(kPortAp, kApDrw, &second, nullptr, true, 0);
    EXPECT_STREQ(text, "Nn(05). Wire ACK Fault in DAP access");
    EXPECT_EQ(first, 0x12345678u);
}

// What a failed start leaves queued in the server is cancelled, whichever
// call started it; a start that succeeds leaves nothing to cancel.
TEST_F(TransfersTest, AFailedStartCancelsTheServersQueue)
{
    auto emu = connected();
    ASSERT_EQ(emu->EmuReadDPorAP(kPortAp, kApDrw, nullptr, nullptr, false, 0), nullptr);
    fail("StartTransfers", {5});
    fake->calls.clear();
    EXPECT_STREQ(emu->EmuCheckForResults(true), "Nn(05). Wire ACK Fault in DAP access");
    // The last number of StartTransfers is the count of reads: 1 here, and 0 further down where
    // just a write is waiting. A queue of writes alone has to be started, and cancelled on
    // failure, in the same way.
    EXPECT_EQ(calls(), "GetNumReads 0\nStartTransfers 0 1\nCancelTransfers 0\n");
    ASSERT_EQ(emu->EmuWriteDPorAP(kPortAp, kApTar, 0x100, 0), nullptr);
    fail("StartTransfers", {7});
    fake->calls.clear();
    EXPECT_NE(emu->EmuSendNow(false), nullptr);
    EXPECT_EQ(calls(), "GetNumReads 0\nStartTransfers 0 0\nCancelTransfers 0\n");
    // The scripted statuses are used up by now, so this start answers 0 and no CancelTransfers may
    // follow.
    ASSERT_EQ(emu->EmuWriteDPorAP(kPortAp, kApTar, 0x100, 0), nullptr);
    fake->calls.clear();
    EXPECT_EQ(emu->EmuSendNow(false), nullptr);
    EXPECT_EQ(calls(), "GetNumReads 0\nStartTransfers 0 0\n");
}

// Takes each status through a start by EmuSendNow, a start by an immediate read and a repeat
// write. The expected text comes from StatusText too, so the test pins that the status is passed
// on unchanged, not how it is worded.
TEST_F(TransfersTest, UnlistedStatusesAreFailures)
{
    for (unsigned status : {162u, 165u, 173u, 177u, 178u, 240u}) {
        auto emu = connected();
        ASSERT_EQ(emu->EmuWriteDPorAP(kPortDp, kDpSelect, 0, 0), nullptr);
        fail("StartTransfers", {status});
        EXPECT_STREQ(emu->EmuSendNow(true), Client_lib::StatusText(static_cast<unsigned char>(status))) << status;
        unsigned value = 0;
        fail("StartTransfers", {status});
        EXPECT_STREQ(emu->EmuReadDPorAP(kPortDp, kDpCtrlStat, &value, nullptr, true, 0),
                     Client_lib::StatusText(static_cast<unsigned char>(status)));
        fail("RepeatWriteDPAP", {status});
        unsigned words[2] = {};
        EXPECT_STREQ(emu->EmuWriteMultipleAPData(2, words), Client_lib::StatusText(static_cast<unsigned char>(status)));
    }
}

// The limit applies to reads held at one time. With kPendingReadCount records in use the next read
// is refused before a client call is made, and EmuCheckForResults makes room again.
TEST_F(TransfersTest, ReadsBeyondTheRecordArrayAreRefused)
{
    auto emu = connected();
    for (unsigned i = 0; i < Emu_if_quiver::kPendingReadCount; ++i)
        ASSERT_EQ(emu->EmuReadDPorAP(kPortAp, kApDrw, nullptr, nullptr, false, 0), nullptr) << i;
    fake->calls.clear();
    EXPECT_STREQ(emu->EmuReadDPorAP(kPortAp, kApDrw, nullptr, nullptr, false, 0), "Ee(41). Invalid Buffer Size");
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(emu->EmuCheckForResults(true), nullptr);
    EXPECT_EQ(emu->EmuReadDPorAP(kPortAp, kApDrw, nullptr, nullptr, false, 0), nullptr);
}

TEST_F(TransfersTest, ServerCountingFewerReadsIsAnInvalidTransfer)
{
    auto emu = connected();
    ASSERT_EQ(emu->EmuReadDPorAP(kPortAp, kApDrw, nullptr, nullptr, false, 0), nullptr);
    // The next read raises the fake's count from 0 to 1 while the interface expects 2. Results are
    // matched to destinations by queue order, so a lost read would shift the values; the call
    // fails instead.
    fake->queued_reads = 0; // the server lost the queue
    CaptureStderr();
    const char *text = emu->EmuReadDPorAP(kPortAp, kApDrw, nullptr, nullptr, false, 0);
    EXPECT_EQ(GetCapturedStderr(), "Nc: invalid server read transfer - expect: 2, actual: 1\n");
    EXPECT_STREQ(text, "Ee(47). Invalid Transfer");
}

// The call returns null in both halves, so a caller has to look at the acknowledge to learn about
// a fault. Bit 0x20 gone after the clear gives ACK_OK, bit 0x20 still set gives ACK_FAULT.
TEST_F(TransfersTest, FaultedDpWaitReadThatClearsIsSuccessWithAckOk)
{
    auto emu = connected();
    unsigned value = 0;
    unsigned char ack = 0;
    fail("StartTransfers", {5});
    fake->clear_answers = {{0x20, 0}, {0, 0}};
    EXPECT_EQ(emu->EReadWriteDPWait(kDoRead, kApDrw, &ack, &value, false), nullptr);
    EXPECT_EQ(ack, Emu_if::ACK_OK);
    // Still faulting once cleared: the acknowledge says FAULT.
    fail("StartTransfers", {5});
    // Assigning replaces the whole queue, so a pair left over from the first half cannot be used
    // here.
    fake->clear_answers = {{0x20, 0x20}, {0x20, 0x20}};
    EXPECT_EQ(emu->EReadWriteDPWait(kDoRead, kApDrw, &ack, &value, false), nullptr);
    EXPECT_EQ(ack, Emu_if::ACK_FAULT);
}

// The value written is 0x50000000, the two power-up requests, plus the mask in bits 8 to 11 and a
// mode bit: 8 when the last argument is false, 4 when it is true. Mask 0x3 with true gives 0x300 +
// 4 = 0x304. Switching off drops mask and mode but must keep the power requests.
TEST_F(TransfersTest, SetClrVerifyValues)
{
    auto emu = connected();
    EXPECT_EQ(emu->EmuSetClrVerify(true, 0xF, false), nullptr);
    EXPECT_EQ(emu->EmuSetClrVerify(true, 0x3, true), nullptr);
    EXPECT_EQ(emu->EmuSetClrVerify(false, 0xF, true), nullptr);
    // Bit 16 marks a minimal debug port, which has no pushed transfers, so even a request to
    // switch on writes just the power bits.
    emu->dp_identification = 0x0BB11477 | 0x10000;
    EXPECT_EQ(emu->EmuSetClrVerify(true, 0xF, false), nullptr);
    EXPECT_EQ(calls(),
              "QueueWriteDPAP 0 4 1342181128\n" // 0x50000F08
              "QueueWriteDPAP 0 4 1342178052\n" // 0x50000304
              "QueueWriteDPAP 0 4 1342177280\n" // 0x50000000
              "QueueWriteDPAP 0 4 1342177280\n");
}

TEST_F(TransfersTest, RepeatTransfersReleaseTheLockOnEveryPath)
{
    auto emu = connected();
    unsigned words[4] = {};
    EXPECT_EQ(emu->EmuReadMultipleAPData(4, words, 0), nullptr);
    // The fake fills repeat reads with 0xA5A50000 + index, so the last of four words ends in 3.
    EXPECT_EQ(words[3], 0xA5A50003u);
    // A queued write fails to start: the repeat is not sent.
    ASSERT_EQ(emu->EmuWriteDPorAP(kPortAp, kApTar, 0x100, 0), nullptr);
    // The text shows the status in hexadecimal: 64 is 0x40.
    fail("StartTransfers", {64});
    EXPECT_STREQ(emu->EmuWriteMultipleAPData(4, words), "Ee(40). Invalid Parameter");
    // WAIT on the repeat: cleared; STICKYERR found makes it a wire error.
    fail("RepeatReadDPAP", {7});
    fake->clear_answers = {{0x20, 0}};
    EXPECT_STREQ(emu->EmuReadMultipleAPData(4, words, 0), "Ee(04). Wire Error");
    fail("RepeatWriteDPAP", {5});
    // A 4 from ClearErrors leads to another try; the 2 of that second try is what the caller gets
    // to see.
    fail("ClearErrors", {4, 2});
    EXPECT_STREQ(emu->EmuWriteMultipleAPData(4, words), "Ee(02). Command Failed");
    // Without a destination nothing can be delivered.
    EXPECT_STREQ(emu->EmuReadMultipleAPData(4, nullptr, 7), "Ee(42). Not Supported");
    // Five repeat calls were made but four locks are counted: one was refused without taking the
    // lock. The counters catch a missing unlock that a returned text would not show.
    EXPECT_EQ(fake->locks, 4u);
    EXPECT_EQ(fake->unlocks, fake->locks);
}

TEST_F(TransfersTest, StickyWaitQuery)
{
    auto emu = connected();
    unsigned char summary = 0;
    // Bit 0x20 before the clear yields kStickyFault and the top bits yield kStickyPower.
    // Afterwards the error bits are gone, so the call succeeds.
    fake->clear_answers = {{0xF0000022, 0xF0000000}};
    EXPECT_EQ(emu->EmuGetClearStickyWait(&summary), nullptr);
    EXPECT_EQ(summary, kStickyFault | kStickyPower);
    fake->clear_answers = {{0x20, 0x20}};
    EXPECT_STREQ(emu->EmuGetClearStickyWait(&summary), "Ee(07). Bad ACK returned from status - wire error.");
    // The summary is written even when the call returns an error: kStickyPower from the previous
    // query has gone.
    EXPECT_EQ(summary, kStickyFault);
    fail("ClearErrors", {4, 0});
    fake->calls.clear();
    EXPECT_EQ(emu->EmuGetClearStickyWait(&summary), nullptr);
    EXPECT_EQ(calls(), "ClearErrors 0\nClearErrors 0\n");
}

TEST_F(TransfersTest, TaggedStickyQueryNeedsACallback)
{
    auto emu = connected();
    EXPECT_STREQ(emu->EmuGetClearStickyAPData(5, false), "Ee(09). No registered input callback.");
    emu->EmuRegisterAPDataCB(nullptr, [](Emu_if *, int, unsigned *, unsigned char, unsigned) {});
    fake->calls.clear();
    EXPECT_EQ(emu->EmuGetClearStickyAPData(5, true), nullptr);
    // In order: read CTRL/STAT (0x06), clear the errors, write the power requests 0x50000000, read
    // AP address 4 (0x07). The status is queued ahead of the clear so that it can still show the
    // errors. Both reads carry tag 5 for the callback.
    EXPECT_EQ(calls(), "QueueReadDPAP 0 6\nGetNumReads 0\nClearErrors 0\nQueueWriteDPAP 0 4 1342177280\n"
                       "QueueReadDPAP 0 7\nGetNumReads 0\n");
    EXPECT_EQ(emu->pending_read(0).tag, 5u);
    EXPECT_EQ(emu->pending_read(1).tag, 5u);
}

// SetUp removes the trace variable, so the test sets it itself, and TearDown removes it again for
// the tests that follow. Registers are traced as port and address: AP4 for kApTar, APC for kApDrw.
TEST_F(TransfersTest, TraceLines)
{
    ::setenv("VYR_DEBUG_TRACE", "0x80000", 1);
    auto emu = connected();
    CaptureStderr();
    (void)emu->EmuWriteDPorAP(kPortAp, kApTar, 0x20, 0);
    (void)emu->EmuReadDPorAP(kPortAp, kApDrw, nullptr, nullptr, true, 0);
    const std::string out = GetCapturedStderr();
    EXPECT_NE(out.find("Nc: emu QueueWrite 0 AP4:wr 0x20\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Nc: emu QueueRead 0 APC:rd\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Nc: emu StartTransfers 0 1\n"), std::string::npos) << out;
}

} // namespace
