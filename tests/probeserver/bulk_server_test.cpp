// CMSIS-DAP probes on bulk USB through the real program and the targetsim
// daemon's simulated USB devices.
#include "rpc_client.h"
#include "server_process.h"
#include "sim_daemon.h"
#include "test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace quiver::test;

namespace {

// Unscoped with a fixed 32-bit type, so the names go straight into the request's code field
// without a cast.
enum Code : std::uint32_t {
    ReadDpAp = 10,
    Connect = 26,
    ReadBlock = 39,
    WriteBlock = 40,
    Describe = 41,
    InitApDp = 42,
    Swd = 47,
    Enumerate = 60
};
constexpr std::uint32_t kRam = 0x20000000;
constexpr const char *kBulkRow = "0x1209, 0xDA43, 512, 1, 1, 1, 0, 0, \"CMSIS-DAP#WINUSB\", 0xFF00, -1, 0xFFFF\n";

class BulkServerTest : public ::testing::Test
{
protected:
    BulkServerTest()
    {
        // The daemon has to run first, because its socket path goes into the server's environment
        // below. The probe table likewise has to be in the folder before the launch.
        daemon_.startWith({"bulk:SIM-B", "hid:SIM-A"}, {});
        folder_.write("Scripts/probetable.csv", std::string(kBulkRow) + kSimHidRow);
        const std::vector<std::uint16_t> ports = freeLoopbackPorts(2);
        ServerLaunch launch = launchIn(folder_, {"--no-telnet-defaults", "--port", std::to_string(ports[0]),
                                                 "--telnetport", std::to_string(ports[1])});
        launch.environment = {"QUIVER_SIM_SOCKET=" + daemon_.socket()};
        server_ = std::make_unique<ServerProcess>(launch);
        rpcPort_ = ports[0];
    }
    RpcClient client()
    {
        std::optional<RpcClient> c = RpcClient::connect(rpcPort_);
        // Throws because a function that returns a value cannot use the ASSERT macros.
        if (!c)
            throw std::runtime_error("server does not listen");
        return std::move(*c);
    }
    std::string control(const std::string &line)
    {
        // Opens a connection per command. Failures come back as text, so a comparison with "ok"
        // fails and prints the reason.
        TargetSim::SimClient sim;
        if (!sim.connect(daemon_.socket()))
            return "no daemon";
        return sim.control(line).value_or("no answer");
    }
    // The index of the probe whose description names `serial`.
    std::uint32_t indexOf(RpcClient &c, const std::string &serial)
    {
        (void)c.call(Enumerate); // the server lists its probes
        // The daemon simulates two devices, so indexes 1 and 2 cover them; 0 is left to mean that
        // no description matched.
        for (std::uint32_t probe = 1; probe <= 2; ++probe) {
            const auto reply = c.call(Describe, probe);
            const std::string text(reply->payload.begin(), reply->payload.end());
            // The newline ends the match, so a longer serial that starts with the same text is not
            // taken for this one.
            if (text.find("Serial Number:  " + serial + "\n") != std::string::npos)
                return probe;
        }
        return 0;
    }

    // Members are destroyed in reverse order, so the server goes before the folder and the daemon
    // it was launched with.
    SimDaemon daemon_;
    TempFolder folder_;
    std::unique_ptr<ServerProcess> server_;
    std::uint16_t rpcPort_ = 0;
};

TEST_F(BulkServerTest, BulkProbeOpensWithItsEndpointSizeAndReachesTheTarget)
{
    RpcClient c = client();
    const std::uint32_t bulk = indexOf(c, "SIM-B");
    ASSERT_NE(bulk, 0u) << std::string(c.call(Describe, 1)->payload.begin(), c.call(Describe, 1)->payload.end());
    ASSERT_EQ(c.call(Connect, bulk, {0, 1, 0, 0})->status, 0u);
    const auto swd = c.call(Swd, bulk);
    ASSERT_EQ(swd->status, 0u);
    EXPECT_EQ(swd->results[0], 0x2BA01477u);
    ASSERT_EQ(c.call(InitApDp, bulk)->status, 0u);
    RpcRequest write;
    write.code = WriteBlock;
    write.probe = bulk;
    // The 8 is the transfer length in bytes and matches the payload below; the read-back asks for
    // the same 8 bytes.
    write.params = {0, kRam, 8, 0};
    write.payload = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(c.call(write)->status, 0u);
    const auto read = c.call(ReadBlock, bulk, {0, kRam, 8, 0});
    ASSERT_EQ(read->status, 0u);
    EXPECT_EQ(read->payload, write.payload);

    // Whole 512-byte packets without a report ID go out.
    std::istringstream packets(control("packets SIM-B 1"));
    std::string line;
    std::getline(packets, line);
    std::getline(packets, line);
    // The second line read replaces the first, so this looks at the second. 512 bytes at two hex
    // digits each put the first space at 1024; an extra report ID byte would move it to 1026.
    EXPECT_EQ(line.find(' '), 1024u) << line.substr(0, 40);
}

TEST_F(BulkServerTest, AStalledDeviceFailsItsRequestAndOtherSessionsGoOn)
{
    RpcClient stalled = client();
    RpcClient other = client();
    const std::uint32_t bulk = indexOf(stalled, "SIM-B");
    const std::uint32_t hid = bulk == 1 ? 2 : 1;
    ASSERT_EQ(stalled.call(Connect, bulk, {0, 1, 0, 0})->status, 0u);
    ASSERT_EQ(stalled.call(Swd, bulk)->status, 0u);
    ASSERT_EQ(other.call(Connect, hid, {0, 1, 0, 0})->status, 0u);
    ASSERT_EQ(other.call(Swd, hid)->status, 0u);

    // The stall starts after both sessions are connected, so it hits the next request and not the
    // set-up.
    ASSERT_EQ(control("stall SIM-B 1"), "ok");
    const auto failed = stalled.call(ReadDpAp, bulk, {0, 0x02, 0, 0}); // one packet, never taken
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 131u);
    // Sent after the failure on a separate connection and probe, so a server blocked by the
    // stalled device would show here.
    const auto served = other.call(Swd, hid);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 0u);
    EXPECT_EQ(served->results[0], 0x2BA01477u);
}

} // namespace
