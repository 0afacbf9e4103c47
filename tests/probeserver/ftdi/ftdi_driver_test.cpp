// The FTDI MPSSE driver against simulated chips whose pins reach a
// simulated target through a bit-level SWD engine and a JTAG chain.
#include "probeserver/drivers/ftdi_driver.h"
#include "probeserver/probes/probe_manager.h"
#include "probeserver/transports/sim_hid_backend.h"

#include "armdebug/debug_registers.h"
#include "tests/probeserver/ftdi/ftdi_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quiver::probes;
using namespace quiver::probe::status;
using quiver::drivers::FtdiDriver;
using quiver::drivers::ListTransferSource;
using quiver::drivers::QueuedTransfer;
using quiver::test::TempFolder;
namespace reg = armdebug;
namespace mpsse = quiver::drivers::mpsse;

namespace {

// Both tables follow one rule: kHz = base / (2 * (1 + divisor)), where the base is the first
// argument in kHz. For a 12 MHz chip that gives 6000 at divisor 0 and 50 at divisor 119.
TEST(FtdiSpeedTable, TwelveAndSixtyMegahertzTables)
{
    std::vector<std::uint32_t> kHz;
    for (const auto &e : mpsse::speedTable(12'000, false))
        kHz.push_back(e.kHz);
    EXPECT_EQ(kHz, (std::vector<std::uint32_t>{6000, 3000, 2000, 1500, 1200, 1000, 750, 600, 500, 400, 300, 250, 200,
                                               150, 100, 50}));
    const auto h = mpsse::speedTable(60'000, true);
    // Stops here on a shorter table, since the checks below index up to entry 23.
    ASSERT_EQ(h.size(), 24u);
    EXPECT_EQ(h.front().kHz, 30'000u);
    EXPECT_EQ(h[21].kHz, 150u);
    EXPECT_EQ(h[21].clock, 1);
    EXPECT_EQ(h[22].kHz, 100u);
    // From this entry on the base is first divided by five: 60,000 / 5 = 12,000, and 12,000 / (2 *
    // (1 + 59)) = 100 kHz. The entry before it still uses the undivided clock: 60,000 / (2 * 200)
    // = 150 kHz.
    EXPECT_EQ(h[22].clock, 5);
    EXPECT_EQ(h[22].divisor, 59);
    EXPECT_EQ(h[23].kHz, 50u);
}

TEST(FtdiSpeedTable, SwdRequestBytes)
{
    // The byte holds the SWD header from its top bit down: start, APnDP, RnW, A2, A3, parity,
    // stop, park. A DPIDR read is 1 0 1 0 0 1 0 1, which is 0xA5.
    EXPECT_EQ(mpsse::swdRequest(reg::Dpidr::kRead), 0xA5);
    // A write to DRW at address 0xC sets APnDP, A2 and A3. Three ones make the parity bit 1, so
    // the header is 1 1 0 1 1 1 0 1, or 0xDD.
    EXPECT_EQ(mpsse::swdRequest(reg::Drw::kWrite), 0xDD);
}

// Runs the real driver and a real probe manager against a simulated chip. A test calls open()
// first, since record_ is null until then, next connects by SWD or JTAG, and then drives driver_
// directly with that record. What reached the chip is checked through the simulator's log.
class FtdiDriverTest : public quiver::test::FtdiSimTest
{
protected:
    // Serves the devices, lists them through an FTDI row and opens probe 1.
    void open(const std::vector<std::string> &devices, const std::vector<std::string> &options = {},
              const char *productId = "0x6010")
    {
        // Starts the daemon itself instead of calling serve(), which passes no options on; for
        // that reason the socket variable is set here too.
        daemon_.startWith(devices, options);
        ::setenv("QUIVER_SIM_SOCKET", daemon_.socket().c_str(), 1);
        // The row admits just one product ID, so a test that serves a 232h chip has to pass 0x6014
        // in place of the default.
        folder_.write("probetable.csv",
                      std::string("0x0403, ") + productId + ", 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n");
        ProbeManagerSettings settings;
        settings.libraryFolder = libraryFolder();
        backend_ = std::make_unique<quiver::transports::SimHidBackend>(daemon_.socket());
        // The FTDI driver is the only one supplied; the other two places stay null.
        manager_ = std::make_unique<ProbeManager>(*backend_, ProbeDrivers{nullptr, nullptr, &driver_}, settings);
        std::string errors;
        manager_->loadTable(folder_.path() / "probetable.csv", errors);
        ASSERT_EQ(manager_->enumerate(), kOk);
        ASSERT_EQ(manager_->open(1), kOk);
        // The record belongs to the manager and is borrowed here for the rest of the test.
        record_ = manager_->find(1);
        // Marks both protocols as present, so the same setup serves the SWD and the JTAG tests.
        record_->hasSwd = record_->hasJtag = 1;
    }
    // Returns the chip's log, one entry per line and oldest first, without the status line. An
    // answer of one line, such as "no daemon", gives an empty list.
    std::vector<std::string> log(const std::string &serial)
    {
        std::istringstream in(control("mpsse-log " + serial + " 100000"));
        std::vector<std::string> lines;
        std::string line;
        std::getline(in, line); // "ok"
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    // Counts entries equal to the whole text; a longer line that merely contains it doesn't count.
    static std::size_t count(const std::vector<std::string> &lines, const std::string &text)
    {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
    }
    void connectSwd()
    {
        std::uint32_t dpidr = 0;
        ASSERT_EQ(driver_.swdConnect(*record_, 0, 0, 0, dpidr), kOk);
        ASSERT_EQ(dpidr, 0x2BA01477u);
    }
    // Powers the debug port up and points the MEM-AP at word accesses.
    void powerUp()
    {
        // The order matters: the debug port has to be powered before its access port can be used,
        // and SELECT has to point at bank 0 of AP 0 before CSW is written there. With this CSW
        // value the address also advances after each DRW access, which the block tests rely on.
        ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::CtrlStat::kWrite, reg::CtrlStat::kPowerUp), kOk);
        ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Select::kWrite, 0), kOk);
        ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Csw::kWrite, 0x23000012), kOk);
    }

    TempFolder folder_;
    // Declared before manager_, as is backend_, so both outlive it: members are destroyed in
    // reverse order, and the manager is given a pointer to one and a reference to the other.
    FtdiDriver driver_;
    std::unique_ptr<quiver::transports::SimHidBackend> backend_;
    std::unique_ptr<ProbeManager> manager_;
    ProbeRecord *record_ = nullptr;
};

TEST_F(FtdiDriverTest, OneMegahertzOnTheTwelveMegahertzChip)
{
    open({"ftdi:OLD:2232c"});
    ASSERT_EQ(driver_.setSpeed(*record_, 1'000'000), kOk);
    std::uint32_t hz = 0;
    ASSERT_EQ(driver_.getSpeed(*record_, hz), kOk);
    EXPECT_EQ(hz, 1'000'000u);
    const auto lines = log("OLDA");
    // 12,000 / (2 * (1 + 5)) = 1000 kHz, so the divisor for 1 MHz is 5.
    EXPECT_EQ(lines.back(), "divisor 0x0005");
    EXPECT_EQ(count(lines, "bad opcode 0x8A"), 0u); // no clock-mode command on this chip

    // Below 1 kHz there is no speed; 0 Hz changes nothing.
    EXPECT_EQ(driver_.setSpeed(*record_, 999), kInvalidFrequency);
    EXPECT_EQ(driver_.setSpeed(*record_, 0), kOk);
    ASSERT_EQ(driver_.getSpeed(*record_, hz), kOk);
    EXPECT_EQ(hz, 1'000'000u);
}

TEST_F(FtdiDriverTest, HighSpeedChipsUseTheDivideByFiveClockBelow150Kilohertz)
{
    open({"ftdi:FAST:232h"}, {}, "0x6014");
    ASSERT_EQ(driver_.setSpeed(*record_, 100'000), kOk);
    std::uint32_t hz = 0;
    ASSERT_EQ(driver_.getSpeed(*record_, hz), kOk);
    EXPECT_EQ(hz, 100'000u);
    auto lines = log("FAST");
    // Guards the index size() - 2 below, which would wrap round on a shorter log.
    ASSERT_GE(lines.size(), 2u);
    // The clock mode is sent ahead of the divisor, so the two are the last entries in that order.
    // The divisor 0x3B is 59: 12,000 / (2 * 60) = 100 kHz.
    EXPECT_EQ(lines[lines.size() - 2], "divide-by-5 on");
    EXPECT_EQ(lines.back(), "divisor 0x003B");
    // Going back up has to switch the divide-by-five off again. Divisor 1 then gives 60,000 / (2 *
    // 2) = 15,000 kHz, although 30 MHz was asked for.
    ASSERT_EQ(driver_.setSpeed(*record_, 30'000'000), kOk);
    lines = log("FAST");
    EXPECT_EQ(lines[lines.size() - 2], "divide-by-5 off");
    EXPECT_EQ(lines.back(), "divisor 0x0001"); // entry 0 is never chosen: 15 MHz
}

TEST_F(FtdiDriverTest, SwdConnectReadsTheDpidrWithRequestByteA5)
{
    open({"ftdi:DUAL:2232h"});
    connectSwd();
    EXPECT_EQ(record_->wireInitialized, 1);
    EXPECT_TRUE(record_->swd());
    powerUp();
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000000), kOk);
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Drw::kWrite, 0xCAFEF00D), kOk);
    std::uint32_t value = 0;
    // The DRW write moved the address on to 0x20000004, so TAR is set again to read back the same
    // word.
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000000), kOk);
    ASSERT_EQ(driver_.readDpAp(*record_, 0, reg::Drw::kRead, value), kOk);
    EXPECT_EQ(value, 0xCAFEF00Du);
    const auto lines = log("DUALA");
    // A lower bound is enough for DPIDR reads, which belong to connecting, while the single DRW
    // write must show up exactly once.
    EXPECT_GE(count(lines, "swd request 0xA5"), 1u);
    EXPECT_EQ(count(lines, "swd request 0xDD"), 1u);
    EXPECT_EQ(count(lines, "swd protocol error"), 0u);
}

TEST_F(FtdiDriverTest, TheOlderSwitchSequenceConnectsOnTheThirdAttempt)
{
    open({"ftdi:OLDSW:2232h"}, {"--swd-legacy-switch"});
    connectSwd();
    const auto lines = log("OLDSWA");
    // One clock setting per attempt; only the third reached the debug port.
    EXPECT_EQ(count(lines, "divisor 0x0009"), 3u);
    // The log shows requests the target recognised, so the first two attempts leave no entry here.
    EXPECT_EQ(count(lines, "swd request 0xA5"), 1u);
}

TEST_F(FtdiDriverTest, WaitOnAWriteAndACorruptedReadParityGiveFive)
{
    open({"ftdi:FAULTY:2232h"});
    connectSwd();
    powerUp();
    // The fault is set up after connecting and powering up, so it meets the TAR write and not the
    // setup.
    ASSERT_EQ(control("wire-fault FAULTY wait 1 1"), "ok");
    // The failure is passed to the caller, and the same write succeeds right after it. The driver
    // therefore has to leave the wire ready for a new request even when a transfer fails.
    EXPECT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000000), kWireAckFault);
    EXPECT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000000), kOk); // the wire is in step again
    ASSERT_EQ(control("parity-fault FAULTY 1"), "ok");
    std::uint32_t value = 0;
    // A read whose data fails the parity check gives the same status as a refused request. The
    // value is compared only after the clean read that follows.
    EXPECT_EQ(driver_.readDpAp(*record_, 0, reg::Dpidr::kRead, value), kWireAckFault);
    EXPECT_EQ(driver_.readDpAp(*record_, 0, reg::Dpidr::kRead, value), kOk);
    EXPECT_EQ(value, 0x2BA01477u);
}

TEST_F(FtdiDriverTest, RepeatReadOfFourThousandWordsKeepsEveryWriteWithinTheBuffer)
{
    open({"ftdi:BULK:2232h"});
    connectSwd();
    powerUp();
    constexpr std::size_t kWords = 4096;
    std::vector<std::uint32_t> written(kWords);
    // The multiplier is odd, so no two words are equal and a lost, repeated or swapped word shows
    // up. For i = 1 the word is 0x01010101 ^ 0xA5A50000 = 0xA4A40101.
    for (std::size_t i = 0; i < kWords; ++i)
        written[i] = static_cast<std::uint32_t>(i * 0x01010101u ^ 0xA5A50000u);
    // The MEM-AP's address increment wraps at 1 KB: write and read in 256-word blocks.
    for (std::size_t block = 0; block < kWords / 256; ++block) {
        // TAR is set at the start of each of the 16 blocks. Block 1 begins at 0x20000400; without
        // the new address its words would wrap back over block 0.
        ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000000 + 1024 * block), kOk);
        ASSERT_EQ(driver_.repeatWrite(*record_, 0, reg::Drw::kWrite,
                                      std::span<const std::uint32_t>(written).subspan(256 * block, 256)),
                  kOk);
    }
    // Cleared between the two loops, so the sizes examined below belong to the reading loop.
    ASSERT_EQ(control("clear-log BULK"), "ok");
    std::vector<std::uint32_t> read(kWords);
    for (std::size_t block = 0; block < kWords / 256; ++block) {
        ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000000 + 1024 * block), kOk);
        ASSERT_EQ(
            driver_.repeatRead(*record_, 0, reg::Drw::kRead, std::span<std::uint32_t>(read).subspan(256 * block, 256)),
            kOk);
    }
    EXPECT_EQ(read, written);
    std::istringstream sizes(control("write-sizes BULKA"));
    std::string ok;
    // The answer begins with its status word; the numbers that follow are the sizes of the USB
    // writes.
    sizes >> ok;
    ASSERT_EQ(ok, "ok");
    std::size_t writes = 0;
    // Checks and counts in one pass, ending when no further number can be read.
    for (std::size_t size = 0; sizes >> size; ++writes)
        EXPECT_LE(size, 1024u);
    // A bound of one write per block makes sure the loop above really had sizes to check.
    EXPECT_GT(writes, 16u);
    std::vector<std::uint32_t> none;
    // An empty run is refused rather than treated as done, and so is a run on a register other
    // than DRW, as the TAR read below shows.
    EXPECT_EQ(driver_.repeatRead(*record_, 0, reg::Drw::kRead, none), 0x40);
    std::uint32_t one = 0;
    EXPECT_EQ(driver_.repeatRead(*record_, 0, reg::Tar::kRead, std::span<std::uint32_t>(&one, 1)), 0x40);
}

TEST_F(FtdiDriverTest, QueuedApWritesOnOneCoreCarryOneSelect)
{
    open({"ftdi:QUEUE:2232h"});
    connectSwd();
    powerUp();
    ASSERT_EQ(control("clear-log QUEUE"), "ok");
    // Sets the last core to one other than the core used below, so that the queue has to switch
    // and write SELECT.
    record_->lastCoreIndex = 0;
    const QueuedTransfer entries[] = {
        {reg::Tar::kWrite, 0x20000100}, {reg::Tar::kWrite, 0x20000104}, {reg::Drw::kRead, 0}};
    // The source is used up as it is read, so the second queue below gets one of its own.
    ListTransferSource source(entries);
    std::uint32_t out[1] = {};
    std::uint32_t words = 0;
    EXPECT_EQ(driver_.startTransfers(*record_, 2, source, out, words), kOk);
    // Only the DRW read yields a word; the two TAR writes add nothing to the count.
    EXPECT_EQ(words, 1u);
    const auto lines = log("QUEUEA");
    // The header 1 0 0 0 1 1 0 1 is a debug-port write to address 0x8. The three entries share one
    // core and bank, so the switch is paid for once, before the first of them.
    EXPECT_EQ(count(lines, "swd request 0x8D"), 1u); // DP SELECT write
    // Remembering the core is what lets a later queue on it do without another switch.
    EXPECT_EQ(record_->lastCoreIndex, 2);

    const QueuedTransfer bad[] = {{0x13, 0}};
    ListTransferSource badSource(bad);
    ::testing::internal::CaptureStderr();
    // A request the driver doesn't accept ends the queue with status 76 and names the offending
    // value on stderr.
    EXPECT_EQ(driver_.startTransfers(*record_, 2, badSource, out, words), 76);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ProbeFTDI_CMStartTransfers: Fatal error - queued request was 0x13\n");
}

TEST_F(FtdiDriverTest, NoAnswerTimesOut)
{
    open({"ftdi:MUTE:2232h"});
    connectSwd();
    // Muted only now, because connecting needs the chip's answer to the DPIDR read.
    ASSERT_EQ(control("mute MUTEA 1"), "ok");
    std::uint32_t value = 0;
    ::testing::internal::CaptureStderr();
    // Silence has a status of its own, different from the one for a bad acknowledge or parity, and
    // prints a message.
    EXPECT_EQ(driver_.readDpAp(*record_, 0, reg::Dpidr::kRead, value), kTransferError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Ee(A0). Timed out waiting for device.\n");
}

TEST_F(FtdiDriverTest, AChainOfTwoTapsIsCountedAndConfigured)
{
    open({"ftdi:CHAIN:2232h"}, {"--taps", "2"});
    ASSERT_EQ(driver_.jtagConnect(*record_, 0), kOk);
    EXPECT_TRUE(record_->jtag());
    std::uint32_t taps = 0;
    // Counting the chain also fills in the record: its TAP count and the flag that its cores are
    // configured.
    ASSERT_EQ(driver_.countTaps(*record_, taps), kOk);
    EXPECT_EQ(taps, 2u);
    EXPECT_EQ(record_->tapCount, 2);
    EXPECT_EQ(record_->coresConfigured, 1);
    std::vector<std::uint32_t> ids;
    // The scan comes after the count and returns one ID per TAP; the ID at index 0 is the one
    // checked.
    ASSERT_EQ(driver_.scanIds(*record_, taps, ids), kOk);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], 0x4BA00477u);
}

TEST_F(FtdiDriverTest, JtagAccessesThroughDpaccAndApaccScansOnATwoTapChain)
{
    open({"ftdi:JTAG:2232h"}, {"--taps", "2"});
    ASSERT_EQ(driver_.jtagConnect(*record_, 0), kOk);
    std::uint32_t taps = 0;
    // Counted before the first register access, since a scan on this chain has to allow for the
    // bits of the other TAP.
    ASSERT_EQ(driver_.countTaps(*record_, taps), kOk);
    ASSERT_EQ(taps, 2u);
    std::uint32_t value = 0;
    ASSERT_EQ(driver_.readDpAp(*record_, 0, reg::Dpidr::kRead, value), kOk);
    EXPECT_EQ(value, 0x4BA00477u); // the IDCODE scan
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::CtrlStat::kWrite, reg::CtrlStat::kPowerUp), kOk);
    ASSERT_EQ(driver_.readDpAp(*record_, 0, reg::CtrlStat::kRead, value), kOk);
    // Compares just the power bits, as the register holds other state as well.
    EXPECT_EQ(value & reg::CtrlStat::kPowerCheckMask, reg::CtrlStat::kPoweredUp);
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Select::kWrite, 0), kOk);
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Csw::kWrite, 0x23000012), kOk);
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000040), kOk);
    const std::uint32_t words[] = {0x11223344, 0x55667788, 0x99AABBCC};
    ASSERT_EQ(driver_.repeatWrite(*record_, 0, reg::Drw::kWrite, words), kOk);
    // Writing three words moved the address on by 12 bytes, so it is set back before they are
    // read.
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000040), kOk);
    std::uint32_t back[3] = {};
    ASSERT_EQ(driver_.repeatRead(*record_, 0, reg::Drw::kRead, back), kOk);
    EXPECT_EQ(std::vector<std::uint32_t>(back, back + 3), std::vector<std::uint32_t>(words, words + 3));
}

// Runs of DRW scans share exchanges: a 256-word write and read back over a
// two-TAP chain take a few dozen USB writes, not one per scan.
TEST_F(FtdiDriverTest, JtagRepeatAccessesAreBatchedInTheCommandBuffer)
{
    open({"ftdi:JTAG:2232h"}, {"--taps", "2"});
    ASSERT_EQ(driver_.jtagConnect(*record_, 0), kOk);
    std::uint32_t taps = 0;
    ASSERT_EQ(driver_.countTaps(*record_, taps), kOk);
    std::uint32_t value = 0;
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::CtrlStat::kWrite, reg::CtrlStat::kPowerUp), kOk);
    ASSERT_EQ(driver_.readDpAp(*record_, 0, reg::CtrlStat::kRead, value), kOk);
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Select::kWrite, 0), kOk);
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Csw::kWrite, 0x23000012), kOk);

    std::vector<std::uint32_t> written(256);
    // Each word differs from the one before by 0x00010203, so a word out of place is noticed: word
    // 1 is 0x5A010203.
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<std::uint32_t>(0x5A000000u + i * 0x00010203u);
    // The address lies on a 1 KB boundary, so 256 words of 4 bytes fill one increment range
    // without wrapping.
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000400), kOk);
    // Cleared after the setup, so the count covers the block write, the new address and the block
    // read.
    ASSERT_EQ(control("clear-log JTAGA"), "ok");
    ASSERT_EQ(driver_.repeatWrite(*record_, 0, reg::Drw::kWrite, written), kOk);
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000400), kOk);
    std::vector<std::uint32_t> read(256);
    ASSERT_EQ(driver_.repeatRead(*record_, 0, reg::Drw::kRead, read), kOk);
    EXPECT_EQ(read, written);

    std::istringstream sizes(control("write-sizes JTAGA"));
    std::string ok;
    sizes >> ok;
    ASSERT_EQ(ok, "ok");
    std::size_t writes = 0;
    for (std::size_t size = 0; sizes >> size; ++writes)
        EXPECT_LE(size, 1024u);
    // The two runs move 512 words, so a USB write for each scan would go far past this limit.
    EXPECT_LT(writes, 64u) << "514 scans in batches, not one exchange each";

    // A run longer than one batch keeps the data in order across exchanges.
    ASSERT_EQ(driver_.writeDpAp(*record_, 0, reg::Tar::kWrite, 0x20000404), kOk);
    std::vector<std::uint32_t> shifted(200);
    ASSERT_EQ(driver_.repeatRead(*record_, 0, reg::Drw::kRead, shifted), kOk);
    // The read starts 4 bytes later, at word 1, so 200 words end with word 200. The last lies at
    // 0x20000720, still inside the 1 KB range.
    EXPECT_EQ(shifted, std::vector<std::uint32_t>(written.begin() + 1, written.begin() + 201));
}

} // namespace
