// Twenty clients at once with mixed requests against the real program: every
// reply arrives, whole, and answers its own request. The run lasts
// QUIVER_LOAD_SECONDS (default 1) so that it can go on much longer by hand.
#include "running_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

using namespace quiver::test;
using namespace std::chrono_literals;

namespace {

constexpr int kClients = 20;

std::chrono::seconds loadDuration()
{
    const char *text = std::getenv("QUIVER_LOAD_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 1;
    return std::chrono::seconds(std::clamp(seconds, 1, 3600));
}

// One request of a random kind; empty when its reply is right.
std::string oneRequest(RpcClient &client, std::mt19937 &random, const std::string &script)
{
    const std::uint32_t value = std::uniform_int_distribution<std::uint32_t>(1, 100000)(random);
    switch (random() % 4) {
    case 0: { // select a probe, then find it as the first
        std::optional<RpcReply> reply = client.call(14, value);
        if (!reply || reply->status != 0 || reply->length != 28)
            return "select";
        reply = client.call(33);
        return reply && reply->results[0] == value && reply->length == 28 ? "" : "find first";
    }
    case 1: { // describe a probe no one has
        const std::optional<RpcReply> reply = client.call(41, 9);
        return reply && reply->status == 163 && reply->length == 29 ? "" : "describe";
    }
    case 2: { // a script that prints a% (the probe word)
        RpcRequest request{32, value, {}, {}};
        const std::string names = std::string(1, '\0') + script + '\0';
        request.payload.assign(names.begin(), names.end());
        const std::optional<RpcReply> reply = client.call(request);
        const std::string expected = std::to_string(value) + "\n" + '\0';
        return reply && reply->status == 0 && reply->results[0] == value &&
                       std::string(reply->payload.begin(), reply->payload.end()) == expected
                   ? ""
                   : "script";
    }
    default: { // repeated reads of a probe that is not there: the reply keeps its shape
        const std::uint32_t count = value % 64;
        const std::optional<RpcReply> reply = client.call(2, 1, {0, count, 0x0F, 0});
        return reply && reply->status != 0 && reply->length == 28 + 4 * count ? "" : "repeat read";
    }
    }
}

TEST(ServerLoadTest, TwentyClientsWithMixedRequestsLoseNoReply)
{
    RunningServer server;
    server.folder.write("Scripts/print.scr", "PRINT a%\n");
    const std::string script = "print.scr";
    const auto deadline = std::chrono::steady_clock::now() + loadDuration();

    std::atomic<long> replies{0};
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::mutex failureMutex;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            std::optional<RpcClient> client = RpcClient::connect(server.rpcPort);
            if (!client) {
                ++failures;
                return;
            }
            std::mt19937 random(static_cast<std::uint32_t>(i) + 1);
            while (std::chrono::steady_clock::now() < deadline) {
                const std::string failure = oneRequest(*client, random, script);
                if (!failure.empty()) {
                    std::lock_guard guard(failureMutex);
                    if (failures++ == 0)
                        firstFailure = failure + " (client " + std::to_string(i) + ")";
                    return;
                }
                ++replies;
            }
        });
    }
    for (std::thread &client : clients)
        client.join();
    std::printf("%ld replies to %d clients in %lld s\n", replies.load(), kClients,
                static_cast<long long>(loadDuration().count()));
    EXPECT_EQ(failures.load(), 0) << firstFailure;
    EXPECT_GE(replies.load(), kClients);
    EXPECT_TRUE(server.process->running());
}

} // namespace
