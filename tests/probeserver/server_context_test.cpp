#include "probeserver/server/server_context.h"

#include "probeserver/common/no_probe_service.h"
#include "probeserver/server/server.h"
#include "probeserver/server/session_binding.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quiver::server;

namespace {

// Probe service whose session's core has a CSW base of its own.
class CswProbeService : public NoProbeService
{
public:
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
    ServerContext server_{ServerOptions{}, 0, "quiverserv", probes_, interpreter_};
};

TEST_F(ServerContextTest, ConnectionsReportCountsBothTables)
{
    server_.terminalSessions.allocate();
    server_.rpcSessions.allocate();
    server_.rpcSessions.release(*server_.rpcSessions.allocate());
    std::string text;
    EXPECT_TRUE(server_.connectionsReport(text, 256));
    EXPECT_EQ(text, "1 Telnet connections created\n1 Telnet connections active\n"
                    "2 RPC connections created\n1 RPC connections active");

    server_.stop();
    EXPECT_TRUE(server_.connectionsReport(text, 256));
    EXPECT_TRUE(text.ends_with("1 RPC connections active\nServer exiting"));
    EXPECT_FALSE(server_.connectionsReport(text, 20));
    EXPECT_EQ(text.size(), 19u);
}

TEST_F(ServerContextTest, BindingFindsTheThreadsSessionTerminalTableFirst)
{
    const std::thread::id self = std::this_thread::get_id();
    EXPECT_EQ(server_.bindSession(self, 1, 2), -1);

    const std::size_t rpc = *server_.rpcSessions.allocate();
    server_.rpcSessions[rpc].threadId = self;
    server_.rpcSessions[rpc].variables = &server_.rpcSessions[rpc].ownVariables;
    EXPECT_EQ(server_.bindSession(self, 1, 2), static_cast<int>(rpc));
    EXPECT_EQ(server_.rpcSessions[rpc].probeIndex, 1u);
    EXPECT_TRUE(server_.sessionUsesBlock(self, &server_.rpcSessions[rpc].ownVariables));
    EXPECT_FALSE(server_.sessionUsesBlock(self, &server_.defaultVariables));

    server_.terminalSessions.allocate(); // slot 0, another thread's
    const std::size_t terminal = *server_.terminalSessions.allocate();
    server_.terminalSessions[terminal].threadId = self;
    EXPECT_EQ(server_.bindSession(self, 3, 0), static_cast<int>(terminal));
    EXPECT_EQ(server_.terminalSessions[terminal].probeIndex, 3u);
    EXPECT_EQ(server_.rpcSessions[rpc].probeIndex, 1u);
}

TEST_F(ServerContextTest, SessionCoreCswIsUsedForTheRequestAndPutBack)
{
    probes_.setServerCsw(0x03000042);
    ProbeSession session;
    session.probeIndex = 1;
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

} // namespace

namespace {

TEST(TraceMaskTest, ReadWithBasePrefixesAndZeroWhenAbsent)
{
    unsetenv("VYR_DEBUG_TRACE");
    EXPECT_EQ(traceMaskFromEnvironment(), 0u);
    setenv("VYR_DEBUG_TRACE", "", 1);
    EXPECT_EQ(traceMaskFromEnvironment(), 0u);
    setenv("VYR_DEBUG_TRACE", "0x1000000", 1);
    EXPECT_EQ(traceMaskFromEnvironment(), kTraceRpcSocketErrors);
    setenv("VYR_DEBUG_TRACE", "010", 1);
    EXPECT_EQ(traceMaskFromEnvironment(), 8u);
    unsetenv("VYR_DEBUG_TRACE");
}

} // namespace
