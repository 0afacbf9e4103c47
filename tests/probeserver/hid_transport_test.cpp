/*
 * Checks the HID transport and its text and descriptor helpers on byte vectors, with no hardware.
 * A scripted device stands behind the transport: what the transport writes lands in a vector that
 * the test owns, and what it reads comes from a queue filled beforehand. The transport takes
 * ownership of the device, so that outside vector is how a test sees the traffic afterwards. A
 * small backend hands out such devices and counts how often it is asked to open one. The helper
 * tests call free functions directly and share no state.
 */
#include "probeserver/transports/hid_transport.h"
#include "probeserver/transports/report_descriptor.h"
#include "probeserver/transports/wide_text.h"

#include <gtest/gtest.h>

#include <deque>

using namespace quiver::transports;

namespace {

// A device that records what is written and plays back queued reports.
class ScriptedDevice final : public HidDevice
{
public:
    // `written` is borrowed and not freed here, so the vector must outlive the device. The tests
    // declare it before the transport that owns the device.
    ScriptedDevice(std::size_t inputLength, std::size_t outputLength, std::vector<std::vector<std::uint8_t>> *written,
                   std::deque<std::vector<std::uint8_t>> reports = {})
        : input_(inputLength), output_(outputLength), written_(written), reports_(std::move(reports))
    {
    }
    int write(std::span<const std::uint8_t> report) override
    {
        written_->emplace_back(report.begin(), report.end());
        return static_cast<int>(report.size());
    }
    int readReport(std::span<std::uint8_t> buffer, int) override
    {
        // An exhausted queue answers 0, which stands for a read that timed out, so no test has to
        // wait for real time to pass.
        if (reports_.empty())
            return 0;
        const std::vector<std::uint8_t> report = reports_.front();
        reports_.pop_front();
        // A report longer than the buffer loses its tail, so a caller that passes too small a
        // buffer shows up as missing bytes.
        const std::size_t size = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), size, buffer.begin());
        return static_cast<int>(size);
    }
    std::optional<std::u16string> indexedString(int index) override
    {
        // Only index 2 has a text; a lookup under another index would come back empty and the
        // product test would fail.
        if (index == 2)
            return u"Maker Probe CMSIS-DAP";
        return std::nullopt;
    }
    std::size_t inputReportLength() const override { return input_; }
    std::size_t outputReportLength() const override { return output_; }

private:
    std::size_t input_, output_;
    std::vector<std::vector<std::uint8_t>> *written_;
    std::deque<std::vector<std::uint8_t>> reports_;
};

class OneDeviceBackend final : public HidBackend
{
public:
    bool initialise() override { return true; }
    std::vector<HidDeviceEntry> enumerate(std::uint16_t, std::uint16_t) override { return {}; }
    std::unique_ptr<HidDevice> open(const std::string &) override
    {
        // The count tells a text read from the device apart from one taken from the enumeration
        // entry.
        ++opened;
        return std::make_unique<ScriptedDevice>(65, 65, &written);
    }
    std::vector<std::vector<std::uint8_t>> written;
    int opened = 0;
};

TEST(HidTransportTest, ShortWritesArePaddedToTheOutputReportLength)
{
    std::vector<std::vector<std::uint8_t>> written;
    HidTransport transport(std::make_unique<ScriptedDevice>(65, 65, &written));
    const std::vector<std::uint8_t> command = {0x00, 0x00, 0xFF};
    EXPECT_EQ(transport.write(command), 65);
    ASSERT_EQ(written.size(), 1u);
    // The three command bytes stay at the front with nothing put before them, and 62 zeros fill
    // the report up to 65. The returned count is the padded length, not the 3 bytes passed in.
    std::vector<std::uint8_t> expected(65, 0);
    expected[2] = 0xFF;
    EXPECT_EQ(written[0], expected);
}

TEST(HidTransportTest, ReadDropsReportIdZeroOnly)
{
    std::vector<std::vector<std::uint8_t>> written;
    // The first report is as long as the input report length, 5, while the caller's buffer holds
    // 4. All four bytes after the leading zero must arrive, so the transport has to take the
    // report in with room for the ID before dropping it.
    HidTransport transport(std::make_unique<ScriptedDevice>(
        5, 5, &written, std::deque<std::vector<std::uint8_t>>{{0x00, 0x00, 0x02, 0x40, 0x00}, {0x05, 0x11, 0x22}}));
    std::array<std::uint8_t, 4> buffer{};
    ASSERT_EQ(transport.read(buffer, 10), 4);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{0x00, 0x02, 0x40, 0x00}));
    ASSERT_EQ(transport.read(buffer, 10), 3); // numbered report: kept whole
    EXPECT_EQ(buffer[0], 0x05);
    EXPECT_EQ(transport.read(buffer, 10), 0); // time-out
}

TEST(HidTransportTest, PacketSizeIsTheInputReportLengthEvenAndBounded)
{
    struct Case {
        std::size_t inputLength;
        std::uint32_t packetSize;
    };
    // Rounding down to an even number gives the uncapped values: 65 becomes 64, 64 stays, and 1
    // becomes 0. 4097 would give 4096 and is held at 1024. A length of 0 must stay 0 and not wrap
    // round.
    for (const Case c :
         {Case{65, 64}, Case{64, 64}, Case{513, 512}, Case{1025, 1024}, Case{4097, 1024}, Case{1, 0}, Case{0, 0}})
        EXPECT_EQ(packetSizeForInputReport(c.inputLength), c.packetSize) << c.inputLength;
}

TEST(HidTransportTest, MakerDevicesTakeTheirProductTextFromStringTwo)
{
    OneDeviceBackend backend;
    HidDeviceEntry entry;
    entry.vendorId = 0x1209;
    entry.product = u"Library product";
    // The device is opened when the last argument equals the entry's vendor ID. The two later
    // calls pass other values and get the entry's own text, with the open count still at 1.
    EXPECT_EQ(productText(backend, entry, 0x1209), u"Maker Probe CMSIS-DAP");
    EXPECT_EQ(backend.opened, 1);
    EXPECT_EQ(productText(backend, entry, 0x0D28), u"Library product");
    EXPECT_EQ(productText(backend, entry, 0), u"Library product");
    EXPECT_EQ(backend.opened, 1);
}

TEST(HidTransportTest, TextsAreCutWithRoomForTheTerminator)
{
    // The limit includes the terminator, so 128 leaves 127 characters and 260 leaves 259. Text
    // that already fits comes back unchanged.
    EXPECT_EQ(truncated(std::u16string(300, u'x'), 128).size(), 127u);
    EXPECT_EQ(truncated(std::string(300, 'p'), 260).size(), 259u);
    EXPECT_EQ(truncated(std::u16string(u"short"), 128), u"short");
}

TEST(WideTextTest, ConvertsThirtyTwoBitTextsToUtf16)
{
    EXPECT_EQ(utf16FromWide(L"SIM\u00e9"), u"SIM\u00e9");
    // A code point above 0xFFFF needs two units: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits
    // 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
    EXPECT_EQ(utf16FromWide(L"\U0001F600"), std::u16string(u"\xD83D\xDE00"));
    EXPECT_EQ(utf16FromWide(nullptr), u"");
    // 0x110000 is one past the last Unicode code point; it becomes the replacement character and
    // does not end the text.
    const wchar_t invalid[] = {static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(utf16FromWide(invalid), u"\xFFFD");
}

TEST(ReportDescriptorTest, LengthsOfAVendorPageDeviceWithoutReportIds)
{
    // Usage page 0xFF00; 64 bytes in and 64 bytes out, no report IDs.
    const std::vector<std::uint8_t> descriptor = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, // usage page, usage, collection
        0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, // logical min/max, report size 8
        0x95, 0x40, 0x09, 0x01, 0x81, 0x02,       // report count 64, input
        0x95, 0x40, 0x09, 0x01, 0x91, 0x02,       // report count 64, output
        0xC0};
    // 64 fields of 8 bits make 64 bytes, and one more is counted for the report ID byte even
    // though the descriptor declares no IDs.
    const ReportLengths lengths = reportLengths(descriptor);
    EXPECT_EQ(lengths.input, 65u);
    EXPECT_EQ(lengths.output, 65u);
    EXPECT_FALSE(lengths.numbered);
}

TEST(ReportDescriptorTest, NumberedReportsTakeTheLongest)
{
    const std::vector<std::uint8_t> descriptor = {0x85, 0x01, 0x75, 0x08, 0x95, 0x10, 0x81,
                                                  0x02,                                     // report 1: 16 bytes in
                                                  0x85, 0x02, 0x96, 0x00, 0x02, 0x81, 0x02, // report 2: 512 bytes in
                                                  0x95, 0x04, 0x91, 0x02};                  // report 2: 4 bytes out
    // The report size of 8 set for report 1 still holds in report 2. Item 0x96 carries a two-byte
    // count, low byte first, so 00 02 is 512. The longest input gives 512 + 1 = 513 and the only
    // output 4 + 1 = 5.
    const ReportLengths lengths = reportLengths(descriptor);
    EXPECT_TRUE(lengths.numbered);
    EXPECT_EQ(lengths.input, 513u);
    EXPECT_EQ(lengths.output, 5u);
}

TEST(ReportDescriptorTest, TruncatedDescriptorsAreReadAsFarAsTheyGo)
{
    // The last item announces two data bytes and has one. The input before it still counts, 8 + 1
    // = 9, while an empty descriptor gives 0 because there is no report to add an ID byte to.
    const std::vector<std::uint8_t> descriptor = {0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x96, 0x00};
    EXPECT_EQ(reportLengths(descriptor).input, 9u);
    EXPECT_EQ(reportLengths({}).input, 0u);
}

} // namespace
