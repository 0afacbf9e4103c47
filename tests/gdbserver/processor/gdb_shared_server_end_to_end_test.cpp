// The stub joining a quiverserv that the test started first: gdb-multiarch
// runs to a breakpoint through it, a second stub takes the second simulated
// probe by its serial at the same time, and a target lost while it runs
// (probe server, probe or simulator gone) ends GDB's wait with a stop; a
// full server is told apart from a hardware fault.
#include "tests/gdbserver/processor/gdb_console.h"
#include "tests/probeserver/rpc_client.h"
#include "tests/probeserver/server_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace quiver::test;
using namespace std::chrono_literals;

namespace {

class SharedServerTest : public GdbConsoleTest
{
protected:
    static constexpr const char *kSecondSerial = "SIM-B";

    // The daemon with two probes on the counter firmware and a quiverserv of
    // the test's own, already listening on the chain's port.
    void start_shared_server()
    {
        start_target("counter.bin", {"--device", std::string("hid:") + kSecondSerial + ":" + image("counter.bin")});
        server = std::make_unique<ServerProcess>(
            launchIn(folder, {"--no-telnet-defaults", "--port", std::to_string(port)}));
        for (int i = 0; i < 250 && loopbackPortFree(port); ++i)
            std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(loopbackPortFree(port)) << server->standardError();
    }

    // Whether the server has ended within `timeout` (it ends once its last client has gone).
    bool server_ended(std::chrono::milliseconds timeout) { return server->waitForExit(timeout).has_value(); }

    std::unique_ptr<ServerProcess> server;
};

TEST_F(SharedServerTest, GdbRunsToABreakpointThroughARunningServerBesideASecondStubOnTheSecondProbe)
{
    if (!have_gdb())
        GTEST_SKIP() << "gdb-multiarch not installed";
    start_shared_server();
    start_gdb(image("counter.elf"));
    // On a fresh server nobody has listed the probes before the serial look-up.
    (void)run(pipe_target(std::string("--probeserial ") + kSerial));
    EXPECT_NE(run("break counter_loop").find("Breakpoint 1 at"), std::string::npos);
    EXPECT_NE(run("continue").find("Breakpoint 1, main ()"), std::string::npos) << errors();
    const std::string log = stub_log();
    EXPECT_NE(log.find("Nc: Reconnected to existing Ostrel process.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Restarted"), std::string::npos) << log;
    EXPECT_NE(log.find("Serial Number:  SIM-A\n"), std::string::npos) << log;

    // A second GDB and stub on the same server, the second probe by its serial,
    // while the first session holds the first probe.
    const std::string commands = (folder.path() / "second.gdb").string();
    std::ofstream(commands) << "set pagination off\n"
                            << "set remotetimeout 60\n"
                            << "file " << image("counter.elf") << "\n"
                            << "target extended-remote | " << stub_path << " --quiver-port " << port << " -x "
                            << CHIPDATA_DIR << " --flash-dir " << FLASH_DRIVER_DIR << " --probeserial " << kSecondSerial
                            << "\n"
                            << "break counter_loop\n"
                            << "continue\n"
                            << "detach\n";
    const std::string second_out = (folder.path() / "second.out").string();
    const int status = std::system(
        ("timeout 90 gdb-multiarch -nx -batch -x " + commands + " > " + second_out + " 2>&1").c_str());
    std::ifstream in(second_out);
    const std::string second((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << second;
    EXPECT_NE(second.find("Nc: Reconnected to existing Ostrel process.\n"), std::string::npos) << second;
    EXPECT_NE(second.find("Serial Number:  SIM-B\n"), std::string::npos) << second;
    EXPECT_NE(second.find("Breakpoint 1, main ()"), std::string::npos) << second;
    EXPECT_NE(second.find("detached"), std::string::npos) << second;

    // The first session goes on untouched.
    EXPECT_NE(run("continue").find("Breakpoint 1, main ()"), std::string::npos) << errors();
    EXPECT_NE(run("detach").find("detached"), std::string::npos);
    (void)gdb.write("quit\n");
    EXPECT_EQ(gdb.finish(20000), 0);
    EXPECT_TRUE(server_ended(10s)) << "the server ends once its last client has gone";
}

// A server with all 20 RPC sessions taken closes the stub's connection at
// once: the stub says so, and blames neither the hardware nor the core.
TEST_F(SharedServerTest, FullServerIsToldApartFromAHardwareFault)
{
    start_shared_server();
    std::vector<RpcClient> held;
    for (int i = 0; i < 20; ++i) {
        std::optional<RpcClient> client = RpcClient::connect(port);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->call(14)) << "session " << i; // probe index 0: served, nothing changes
        held.push_back(std::move(*client));
    }
    ChildPipe stub;
    std::vector<std::string> args = {stub_path};
    for (const std::string &a : stub_arguments())
        args.push_back(a);
    ASSERT_TRUE(stub.start(args, stub_log_path()));
    ASSERT_TRUE(stub.write("$?#3f"));
    EXPECT_TRUE(wait_for_stub_log("Nc: Failed to connect a Ostrel process.\n")) << stub_log();
    stub.finish(20000);
    const std::string log = stub_log();
    EXPECT_NE(log.find("Nc: Could not connect to Ostrel - status 211\n"
                       "Nc: the probe server on port " +
                       std::to_string(port) +
                       " closed the connection at once, probably because all its RPC sessions are taken\n"
                       "Nc: Failed to connect a Ostrel process.\n"),
              std::string::npos)
        << log;
    for (const char *wrong : {"Hardware Transfer Error", "Server OK", "Could not connect to core", "Restarted"})
        EXPECT_EQ(log.find(wrong), std::string::npos) << wrong << "\n" << log;
    EXPECT_NE(server->standardOutput().find("server: Cannot accept connection from 127.0.0.1:"), std::string::npos);
    EXPECT_TRUE(server->running()) << "the sessions held keep it";
}

// The stub on a pipe with the test as its GDB, through the test's own server.
class LostTargetTest : public SharedServerTest
{
protected:
    void start_stub()
    {
        start_shared_server();
        std::vector<std::string> args = {stub_path};
        for (const std::string &a : stub_arguments())
            args.push_back(a);
        // By its serial, as a user joins a shared server: the look-up lists the
        // probes first, so a server still enumerating them is not taken for a
        // dead one and replaced by a server of the stub's own.
        args.push_back("--probeserial");
        args.push_back(kSerial);
        ASSERT_TRUE(stub.start(args, stub_log_path()));
        ASSERT_EQ(request("?").substr(0, 1), "S") << stub_log();
        ASSERT_EQ(stub_log().find("Restarted"), std::string::npos) << stub_log();
    }

    void send(const std::string &body)
    {
        unsigned sum = 0;
        for (unsigned char c : body)
            sum += c;
        char tail[4];
        std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
        ASSERT_TRUE(stub.write("$" + body + tail));
    }

    // The body of the stub's next packet; "" on time-out.
    std::string next_packet(int timeout_ms)
    {
        std::string found;
        stub.read_until(
            [&](const std::string &out) {
                const std::size_t dollar = out.find('$', read_at);
                if (dollar == std::string::npos)
                    return false;
                const std::size_t hash = out.find('#', dollar);
                if (hash == std::string::npos || hash + 3 > out.size())
                    return false;
                found = out.substr(dollar + 1, hash - dollar - 1);
                read_at = hash + 3;
                return true;
            },
            timeout_ms);
        if (!found.empty())
            (void)stub.write("+");
        return found;
    }

    std::string request(const std::string &body)
    {
        send(body);
        return next_packet(kWait);
    }

    static std::string unhex(const std::string &text)
    {
        std::string out;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        return out;
    }

    // Continues the target, runs `lose` once it runs, and expects the console
    // line naming `cause` and then S06 well before the guard's 30 s.
    void expect_stop_after(const std::function<void()> &lose, const std::string &cause)
    {
        send("c");
        // The loss must meet a running target, not the start itself.
        for (int i = 0; i < 600 && control(std::string("core ") + kSerial).rfind("ok running", 0) != 0; ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_EQ(control(std::string("core ") + kSerial).rfind("ok running", 0), 0u) << stub_log();
        std::this_thread::sleep_for(200ms);
        const auto lost_at = std::chrono::steady_clock::now();
        lose();
        const std::string console = next_packet(30000);
        const std::string stop = next_packet(30000);
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                 lost_at);
        std::printf("stop reply %lld ms after the loss (%s)\n", static_cast<long long>(delay.count()), cause.c_str());
        ASSERT_FALSE(console.empty()) << "no console line in time\n" << stub_log();
        ASSERT_EQ(console[0], 'O') << console;
        EXPECT_EQ(unhex(console.substr(1)), "Target lost while running: " + cause + "\n");
        EXPECT_EQ(stop, "S06") << stub_log();
        EXPECT_NE(stub_log().find("Nt: Target lost while running: " + cause + "\n"), std::string::npos) << stub_log();
        // The session stays: GDB may still ask, then leave.
        EXPECT_FALSE(request("?").empty());
        send("D");
        (void)next_packet(kWait);
    }

    void TearDown() override
    {
        stub.finish(20000);
        SharedServerTest::TearDown();
    }

    ChildPipe stub;
    std::size_t read_at = 0;
};

TEST_F(LostTargetTest, SimulatorEndedWhileRunning)
{
    start_stub();
    expect_stop_after([this] { daemon.stop(); }, "Ee(83). Hardware Transfer Error");
    EXPECT_EQ(stub.finish(20000), 0);
    EXPECT_TRUE(server_ended(10s));
}

TEST_F(LostTargetTest, ProbeUnpluggedWhileRunning)
{
    start_stub();
    expect_stop_after([this] { EXPECT_EQ(control(std::string("unplug ") + kSerial), "ok"); },
                      "Ee(AD). Probe disconnected - Check connection and power");
    EXPECT_EQ(stub.finish(20000), 0);
    EXPECT_TRUE(server_ended(10s));
}

TEST_F(LostTargetTest, ProbeServerKilledWhileRunning)
{
    start_stub();
    expect_stop_after([this] { ::kill(server->pid(), SIGKILL); }, "Ee(81). Hardware Device not Opened");
    EXPECT_EQ(stub.finish(20000), 0);
    EXPECT_TRUE(server_ended(1s));
}

} // namespace
