// Target memory through the quiverserv program itself: RPC over its socket,
// the probe a simulated one served by the targetsim daemon.
#include "rpc_client.h"
#include "server_process.h"
#include "sim_daemon.h"
#include "test_ports.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace quiver::test;

namespace {

constexpr std::uint32_t kRam = 0x20000000;
enum : std::uint32_t { WriteBlock = 40, ReadBlock = 39 };

class MemoryProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        daemon.start({"SIM-A"});
        folder.write("Scripts/probetable.csv", kSimHidRow);
        const std::uint16_t port = freeLoopbackPort();
        ServerLaunch launch = launchIn(folder, {"--no-telnet-defaults", "--port", std::to_string(port)});
        launch.environment = {"QUIVER_SIM_SOCKET=" + daemon.socket()};
        server = std::make_unique<ServerProcess>(launch);
        std::optional<RpcClient> c = RpcClient::connect(port);
        ASSERT_TRUE(c);
        client.emplace(std::move(*c));
        // Open the probe, bring the wire up, connect the core.
        for (std::uint32_t code : {26u, 47u, 42u}) {
            const std::optional<RpcReply> reply = client->call(code, 1, {0, 1, 0, 0});
            ASSERT_TRUE(reply) << code;
            ASSERT_EQ(reply->status, 0u) << code;
        }
    }

    RpcReply call(std::uint32_t code, std::array<std::uint32_t, 4> params, std::vector<std::uint8_t> payload = {})
    {
        RpcRequest request;
        request.code = code;
        request.probe = 1;
        request.params = params;
        request.payload = std::move(payload);
        const std::optional<RpcReply> reply = client->call(request);
        EXPECT_TRUE(reply);
        return reply.value_or(RpcReply{});
    }

    SimDaemon daemon;
    TempFolder folder;
    std::unique_ptr<ServerProcess> server;
    std::optional<RpcClient> client;
};

TEST_F(MemoryProcessTest, RandomBytesRoundTripAndAFaultLeavesTheServerServing)
{
    std::mt19937 random(26);
    std::vector<std::uint8_t> bytes(16384);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(random());
    ASSERT_EQ(call(WriteBlock, {0, kRam + 0x1000, 16384, 0}, bytes).status, 0u);
    RpcReply back = call(ReadBlock, {0, kRam + 0x1000, 16384, 0});
    ASSERT_EQ(back.status, 0u);
    EXPECT_EQ(back.payload, bytes);

    // Odd address and length: head, runs and tail meet the same bytes.
    const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + 1001);
    ASSERT_EQ(call(WriteBlock, {0, kRam + 0x6001, 1001, 0}, part).status, 0u);
    back = call(ReadBlock, {0, kRam + 0x6001, 1001, 0});
    ASSERT_EQ(back.status, 0u);
    EXPECT_EQ(back.payload, part);

    const RpcReply fault = call(ReadBlock, {0, 0x60000000, 64, 0});
    EXPECT_NE(fault.status, 0u);
    back = call(ReadBlock, {0, kRam + 0x1000, 16, 0});
    ASSERT_EQ(back.status, 0u);
    EXPECT_EQ(back.payload, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16));
}

} // namespace
