// The exported bulk USB transport: its rules over a scripted USB backend,
// string descriptors and languages over tables, and the simulated devices
// of the targetsim daemon.
#include "probeserver/transports/sim_usb_backend.h"
#include "probeserver/transports/winusb.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace {

using namespace quiver::transports;

// Builds a USB string descriptor: total length in bytes, type 3, then the text as UTF-16 with the
// low byte first. "SIM" gives a length of 2 + 2 * 3 = 8. The length is a single byte, so text may
// have at most 126 units.
std::vector<std::uint8_t> descriptor(const std::u16string &text)
{
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(2 + 2 * text.size()), 3};
    for (char16_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}

TEST(WinusbStrings, DescriptorsAreBoundedByWhatArrived)
{
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        // Passed separately from the bytes, so a case can claim fewer bytes than the descriptor's
        // own length byte announces.
        int received;
        int result;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"plain", descriptor(u"SIM"), 8, 0, u"SIM"},
        {"non-ASCII becomes ?", descriptor(u"A\u00e9\u4e2d"), 8, 0, u"A??"},
        {"empty string", {2, 3}, 2, 0, u""},
        {"nothing arrived", {}, 0, -1, u""},
        {"one byte", {8}, 1, -1, u""},
        {"length beyond what arrived", descriptor(u"SIM"), 6, -1, u""},
        {"odd length", {5, 3, 'A', 0, 'B'}, 5, -1, u""},
        {"wrong type", {4, 2, 'A', 0}, 4, -1, u""},
        {"a length below 2", {0, 3}, 2, -1, u""},
    };
    for (const Case &c : cases) {
        // Starts non-empty so that a refused descriptor must clear the text, not just leave it
        // alone.
        std::u16string text = u"x";
        EXPECT_EQ(decodeStringDescriptor(c.bytes.data(), c.received, text), c.result) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(WinusbStrings, LanguageComesFromTheEnvironmentWithoutTheLocale)
{
    // The encoding after the dot, or the modifier after the @, does not affect the language ID.
    EXPECT_EQ(languageForLocale("en_US.UTF-8"), 0x0409);
    EXPECT_EQ(languageForLocale("de_DE@euro"), 0x0407);
    EXPECT_EQ(languageForLocale("C"), 0);
    EXPECT_EQ(languageForLocale(nullptr), 0);
    ::setenv("LC_ALL", "", 1);
    ::setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    ::setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(environmentLanguage(), 0x040C) << "LC_MESSAGES before LANG";
    ::unsetenv("LC_MESSAGES");
    // With LC_MESSAGES gone, LANG decides and German replaces French.
    EXPECT_EQ(environmentLanguage(), 0x0407);
    ::unsetenv("LC_ALL");
    ::unsetenv("LANG");
}

// A USB backend with scripted devices.
struct FakeDevice {
    UsbDeviceInfo info;
    // Keyed by string index. Asking for an index that is not here fails with -1.
    std::map<std::uint8_t, std::u16string> strings;
    bool refuseOpen = false;
    bool detachFails = false;
    // German comes first, so a test can tell picking the environment's 0x0409 from taking the
    // device's first language.
    std::vector<std::uint16_t> languages = {0x0407, 0x0409};
};

// Shared by the backend and all its handles, which hold it by reference, so it must outlive them.
struct FakeLog {
    std::vector<std::uint16_t> languagesAsked;
    std::vector<int> transferTimeouts;
    int opens = 0;
    int closes = 0;
};

// Construction counts as an open and destruction as a close, so equal counts mean that no handle
// is left alive.
class FakeHandle final : public UsbHandle
{
public:
    FakeHandle(FakeDevice &device, FakeLog &log) : device_(device), log_(log) { ++log_.opens; }
    ~FakeHandle() override { ++log_.closes; }
    int detachKernelDriver(int) override { return device_.detachFails ? -1 : 0; }
    int claimInterface(int) override { return 0; }
    void releaseInterface(int) override {}
    int stringDescriptor(std::uint8_t index, std::uint16_t language, std::span<std::uint8_t> buffer, int) override
    {
        std::vector<std::uint8_t> bytes;
        // Index 0 is the table of language IDs, not a text. The two default languages give the
        // bytes 6, 3, 07, 04, 09, 04. These requests are not logged in languagesAsked.
        if (index == 0) {
            bytes = {static_cast<std::uint8_t>(2 + 2 * device_.languages.size()), 3};
            for (std::uint16_t id : device_.languages) {
                bytes.push_back(static_cast<std::uint8_t>(id));
                bytes.push_back(static_cast<std::uint8_t>(id >> 8));
            }
        } else {
            log_.languagesAsked.push_back(language);
            const auto text = device_.strings.find(index);
            if (text == device_.strings.end())
                return -1;
            bytes = descriptor(text->second);
        }
        // Copies no more than the buffer holds and returns the number copied, which can be less
        // than the descriptor's length byte.
        const std::size_t n = std::min(bytes.size(), buffer.size());
        std::copy_n(bytes.begin(), n, buffer.begin());
        return static_cast<int>(n);
    }
    // Reports every transfer as complete in either direction and leaves the data untouched, so
    // after a read only the returned size means something.
    int bulkTransfer(std::uint8_t, std::span<std::uint8_t> data, int milliseconds) override
    {
        log_.transferTimeouts.push_back(milliseconds);
        return static_cast<int>(data.size());
    }

private:
    FakeDevice &device_;
    FakeLog &log_;
};

// Refers to the test's device list and does not copy it, so a flag a test changes takes effect at
// the next open.
class FakeBackend final : public UsbBackend
{
public:
    FakeBackend(std::vector<FakeDevice> &devices, FakeLog &log) : devices_(devices), log_(log) {}
    bool init() override { return true; }
    void exit() override {}
    std::vector<UsbDeviceInfo> devices() override
    {
        std::vector<UsbDeviceInfo> out;
        for (const FakeDevice &d : devices_)
            out.push_back(d.info);
        return out;
    }
    // Finds the device by its id alone and sets the result on every path, which lets the caller
    // tell a refused open from an unknown device.
    std::unique_ptr<UsbHandle> open(const UsbDeviceInfo &info, OpenResult &result) override
    {
        for (FakeDevice &d : devices_) {
            if (d.info.id != info.id)
                continue;
            if (d.refuseOpen) {
                result = OpenResult::AccessRefused;
                return nullptr;
            }
            result = OpenResult::Opened;
            return std::make_unique<FakeHandle>(d, log_);
        }
        result = OpenResult::Failed;
        return nullptr;
    }

private:
    std::vector<FakeDevice> &devices_;
    FakeLog &log_;
};

// The id is also the bus address and the last character of the serial: 5 gives address 5 and
// "SER-5". It must be a single digit for the serial to stay readable.
FakeDevice probeDevice(std::uint64_t id, std::uint8_t deviceClass = 0xEF)
{
    FakeDevice d;
    d.info.id = id;
    d.info.bus = 3;
    d.info.address = static_cast<std::uint8_t>(id);
    d.info.vendorId = 0x1209;
    d.info.productId = 0xDA43;
    d.info.releaseNumber = 0x0102;
    d.info.deviceClass = deviceClass;
    d.info.manufacturerIndex = 1;
    d.info.productIndex = 0; // no product string
    d.info.serialIndex = 3;
    // Each endpoint has its address, where the 0x80 bit means IN, its transfer type, 2 for bulk
    // and 3 for interrupt, and its packet size.
    d.info.settings = {
        {0, 0, 0xFF, {{0x81, 2, 512}, {0x01, 2, 512}}},
        {1, 0, 0x03, {{0x82, 3, 64}}}, // HID: not listed
        {2, 0, 0xFF, {{0x83, 3, 64}, {0x84, 2, 64}, {0x02, 2, 64}}},
    };
    d.strings = {{1, u"Maker"}, {3, u"SER-" + std::u16string(1, static_cast<char16_t>(u'0' + id))}};
    return d;
}

class WinusbFakeTest : public ::testing::Test
{
protected:
    WinusbFakeTest()
    {
        // Only device 5 matches in both class and IDs. Device 6 has class 0 instead of
        // miscellaneous, and device 7 gets another vendor ID below.
        devices_ = {probeDevice(5), probeDevice(6, 0x00), probeDevice(7)};
        devices_[2].info.vendorId = 0x0483;
        setWinusbBackend(std::make_unique<FakeBackend>(devices_, log_));
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "en_US.UTF-8", 1);
    }
    ~WinusbFakeTest() override
    {
        // Happens before the members are destroyed, because the installed backend refers to
        // devices_ and log_.
        setWinusbBackend(nullptr);
        ::unsetenv("LANG");
    }
    // Copies paths and strings before the enumeration is freed, so tests check those copies and
    // use the returned entries only for their number. The copies add up over several calls until a
    // test clears them.
    std::vector<winusb_device_info> list(unsigned short vid, unsigned short pid)
    {
        std::vector<winusb_device_info> out;
        winusb_device_info *all = winusb_enumerate(vid, pid);
        for (winusb_device_info *e = all; e != nullptr; e = e->next) {
            out.push_back(*e);
            paths_.push_back(e->path);
            serials_.push_back(e->serial_number ? std::u16string(e->serial_number) : u"<none>");
            // True where an entry has no product string.
            products_.push_back(e->product_string == nullptr);
        }
        winusb_free_enumeration(all);
        return out;
    }

    std::vector<FakeDevice> devices_;
    FakeLog log_;
    std::vector<std::string> paths_;
    std::vector<std::u16string> serials_;
    std::vector<bool> products_;
};

TEST_F(WinusbFakeTest, ListingTakesVendorInterfacesOfMiscellaneousDevices)
{
    EXPECT_EQ(list(0x1209, 0xDA43).size(), 2u);
    // A path is made of bus, address and interface number. Interface 1 is missing because its
    // class is HID.
    EXPECT_EQ(paths_, (std::vector<std::string>{"0003:0005:00", "0003:0005:02"}));
    EXPECT_EQ(serials_[0], u"SER-5");
    EXPECT_TRUE(products_[0]) << "no string for a zero index";
    EXPECT_EQ(log_.languagesAsked.front(), 0x0409) << "the environment's language, listed by the device";
    EXPECT_EQ(log_.opens, log_.closes) << "listing closes what it opened";

    paths_.clear();
    // Devices 5 and 7 give two interfaces each. Device 6 stays out because of its class, whatever
    // the IDs.
    EXPECT_EQ(list(0, 0).size(), 4u) << "0/0 lists every ID";
    EXPECT_EQ(list(0x1209, 0).size(), 0u) << "one ID of 0 is no wildcard";

    // Listing while a device is open reads its strings through the open handle.
    winusb_device *open = winusb_open_path("0003:0005:02");
    ASSERT_NE(open, nullptr);
    // Only new opens look at this flag, so the handle already held keeps working and is the one
    // way left to read the serial.
    devices_[0].refuseOpen = true;
    serials_.clear();
    ASSERT_EQ(list(0x1209, 0xDA43).size(), 2u);
    EXPECT_EQ(serials_[0], u"SER-5");
    winusb_close(open);
    EXPECT_EQ(list(0x1209, 0xDA43).size(), 0u) << "refused and not held: skipped";
}

TEST_F(WinusbFakeTest, OpeningTakesTheFirstBulkEndpointsAndBoundsWrites)
{
    EXPECT_EQ(winusb_open_path("0003:0005:01"), nullptr) << "not a vendor-specific interface";
    // No device has address 9.
    EXPECT_EQ(winusb_open_path("0003:0009:00"), nullptr);
    winusb_device *device = winusb_open_path("0003:0005:02");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(winusb_get_packet_in_size(device), 64) << "0x83 is interrupt, 0x84 the first bulk IN";
    EXPECT_EQ(winusb_get_packet_out_size(device), 64);
    const unsigned char packet[4] = {1, 2, 3, 4};
    EXPECT_EQ(winusb_write(device, packet, 4), 4);
    unsigned char in[64];
    EXPECT_EQ(winusb_read_timeout(device, in, sizeof in, 150), 64);
    EXPECT_EQ(log_.transferTimeouts, (std::vector<int>{2000, 150})) << "writes get the read's 2,000 ms";

    char16_t text[4];
    EXPECT_EQ(winusb_get_serial_number_string(device, text, 4), 0);
    EXPECT_EQ(std::u16string(text), u"SER") << "cut to length - 1 and terminated";
    // The product index is 0, so there is no string to fetch.
    EXPECT_EQ(winusb_get_product_string(device, text, 4), -1);
    EXPECT_EQ(winusb_get_indexed_string(device, 1, text, 4), 0);
    // A string index is one byte in USB, so 300 cannot name one.
    EXPECT_EQ(winusb_get_indexed_string(device, 300, text, 4), -1);
    // The two string requests that failed above leave no error text behind.
    EXPECT_EQ(winusb_error(device), nullptr);
    winusb_close(device);

    winusb_device *byIds = winusb_open(0x1209, 0xDA43, u"SER-5");
    ASSERT_NE(byIds, nullptr);
    winusb_close(byIds);
    EXPECT_EQ(winusb_open(0x1209, 0xDA43, u"SER-9"), nullptr);

    // The fake would still open and claim the interface, so the failed detach alone makes the next
    // open fail.
    devices_[0].detachFails = true;
    EXPECT_EQ(winusb_open_path("0003:0005:00"), nullptr) << "a kernel driver that stays gives up the device";
}

TEST(WinusbDevicesOfTheDaemon, TwoInterfacesNonAsciiSerialsAndStalls)
{
    quiver::test::SimDaemon daemon;
    daemon.startWith({"bulk:SIM-B", "hid:SIM-A"}, {"--bulk-interfaces", "2", "--bulk-non-ascii-serial"});
    setWinusbBackend(std::make_unique<SimUsbBackend>(daemon.socket()));
    std::vector<std::string> paths;
    std::vector<std::u16string> serials;
    // Starts from empty lists on each call, so every check sees one listing only.
    auto list = [&] {
        paths.clear();
        serials.clear();
        winusb_device_info *all = winusb_enumerate(0x1209, 0xDA43);
        for (winusb_device_info *e = all; e != nullptr; e = e->next) {
            paths.push_back(e->path);
            serials.push_back(e->serial_number ? e->serial_number : u"<none>");
        }
        winusb_free_enumeration(all);
    };
    list();
    // Both paths are interfaces of the one bulk device. The HID device of the same daemon is not
    // listed.
    EXPECT_EQ(paths, (std::vector<std::string>{"0001:0001:00", "0001:0001:01"}));
    // The serial's non-ASCII character arrives as a question mark.
    EXPECT_EQ(serials, (std::vector<std::u16string>{u"SIM-B?", u"SIM-B?"}));

    winusb_device *device = winusb_open_path("0001:0001:00");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(winusb_get_packet_in_size(device), 512);
    list();
    EXPECT_EQ(serials, (std::vector<std::u16string>{u"SIM-B?", u"SIM-B?"})) << "through the open handle";

    // DAP_Info packet size: the answer comes back over the IN endpoint.
    const unsigned char info[2] = {0x00, 0xFF};
    ASSERT_EQ(winusb_write(device, info, 2), 2);
    unsigned char answer[512] = {};
    ASSERT_EQ(winusb_read_timeout(device, answer, sizeof answer, 2000), 4);
    // The answer is the command byte, a length of 2 and the packet size with its low byte first:
    // 0x00 and 0x02 make 512.
    EXPECT_EQ(answer[2] | answer[3] << 8, 512);

    // A second connection to the same daemon, used to control the simulated device while the
    // transport has it open.
    TargetSim::SimClient sim;
    ASSERT_TRUE(sim.connect(daemon.socket()));
    ASSERT_EQ(sim.control("stall SIM-B 1").value_or(""), "ok");
    EXPECT_EQ(winusb_write(device, info, 2), -1) << "a device that never takes the packet";
    // The device is closed while its backend is still installed, and the backend is taken out
    // before the daemon goes away at the end of the test.
    winusb_close(device);
    setWinusbBackend(nullptr);
}

} // namespace
