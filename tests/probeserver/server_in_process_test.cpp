// The server's session threads with a stand-in interpreter, in this process.
#include "probeserver/common/no_probe_service.h"
#include "probeserver/server/server.h"

#include "rpc_client.h"
#include "server_process.h"
#include "test_ports.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quiver::server;
using namespace quiver::test;

namespace {

// Lines "SET n" and "GET" store and show a%; RPC script runs echo the file
// name and add one to each value passed in.
class VariableInterpreter final : public LineInterpreter
{
public:
    // Variable 0 lives in the session passed in, so what GET prints shows whose session the line
    // ran in. SET prints nothing, and BIG writes 40,001 characters in one call.
    int executeLine(std::string_view line, ScriptSession &session, OutputSink &output) override
    {
        if (line.starts_with("SET "))
            session.variables[0] = std::stoi(std::string(line.substr(4)));
        else if (line.starts_with("GET"))
            output.write(std::to_string(session.variables[0]) + "\n");
        else if (line.starts_with("BIG"))
            output.write(std::string(40000, 'b') + "\n");
        return 0;
    }

    // The values are changed in place through run.values, so the reply can show that they went
    // into the script and came back out.
    Status runFile(ScriptFileRun &run, OutputSink &output) override
    {
        if (run.scriptFile == "big.scr") {
            // A different letter for each write, 'a' to 'e', lets the test tell from the reply
            // which writes are still there.
            for (int i = 0; i < 5; ++i)
                output.write(std::string(5000, static_cast<char>('a' + i)));
            return 0;
        }
        for (std::int32_t &value : *run.values)
            value += 1;
        output.write("ran " + run.scriptFile + " on probe " + std::to_string(run.probeIndex) + "\n");
        return 0;
    }
};

class InProcessServerTest : public ::testing::Test
{
protected:
    InProcessServerTest()
    {
        // The table has to be in place before the server is built and started on this Scripts
        // folder.
        writeUsableProbeTable(folder_);
        const std::vector<std::uint16_t> ports = freeLoopbackPorts(3);
        rpcPort_ = ports[0];
        telnetA_ = ports[1];
        telnetB_ = ports[2];
        ServerOptions options;
        // Leaves out the fixed ports 3025 and 4025, so the test does not depend on them being free
        // on the machine.
        options.noTelnetDefaults = true;
        options.rpcPort = std::to_string(rpcPort_);
        options.telnetPorts = {std::to_string(telnetA_), std::to_string(telnetB_)};
        server_ = std::make_unique<Server>(options, ServerEnvironment{0, "quiverserv", folder_.path() / "Scripts"},
                                           probes_, interpreter_, hotplug_);
        // run() occupies this thread until the server stops. The thread writes exitCode_, so read
        // that field only after join().
        thread_ = std::thread([this] { exitCode_ = server_->run(); });
    }
    // Stop comes before join, as run() would otherwise keep going and join() would wait for it.
    // The join also has to finish before the members are destroyed, since the thread uses server_
    // and exitCode_.
    ~InProcessServerTest() override
    {
        server_->context().stop();
        thread_.join();
    }

    TempFolder folder_;
    NoProbeService probes_;
    VariableInterpreter interpreter_;
    NoHotplugMonitor hotplug_;
    std::uint16_t rpcPort_ = 0, telnetA_ = 0, telnetB_ = 0;
    // Declared after the folder, probes, interpreter and monitor it is built with. Members are
    // destroyed in reverse order, so the server goes before them.
    std::unique_ptr<Server> server_;
    std::thread thread_;
    // Starts at -1 so that a 0 can only have come from run() returning.
    int exitCode_ = -1;
};

TEST_F(InProcessServerTest, EachTelnetSessionHasItsOwnVariables)
{
    std::optional<TextClient> a = TextClient::connect(telnetA_);
    std::optional<TextClient> b = TextClient::connect(telnetB_);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->readUntil("quiver>"));
    ASSERT_TRUE(b->readUntil("quiver>"));
    ASSERT_TRUE(a->send("SET 5\n"));
    ASSERT_TRUE(a->readUntil("quiver>"));
    ASSERT_TRUE(b->send("SET 7\n"));
    ASSERT_TRUE(b->readUntil("quiver>"));
    // Both SET lines have finished by now. With a shared variable the later 7 would have replaced
    // the 5, and this GET would show it.
    ASSERT_TRUE(a->send("GET\n"));
    EXPECT_EQ(a->readUntil("quiver>"), "5\nquiver>");
    ASSERT_TRUE(b->send("GET\n"));
    EXPECT_EQ(b->readUntil("quiver>"), "7\nquiver>");
}

TEST_F(InProcessServerTest, TelnetOutputLargerThanItsBufferArrivesWhole)
{
    std::optional<TextClient> a = TextClient::connect(telnetA_);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->readUntil("quiver>"));
    ASSERT_TRUE(a->send("BIG\n"));
    // The marker includes the newline that ends the output, so the comparison covers all 40,000
    // characters and the prompt after them.
    EXPECT_EQ(a->readUntil("\nquiver>"), std::string(40000, 'b') + "\nquiver>");
}

TEST_F(InProcessServerTest, ScriptRunPassesValuesAndReturnsItsOutput)
{
    std::optional<RpcClient> client = RpcClient::connect(rpcPort_);
    ASSERT_TRUE(client);
    // The 10 and the first three array entries are the script's values: 10, 20, 30 and 40 come
    // back as 11, 21, 31 and 41.
    RpcRequest request{32, 10, {20, 30, 40, 0}, {}};
    // The length is given because the text starts with a NUL and would otherwise be taken as
    // empty. It counts 1 + 7 + 1 = 9 bytes: an empty first string, then the file name with its own
    // NUL.
    const std::string names = std::string("\0run.scr\0", 9);
    request.payload.assign(names.begin(), names.end());
    std::optional<RpcReply> reply = client->call(request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->results[0], 11u);
    EXPECT_EQ(reply->results[1], 21u);
    EXPECT_EQ(reply->results[2], 31u);
    EXPECT_EQ(reply->results[3], 41u);
    const std::string expected = std::string("ran run.scr on probe 0\n") + '\0';
    EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), expected);
}

TEST_F(InProcessServerTest, ScriptOutputBeyondThePayloadKeepsTheTextAfterTheLastFlush)
{
    std::optional<RpcClient> client = RpcClient::connect(rpcPort_);
    ASSERT_TRUE(client);
    RpcRequest request{32, 0, {}, {}};
    const std::string names = std::string("\0big.scr\0", 9);
    request.payload.assign(names.begin(), names.end());
    std::optional<RpcReply> reply = client->call(request);
    ASSERT_TRUE(reply);
    // 25,000 characters into 16,384: the first 15,000 fit, then the fourth
    // write flushes them and the buffer ends with "ddd…eee…".
    const std::string expected = std::string(5000, 'd') + std::string(5000, 'e') + '\0';
    // 10,001 bytes in all: the last two writes and the closing NUL.
    EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), expected);
    EXPECT_LE(reply->length, 28u + 16384u);
}

TEST_F(InProcessServerTest, StopEndsRunWithSessionsOpen)
{
    std::optional<RpcClient> client = RpcClient::connect(rpcPort_);
    std::optional<TextClient> a = TextClient::connect(telnetA_);
    ASSERT_TRUE(client && a);
    ASSERT_TRUE(client->call(43)); // even while holding the exclusive lock
    server_->context().stop();
    thread_.join();
    // The fixture's destructor joins thread_ again, and joining a thread that was already joined
    // throws. An empty thread gives it something to join.
    thread_ = std::thread([] {});
    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(client->closedByServer());
}

} // namespace
