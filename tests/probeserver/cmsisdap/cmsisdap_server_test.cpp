// The probe server with its CMSIS-DAP driver against the targetsim daemon:
// RPC over TCP, HID packets over the simulator's socket.
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/server/rpc_header.h"
#include "tests/probeserver/in_process_server_fixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

namespace {

using namespace quiver::test;

enum Code : std::uint32_t {
    QueueRead = 4,
    Start = 9,
    ReadDPAP = 10,
    WriteDPAP = 11,
    ReadId = 12,
    Connect = 26,
    Disconnect = 27,
    InitApDp = 42,
    SwdConnect = 47
};

class CmsisDapServerTest : public InProcessServerFixture<quiver::drivers::CmsisDapDriver>
{
protected:
    CmsisDapServerTest() { startServer(); }
};

TEST_F(CmsisDapServerTest, ConnectInitAndBatchedReadsThroughTheSimulatedProbe)
{
    RpcClient c = client();
    auto reply = c.call(Connect, 1, {0, 1, 0, 0});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 0u);
    reply = c.call(SwdConnect, 1, {0, 0, 0, 0});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->results[0], 0x2BA01477u);

    reply = c.call(InitApDp, 1, {0, 0, 0, 0});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->results[2], 0x24770011u);

    // 100 reads of the AP's IDR through bank 0xF.
    ASSERT_EQ(c.call(WriteDPAP, 1, {0, 0x08, 0xF0, 0})->status, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(c.call(QueueRead, 1, {0, 0x0F, 0, 0})->status, 0u);
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    reply = c.call(Start, 1, {0, 0, 0, 0});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 0u);
    ASSERT_EQ(reply->results[4], 100u);
    ASSERT_EQ(reply->payload.size(), 400u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(quiver::server::loadLittleEndian32(reply->payload.data() + 4 * i), 0x24770011u) << i;

    // One line per command: its bytes in hex, then the answer.
    std::istringstream packets(control("packets SIM-A"));
    std::string line;
    int count = 0;
    while (std::getline(packets, line)) {
        if (line.empty() || line == "ok" || line.starts_with("00fe"))
            continue; // the packet-count question before the first batch
        ++count;
        EXPECT_EQ(line.substr(0, 2), "05") << line;
        const int reads = std::stoi(line.substr(4, 2), nullptr, 16);
        EXPECT_LE(reads, 14) << line;
    }
    EXPECT_EQ(count, 8);

    reply = c.call(Disconnect, 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 162u) << "the last client's release closes the probe";
}

TEST_F(CmsisDapServerTest, InformationAndBootCommandsReachTheProbe)
{
    RpcClient c = client();
    ASSERT_EQ(c.call(Connect, 1, {0xFFFFFFFF, 1, 0, 0})->status, 0u); // open only
    std::lock_guard lock(server_->context().lock);
    quiver::probes::ProbeRecord &record = *manager_.find(1);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(driver_.information(record, 4, bytes), 0u);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::string(bytes.begin() + 2, bytes.end()).c_str(), std::string("2.1.0"));
    std::uint8_t value = 0;
    ASSERT_EQ(driver_.bootConfig(record, quiver::drivers::dap::BootOperation::Set, 0x21, value), 0u);
    ASSERT_EQ(driver_.bootConfig(record, quiver::drivers::dap::BootOperation::Get, 0, value), 0u);
    EXPECT_EQ(value, 0x21);
    std::uint8_t trace = 0;
    std::uint32_t waiting = 0;
    EXPECT_EQ(driver_.swoStatus(record, trace, waiting), 208u) << "capture not started";
}

} // namespace
