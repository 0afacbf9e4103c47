// The probe manager and probe API against simulated HID probes served by the
// targetsim daemon, with a stand-in driver for the wire.
#include "probeserver/api/probe_api.h"
#include "probeserver/transports/sim_hid_backend.h"

#include "fake_probe_driver.h"
#include "server_process.h"
#include "sim_daemon.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quiver::probes;
using namespace quiver::probe::status;
using quiver::test::FakeProbeDriver;
using quiver::test::kSimHidRow;

namespace {

// Each test starts the simulated daemon, loads a probe table and then drives the manager or the
// API. Both work on the same probe records, so a change made through api_ can be checked through
// manager_.
class ProbeManagerTest : public ::testing::Test
{
protected:
    // Replaces the rows of any earlier table. Load errors are collected but not checked, so a
    // malformed row shows up later as a missing record.
    void table(const std::string &rows)
    {
        folder_.write("probetable.csv",
                      "// VID, PID, packet, SWD, JTAG, SWV, ETM, BOOT, type, page, iface, release\n" + rows);
        std::string errors;
        manager_.loadTable(folder_.path() / "probetable.csv", errors);
    }
    // Copies the UTF-16 serials cell by cell into narrow strings, which is exact for ASCII serials
    // alone. The order is that of the records, so position 0 is probe index 1.
    std::vector<std::string> serials() const
    {
        std::vector<std::string> out;
        for (const auto &record : manager_.probes())
            out.emplace_back(record->serialNumber.begin(), record->serialNumber.end());
        return out;
    }
    // Removes one device while the daemon keeps serving the others. The manager's records change
    // at the next enumerate. A failed ASSERT here returns from this helper, not from the test that
    // called it.
    void unplug(const std::string &serial)
    {
        TargetSim::SimClient control;
        ASSERT_TRUE(control.connect(daemon_.socket()));
        ASSERT_EQ(control.control("unplug " + serial).value_or(""), "ok");
    }
    // Runs `work` on a thread of its own, as another session would.
    template <typename Work>
    static void onOtherThread(Work work)
    {
        // Joining before returning lets the work use the test's locals and fixture by reference,
        // and fixes the order: all its steps are done before the caller's next line.
        std::thread(work).join();
    }

    // The declaration order matters: backend_ needs daemon_ for its socket, manager_ needs
    // backend_ and driver_, and api_ needs manager_. Destruction runs the other way, so users go
    // before what they use.
    quiver::test::TempFolder folder_;
    quiver::test::SimDaemon daemon_;
    quiver::transports::SimHidBackend backend_{daemon_.socket()};
    FakeProbeDriver driver_;
    ProbeManager manager_{backend_, ProbeDrivers{&driver_, nullptr, nullptr}};
    ProbeApi api_{manager_, ProbeApiSettings{}};
};

// Eight records is the limit: the ninth device is left out without an error status, and index 9 is
// out of range.
TEST_F(ProbeManagerTest, NineDevicesGiveEightRecords)
{
    daemon_.start({"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"});
    table(kSimHidRow);
    std::size_t count = 0;
    ASSERT_EQ(manager_.enumerate(&count), kOk);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(serials(), (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"}));
    // Probe indexes start at 1 while the vector starts at 0, hence the index - 1.
    for (std::uint32_t index = 1; index <= 8; ++index)
        EXPECT_EQ(manager_.probes()[index - 1]->index, index);
    EXPECT_EQ(manager_.checkIndex(9), kInvalidProbeIndex);

    const ProbeRecord &first = *manager_.probes()[0];
    EXPECT_EQ(first.vendorId, 0x1209);
    EXPECT_EQ(first.productId, 0xDA42);
    EXPECT_EQ(first.usagePage, 0xFF00);
    EXPECT_EQ(first.description, u"Simulated CMSIS-DAP");
    EXPECT_EQ(first.manufacturer, u"Quiver Test Equipment");
    EXPECT_EQ(first.devicePath, "sim-hid:S1");
    EXPECT_EQ(first.transportType, TransportType::CmsisDap);
    EXPECT_EQ(first.bulk, 0);
    EXPECT_EQ(first.hasBootCtrl, 1);
    EXPECT_EQ(first.isOpen, 0);
}

TEST_F(ProbeManagerTest, LongDeviceTextsAreCutToTheirFields)
{
    // 300 characters exceed both fields. The path field also has to hold the 8 characters of
    // "sim-hid:", so it keeps fewer serial characters than its own size suggests.
    const std::string serial(300, 'S');
    daemon_.start({serial});
    table(kSimHidRow);
    ASSERT_EQ(manager_.enumerate(), kOk);
    const ProbeRecord &record = *manager_.probes().at(0);
    EXPECT_EQ(record.serialNumber, std::u16string(kTextCells - 1, u'S'));
    EXPECT_EQ(record.devicePath.size(), kPathCells - 1);
    EXPECT_EQ(record.devicePath, ("sim-hid:" + serial).substr(0, kPathCells - 1));
}

TEST_F(ProbeManagerTest, OneDeviceReachedThroughTwoRowsIsRecordedOnce)
{
    daemon_.start({"ONE"});
    // The added row names the same vendor and product but has 0 in the JTAG column, so hasJtag
    // tells which row made the record.
    table(std::string(kSimHidRow) + "0x1209, 0xDA42, 64, 1, 0, 0, 0, 0, \"simulated\", 0xFF00, -1, 0x0100\n");
    std::size_t count = 0;
    ASSERT_EQ(manager_.enumerate(&count), kOk);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(manager_.probes()[0]->hasJtag, 1); // the first row that found it
}

TEST_F(ProbeManagerTest, RowsKeepOnlyTheDevicesThatMatchThem)
{
    daemon_.start({"ONE"});
    struct Case {
        const char *row;
        std::size_t records;
    };
    const Case cases[] = {
        {"0x1209, 0xDA42, 64, 1, 1, 0, 0, 0, CMSIS-DAP, 0xFF00, -1, 0x0100\n", 1},        // release given
        {"0x1209, 0xDA42, 64, 1, 1, 0, 0, 0, CMSIS-DAP, 0xFF00, -1, 0x0200\n", 0},        // other release
        {"0x1209, 0xDA42, 64, 1, 1, 0, 0, 0, CMSIS-DAP, 0xFF01, -1, 0xFFFF\n", 0},        // other usage page
        {"0x1209, 0xDA42, 64, 1, 1, 0, 0, 0, QUIVER, 0xFF00, -1, 0xFFFF\n", 0},           // not in the product text
        {"0x1209, 0xDA43, 64, 1, 1, 0, 0, 0, CMSIS-DAP, 0xFF00, -1, 0xFFFF\n", 0},        // other product ID
        {"0x1209, 0xDA42, 64, 1, 1, 0, 0, 0, HID, 0xFF00, -1, 0xFFFF\n", 0},              // driver-library row
        {"0x1209, 0xDA42, 64, 1, 1, 0, 0, 0, CMSIS-DAP#WINUSB, 0xFF00, -1, 0xFFFF\n", 0}, // bulk row
    };
    for (const Case &c : cases) {
        table(c.row);
        // Starting at 99 proves that enumerate writes the count even when it is 0. A table whose
        // rows match nothing still gives kOk, unlike an empty table.
        std::size_t count = 99;
        ASSERT_EQ(manager_.enumerate(&count), kOk) << c.row;
        EXPECT_EQ(count, c.records) << c.row;
    }
}

TEST_F(ProbeManagerTest, EmptyTableGivesItsStatus)
{
    daemon_.start({"ONE"});
    // No table was loaded, so the device that is present cannot be recorded.
    EXPECT_EQ(manager_.enumerate(), kProbeTableNotFound);
    // With no records, 0 and 1 report that nothing is connected, but 9 lies beyond the limit of
    // eight and is invalid regardless. Once a probe is recorded, an index past the last one is
    // invalid too, as 2 is in the next test.
    EXPECT_EQ(manager_.checkIndex(1), kProbeNotConnected);
    EXPECT_EQ(manager_.checkIndex(0), kProbeNotConnected);
    EXPECT_EQ(manager_.checkIndex(9), kInvalidProbeIndex);
}

TEST_F(ProbeManagerTest, OpenAndCloseGiveTheirStatuses)
{
    daemon_.start({"ONE"});
    table(kSimHidRow);
    ASSERT_EQ(manager_.enumerate(), kOk);
    EXPECT_EQ(manager_.checkIndex(2), kInvalidProbeIndex);
    EXPECT_EQ(manager_.close(1), kProbeNotOpen);
    ASSERT_EQ(manager_.open(1), kOk);
    EXPECT_EQ(manager_.find(1)->packetSize, 64u); // the device's, not the row's
    EXPECT_EQ(manager_.open(1), kProbeAlreadyOpen);
    EXPECT_EQ(manager_.open(2), kInvalidProbeIndex);
    // A probe opened through the manager holds no core reference, so close succeeds at once.
    // Closing it again gives the same status as closing one that was never opened.
    EXPECT_EQ(manager_.close(1), kOk);
    EXPECT_FALSE(manager_.isOpen(1));
    EXPECT_EQ(manager_.close(1), kProbeNotOpen);
}

TEST_F(ProbeManagerTest, OpenProbeTalksOverTheHidReports)
{
    daemon_.start({"ONE"});
    table(kSimHidRow);
    ASSERT_EQ(manager_.enumerate(), kOk);
    ASSERT_EQ(manager_.open(1), kOk);
    ProbeRecord &record = *manager_.find(1);
    // The request starts at command[1], whereas the reply is read from answer[0]; mixing up the
    // two offsets shifts every byte.
    record.command[1] = 0x00; // DAP_Info
    record.command[2] = 0xFF; // packet size
    ASSERT_TRUE(record.io->write(record.command, record.packetSize));
    ASSERT_GT(record.io->read(record.answer, record.packetSize), 0u);
    EXPECT_EQ(record.answer[0], 0x00);
    EXPECT_EQ(record.answer[1], 2);
    // The two payload bytes are little-endian: 0x40 | 0x00 << 8 is 64. The shift binds tighter
    // than the OR, so no parentheses are needed.
    EXPECT_EQ(record.answer[2] | record.answer[3] << 8, 64);
}

TEST_F(ProbeManagerTest, ClosingWithAReferenceIsRefused)
{
    daemon_.start({"ONE"});
    table(kSimHidRow);
    // No enumerate comes first: connecting lists the probes itself, opens the probe and takes one
    // reference.
    ASSERT_EQ(api_.connectProbeCore(1, 0, 1), kOk);
    EXPECT_EQ(manager_.close(1), kProbeInUse);
    EXPECT_TRUE(manager_.isOpen(1));
    // kProbeNotOpen describes the state after the call, not a failure: the count fell from 1 to 0
    // and the probe was closed.
    EXPECT_EQ(api_.disconnectProbeCore(1, 0), kProbeNotOpen); // the last reference closes it
    EXPECT_FALSE(manager_.isOpen(1));
    EXPECT_EQ(driver_.disconnects, 1);
}

TEST_F(ProbeManagerTest, ReEnumerationKeepsOpenProbesOpen)
{
    daemon_.start({"A", "B"});
    table(kSimHidRow);
    ASSERT_EQ(manager_.enumerate(), kOk);
    ASSERT_EQ(manager_.open(2), kOk);
    // Kept for comparison and never dereferenced. An equal address after the second enumerate
    // shows that the open transport was not replaced.
    const auto *transport = manager_.find(2)->transport.get();
    ASSERT_EQ(manager_.enumerate(), kOk);
    ASSERT_TRUE(manager_.isOpen(2));
    EXPECT_EQ(manager_.find(2)->transport.get(), transport);
    EXPECT_EQ(manager_.find(2)->serialNumber, u"B");
}

TEST_F(ProbeManagerTest, UnplugAndReplugKeepTheIndexAndTheOpenState)
{
    daemon_.start({"A", "B"});
    table(kSimHidRow);
    ASSERT_EQ(api_.connectProbeCore(2, 0, 1), kOk);
    // Claims unit 5 for core 0, which sets bit 5 of claimMask, the value 32 checked after the
    // replug.
    ASSERT_EQ(api_.dwtRequest(2, 0, 5), kOk);

    unplug("B");
    // Losing a device is not an enumeration error. Record 2 stays in its place, marked as
    // disconnected, and API calls on it are refused while probe 1 goes on working.
    ASSERT_EQ(manager_.enumerate(), kOk);
    EXPECT_EQ(manager_.checkIndex(2), kProbeDisconnected);
    std::uint32_t value = 0;
    EXPECT_EQ(api_.readDpAp(2, 0, 2, value), kProbeDisconnected);
    EXPECT_EQ(manager_.checkIndex(1), kOk);

    // The same probe comes back after a new one was plugged in.
    daemon_.stop();
    // The daemon now offers C first, so plain discovery order would give C index 1. Matching by
    // serial returns A and B to 1 and 2, and C is appended as 3.
    daemon_.start({"C", "A", "B"});
    ASSERT_EQ(manager_.enumerate(), kOk);
    EXPECT_EQ(serials(), (std::vector<std::string>{"A", "B", "C"}));
    const ProbeRecord &back = *manager_.find(2);
    EXPECT_EQ(back.serialNumber, u"B");
    // References, core counts and claims survive the absence, so a client that held the probe can
    // continue with the same index. The wire state does not, and has to be set up again.
    EXPECT_TRUE(back.isOpen);
    EXPECT_EQ(back.referenceCount, 1u);
    EXPECT_EQ(back.cores[0].coreReferenceCount, 1u);
    EXPECT_EQ(back.cores[0].claimMask, 1u << 5);
    EXPECT_EQ(back.wireInitialized, 0); // the probe was power-cycled
    EXPECT_EQ(manager_.disconnectedCount(), 0u);
    EXPECT_EQ(api_.disconnectProbeCore(2, 0), kProbeNotOpen);
}

TEST_F(ProbeManagerTest, UnpluggedProbeThatNobodyHeldComesBackClosed)
{
    daemon_.start({"A"});
    table(kSimHidRow);
    ASSERT_EQ(manager_.enumerate(), kOk);
    daemon_.stop();
    // Enumerating with the daemon stopped still gives kOk; the known record is marked as
    // disconnected rather than removed.
    ASSERT_EQ(manager_.enumerate(), kOk);
    EXPECT_EQ(manager_.checkIndex(1), kProbeDisconnected);
    daemon_.start({"A"});
    ASSERT_EQ(manager_.enumerate(), kOk);
    EXPECT_EQ(manager_.checkIndex(1), kOk);
    EXPECT_FALSE(manager_.isOpen(1));
}

TEST_F(ProbeManagerTest, NewProbeDoesNotTakeTheIndexOfAnUnpluggedOne)
{
    daemon_.start({"A", "B"});
    table(kSimHidRow);
    ASSERT_EQ(manager_.enumerate(), kOk);
    daemon_.stop();
    daemon_.start({"C"});
    ASSERT_EQ(manager_.enumerate(), kOk);
    EXPECT_EQ(manager_.checkIndex(1), kProbeDisconnected);
    EXPECT_EQ(manager_.checkIndex(2), kProbeDisconnected);
    // Both old slots are unoccupied, yet C gets 3. Reusing 1 or 2 would point a client that still
    // holds the old index at a different probe.
    EXPECT_EQ(manager_.indexBySerial(u"C"), 3u);
}

TEST_F(ProbeManagerTest, ReleaseWhileUnpluggedLeavesTheProbeFreeOnItsReturn)
{
    daemon_.start({"A"});
    table(kSimHidRow);
    ASSERT_EQ(api_.connectProbeCore(1, 0, 1), kOk);
    daemon_.stop();
    ASSERT_EQ(manager_.enumerate(), kOk);
    // The status reports the missing probe, but the release still counts: the probe and core
    // references both drop to 0, so the probe is not reopened when it returns.
    EXPECT_EQ(api_.disconnectProbeCore(1, 0), kProbeDisconnected);
    daemon_.start({"A"});
    ASSERT_EQ(manager_.enumerate(), kOk);
    ASSERT_EQ(manager_.checkIndex(1), kOk);
    EXPECT_FALSE(manager_.isOpen(1));
    EXPECT_EQ(manager_.find(1)->referenceCount, 0u);
    EXPECT_EQ(manager_.find(1)->cores[0].coreReferenceCount, 0u);
}

TEST_F(ProbeManagerTest, QueueHoldsEightThousandOneHundredNinetyOneEntries)
{
    daemon_.start({"A"});
    table(kSimHidRow);
    ASSERT_EQ(api_.connectProbeCore(1, 0, 1), kOk);
    // kQueueCapacity is 8192, and one fewer entry fits. Reads and writes share this limit, so a
    // queue filled with 8191 reads refuses a write as well.
    for (std::uint32_t i = 0; i < kQueueCapacity - 1; ++i)
        ASSERT_EQ(api_.queueRead(1, 0, 0x0F), kOk) << i;
    EXPECT_EQ(api_.queueRead(1, 0, 0x0F), kTransferQueueFull);
    EXPECT_EQ(api_.queueWrite(1, 0, 0x0D, 1), kTransferQueueFull);
    std::uint32_t reads = 0;
    EXPECT_EQ(api_.queuedReads(1, reads), kOk);
    EXPECT_EQ(reads, 8191u);
    EXPECT_EQ(api_.cancelTransfers(1), kOk);
    // kOk with 0 reads shows that cancelling empties the queue but keeps it; a thread without a
    // queue would get kInvalidApIndex.
    EXPECT_EQ(api_.queuedReads(1, reads), kOk);
    EXPECT_EQ(reads, 0u);
}

TEST_F(ProbeManagerTest, QueueStatusesWithoutAQueueOrAWire)
{
    daemon_.start({"A"});
    table(kSimHidRow);
    ASSERT_EQ(manager_.enumerate(), kOk);
    // The 7 shows that the count is reset to 0 even when the call fails, so a caller does not see
    // a stale number.
    std::uint32_t count = 7;
    EXPECT_EQ(api_.queuedReads(1, count), kInvalidApIndex);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(api_.queuedWrites(1, count), kInvalidApIndex);
    EXPECT_EQ(api_.queueRead(1, 0, 0x0F), kProbeNotOpen);
    // Opening through the manager does not connect the wire, so the status moves from
    // kProbeNotOpen to kWireNotConnected. Queueing needs connectProbeCore first.
    ASSERT_EQ(manager_.open(1), kOk);
    EXPECT_EQ(api_.queueRead(1, 0, 0x0F), kWireNotConnected);
    EXPECT_EQ(api_.queueWrite(1, 0, 0x0D, 0), kWireNotConnected);
    EXPECT_EQ(api_.cancelTransfers(1), kWireNotConnected);
    // Index 0 is refused here even though a probe is open; it does not stand for the first probe
    // as it does in connectProbeCore.
    EXPECT_EQ(api_.queueRead(0, 0, 0x0F), kProbeNotConnected);
    EXPECT_EQ(api_.queueRead(9, 0, 0x0F), kInvalidProbeIndex);
}

TEST_F(ProbeManagerTest, ThreadsSeeOnlyTheirOwnQueuedTransfers)
{
    daemon_.start({"A"});
    table(kSimHidRow);
    ASSERT_EQ(api_.connectProbeCore(1, 0, 1), kOk);
    ASSERT_EQ(api_.queueRead(1, 0, 0x03), kOk);
    ASSERT_EQ(api_.queueWrite(1, 0, 0x0D, 5), kOk);
    ASSERT_EQ(api_.queueRead(1, 0, 0x0F), kOk);

    onOtherThread([this] {
        std::uint32_t count = 0;
        EXPECT_EQ(api_.queuedReads(1, count), kInvalidApIndex); // never connected
        // The second session joins the open probe with another priority and gets a queue of its
        // own. Its run returns 1 read, leaving the three entries of the first thread untouched.
        ASSERT_EQ(api_.connectProbeCore(1, 0, 2), kOk);
        ASSERT_EQ(api_.queueRead(1, 0, 0x07), kOk);
        std::vector<std::uint32_t> words(4);
        std::uint32_t read = 0;
        ASSERT_EQ(api_.startTransfers(1, 0, words, read), kOk);
        ASSERT_EQ(read, 1u);
        EXPECT_EQ(words[0], FakeProbeDriver::readValue(0x07, 0));
        // Has to run on the thread whose session ends, because queues are kept by thread.
        api_.sessionEnded();
    });

    std::vector<std::uint32_t> words(4);
    std::uint32_t read = 0;
    ASSERT_EQ(api_.startTransfers(1, 0, words, read), kOk);
    // Three entries ran but the write returns no word, so 2 values come back. The write still
    // takes position 1, which is why the second read is expected from position 2.
    ASSERT_EQ(read, 2u);
    EXPECT_EQ(words[0], FakeProbeDriver::readValue(0x03, 0));
    EXPECT_EQ(words[1], FakeProbeDriver::readValue(0x0F, 2));
    EXPECT_EQ(manager_.queues(1).activeCount(), 1u); // the other session's queue went with it
}

TEST_F(ProbeManagerTest, EndedSessionLeavesNoQueueForItsThreadId)
{
    daemon_.start({"A"});
    table(kSimHidRow);
    ASSERT_EQ(api_.connectProbeCore(1, 0, 1), kOk);
    ASSERT_EQ(api_.queueRead(1, 0, 0x03), kOk);
    api_.sessionEnded();
    // A new session on a thread with the same id starts without stale entries.
    std::uint32_t count = 0;
    // The call comes from the same thread, so the id is unchanged; the status is the one for a
    // thread that never connected.
    EXPECT_EQ(api_.queuedReads(1, count), kInvalidApIndex);
}

TEST_F(ProbeManagerTest, PriorityZeroIsTakenOnce)
{
    daemon_.start({"A"});
    table(kSimHidRow);
    ASSERT_EQ(api_.connectProbeCore(1, 0, 0), kOk);
    // The main thread still holds priority 0 on this core, so a second session asking for it is
    // refused. The count of 1 below shows that the refused attempt left no reference behind.
    onOtherThread([this] { EXPECT_EQ(api_.connectProbeCore(1, 0, 0), kCorePriorityTaken); });
    EXPECT_EQ(manager_.find(1)->referenceCount, 1u);
}

TEST_F(ProbeManagerTest, SerialLookUpListsProbesThatAreNotKnownYet)
{
    // A client's first request may be the look-up: nothing has listed the probes.
    daemon_.start({"A", "B"});
    table(kSimHidRow);
    // The look-up enumerates by itself when it has to. Indexes start at 1, which leaves 0 free to
    // mean that no probe has that serial.
    EXPECT_EQ(manager_.indexBySerial(u"B"), 2u);
    EXPECT_EQ(manager_.indexBySerial(u"Z"), 0u);
    // The explicit length 2 keeps the NUL inside the string, so the comparison covers two
    // characters and does not match "B".
    EXPECT_EQ(manager_.indexBySerial(std::u16string(u"B\0", 2)), 0u) << "the terminator is not part of the serial";
}

TEST_F(ProbeManagerTest, ConnectWithIndexZeroOpensTheFirstProbe)
{
    daemon_.start({"A", "B"});
    table(kSimHidRow);
    // Index 0 selects the first probe, and the core value 0xFFFFFFFF opens it without connecting a
    // core, so no reference is taken.
    EXPECT_EQ(api_.connectProbeCore(0, 0xFFFFFFFF, 0), kOk);
    EXPECT_TRUE(manager_.isOpen(1));
    EXPECT_FALSE(manager_.isOpen(2));
    EXPECT_EQ(manager_.find(1)->referenceCount, 0u); // open only
    EXPECT_EQ(api_.connectProbeCore(9, 0, 0), kInvalidProbeIndex);
    EXPECT_EQ(manager_.indexBySerial(u"B"), 2u);
    EXPECT_EQ(manager_.indexBySerial(u"Z"), 0u);
}

TEST_F(ProbeManagerTest, CorePartsNameThemselvesAndSetTheirWrap)
{
    EXPECT_STREQ(corePartName(0xC27), "M7");
    EXPECT_STREQ(corePartName(0xC60), "M0+");
    EXPECT_STREQ(corePartName(0xD21), "M33");
    // An unknown part gives a null pointer, so callers must check before using the name as text.
    // transportTypeName differs: it returns "UNKNOWN" for None.
    EXPECT_EQ(corePartName(0x123), nullptr);
    // The wrap depends on the part: 1024 for 0xC27 but 4096 for 0xC24, so one fixed value would
    // not suit both.
    EXPECT_EQ(addrIncForPart(0xC27), 1024u);
    EXPECT_EQ(addrIncForPart(0xC24), 4096u);
    EXPECT_STREQ(transportTypeName(TransportType::CmsisDap), "CMSIS-DAP");
    EXPECT_STREQ(transportTypeName(TransportType::None), "UNKNOWN");
}

} // namespace
