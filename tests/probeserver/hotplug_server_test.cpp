// The hot-plug monitor in the real program: notices of the targetsim
// daemon (unplug, plug, injected events) and the libusb variant on a host
// without USB devices.
#include "rpc_client.h"
#include "server_process.h"
#include "sim_daemon.h"
#include "test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace quiver::test;
using namespace std::chrono_literals;

namespace {

enum Code : std::uint32_t { Find = 33, Connect = 26, ReadBlock = 39, InitApDp = 42, SwdConnect = 47 };
constexpr std::uint32_t kRam = 0x20000000;

class HotplugServerTest : public ::testing::Test
{
protected:
    // The daemon comes up first because the server is given its socket, and the table must be on
    // disk before the server starts. With `simulated` false the socket variable is left out, so
    // the server uses the host's own USB.
    void start(const std::string &table, bool simulated = true)
    {
        daemon_.start({"SIM-A"});
        folder_.write("Scripts/probetable.csv", table);
        // Both ports are picked in one call so that RPC and telnet get different ones.
        const std::vector<std::uint16_t> ports = freeLoopbackPorts(2);
        ServerLaunch launch = launchIn(folder_, {"--no-telnet-defaults", "--port", std::to_string(ports[0]),
                                                 "--telnetport", std::to_string(ports[1])});
        if (simulated)
            launch.environment = {"QUIVER_SIM_SOCKET=" + daemon_.socket()};
        server_ = std::make_unique<ServerProcess>(launch);
        rpcPort_ = ports[0];
    }
    // Throws because gtest's ASSERT macros work only in functions that return void; the exception
    // fails the test just as well.
    RpcClient client()
    {
        std::optional<RpcClient> c = RpcClient::connect(rpcPort_);
        if (!c)
            throw std::runtime_error("server does not listen");
        return std::move(*c);
    }
    // Opens a connection for each line. Failures come back as text, so a comparison with "ok"
    // shows which step went wrong.
    std::string control(const std::string &line)
    {
        TargetSim::SimClient sim;
        if (!sim.connect(daemon_.socket()))
            return "no daemon";
        return sim.control(line).value_or("no answer");
    }
    // Waits until the server's output holds `text` `times` times.
    bool printed(const std::string &text, int times = 1)
    {
        // Polls for up to 300 x 20 ms, about 6 seconds, since notices reach the server's output on
        // its own schedule. More occurrences than asked for also count as success.
        for (int i = 0; i < 300; ++i) {
            if (count(server_->standardOutput(), text) >= times)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    static int count(const std::string &in, const std::string &part)
    {
        int n = 0;
        // The search resumes one character after a match, so overlapping matches are counted too.
        for (std::size_t at = in.find(part); at != std::string::npos; at = in.find(part, at + 1))
            ++n;
        return n;
    }

    SimDaemon daemon_;
    TempFolder folder_;
    std::unique_ptr<ServerProcess> server_;
    std::uint16_t rpcPort_ = 0;
};

TEST_F(HotplugServerTest, UnplugAndPlugKeepTheProbesIndexAndOpenState)
{
    start(kSimHidRow);
    RpcClient c = client();
    ASSERT_EQ(c.call(Connect, 1, {0, 1, 0, 0})->status, 0u);
    ASSERT_EQ(c.call(SwdConnect, 1)->status, 0u);
    ASSERT_EQ(c.call(InitApDp, 1)->status, 0u);
    // This read works before the unplug, so the 173 after it comes from the missing probe and not
    // from an incomplete set-up.
    ASSERT_EQ(c.call(ReadBlock, 1, {0, kRam, 16, 0})->status, 0u);

    ASSERT_EQ(control("unplug SIM-A"), "ok");
    // The read below must wait for this message; until the server has handled the notice, its
    // answer would depend on timing.
    ASSERT_TRUE(printed("\nDEVICE DETACH  1209:DA42  usb#vid_1209&pid_da42#1-1\n")) << server_->standardOutput();
    EXPECT_EQ(c.call(ReadBlock, 1, {0, kRam, 16, 0})->status, 173u) << "the probe is away";

    ASSERT_EQ(control("plug hid:SIM-A"), "ok");
    ASSERT_TRUE(printed("\nDEVICE ATTACH  1209:DA42  usb#vid_1209&pid_da42#1-1\n")) << server_->standardOutput();
    // Still index 1 and open: the wire comes up without opening it again.
    const auto swd = c.call(SwdConnect, 1);
    ASSERT_EQ(swd->status, 0u);
    EXPECT_EQ(swd->results[0], 0x2BA01477u);
    // The wire and the debug domain are brought up again after the plug, but Connect is not
    // repeated. Success therefore shows that the server kept the session's hold on the probe.
    ASSERT_EQ(c.call(InitApDp, 1)->status, 0u);
    EXPECT_EQ(c.call(ReadBlock, 1, {0, kRam, 16, 0})->status, 0u);
}

TEST_F(HotplugServerTest, InjectedNoticesFollowTheTableRows)
{
    // A row for interface 2 of a device that is not there.
    start(std::string(kSimHidRow) + "0x1209, 0xDA50, 64, 1, 1, 1, 0, 0, \"CMSIS-DAP\", 0xFF00, 2, 0xFFFF\n");
    RpcClient c = client(); // the server runs while a client is connected
    ASSERT_TRUE(c.call(Find));
    const std::string noInterface = "usb#vid_1209&pid_da50#1-7";
    // The name has no interface part, yet it fits the row for interface 2: an unknown interface is
    // accepted, while the explicit interface 1 further down is not.
    ASSERT_EQ(control("event arrive " + noInterface), "ok");
    ASSERT_EQ(control("event arrive " + noInterface), "ok");
    ASSERT_EQ(control("event arrive usb#vid_dead&pid_beef#1-8"), "ok");
    ASSERT_EQ(control("event arrive USB#VID_1209&PID_DA50&MI_01#1-7"), "ok");
    ASSERT_EQ(control("event arrive usb#vid_1209&pid_da50&mi_02#1-6"), "ok");
    // The removal comes last on purpose. Once its DETACH line is out, the notices before it have
    // been handled, and the checks for lines that must be absent mean something.
    ASSERT_EQ(control("event remove " + noInterface), "ok");
    ASSERT_TRUE(printed("\nDEVICE DETACH  1209:DA50  " + noInterface + "\n"))
        << server_->standardOutput() << server_->standardError();
    const std::string out = server_->standardOutput();
    EXPECT_EQ(count(out, "\nDEVICE ATTACH  1209:DA50  " + noInterface + "\n"), 1) << "a double attach prints once";
    EXPECT_EQ(count(out, "DEAD:BEEF"), 0) << "unknown IDs print nothing";
    EXPECT_EQ(count(out, "mi_01"), 0) << "another interface than the row's";
    EXPECT_EQ(count(out, "\nDEVICE ATTACH  1209:DA50  usb#vid_1209&pid_da50&mi_02#1-6\n"), 1);
}

TEST_F(HotplugServerTest, SixtyFiveRowsEndTheServer)
{
    std::string table;
    // The decimal digits of 1000 to 1064 are read as hex, which gives 65 different product IDs
    // from 0x1000 to 0x1064.
    for (int i = 0; i < 65; ++i)
        table += "0x1209, 0x" + std::to_string(1000 + i) + ", 64, 1, 1, 1, 0, 0, \"CMSIS-DAP\", 0xFF00, -1, 0xFFFF\n";
    start(table);
    // The output is examined after the exit, when nothing more can be added to it.
    ASSERT_TRUE(server_->waitForExit(10s).has_value());
    EXPECT_NE(server_->standardOutput().find("\nToo many probetable.csv entries.\n"), std::string::npos)
        << server_->standardOutput();
}

TEST_F(HotplugServerTest, WithoutUsbDevicesTheLibusbVariantSaysSoAndRuns)
{
    if (std::filesystem::exists("/dev/bus/usb"))
        GTEST_SKIP() << "this host has USB devices";
    start(kSimHidRow, false);
    RpcClient c = client(); // the server runs while a client is connected
    ASSERT_TRUE(c.call(Find));
    // Waits up to 100 x 20 ms for the warning. Running out of time is not an error here; the
    // checks below then fail and print what did arrive.
    for (int i = 0; i < 100 && server_->standardError().find("hot-plug") == std::string::npos; ++i)
        std::this_thread::sleep_for(20ms);
    // The text is checked on both sides of the reason in parentheses, which can differ between
    // hosts.
    EXPECT_NE(server_->standardError().find("Ws: server - no USB hot-plug notices ("), std::string::npos)
        << server_->standardError();
    EXPECT_NE(server_->standardError().find("); PROBELIST enumerates every time\n"), std::string::npos);
    EXPECT_TRUE(server_->running());
}

} // namespace
