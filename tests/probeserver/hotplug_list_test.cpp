// Hot-plug device names and the list of probes seen arriving.
#include "probeserver/probes/hotplug_list.h"

#include <gtest/gtest.h>

namespace {

using namespace quiver::probes;

// Parsing has no failure result: a part that is missing or unreadable leaves its ID at 0 or the
// interface at -1, so the table states all three values for each name.
TEST(HotplugNamesTest, ParsingAndBuildingOverATable)
{
    struct Case {
        const char *name;
        std::uint16_t vendorId;
        std::uint16_t productId;
        std::int32_t interfaceNumber;
    };
    const Case cases[] = {
        {"usb#vid_1209&pid_da43&mi_01#3-1.2", 0x1209, 0xDA43, 1},
        {"\\\\?\\USB#VID_C251&PID_F002&MI_03#7&2F1B&0&0003#{cc7b1cbb-8a09-40a0-bd16-df6d926c1cda}", 0xC251, 0xF002, 3},
        {"usb#vid_1209&pid_da42#1-4", 0x1209, 0xDA42, -1},      // no "mi": any interface
        {"usb#vid_12&pid_da42#1-4", 0x0012, 0xDA42, -1},        // a short token reads what it has
        {"usb#vid_1209abcd&pid_da42x#1-4", 0x1209, 0xDA42, -1}, // only the first 4 characters
        {"usb#vid_zz09&pid_da42#1-4", 0x0000, 0xDA42, -1},
        {"hid#mi_2", 0, 0, 2},
        {"", 0, 0, -1},
        {"vid", 0, 0, -1}, // a keyword as the last token
    };
    for (const Case &c : cases) {
        const DeviceNameIds ids = parseDeviceName(c.name);
        EXPECT_EQ(ids.vendorId, c.vendorId) << c.name;
        EXPECT_EQ(ids.productId, c.productId) << c.name;
        EXPECT_EQ(ids.interfaceNumber, c.interfaceNumber) << c.name;
    }
    // IDs are written as four lower-case hex digits, and a negative interface number leaves the
    // "mi" part out altogether.
    EXPECT_EQ(buildDeviceName(0x1209, 0xDA43, 1, 3, "1.2"), "usb#vid_1209&pid_da43&mi_01#3-1.2");
    EXPECT_EQ(buildDeviceName(0xC251, 0xF002, -1, 12, "4"), "usb#vid_c251&pid_f002#12-4");
    // -1 has to survive by being absent from the name, and 0x1F shows that the interface is
    // written and read in the same number base.
    for (std::int32_t mi : {-1, 0, 7, 0x1F}) {
        const DeviceNameIds back = parseDeviceName(buildDeviceName(0xABCD, 0x0123, mi, 1, "2.3.4"));
        EXPECT_EQ(back.vendorId, 0xABCD);
        EXPECT_EQ(back.productId, 0x0123);
        EXPECT_EQ(back.interfaceNumber, mi);
    }
    // Names are cut at 512 characters.
    EXPECT_EQ(normalizedDeviceName(std::string(600, 'A')), std::string(512, 'a'));
    // Building obeys the same limit as normalizing, so an overlong port path is cut and the result
    // is exactly at the limit.
    EXPECT_EQ(buildDeviceName(1, 2, 3, 4, std::string(600, '1')).size(), kDeviceNameLimit);
}

// Without a third argument the row accepts a device whatever its interface number.
ProbeTableRow row(std::uint16_t vendorId, std::uint16_t productId, std::uint32_t interfaceNumber = kAnyInterface)
{
    ProbeTableRow r;
    r.vendorId = vendorId;
    r.productId = productId;
    r.interfaceNumber = interfaceNumber;
    return r;
}

class HotplugListTest : public ::testing::Test
{
protected:
    // Both callbacks write to members of the fixture. `list_` is declared after them, so they
    // exist before the list does and outlive it.
    HotplugListTest() : list_([this](const std::string &text) { out_ += text; }, [this] { ++enumerations_; }) {}

    std::string out_;
    int enumerations_ = 0;
    HotplugList list_;
};

TEST_F(HotplugListTest, AttachDetachAndTheirRules)
{
    ProbeTable table;
    // The first row takes any interface of DA42, the second only interface 1 of DA43; the arrivals
    // below depend on that difference.
    table.rows = {row(0x1209, 0xDA42), row(0x1209, 0xDA43, 1)};
    ASSERT_TRUE(list_.configure(table));

    list_.arrival("USB#VID_1209&PID_DA42#1-4");
    EXPECT_EQ(out_, "\nDEVICE ATTACH  1209:DA42  usb#vid_1209&pid_da42#1-4\n");
    EXPECT_EQ(enumerations_, 1);
    EXPECT_EQ(list_.entries()[0].interfaceNumber, -1) << "no mi part: interface unknown";

    out_.clear();
    // The first arrival was in upper case and this one is in lower case. It still counts as the
    // same device, because names are compared in their normalized form.
    list_.arrival("usb#vid_1209&pid_da42#1-4");
    EXPECT_EQ(out_, "") << "a second attach without a removal";
    EXPECT_EQ(enumerations_, 1);

    list_.arrival("usb#vid_1209&pid_da43&mi_00#1-5");
    list_.arrival("usb#vid_ffff&pid_0001#1-6");
    EXPECT_EQ(out_, "") << "interface 0 fits no row; unknown IDs print nothing";
    list_.arrival("usb#vid_1209&pid_da43&mi_01#1-5");
    EXPECT_EQ(out_, "\nDEVICE ATTACH  1209:DA43  usb#vid_1209&pid_da43&mi_01#1-5\n");
    EXPECT_EQ(list_.entries()[1].interfaceNumber, 1);

    out_.clear();
    list_.removal("usb#vid_1209&pid_da42#1-4");
    EXPECT_EQ(out_, "\nDEVICE DETACH  1209:DA42  usb#vid_1209&pid_da42#1-4\n");
    // A removal frees the entry where it stands and does not move the others up, so the DA43 probe
    // keeps index 1.
    EXPECT_TRUE(list_.entries()[0].free());
    // Three notices took effect: two attaches and one detach. The duplicate and the two that fit
    // no row caused no enumeration.
    EXPECT_EQ(enumerations_, 3);
    out_.clear();
    list_.arrival("usb#vid_1209&pid_da42#1-4");
    EXPECT_EQ(out_, "\nDEVICE ATTACH  1209:DA42  usb#vid_1209&pid_da42#1-4\n") << "back after its removal";
    EXPECT_EQ(list_.entries()[0].name, "usb#vid_1209&pid_da42#1-4") << "the first free entry";
}

TEST_F(HotplugListTest, SixtyFourEntriesAtMost)
{
    ProbeTable table;
    table.rows.assign(64, row(0x1209, 0xDA42));
    EXPECT_TRUE(list_.configure(table));
    // Arrivals 0 to 63 fill the list and 64 to 69 find no room, so the last entry keeps the name
    // ending in 63 while all 70 are counted.
    for (int i = 0; i < 70; ++i)
        list_.arrival("usb#vid_1209&pid_da42#1-" + std::to_string(i));
    EXPECT_EQ(enumerations_, 70) << "a full list still reports and re-enumerates";
    EXPECT_EQ(list_.entries().back().name, "usb#vid_1209&pid_da42#1-63");

    // 64 rows were accepted above; the 65th makes the whole configuration fail with a message.
    table.rows.push_back(row(0x1209, 0xDA43));
    out_.clear();
    EXPECT_FALSE(list_.configure(table));
    EXPECT_EQ(out_, "\nToo many probetable.csv entries.\n");
}

} // namespace
