// The real program under clients that flood it: output nobody reads,
// requests whose replies are never taken, connections beyond the limit. The
// others keep being served and the flooding client is dropped.
#include "hostile_clients.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quiver::test;

namespace {

// --- Output nobody reads ---------------------------------------------------

TEST(HostileTelnetTest, ClientThatStopsReadingHoldsNoOneAndIsDropped)
{
    RunningServer server;
    RpcClient other = server.client();
    ASSERT_TRUE(other.call(FindFirst));
    TextClient telnet = telnetAtPrompt(server.telnetPort);
    typeLines(telnet, {"10 PRINT \"" + std::string(200, 'x') + "\"", "20 GOTO 10"});
    ASSERT_TRUE(telnet.send("RUN\r\n"));
    std::this_thread::sleep_for(300ms); // the socket buffers fill; the client reads nothing more

    EXPECT_TRUE(keepsBeingAnswered(other));

    // A client that takes no bytes for a while loses its session.
    std::optional<TextClient> next = TextClient::connect(server.telnetPort);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->readUntil("quiver>", 30s));
    EXPECT_TRUE(answeredPromptly(other));
}

TEST(HostileRpcTest, PipelinedRequestsNeverReadHoldNoOneAndAreDropped)
{
    RunningServer server;
    RpcClient other = server.client();
    ASSERT_TRUE(other.call(FindFirst));

    // A client that sends requests without end and reads no reply (16 KB
    // each: repeated reads answer with their words whatever the status).
    const int flood = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(flood, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.rpcPort);
    ASSERT_EQ(connect(flood, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const std::vector<std::uint8_t> one = RpcClient::encode(RpcRequest{2, 1, {0, 4096, 0x0F, 0}, {}});
    std::vector<std::uint8_t> many;
    for (int i = 0; i < 256; ++i)
        many.insert(many.end(), one.begin(), one.end());
    std::atomic<bool> dropped{false};
    std::thread flooder([&] {
        // Blocks once the server stops reading; ends when it drops the connection.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (send(flood, many.data(), many.size(), MSG_NOSIGNAL) < 0) {
                dropped = true;
                return;
            }
        }
    });
    std::this_thread::sleep_for(300ms);

    EXPECT_TRUE(keepsBeingAnswered(other));
    EXPECT_TRUE(eventually([&] { return rpcSessionsActive(other, server.folder) == 1; }, 30s));
    shutdown(flood, SHUT_RDWR); // ends a send still waiting
    flooder.join();
    close(flood);
    EXPECT_TRUE(dropped);
}

// --- Connection floods -----------------------------------------------------

TEST(HostileRpcTest, ConnectionsBeyondTheLimitAreRefusedAtOnceEvenWhileTheLockIsHeld)
{
    RunningServer server;
    RpcClient owner = server.client();
    RpcClient other = server.client();
    ASSERT_TRUE(owner.call(FindFirst));
    ASSERT_TRUE(other.call(FindFirst));
    ASSERT_TRUE(owner.call(Lock));

    std::vector<RpcClient> extra;
    for (int i = 0; i < 60; ++i) {
        std::optional<RpcClient> client = RpcClient::connect(server.rpcPort, 5s);
        ASSERT_TRUE(client) << "connection " << i;
        extra.push_back(std::move(*client));
    }
    EXPECT_TRUE(extra.back().closedByServer());
    // At most one thread per admitted connection, plus the server's own few.
    EXPECT_LE(threadCount(server.process->pid()), 40);

    ASSERT_TRUE(owner.call(Unlock));
    // The extra connections stay open, yet the others are served.
    EXPECT_TRUE(keepsBeingAnswered(other));
    EXPECT_TRUE(keepsBeingAnswered(owner));
    EXPECT_LE(threadCount(server.process->pid()), 40);
}

} // namespace
