// The probe server with its CMSIS-DAP driver against the targetsim daemon:
// RPC over TCP, HID packets over the simulator's socket.
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/server/rpc_header.h"
#include "tests/probeserver/in_process_server_fixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

namespace {

using namespace quiver::test;

enum Code : std::uint32_t {
    ClearErrors = 1,
    RepeatRead = 2,
    RepeatWrite = 3,
    QueueRead = 4,
    QueueWrite = 5,
    Start = 9,
    ReadDPAP = 10,
    WriteDPAP = 11,
    ReadId = 12,
    Connect = 26,
    Disconnect = 27,
    InitApDp = 42,
    Lock = 43,
    Unlock = 44,
    SwdConnect = 47
};

class CmsisDapServerTest : public InProcessServerFixture<quiver::drivers::CmsisDapDriver>
{
protected:
    CmsisDapServerTest() { startServer(); }
};

TEST_F(CmsisDapServerTest, ConnectInitAndBatchedReadsThroughTheSimulatedProbe)
{
    RpcClient c = client();
    auto reply = c.call(Connect, 1, {0, 1, 0, 0});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 0u);
    reply = c.call(SwdConnect, 1, {0, 0, 0, 0});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->results[0], 0x2BA01477u);

    reply = c.call(InitApDp, 1, {0, 0, 0, 0});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->results[2], 0x24770011u);

    // 100 reads of the AP's IDR through bank 0xF.
    ASSERT_EQ(c.call(WriteDPAP, 1, {0, 0x08, 0xF0, 0})->status, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(c.call(QueueRead, 1, {0, 0x0F, 0, 0})->status, 0u);
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    reply = c.call(Start, 1, {0, 0, 0, 0});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 0u);
    ASSERT_EQ(reply->results[4], 100u);
    ASSERT_EQ(reply->payload.size(), 400u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(quiver::server::loadLittleEndian32(reply->payload.data() + 4 * i), 0x24770011u) << i;

    // One line per command: its bytes in hex, then the answer.
    std::istringstream packets(control("packets SIM-A"));
    std::string line;
    int count = 0;
    while (std::getline(packets, line)) {
        if (line.empty() || line == "ok" || line.starts_with("00fe"))
            continue; // the packet-count question before the first batch
        ++count;
        EXPECT_EQ(line.substr(0, 2), "05") << line;
        const int reads = std::stoi(line.substr(4, 2), nullptr, 16);
        EXPECT_LE(reads, 14) << line;
    }
    EXPECT_EQ(count, 8);

    reply = c.call(Disconnect, 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 162u) << "the last client's release closes the probe";
}

TEST_F(CmsisDapServerTest, InformationAndBootCommandsReachTheProbe)
{
    RpcClient c = client();
    ASSERT_EQ(c.call(Connect, 1, {0xFFFFFFFF, 1, 0, 0})->status, 0u); // open only
    std::lock_guard lock(server_->context().lock);
    quiver::probes::ProbeRecord &record = *manager_.find(1);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(driver_.information(record, 4, bytes), 0u);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::string(bytes.begin() + 2, bytes.end()).c_str(), std::string("2.1.0"));
    std::uint8_t value = 0;
    ASSERT_EQ(driver_.bootConfig(record, quiver::drivers::dap::BootOperation::Set, 0x21, value), 0u);
    ASSERT_EQ(driver_.bootConfig(record, quiver::drivers::dap::BootOperation::Get, 0, value), 0u);
    EXPECT_EQ(value, 0x21);
    std::uint8_t trace = 0;
    std::uint32_t waiting = 0;
    EXPECT_EQ(driver_.swoStatus(record, trace, waiting), 208u) << "capture not started";
}

constexpr std::uint32_t kRam = 0x20000000;

// The transfer commands the probe took since the log was cleared: their
// first three bytes.
std::vector<std::string> commandsSent(const std::string &log)
{
    std::istringstream lines(log);
    std::vector<std::string> commands;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("05") || line.starts_with("06"))
            commands.push_back(line.substr(0, 6));
    return commands;
}

class StartTransfersTest : public CmsisDapServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(c.call(Connect, 1, {0, 1, 0, 0})->status, 0u);
        ASSERT_EQ(c.call(SwdConnect, 1, {0, 0, 0, 0})->status, 0u);
        ASSERT_EQ(c.call(InitApDp, 1, {0, 0, 0, 0})->status, 0u);
        for (std::uint32_t i = 0; i < kWords; ++i)
            ASSERT_EQ(control("poke SIM-A " + hex(kRam + 4 * i) + " " + hex(0xC0DE0000 + i)), "ok");
    }
    static std::string hex(std::uint32_t value)
    {
        char text[12];
        std::snprintf(text, sizeof text, "%X", value);
        return text;
    }
    // CSW and TAR queued for a run at `address`, then started.
    std::optional<RpcReply> startRunSetup(std::uint32_t address)
    {
        EXPECT_EQ(c.call(QueueWrite, 1, {0, 0x01, 0x23000012, 0})->status, 0u);
        EXPECT_EQ(c.call(QueueWrite, 1, {0, 0x05, address, 0})->status, 0u);
        return c.call(Start, 1, {0, 0, 0, 0});
    }
    std::uint32_t peek(std::uint32_t address)
    {
        const std::string answer = control("peek SIM-A " + hex(address));
        return answer.rfind("ok ", 0) == 0 ? static_cast<std::uint32_t>(std::stoul(answer.substr(3), nullptr, 16))
                                           : 0xDEADDEAD;
    }

    // A FAULT answers the `n`th DP/AP transfer from now.
    void faultTransfer(std::uint64_t n)
    {
        const std::string counters = control("counters SIM-A"); // "ok ATTEMPTS COMMANDS"
        ASSERT_EQ(counters.rfind("ok ", 0), 0u) << counters;
        const std::uint64_t attempts = std::stoull(counters.substr(3));
        ASSERT_EQ(control("wire-fault SIM-A fault " + std::to_string(attempts + n) + " 1"), "ok");
    }

    static constexpr std::uint32_t kWords = 30; // three block packets
    RpcClient c = client();
};

// A session holding the server starts its run's CSW and TAR: they go out in
// one packet, answered before the start is, and the repeat's blocks follow,
// reads and writes alike.
TEST_F(StartTransfersTest, ALockedSessionsStartRunsAtOnceAndItsRepeatFollows)
{
    ASSERT_EQ(c.call(Lock, 1)->status, 0u);
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    auto reply = startRunSetup(kRam);
    ASSERT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->results[4], 0u);
    EXPECT_EQ(commandsSent(control("packets SIM-A")), (std::vector<std::string>{"050002"}));
    reply = c.call(RepeatRead, 1, {0, kWords, 0x0F, 0});
    ASSERT_EQ(reply->status, 0u);
    ASSERT_EQ(reply->payload.size(), 4u * kWords);
    for (std::uint32_t i = 0; i < kWords; ++i)
        ASSERT_EQ(quiver::server::loadLittleEndian32(reply->payload.data() + 4 * i), 0xC0DE0000 + i) << i;
    EXPECT_EQ(commandsSent(control("packets SIM-A")),
              (std::vector<std::string>{"050002", "06000e", "06000e", "060002"}));

    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    ASSERT_EQ(startRunSetup(kRam + 0x400)->status, 0u);
    RpcRequest write{RepeatWrite, 1, {0, kWords, 0x0D, 0}, {}};
    for (std::uint32_t i = 0; i < kWords; ++i)
        for (int b = 0; b < 4; ++b)
            write.payload.push_back(static_cast<std::uint8_t>((0x5EED0000 + i) >> (8 * b)));
    ASSERT_EQ(c.call(write)->status, 0u);
    ASSERT_EQ(c.call(Unlock, 1)->status, 0u);
    EXPECT_EQ(commandsSent(control("packets SIM-A")),
              (std::vector<std::string>{"050002", "06000e", "06000e", "060002"}));
    for (std::uint32_t i = 0; i < kWords; ++i)
        ASSERT_EQ(peek(kRam + 0x400 + 4 * i), 0x5EED0000 + i) << i;
}

// Under the lock as without it, a start answers for its own writes: they
// are done when it answers 0, and their failure is its answer; the request
// after it answers for itself.
TEST_F(StartTransfersTest, AStartAnswersTheFailureOfItsOwnWrites)
{
    ASSERT_EQ(c.call(Lock, 1)->status, 0u);
    ASSERT_EQ(c.call(QueueWrite, 1, {0, 0x05, kRam + 0x200, 0})->status, 0u);
    ASSERT_EQ(c.call(QueueWrite, 1, {0, 0x0D, 0x600DF00D, 0})->status, 0u);
    ASSERT_EQ(c.call(Start, 1, {0, 0, 0, 0})->status, 0u);
    EXPECT_EQ(peek(kRam + 0x200), 0x600DF00Du) << "written before the start answered";

    faultTransfer(2); // the TAR write
    EXPECT_EQ(startRunSetup(kRam)->status, 5u);
    ASSERT_EQ(c.call(ClearErrors, 1, {0, 0, 0, 0})->status, 0u);
    auto reply = startRunSetup(kRam);
    ASSERT_EQ(reply->status, 0u);
    reply = c.call(RepeatRead, 1, {0, kWords, 0x0F, 0});
    ASSERT_EQ(reply->status, 0u);
    EXPECT_EQ(quiver::server::loadLittleEndian32(reply->payload.data() + 4 * (kWords - 1)), 0xC0DE0000 + kWords - 1);

    faultTransfer(1); // the CSW write
    EXPECT_EQ(startRunSetup(kRam)->status, 5u);
    ASSERT_EQ(c.call(ClearErrors, 1, {0, 0, 0, 0})->status, 0u);
    EXPECT_EQ(c.call(ReadDPAP, 1, {0, 0x06, 0, 0})->status, 0u) << "answers for itself alone";
    ASSERT_EQ(c.call(Unlock, 1)->status, 0u);
}

// Without the server held the writes run at once, as they always have.
TEST_F(StartTransfersTest, AnUnlockedSessionsStartRunsAtOnce)
{
    ASSERT_EQ(c.call(QueueWrite, 1, {0, 0x05, kRam + 0x300, 0})->status, 0u);
    ASSERT_EQ(c.call(QueueWrite, 1, {0, 0x0D, 0x12345678, 0})->status, 0u);
    ASSERT_EQ(c.call(Start, 1, {0, 0, 0, 0})->status, 0u);
    EXPECT_EQ(peek(kRam + 0x300), 0x12345678u);
}

} // namespace
