/*
 * The server context is tested as the shared record of who is connected: session tables,
 * connections on their way in, registered listeners and the running flag. Binding looks up the
 * calling thread's session in those tables and sets its probe, and a pair of helpers swaps the CSW
 * value in the probe service around a request. Real loopback sockets show that a client is counted
 * at each step from the listen queue to its session, which the idle watchdog relies on. The trace
 * mask read from the environment is checked last.
 */
#include "probeserver/server/server_context.h"

#include "probeserver/common/no_probe_service.h"
#include "probeserver/server/idle_watchdog.h"
#include "probeserver/server/server.h"
#include "probeserver/server/session_binding.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quiver::server;
using namespace std::chrono_literals;

namespace {

// Probe service whose session's core has a CSW base of its own.
class CswProbeService : public NoProbeService
{
public:
    // The probe index selects the answer: 0 gives zero, 9 gives no value at all, and others give a
    // CSW that differs from the one the test sets on the server.
    std::optional<std::uint32_t> bindingCsw(std::uint32_t probe, std::uint32_t) override
    {
        if (probe == 0)
            return 0u;
        if (probe == 9)
            return std::nullopt; // core configuration failed
        return 0x23000052u;
    }
};

class ServerContextTest : public ::testing::Test
{
protected:
    CswProbeService probes_;
    UnknownCommandInterpreter interpreter_;
    // Declared last because it is constructed from the service and the interpreter, which
    // therefore also outlive it.
    ServerContext server_{ServerOptions{}, 0, "quiverserv", probes_, interpreter_};
};

TEST_F(ServerContextTest, ConnectionsReportCountsBothTables)
{
    server_.terminalSessions.allocate();
    server_.rpcSessions.allocate();
    // Allocates a second session and frees it at once. The created count keeps it, giving 2, while
    // the active count drops back to 1.
    server_.rpcSessions.release(*server_.rpcSessions.allocate());
    std::string text;
    EXPECT_TRUE(server_.connectionsReport(text, 256));
    EXPECT_EQ(text, "1 Telnet connections created\n1 Telnet connections active\n"
                    "2 RPC connections created\n1 RPC connections active");

    server_.stop();
    EXPECT_TRUE(server_.connectionsReport(text, 256));
    EXPECT_TRUE(text.ends_with("1 RPC connections active\nServer exiting"));
    // When the report does not fit, the call returns false but still leaves a cut text, one
    // character shorter than the limit.
    EXPECT_FALSE(server_.connectionsReport(text, 20));
    EXPECT_EQ(text.size(), 19u);
}

TEST_F(ServerContextTest, BindingFindsTheThreadsSessionTerminalTableFirst)
{
    const std::thread::id self = std::this_thread::get_id();
    // No session belongs to this thread yet, so there is nothing to bind and no slot to return.
    EXPECT_EQ(server_.bindSession(self, 1, 2), -1);

    const std::size_t rpc = *server_.rpcSessions.allocate();
    server_.rpcSessions[rpc].threadId = self;
    // A session points to the block it uses; here that is its own, so the server's default block
    // must not count as used.
    server_.rpcSessions[rpc].variables = &server_.rpcSessions[rpc].ownVariables;
    EXPECT_EQ(server_.bindSession(self, 1, 2), static_cast<int>(rpc));
    EXPECT_EQ(server_.rpcSessions[rpc].probeIndex, 1u);
    EXPECT_TRUE(server_.sessionUsesBlock(self, &server_.rpcSessions[rpc].ownVariables));
    EXPECT_FALSE(server_.sessionUsesBlock(self, &server_.defaultVariables));

    server_.terminalSessions.allocate(); // slot 0, another thread's
    const std::size_t terminal = *server_.terminalSessions.allocate();
    server_.terminalSessions[terminal].threadId = self;
    // The thread now owns a session in both tables. The terminal one is found first and gets probe
    // 3, while the RPC session keeps probe 1.
    EXPECT_EQ(server_.bindSession(self, 3, 0), static_cast<int>(terminal));
    EXPECT_EQ(server_.terminalSessions[terminal].probeIndex, 3u);
    EXPECT_EQ(server_.rpcSessions[rpc].probeIndex, 1u);
}

TEST_F(ServerContextTest, SessionCoreCswIsUsedForTheRequestAndPutBack)
{
    probes_.setServerCsw(0x03000042);
    ProbeSession session;
    session.probeIndex = 1;
    // Puts the session's CSW in place and remembers the server's. Restoring writes the old value
    // back and clears savedCsw, so a zero there means nothing is waiting to be restored.
    bindSession(server_, session);
    EXPECT_EQ(probes_.serverCsw(), 0x23000052u);
    restoreSessionCsw(server_, session);
    EXPECT_EQ(probes_.serverCsw(), 0x03000042u);
    EXPECT_EQ(session.savedCsw, 0u);

    session.probeIndex = 9; // configuration failed: nothing changes or is saved
    bindSession(server_, session);
    EXPECT_EQ(session.savedCsw, 0u);
    EXPECT_EQ(probes_.serverCsw(), 0x03000042u);
}

// A loopback listening socket on a port of its own.
int listeningSocket()
{
    // The address keeps port 0, so the system picks a free port and tests do not collide. The
    // caller owns the returned descriptor.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd, 4), 0);
    return fd;
}

int connectTo(int listener)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Asks the listener for the port the system chose.
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // This succeeds without an accept on the other side, because the kernel completes the
    // connection and leaves it in the listen queue.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    return fd;
}

// Every step from the listen queue to the end of a session counts, so the
// idle watchdog never stops the server under a client that has connected.
TEST_F(ServerContextTest, ClientsCountFromTheListenQueueToTheEndOfTheirSession)
{
    EXPECT_FALSE(server_.clientsPresent());
    const int listener = listeningSocket();
    const int client = connectTo(listener);
    EXPECT_FALSE(server_.clientsPresent()) << "an unregistered listener's queue does not count";
    {
        // The registration lasts as long as this block; its end takes the listener out of the
        // count.
        const ListenerRegistration registration(server_, listener);
        EXPECT_TRUE(server_.clientsPresent()) << "waiting in the listen queue";
        // Has to come before accept. Accepting removes the client from the queue, and without this
        // mark it would be counted nowhere for a moment.
        server_.connectionArriving();
        const int accepted = accept(listener, nullptr, nullptr);
        ASSERT_GE(accepted, 0);
        EXPECT_TRUE(server_.clientsPresent()) << "taken from the queue, not yet admitted";
        ASSERT_TRUE(server_.admitRpcConnection());
        // Called after admission for the same reason: the next count has already started when the
        // arriving one ends.
        server_.connectionSettled();
        EXPECT_TRUE(server_.clientsPresent()) << "admitted, its session not yet started";
        server_.releaseRpcConnection();
        EXPECT_FALSE(server_.clientsPresent());
        close(accepted);

        server_.terminalSessions.allocate();
        EXPECT_TRUE(server_.clientsPresent()) << "a terminal session in use";
        server_.terminalSessions.release(0);
        EXPECT_FALSE(server_.clientsPresent());
        // This client is left in the queue without an accept, so its presence comes from the
        // listener alone.
        const int second = connectTo(listener);
        EXPECT_TRUE(server_.clientsPresent());
        close(second);
    }
    EXPECT_FALSE(server_.clientsPresent()) << "the listener is no longer the server's";
    close(client);
    close(listener);
}

TEST_F(ServerContextTest, StoppingRefusesNewClientsAtOnce)
{
    const int listener = listeningSocket();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // The port is looked up before the stop, while the listener is certainly still bound.
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    {
        const ListenerRegistration registration(server_, listener);
        server_.stop();
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A socket still listening would have completed this connect into its queue, so the
        // refusal shows that stop() reached the registered listener.
        EXPECT_NE(connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // Read before close, which could overwrite errno.
        EXPECT_EQ(errno, ECONNREFUSED);
        close(client);
    }
    close(listener);
}

TEST_F(ServerContextTest, WatchdogWaitsForAClientThatIsStillOnItsWayToItsSession)
{
    IdleWatchdog watchdog(server_);
    server_.clientSeen = true; // an earlier client has come and gone
    // Marked before the watchdog starts, so that no tick can find the server without clients.
    server_.connectionArriving();
    watchdog.start();
    // Across a tick with no session in use but a connection arriving.
    std::this_thread::sleep_for(1300ms);
    EXPECT_TRUE(server_.running());
    server_.connectionSettled();
    // Polls for up to 30 * 100 ms, three seconds, and leaves early once the watchdog has stopped
    // the server.
    for (int i = 0; i < 30 && server_.running(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(server_.running()) << "stops once nothing is left";
    // The watchdog works on server_, so its thread must be finished before the fixture is
    // destroyed.
    watchdog.join();
}

} // namespace

namespace {

TEST(TraceMaskTest, ReadWithBasePrefixesAndZeroWhenAbsent)
{
    // Removes a value inherited from the shell, which would otherwise decide the first check.
    unsetenv("VYR_DEBUG_TRACE");
    EXPECT_EQ(traceMaskFromEnvironment(), 0u);
    setenv("VYR_DEBUG_TRACE", "", 1);
    EXPECT_EQ(traceMaskFromEnvironment(), 0u);
    setenv("VYR_DEBUG_TRACE", "0x1000000", 1);
    EXPECT_EQ(traceMaskFromEnvironment(), kTraceRpcSocketErrors);
    // A leading 0 means octal, so this is 8 and not 10.
    setenv("VYR_DEBUG_TRACE", "010", 1);
    EXPECT_EQ(traceMaskFromEnvironment(), 8u);
    // The environment belongs to the whole process, so a value left here would reach later tests.
    unsetenv("VYR_DEBUG_TRACE");
}

} // namespace
