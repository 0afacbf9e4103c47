// Which transfer of a DAP_Transfer packet a failure names, from the count and
// acknowledge the probe answers, and with which AP, register and TAR.
#include "probeserver/drivers/dap_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quiver::testing {
namespace {

using namespace probe::status;

// Answers every command with the bytes it is given.
class CannedAnswer final : public drivers::ReportIoPair
{
public:
    explicit CannedAnswer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool write(std::span<const std::uint8_t>, std::size_t) override { return true; }
    std::size_t read(std::span<std::uint8_t> answer, std::size_t packetSize) override
    {
        std::fill(answer.begin(), answer.end(), 0);
        std::copy(bytes_.begin(), bytes_.end(), answer.begin());
        return packetSize;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

std::string describe(const probe::ProbeResult &result)
{
    char text[160];
    result.error().describe(text, sizeof text);
    return text;
}

TEST(TransferContext, AFailureNamesTheTransferItHappenedTo)
{
    struct Case {
        std::vector<std::uint8_t> answer; // command echo, count done, acknowledge
        probe::Status status;
        const char *text;
    };
    const Case cases[] = {
        {{0x05, 0, 7}, kWireAckFault, "NO_ACK on DAP_Transfer DP write SELECT"},
        {{0x05, 1, 2}, kWireAckWait, "WAIT on DAP_Transfer AP3 read IDR"},
        {{0x05, 5, 4}, kWireAckFault, "FAULT on DAP_Transfer AP3 read DRW, TAR=0x20000040"},
        {{0x05, 8, 4}, kWireAckFault, "FAULT on DAP_Transfer AP3 write BD2, TAR=0x20000048"},
        {{0x05, 0, 0x0A}, kWireAckFault, "protocol error on DAP_Transfer DP write SELECT"},
        {{0x06, 0, 0}, kTransferError, "status 131 (Hardware interface transfer error) on DAP_Transfer"},
    };
    for (const Case &c : cases) {
        CannedAnswer io(c.answer);
        probes::ProbeRecord record;
        record.packetSize = 64;
        record.io = &io;
        drivers::dap::TransferBatch batch(record, 0);
        batch.add(0x08, 0x030000F0); // SELECT: AP3, bank F
        batch.add(0x0F, 0);          // IDR
        batch.add(0x08, 0x03000000); // SELECT: AP3, bank 0
        batch.add(0x01, 0x23000002); // CSW: word, no increment
        batch.add(0x05, 0x20000040); // TAR
        batch.add(0x0F, 0);          // DRW
        batch.add(0x08, 0x03000010); // SELECT: AP3, bank 1
        batch.add(0x09, 0x1234);     // BD2
        std::uint32_t read = 0;
        std::uint32_t values[3] = {};
        const probe::ProbeResult result = batch.run(values, read);
        EXPECT_EQ(result, c.status) << c.text;
        EXPECT_EQ(describe(result).rfind(c.text, 0), 0u) << describe(result);
    }
}

// DRW accesses move TAR on by the CSW's increment, so a failure deep in a
// run of reads names the address it reached.
TEST(TransferContext, TarFollowsTheIncrementOfDrwAccesses)
{
    CannedAnswer io({0x05, 4, 2}); // the third DRW read waits
    probes::ProbeRecord record;
    record.packetSize = 64;
    record.io = &io;
    drivers::dap::TransferBatch batch(record, 0);
    batch.add(0x01, 0x23000012); // CSW: word, single increment
    batch.add(0x05, 0x20000000); // TAR
    batch.add(0x0F, 0);
    batch.add(0x0F, 0);
    batch.add(0x0F, 0);
    std::uint32_t read = 0;
    std::uint32_t values[3] = {};
    const probe::ProbeResult result = batch.run(values, read);
    EXPECT_EQ(result, kWireAckWait);
    EXPECT_EQ(describe(result), "WAIT on DAP_Transfer AP0 read DRW, TAR=0x20000008");
    EXPECT_EQ(record.accessContext.tar, 0x20000008u) << "the two reads before it went through";
}

TEST(TransferContext, ABlockNamesTheWordThatFailed)
{
    CannedAnswer io({0x06, 3, 0, 2}); // three words done, then WAIT
    probes::ProbeRecord record;
    record.packetSize = 64;
    record.io = &io;
    record.accessContext.csw = 0x23000012;
    record.accessContext.cswKnown = true;
    record.accessContext.tar = 0x20001000;
    record.accessContext.tarKnown = true;
    std::uint32_t words[5] = {};
    const probe::ProbeResult result = drivers::dap::transferBlockRead(record, 0, 0x0F, words);
    EXPECT_EQ(result, kWireAckWait);
    EXPECT_EQ(describe(result), "WAIT on DAP_TransferBlock AP0 read DRW, TAR=0x2000100C");
}

} // namespace
} // namespace quiver::testing
