// The probe manager's driver-library rows over the D2XX stand-in: listing,
// open, close, replug and release.
#include "probeserver/probes/probe_manager.h"
#include "probeserver/transports/sim_hid_backend.h"

#include "tests/probeserver/ftdi/ftdi_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace quiver::probes;
using namespace quiver::probe::status;
using quiver::test::TempFolder;

namespace {

// Whether a shared object of that file name is mapped into this process.
bool mapped(const std::string &file)
{
    // Linux lists the process's mappings here, with the path of a mapped file at the end of its
    // line.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The length check keeps the subtraction below from going under zero. The leading slash
        // demands a whole file name, so a library whose name merely ends the same way doesn't
        // match.
        if (line.size() > file.size() &&
            line.compare(line.size() - file.size() - 1, std::string::npos, "/" + file) == 0)
            return true;
    }
    return false;
}

// Names the columns of the rows below. The tests vary mainly the product ID, the type and the
// interface.
constexpr const char *kHeader = "// VID, PID, packet, SWD, JTAG, SWV, ETM, BOOT, type, page, iface, release\n";

// Covers the life of driver-library records: a test serves chips, writes a table and enumerates,
// then opens, closes or unplugs. serve() comes before table(), because table() hands the daemon's
// socket to the backend.
class FtdiManagerTest : public quiver::test::FtdiSimTest
{
protected:
    // A test passes another folder to make the library impossible to find.
    void table(const std::string &rows, std::filesystem::path libraries = libraryFolder())
    {
        folder_.write("probetable.csv", kHeader + rows);
        ProbeManagerSettings settings;
        settings.libraryFolder = std::move(libraries);
        backend_ = std::make_unique<quiver::transports::SimHidBackend>(daemon_.socket());
        // No wire drivers are supplied, since these tests list, open and close probes but never
        // connect to a target.
        manager_ = std::make_unique<ProbeManager>(*backend_, ProbeDrivers{}, settings);
        std::string errors;
        manager_->loadTable(folder_.path() / "probetable.csv", errors);
    }
    // Gives the serials in the order of the manager's records, narrowed to char, which suits the
    // ASCII names used here.
    std::vector<std::string> serials() const
    {
        std::vector<std::string> out;
        for (const auto &record : manager_->probes())
            out.emplace_back(record->serialNumber.begin(), record->serialNumber.end());
        return out;
    }
    // Returns the number of probes present now. This can be lower than the highest index in use,
    // since an unplugged probe may keep its place.
    std::size_t enumerate()
    {
        std::size_t count = 0;
        EXPECT_EQ(manager_->enumerate(&count), kOk);
        return count;
    }

    // Declared first and so destroyed last, after the manager that read its table from this
    // folder.
    TempFolder folder_;
    std::unique_ptr<quiver::transports::SimHidBackend> backend_;
    std::unique_ptr<ProbeManager> manager_;
};

TEST_F(FtdiManagerTest, OneRecordPerAdmittedChannelNamedFromTheTable)
{
    serve({"ftdi:DUAL:2232h", "ftdi:SINGLE:232h", "ftdi:ODD:2232h:6015"});
    table("0x0403, 0x6010, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n"
          "0x0403, 0x6014, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n"
          "0x0403, 0x6015, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n");
    // Interface -1 takes the A channel of a dual chip. The 0x6015 chip has a table row but no
    // known probe name, so it gives no record.
    EXPECT_EQ(enumerate(), 2u);
    EXPECT_EQ(serials(), (std::vector<std::string>{"DUALA", "SINGLE"}));
    const ProbeRecord &dual = *manager_->probes()[0];
    EXPECT_EQ(dual.transportType, TransportType::Ftdi);
    EXPECT_EQ(dual.description, u"NGX ARM USB JTAG");
    // The record's manufacturer holds the chip's own description, while its description holds the
    // probe name.
    EXPECT_EQ(dual.manufacturer, u"Simulated FT2232H A");
    EXPECT_EQ(dual.vendorId, 0x0403);
    EXPECT_EQ(dual.location, 0x01000101u);
    EXPECT_EQ(dual.deviceSlot, 0);
    EXPECT_EQ(dual.packetSize, 512u);
    EXPECT_NE(dual.library, nullptr);
    // Both rows share one loaded library, and each record holds one reference to it.
    EXPECT_EQ(dual.library->referenceCount, 2u);
    EXPECT_EQ(manager_->probes()[1]->deviceSlot, 1);
    EXPECT_EQ(manager_->probes()[1]->description, u"FTDI - C232HM-DDHSL-0 JTAG");

    // Listing again keeps the records and the references as they are.
    EXPECT_EQ(enumerate(), 2u);
    // A second listing finds the same channels again and must not take references for them, or the
    // library would never be unloaded.
    EXPECT_EQ(manager_->probes()[0]->library->referenceCount, 2u);
}

TEST_F(FtdiManagerTest, InterfaceOneSelectsTheBChannels)
{
    serve({"ftdi:DUAL:2232c"});
    table("0x0403, 0x6010, 512, 1, 1, 0, 0, 0, FTDI, 0, 1, 0xFFFF\n");
    // One chip with two channels gives one record, because the row's interface column picks the B
    // channel.
    EXPECT_EQ(enumerate(), 1u);
    EXPECT_EQ(serials(), std::vector<std::string>{"DUALB"});
    EXPECT_EQ(manager_->probes()[0]->interfaceNumber, 1);
}

TEST_F(FtdiManagerTest, OpenSetsMpsseModeAndCloseReleasesTheHandle)
{
    serve({"ftdi:DUAL:2232h"});
    table("0x0403, 0x6010, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n");
    ASSERT_EQ(enumerate(), 1u);
    ASSERT_EQ(manager_->open(1), kOk);
    // The reference stays usable across the close below, which keeps the record and clears its
    // open state.
    const ProbeRecord &record = *manager_->find(1);
    EXPECT_EQ(record.isOpen, 1);
    // The slot holds the device handle for as long as the probe is open.
    EXPECT_NE(record.library->slots[0].handle, nullptr);
    EXPECT_EQ(record.library->slots[0].nodeType, 6u);
    EXPECT_EQ(manager_->open(1), kProbeAlreadyOpen);
    const std::string log = control("mpsse-log DUALA");
    // Mode 0x00 resets the channel and mode 0x02 turns on the MPSSE; the reset has to come first.
    EXPECT_NE(log.find("bitmode 0x00 0x00\nbitmode 0x00 0x02"), std::string::npos) << log;

    // The channel is taken while open: another client cannot have it.
    TargetSim::SimClient other;
    ASSERT_TRUE(other.connect(daemon_.socket()));
    EXPECT_EQ(other.open(TargetSim::Protocol::kFtdiTransport, "DUALA"), TargetSim::Protocol::Busy);

    EXPECT_EQ(manager_->close(1), kOk);
    EXPECT_EQ(record.isOpen, 0);
    EXPECT_EQ(record.library->slots[0].handle, nullptr);
    // Closing twice is reported, just as opening twice is.
    EXPECT_EQ(manager_->close(1), kProbeNotOpen);
    // Opened and closed again: the device is free for the next.
    EXPECT_EQ(manager_->open(1), kOk);
    EXPECT_EQ(manager_->close(1), kOk);
}

TEST_F(FtdiManagerTest, AReplugKeepsIndexAndSlot)
{
    serve({"ftdi:FIRST:232h", "ftdi:SECOND:232h"});
    table("0x0403, 0x6014, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n");
    ASSERT_EQ(enumerate(), 2u);
    // Opened before it is unplugged, so the replug has to restore an open probe and not merely
    // list it.
    ASSERT_EQ(manager_->open(2), kOk);
    ASSERT_EQ(control("unplug SECOND"), "ok");
    EXPECT_EQ(enumerate(), 1u);
    // Index 2 stays reserved for the missing probe and reports it as disconnected, although just
    // one probe is listed.
    EXPECT_EQ(manager_->checkIndex(2), kProbeDisconnected);
    // The record that went gave its reference back; the remaining probe keeps the library loaded.
    EXPECT_EQ(manager_->probes()[0]->library->referenceCount, 1u);

    ASSERT_EQ(control("plug SECOND"), "ok");
    EXPECT_EQ(enumerate(), 2u);
    const ProbeRecord *back = manager_->find(2);
    // Stops the test before a null record is used.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->serialNumber, u"SECOND");
    // FIRST held slot 0 throughout, so SECOND returns to slot 1, where its reopened handle is
    // checked below.
    EXPECT_EQ(back->deviceSlot, 1);
    EXPECT_EQ(back->isOpen, 1); // it was open when it went
    EXPECT_NE(back->library->slots[1].handle, nullptr);
    EXPECT_EQ(back->library->referenceCount, 2u);
}

TEST_F(FtdiManagerTest, ALibraryRowOfTypeHidIsServedThroughTheKxBuild)
{
    serve({"ftdi:KXDEV:232h"});
    // The chip is an ordinary 232h; the type column alone decides which library build serves it.
    table("0x0403, 0x6014, 64, 1, 0, 0, 0, 0, HID, 0, -1, 0xFFFF\n");
    ASSERT_EQ(enumerate(), 1u);
    const ProbeRecord &record = *manager_->probes()[0];
    EXPECT_EQ(record.transportType, TransportType::Hid);
    // Both the transport type and the loaded library follow the row's type.
    EXPECT_EQ(record.library->type, quiver::drivers::LibraryType::Hid);
    EXPECT_EQ(manager_->open(1), kOk);
    EXPECT_EQ(manager_->close(1), kOk);
}

TEST_F(FtdiManagerTest, WithoutTheLibraryTheErrorIsPrintedOnceAndNoProbeListed)
{
    serve({"ftdi:DUAL:2232h"});
    // An existing folder without any library in it, so the load itself is what fails.
    TempFolder empty;
    table("0x0403, 0x6010, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n"
          "0x0403, 0x6014, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n",
          empty.path());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(enumerate(), 0u);
    // Two rows need the same library, yet the captured text holds the message a single time.
    // Enumerating still succeeds, with no probes.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "E(xx). FTDI driver load/install error: libftd2xx.so\n");
}

TEST_F(FtdiManagerTest, TheLastRecordGoingUnloadsTheLibrary)
{
    serve({"ftdi:ONLY:232h"});
    table("0x0403, 0x6014, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n");
    ASSERT_EQ(enumerate(), 1u);
    // Opened first, so its removal also has to deal with an open device before the library can go.
    ASSERT_EQ(manager_->open(1), kOk);
    // Confirms that the check finds the library while it is loaded, which gives the later negative
    // result its meaning.
    EXPECT_TRUE(mapped("libftd2xx.so"));
    ASSERT_EQ(control("unplug ONLY"), "ok");
    EXPECT_EQ(enumerate(), 0u);
    // The only record held the last reference. The process map is asked because the record that
    // pointed to the library is gone.
    EXPECT_FALSE(mapped("libftd2xx.so"));
    // Listing again loads the library anew and finds nothing.
    EXPECT_EQ(enumerate(), 0u);
    ASSERT_EQ(control("plug ONLY"), "ok");
    EXPECT_EQ(enumerate(), 1u);
    // The library loaded anew starts with a fresh count: one record, one reference.
    EXPECT_EQ(manager_->probes()[0]->library->referenceCount, 1u);
    // The probe gets index 1 again after the unload.
    EXPECT_EQ(manager_->probes()[0]->index, 1u);
}

} // namespace
