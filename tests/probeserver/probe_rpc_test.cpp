// The RPC codes of queued transfers and probe listing over the probe API,
// with simulated HID probes: in this process with a stand-in wire driver, and
// through the real program for the listing.
#include "fake_probe_driver.h"
#include "in_process_server_fixture.h"
#include "rpc_client.h"
#include "server_process.h"
#include "sim_daemon.h"
#include "test_ports.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quiver::test;

namespace {

// The numbers go out as they are in each request, so they have to match the server's.
enum Code : std::uint32_t {
    QueueRead = 4,
    QueueWrite = 5,
    NumReads = 6,
    NumWrites = 7,
    Cancel = 8,
    Start = 9,
    Connect = 26,
    Disconnect = 27,
    Describe = 41,
    Enumerate = 60
};
// Bit 0 of a request byte selects the AP, bit 1 makes it a read, and bits 2 and 3 hold the
// register address, here 0xC.
constexpr std::uint32_t kApReadDrw = 0x0F;

// GoogleTest builds a new fixture for each test, so every test has a server of its own, running
// before the test body starts.
class ProbeRpcTest : public InProcessServerFixture<FakeProbeDriver>
{
protected:
    ProbeRpcTest() { startServer(); }

    // Opens a session and connects it to probe 1. The queue tests need this step, because a
    // session without it gets 178 when it asks for its counts. A failed connect marks the test as
    // failed but still returns the client.
    RpcClient connected()
    {
        RpcClient c = client();
        const std::optional<RpcReply> reply = c.call(Connect, 1, {0, 1, 0, 0});
        EXPECT_TRUE(reply && reply->status == 0);
        return c;
    }
    // No reply at all becomes 0xDEAD, so that a lost connection can't pass for a status of 0.
    static std::uint32_t status(RpcClient &client, std::uint32_t code, std::array<std::uint32_t, 4> params = {})
    {
        const std::optional<RpcReply> reply = client.call(code, 1, params);
        return reply ? reply->status : 0xDEAD;
    }
    // The count is in results[2]. A missing reply and a refused call both give 0xDEAD, so neither
    // can look like an empty queue.
    static std::uint32_t count(RpcClient &client, std::uint32_t code)
    {
        const std::optional<RpcReply> reply = client.call(code, 1);
        return reply && reply->status == 0 ? reply->results[2] : 0xDEAD;
    }
};

TEST_F(ProbeRpcTest, QueueAcceptsEightThousandOneHundredNinetyOneEntriesThenIsFull)
{
    RpcClient client = connected();
    for (std::uint32_t i = 0; i < 8191; ++i)
        ASSERT_EQ(status(client, QueueRead, {0, kApReadDrw, 0, 0}), 0u) << i;
    // Entry 8192 is refused with 64, and the count after it shows that the 8191 entries already
    // queued are kept.
    EXPECT_EQ(status(client, QueueRead, {0, kApReadDrw, 0, 0}), 64u);
    EXPECT_EQ(count(client, NumReads), 8191u);
    EXPECT_EQ(status(client, Cancel), 0u);
    // Cancel empties the queue without removing it: the count is answered with 0 and not with the
    // 178 of a session that has no queue.
    EXPECT_EQ(count(client, NumReads), 0u);
    const std::optional<RpcReply> run = client.call(Start, 1);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->results[4], 0u);
    // A reply without payload is 28 bytes long; the probe listing further down counts its records
    // on top of the same 28.
    EXPECT_EQ(run->length, 28u);
}

TEST_F(ProbeRpcTest, SessionWithoutAQueueGetsItsStatus)
{
    // This opens the connection but skips the Connect call that connected() makes, so the session
    // has no queue.
    std::optional<RpcClient> client = RpcClient::connect(rpcPort_);
    ASSERT_TRUE(client);
    EXPECT_EQ(status(*client, NumReads), 178u);
    EXPECT_EQ(status(*client, NumWrites), 178u);
}

TEST_F(ProbeRpcTest, TwoSessionsQueueOnTheirOwn)
{
    RpcClient a = connected();
    RpcClient b = connected();
    // The calls of both sessions are interleaved on the same probe. If they shared a queue, a
    // would count 3 reads and 1 write below where it must count 2 and 0.
    ASSERT_EQ(status(a, QueueRead, {0, 0x03, 0, 0}), 0u);
    ASSERT_EQ(status(b, QueueWrite, {0, 0x0D, 7, 0}), 0u);
    ASSERT_EQ(status(b, QueueRead, {0, 0x07, 0, 0}), 0u);
    ASSERT_EQ(status(a, QueueRead, {0, 0x0B, 0, 0}), 0u);
    EXPECT_EQ(count(a, NumReads), 2u);
    EXPECT_EQ(count(a, NumWrites), 0u);
    EXPECT_EQ(count(b, NumReads), 1u);
    EXPECT_EQ(count(b, NumWrites), 1u);

    const std::optional<RpcReply> runB = b.call(Start, 1);
    ASSERT_TRUE(runB);
    ASSERT_EQ(runB->results[4], 1u);
    ASSERT_EQ(runB->payload.size(), 4u);
    // The top byte is made unsigned before its shift, since a value of 0x80 or more would
    // otherwise reach the sign bit of an int.
    const std::uint32_t bValue = runB->payload[0] | runB->payload[1] << 8 | runB->payload[2] << 16 |
                                 static_cast<std::uint32_t>(runB->payload[3]) << 24;
    EXPECT_EQ(bValue, FakeProbeDriver::readValue(0x07, 1));
    EXPECT_EQ(count(a, NumReads), 2u); // untouched by b's run

    const std::optional<RpcReply> runA = a.call(Start, 1);
    ASSERT_TRUE(runA);
    EXPECT_EQ(runA->results[4], 2u);
}

TEST_F(ProbeRpcTest, EndedSessionTakesItsQueueWithIt)
{
    RpcClient a = connected();
    {
        RpcClient b = connected();
        ASSERT_EQ(status(b, QueueRead, {0, 0x03, 0, 0}), 0u);
        // The server's threads use the queues too, so they are read under its lock. The guard is
        // declared after b and is therefore released before b closes its connection.
        std::lock_guard guard(server_->context().lock);
        EXPECT_EQ(manager_.queues(1).activeCount(), 2u);
    }
    // The session ends on its own thread once it sees the connection close.
    for (int i = 0; i < 500; ++i) {
        {
            // The lock is held for the check alone. Keeping it during the sleep could hold up the
            // very session whose end is awaited.
            std::lock_guard guard(server_->context().lock);
            if (manager_.queues(1).activeCount() == 1u)
                break;
        }
        // 500 rounds of 10 ms allow about 5 seconds; the check after the loop then decides.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard guard(server_->context().lock);
    EXPECT_EQ(manager_.queues(1).activeCount(), 1u);
}

// Little-endian UTF-16 text of `cells` cells at `offset`, up to its terminator.
std::u16string wideAt(const std::vector<std::uint8_t> &bytes, std::size_t offset, std::size_t cells)
{
    std::u16string text;
    for (std::size_t i = 0; i < cells; ++i) {
        // The offset counts bytes and i counts 16-bit cells, hence 2 * i. The bytes 53 00 give the
        // letter S. Without a zero cell the text ends after the given number of cells.
        const char16_t c = static_cast<char16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

std::uint32_t wordAt(const std::vector<std::uint8_t> &bytes, std::size_t offset)
{
    // The low byte comes first, so 04 00 00 00 reads as 4.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

TEST(ProbeEnumerateRpcTest, ProgramListsTheSimulatedProbesWithUtf16Texts)
{
    // The daemon comes first because its socket path goes into the program's environment, and the
    // table row has to be in the folder before the program is launched.
    SimDaemon daemon;
    daemon.start({"SIM-A", "SIM-B"});
    TempFolder folder;
    folder.write("Scripts/probetable.csv", kSimHidRow);
    const std::uint16_t port = freeLoopbackPort();
    ServerLaunch launch = launchIn(folder, {"--no-telnet-defaults", "--port", std::to_string(port)});
    launch.environment = {"QUIVER_SIM_SOCKET=" + daemon.socket()};
    ServerProcess server(launch);
    std::optional<RpcClient> client = RpcClient::connect(port);
    ASSERT_TRUE(client);

    const std::optional<RpcReply> reply = client->call(Enumerate);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u);
    ASSERT_EQ(reply->results[0], 2u);
    // A wrong length must end the test here, because the offsets below index the payload without a
    // bounds check.
    ASSERT_EQ(reply->length, 28u + 2 * 1052u);
    const std::vector<std::uint8_t> &p = reply->payload;
    for (std::size_t n = 0; n < 2; ++n) {
        // Records follow each other without a gap: the second starts at 1052, so its serial number
        // is read at 1052 + 524 = 1576.
        const std::size_t r = n * 1052;
        EXPECT_EQ(p[r] | p[r + 1] << 8, 0x1209);
        EXPECT_EQ(p[r + 2] | p[r + 3] << 8, 0xDA42);
        EXPECT_EQ(p[r + 4] | p[r + 5] << 8, 0xFF00);
        // Each wide text has 128 cells or 256 bytes, which puts the three at 12, 268 and 524 and
        // the narrow path behind them at 780.
        EXPECT_EQ(wideAt(p, r + 12, 128), u"Quiver Test Equipment");
        EXPECT_EQ(wideAt(p, r + 268, 128), u"Simulated CMSIS-DAP");
        EXPECT_EQ(wideAt(p, r + 524, 128), n == 0 ? u"SIM-A" : u"SIM-B");
        EXPECT_STREQ(reinterpret_cast<const char *>(&p[r + 780]), n == 0 ? "sim-hid:SIM-A" : "sim-hid:SIM-B");
        // Probes are numbered from 1, and Describe below takes the same number.
        EXPECT_EQ(wordAt(p, r + 1044), n + 1);
        EXPECT_EQ(wordAt(p, r + 1048), 4u); // CMSIS-DAP
    }

    const std::optional<RpcReply> description = client->call(Describe, 2);
    ASSERT_TRUE(description);
    EXPECT_EQ(description->status, 0u);
    const std::string text(reinterpret_cast<const char *>(description->payload.data()));
    EXPECT_EQ(text, "Probe Firmware: Simulated CMSIS-DAP (Quiver Test Equipment)\n"
                    "Serial Number:  SIM-B\n"
                    "VID:PID:  1209:DA42\n"
                    "USB Path: sim-hid:SIM-B\n");
    const std::optional<RpcReply> missing = client->call(Describe, 3);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 163u);
}

} // namespace
