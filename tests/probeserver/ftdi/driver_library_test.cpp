// The driver-library loader against the D2XX stand-in and simulated chips.
#include "probeserver/drivers/driver_library.h"

#include "tests/probeserver/ftdi/ftdi_fixture.h"

#include <gtest/gtest.h>

using namespace quiver::drivers;
using quiver::test::FtdiSimTest;
using quiver::test::TempFolder;

namespace {

// Adds loading and serial comparison to the simulated-chip fixture. Loading needs no chips, so a
// test calls serve() first just when it expects entries from the enumeration.
class DriverLibraryTest : public FtdiSimTest
{
protected:
    // Returns a unique_ptr because driver_library_release takes the owning pointer and empties it
    // at the last reference. The folder is set before the load, which looks for the file there. A
    // load error is recorded with EXPECT, since ASSERT can't be used in a function that returns a
    // value.
    std::unique_ptr<DriverLibrary> loaded(LibraryType type = LibraryType::Ftdi)
    {
        auto library = std::make_unique<DriverLibrary>();
        library->type = type;
        library->folder = libraryFolder();
        const char *error = driver_library_load(*library, libraryFileName(type));
        EXPECT_EQ(error, nullptr);
        return library;
    }
    // Narrows each UTF-16 unit to a char, which keeps the text intact for the plain ASCII serials
    // used here.
    static std::vector<std::string> serials(const std::vector<LibraryEntry> &entries)
    {
        std::vector<std::string> out;
        for (const LibraryEntry &e : entries)
            out.emplace_back(e.serial.begin(), e.serial.end());
        return out;
    }
};

TEST_F(DriverLibraryTest, EachTypeLoadsWithItsPrefixAndBindsAllFifteenFunctions)
{
    for (LibraryType type : {LibraryType::Ftdi, LibraryType::Hid, LibraryType::WinUsb}) {
        std::unique_ptr<DriverLibrary> library = loaded(type);
        EXPECT_TRUE(library->loaded);
        const DriverFunctions &fn = library->fn;
        // The function pointers have different types, so they are cast to one common type to be
        // checked in a loop.
        const void *entries[] = {reinterpret_cast<const void *>(fn.openEx),
                                 reinterpret_cast<const void *>(fn.close),
                                 reinterpret_cast<const void *>(fn.read),
                                 reinterpret_cast<const void *>(fn.write),
                                 reinterpret_cast<const void *>(fn.resetDevice),
                                 reinterpret_cast<const void *>(fn.purge),
                                 reinterpret_cast<const void *>(fn.setTimeouts),
                                 reinterpret_cast<const void *>(fn.getQueueStatus),
                                 reinterpret_cast<const void *>(fn.getStatus),
                                 reinterpret_cast<const void *>(fn.createDeviceInfoList),
                                 reinterpret_cast<const void *>(fn.getDeviceInfoList),
                                 reinterpret_cast<const void *>(fn.setLatencyTimer),
                                 reinterpret_cast<const void *>(fn.setBitMode),
                                 reinterpret_cast<const void *>(fn.getBitMode),
                                 reinterpret_cast<const void *>(fn.setUsbParameters)};
        for (const void *entry : entries)
            EXPECT_NE(entry, nullptr);
    }
}

TEST_F(DriverLibraryTest, ALibraryThatDoesNotLoadOrBindNamesItsFile)
{
    TempFolder empty;
    // The KX build under the FTDI name lacks FT_OpenEx: it does not bind.
    std::filesystem::copy_file(libraryFolder() / "libvyr_hid_probe.so", empty.path() / "libvyr_usb_probe.so");
    // The expected error is the whole text, so a change in its wording or in the file name it
    // gives fails the test.
    struct Case {
        const char *name;
        const char *error;
    };
    const Case cases[] = {
        {"libftd2xx.so", "E(xx). FTDI driver load/install error: libftd2xx.so"},
        {"LIBFTD2XX.SO", "E(xx). FTDI driver load/install error: libftd2xx.so"},
        {"libvyr_hid_probe.so", "E(xx). HID driver load/install error: libvyr_hid_probe.so"},
        {"libother_probe.so", "E(xx). Emulator driver load/install error: ??"},
    };
    for (const Case &c : cases) {
        // A new object for each case, so that nothing left by one failed load can affect the next.
        DriverLibrary library;
        library.folder = empty.path();
        const char *error = driver_library_load(library, c.name);
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_STREQ(error, c.error);
        EXPECT_FALSE(library.loaded);
    }
    // KX names found under a KX file name: loads.
    DriverLibrary usb;
    usb.folder = empty.path();
    EXPECT_EQ(driver_library_load(usb, "libvyr_usb_probe.so"), nullptr);
    // The same file under the FTDI name is bound with FT names and fails.
    std::filesystem::copy_file(libraryFolder() / "libvyr_hid_probe.so", empty.path() / "libftd2xx.so");
    DriverLibrary wrongPrefix;
    wrongPrefix.folder = empty.path();
    // With a null name the loader falls back to a default file, which the error text shows to be
    // libftd2xx.so.
    EXPECT_STREQ(driver_library_load(wrongPrefix, nullptr), "E(xx). FTDI driver load/install error: libftd2xx.so");
}

TEST_F(DriverLibraryTest, AMissingListFunctionGivesDeviceNotFoundAndNoCall)
{
    TempFolder folder;
    std::filesystem::copy_file(D2XX_PARTIAL_LIBRARY, folder.path() / "libftd2xx.so");
    DriverLibrary library;
    library.folder = folder.path();
    // The load succeeds with functions missing. This differs from the test above, where the lack
    // of the open function makes binding fail.
    ASSERT_EQ(driver_library_load(library, nullptr), nullptr);
    // One list function is bound and the other is not, so checking the first alone would not be
    // enough before listing.
    EXPECT_NE(library.fn.createDeviceInfoList, nullptr);
    EXPECT_EQ(library.fn.getDeviceInfoList, nullptr);
    EXPECT_EQ(library.fn.read, nullptr);
    std::vector<LibraryEntry> entries;
    // The enumeration has to notice the null pointer before calling through it. It then reports an
    // ordinary D2XX status, adds no entry and takes no reference.
    EXPECT_EQ(driver_library_enumerate(library, 0x0403, 0x6010, 0, entries), FT_DEVICE_NOT_FOUND);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(library.referenceCount, 0u);
}

TEST_F(DriverLibraryTest, ChannelsAreAdmittedBySelectorAndNamedFromTheTable)
{
    // The 2232 chips have two channels each and the 232h chips one. The last chip reports product
    // ID 0x6015 in place of its usual one.
    serve({"ftdi:DUAL:2232h", "ftdi:SINGLE:232h", "ftdi:OLD:2232c", "ftdi:ODD:232h:6015"});
    std::unique_ptr<DriverLibrary> library = loaded();
    std::vector<LibraryEntry> a;
    // Selector 0 admits the A channels. SINGLE is left out here because its product ID differs
    // from the one asked for.
    ASSERT_EQ(driver_library_enumerate(*library, 0x0403, 0x6010, 0, a), 0);
    EXPECT_EQ(serials(a), (std::vector<std::string>{"DUALA", "OLDA"}));
    // Each admitted entry takes one reference on the library: two here, and four once the B
    // channels have been listed as well.
    EXPECT_EQ(library->referenceCount, 2u);
    // Stops the test before a[0] is read from a list that might be empty.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].probeName, u"NGX ARM USB JTAG");
    EXPECT_EQ(a[0].description, u"Simulated FT2232H A");
    EXPECT_EQ(a[0].vendorId, 0x0403);
    EXPECT_EQ(a[0].productId, 0x6010);
    EXPECT_EQ(a[0].node, 0u);
    EXPECT_EQ(a[0].interfaceNumber, 0);
    EXPECT_EQ(a[0].location, 0x01000101u);

    std::vector<LibraryEntry> b;
    ASSERT_EQ(driver_library_enumerate(*library, 0x0403, 0x6010, 1, b), 0);
    EXPECT_EQ(serials(b), (std::vector<std::string>{"DUALB", "OLDB"}));
    EXPECT_EQ(b[0].interfaceNumber, 1);
    EXPECT_EQ(library->referenceCount, 4u);

    std::vector<LibraryEntry> single;
    ASSERT_EQ(driver_library_enumerate(*library, 0x0403, 0x6014, 0, single), 0);
    EXPECT_EQ(serials(single), (std::vector<std::string>{"SINGLE"}));
    EXPECT_EQ(single[0].probeName, u"FTDI - C232HM-DDHSL-0 JTAG");
    // A chip with one channel has no letter after its serial and reports -1 rather than interface
    // 0.
    EXPECT_EQ(single[0].interfaceNumber, -1);

    // A chip whose ID the probe-name table does not know is not a probe.
    std::vector<LibraryEntry> unknown;
    // An unknown ID is no error: the call returns 0 and the list stays empty.
    ASSERT_EQ(driver_library_enumerate(*library, 0x0403, 0x6015, 0, unknown), 0);
    EXPECT_TRUE(unknown.empty());
    // The node list holds the channels of all served chips, admitted or not: 2 for DUAL, 1 for
    // SINGLE, 2 for OLD and 1 for ODD make 6.
    EXPECT_EQ(library->nodes.size(), 6u);
}

TEST_F(DriverLibraryTest, TwentyNodesGiveSixteen)
{
    // Ten chips of two channels each make 20 nodes, more than the list takes.
    std::vector<std::string> devices;
    for (int i = 0; i < 10; ++i)
        devices.push_back("ftdi:MANY" + std::to_string(i) + ":2232h");
    serve(devices);
    std::unique_ptr<DriverLibrary> library = loaded();
    std::vector<LibraryEntry> entries;
    ASSERT_EQ(driver_library_enumerate(*library, 0x0403, 0x6010, 0, entries), 0);
    EXPECT_EQ(library->nodes.size(), kMaxListNodes);
    // The limit applies to nodes before the selector does: 16 nodes cover chips 0 to 7, and one A
    // channel from each leaves 8 entries, the last being MANY7A.
    EXPECT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries.back().serial, u"MANY7A");
}

TEST_F(DriverLibraryTest, ReleaseUnloadsAtTheLastReference)
{
    serve({"ftdi:DUAL:2232h"});
    std::unique_ptr<DriverLibrary> library = loaded();
    std::vector<LibraryEntry> entries;
    ASSERT_EQ(driver_library_enumerate(*library, 0x0403, 0x6010, 0, entries), 0);
    // The B channel of the same chip adds a second reference, so the library needs two releases.
    ASSERT_EQ(driver_library_enumerate(*library, 0x0403, 0x6010, 1, entries), 0);
    EXPECT_EQ(library->referenceCount, 2u);
    // Release returns false and leaves the pointer alone while references remain. At the last one
    // it returns true and the pointer is empty.
    EXPECT_FALSE(driver_library_release(library));
    ASSERT_TRUE(library);
    EXPECT_EQ(library->referenceCount, 1u);
    EXPECT_TRUE(driver_library_release(library));
    EXPECT_FALSE(library);
}

TEST_F(DriverLibraryTest, SlotExchangeMovesStateAndKeepsRecordBuffers)
{
    DriverLibrary library;
    // Only the addresses matter: they serve as two distinct handles that are never used to reach a
    // device.
    int a = 0, b = 0;
    library.slots[0].handle = &a;
    library.slots[0].node = 3;
    library.slots[2].handle = &b;
    // The raw pointers are taken before the exchange, to tell afterwards which buffer each slot
    // holds.
    const std::uint8_t *buffer0 = library.slots[0].records.get();
    const std::uint8_t *buffer2 = library.slots[2].records.get();
    // Handle and node change places, while each record buffer stays with its slot number.
    device_slot_exchange(library, 0, 2);
    EXPECT_EQ(library.slots[0].handle, &b);
    EXPECT_EQ(library.slots[2].handle, &a);
    EXPECT_EQ(library.slots[2].node, 3u);
    EXPECT_EQ(library.slots[0].records.get(), buffer0);
    EXPECT_EQ(library.slots[2].records.get(), buffer2);
    device_slot_exchange(library, 0, 8); // out of range: nothing moves
    EXPECT_EQ(library.slots[0].handle, &b);
    library.slots[0].handle = library.slots[2].handle = nullptr; // not the library's to close
}

} // namespace
