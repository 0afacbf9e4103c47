// When the real program stops by itself.
#include "running_server.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quiver::test;
using namespace std::chrono_literals;

namespace {

TEST(ServerLifecycleTest, RunsWithoutClientsAndStopsAboutASecondAfterTheLast)
{
    RunningServer server;
    // Past two watchdog ticks without any client: still running.
    std::this_thread::sleep_for(2200ms);
    ASSERT_TRUE(server.process->running());

    {
        RpcClient first = server.client();
        RpcClient second = server.client();
        ASSERT_TRUE(first.call(33));
        ASSERT_TRUE(second.call(33));
        first.close();
        // One session is still in use across a tick.
        std::this_thread::sleep_for(1300ms);
        EXPECT_TRUE(server.process->running());
        EXPECT_TRUE(second.call(33));
    }
    EXPECT_EQ(server.process->waitForExit(4s), 0);
}

TEST(ServerLifecycleTest, StartupScriptRunsBeforeServing)
{
    TempFolder scripts;
    RunningServer server({"--connectscript", "missing.scr"});
    RpcClient client = server.client();
    ASSERT_TRUE(client.call(33));
    EXPECT_NE(server.process->standardOutput().find("Error: Could not open script file ('missing.scr')\n"),
              std::string::npos);
}

} // namespace
