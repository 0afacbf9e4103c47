// Memory, breakpoints, SWO, probe information and boot pins through the
// server's RPC against the targetsim daemon; the daemon's logs are the witness.
#include "probeserver/api/probe_api.h"
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/script/probe_commands.h"
#include "probeserver/server/rpc_header.h"
#include "probeserver/server/server.h"
#include "probeserver/transports/sim_hid_backend.h"
#include "tests/probeserver/rpc_client.h"
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/probeserver/test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace {

using namespace quiver::test;

// RPC command numbers. The tests also send three by number: 21 writes a halfword, 22 writes a byte
// and 27 releases a claim.
enum Code : std::uint32_t {
    Write32 = 20,
    Read32 = 23,
    Read16 = 24,
    Read8 = 25,
    Connect = 26,
    ReadBlock = 39,
    WriteBlock = 40,
    InitApDp = 42,
    SwdConnect = 47,
    SwoTransport = 48,
    SwoMode = 49,
    SwoBaudrate = 50,
    SwoControl = 51,
    SwoStatus = 52,
    SwoData = 53,
    ProbeInfo = 54,
    BootConfig = 65
};

constexpr std::uint32_t kRam = 0x20000000;
constexpr const char *kRowWithoutBootPins = "0x1209, 0xDA42, 64, 1, 1, 1, 0, 0, \"CMSIS-DAP\", 0xFF00, -1, 0xFFFF\n";

// One exchange from the daemon's log, both sides decoded from hex.
struct Packet {
    std::vector<std::uint8_t> command;
    std::vector<std::uint8_t> answer;
};

std::vector<std::uint8_t> fromHex(const std::string &hex)
{
    std::vector<std::uint8_t> bytes;
    // The log writes "-" for an empty side. In other text a last digit without a partner is
    // dropped, so "A0B" gives the single byte 0xA0.
    if (hex == "-")
        return bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// What the probe saw of one memory operation: the single accesses (each a
// DRW transfer) and the words of each auto-increment run, split at TAR writes.
struct MemoryTraffic {
    int singles = 0;
    // Word counts, one entry per run; runAddresses holds the start address at the same position.
    std::vector<std::uint32_t> runs;
    std::vector<std::uint32_t> runAddresses;
    std::vector<std::uint32_t> drwWrites; // requests sizes not known: the DRW values
};

// Replays the log in order. The last TAR value and the open run are carried from packet to packet,
// because a run's address may be set in one packet and its data moved in the next ones.
MemoryTraffic trafficOf(const std::vector<Packet> &packets)
{
    MemoryTraffic traffic;
    std::uint32_t lastTar = 0;
    bool runOpen = false;
    for (const Packet &p : packets) {
        if (p.command.empty())
            continue;
        if (p.command[0] == 0x05 && p.command.size() >= 3) {
            // DAP_Transfer: index, count, then request [value].
            std::size_t at = 3;
            // The walk stops at the announced count or at the end of the bytes, whichever comes
            // first, so a truncated packet is not read past its end.
            for (unsigned i = 0; i < p.command[2] && at < p.command.size(); ++i) {
                const std::uint8_t request = p.command[at++];
                std::uint32_t value = 0;
                // Bit 1 marks a read, which brings no data. A write is followed by four bytes,
                // lowest first: 04 02 00 20 is 0x20000204. The top byte is cast before shifting so
                // that it does not reach an int's sign bit.
                if (!(request & 2) && at + 4 <= p.command.size()) {
                    value = p.command[at] | p.command[at + 1] << 8 | p.command[at + 2] << 16 |
                            static_cast<std::uint32_t>(p.command[at + 3]) << 24;
                    at += 4;
                }
                // 0x05 is an AP write to register 4, the TAR. A new address ends the current run,
                // so the next block transfer starts a new entry.
                if (request == 0x05) {
                    lastTar = value;
                    runOpen = false;
                } else if (request == 0x0F || request == 0x0D) {
                    // 0x0F reads DRW and 0x0D writes it; each counts as one single access whatever
                    // its size.
                    ++traffic.singles;
                    if (request == 0x0D)
                        traffic.drwWrites.push_back(value);
                }
            }
        } else if (p.command[0] == 0x06 && p.command.size() >= 5) {
            // DAP_TransferBlock has a 16-bit count, low byte first. Blocks without a TAR write
            // between them continue the same run, so a run spread over several packets is still
            // counted as one.
            const std::uint32_t count = p.command[2] | p.command[3] << 8;
            if (!runOpen) {
                traffic.runs.push_back(0);
                traffic.runAddresses.push_back(lastTar);
                runOpen = true;
            }
            traffic.runs.back() += count;
        }
    }
    return traffic;
}

class MemoryRpcTest : public ::testing::Test
{
protected:
    // The daemon and the probe table have to exist before the server that uses them, and the
    // client comes last. `row` is the table line that says what the simulated probe can do.
    void start(const std::vector<std::string> &daemonOptions = {}, const char *row = kSimHidRow)
    {
        daemon_.start({"SIM-A"}, daemonOptions);
        folder_.write("Scripts/probetable.csv", row);
        quiver::server::ServerOptions options;
        options.noTelnetDefaults = true;
        // The number is kept because the client needs it too, while the server options take the
        // port as text.
        rpcPort_ = freeLoopbackPort();
        options.rpcPort = std::to_string(rpcPort_);
        server_ = std::make_unique<quiver::server::Server>(
            options, quiver::server::ServerEnvironment{0, "quiverserv", folder_.path() / "Scripts"}, api_, interpreter_,
            hotplug_);
        thread_ = std::thread([this] { server_->run(); });
        std::optional<RpcClient> c = RpcClient::connect(rpcPort_);
        if (!c)
            throw std::runtime_error("server does not listen");
        client_.emplace(std::move(*c));
    }
    ~MemoryRpcTest() override
    {
        // The client goes first, then the server is told to stop, and the join waits for run() to
        // return before the members it uses are destroyed. server_ is null if start() was not
        // called or failed early, and then there is no thread to join.
        client_.reset();
        if (server_) {
            server_->context().stop();
            thread_.join();
        }
    }

    // Opens the probe, claims core 0 and brings the SWD wire up.
    void connect()
    {
        // The first parameter is the core; 0xFFFFFFFF in its place opens the probe without
        // claiming one, as the SWO and boot pin tests do.
        ASSERT_EQ(call(Connect, {0, 1, 0, 0}).status, 0u);
        const RpcReply reply = call(SwdConnect, {0, 0, 0, 0});
        ASSERT_EQ(reply.status, 0u);
        // Comparing the ID at once shows a wrong or silent target here rather than as odd memory
        // results later.
        ASSERT_EQ(reply.results[0], 0x2BA01477u);
        ASSERT_EQ(call(InitApDp, {0, 0, 0, 0}).status, 0u);
    }

    RpcReply call(std::uint32_t code, std::array<std::uint32_t, 4> params, std::vector<std::uint8_t> payload = {})
    {
        RpcRequest request;
        request.code = code;
        request.probe = 1;
        request.params = params;
        request.payload = std::move(payload);
        std::optional<RpcReply> reply = client_->call(request);
        // Throwing keeps an empty reply from being read, and covers a server that has died in the
        // middle of a test.
        if (!reply)
            throw std::runtime_error("no reply");
        return *reply;
    }

    std::string control(const std::string &line)
    {
        TargetSim::SimClient sim;
        // Each command uses a connection of its own. Failures come back as text, so a comparison
        // with "ok" prints what went wrong.
        if (!sim.connect(daemon_.socket()))
            return "no daemon";
        return sim.control(line).value_or("no answer");
    }

    std::vector<Packet> packets()
    {
        std::istringstream in(control("packets SIM-A 5000"));
        std::vector<Packet> out;
        std::string line;
        while (std::getline(in, line)) {
            // The closing "ok" belongs to the control protocol and is no packet. Each other line
            // holds the command, a space and the answer.
            if (line.empty() || line == "ok")
                continue;
            const auto space = line.find(' ');
            out.push_back({fromHex(line.substr(0, space)), fromHex(line.substr(space + 1))});
        }
        return out;
    }

    std::vector<std::uint8_t> readBlock(std::uint32_t address, std::uint32_t count)
    {
        const RpcReply reply = call(ReadBlock, {0, address, count, 0});
        // A failed status is recorded but the payload is still returned, so the caller's
        // comparison shows the bytes as well.
        EXPECT_EQ(reply.status, 0u);
        return reply.payload;
    }

    // Order matters: backend_ takes the daemon's socket, manager_ refers to backend_ and driver_,
    // and api_ to manager_. Destruction runs the other way, so each one is gone before what it
    // uses.
    TempFolder folder_;
    SimDaemon daemon_;
    quiver::transports::SimHidBackend backend_{daemon_.socket()};
    quiver::drivers::CmsisDapDriver driver_;
    quiver::probes::ProbeManager manager_{backend_, quiver::probes::ProbeDrivers{&driver_, nullptr, nullptr}};
    quiver::probes::ProbeApi api_{manager_, quiver::probes::ProbeApiSettings{}};
    quiver::server::UnknownCommandInterpreter interpreter_;
    quiver::server::NoHotplugMonitor hotplug_;
    std::uint16_t rpcPort_ = 0;
    std::unique_ptr<quiver::server::Server> server_;
    std::thread thread_;
    std::optional<RpcClient> client_;
};

TEST_F(MemoryRpcTest, SingleAccessesUseTheByteLanesOfTheAddress)
{
    start();
    connect();
    ASSERT_EQ(call(Write32, {0, kRam + 0x100, 0x12345678, 0}).status, 0u);
    struct Case {
        std::uint32_t code;
        std::uint32_t offset;
        std::uint32_t expected;
    };
    // The word lies in memory as 78 56 34 12. Offset 2 as a halfword therefore gives 0x1234, and
    // offset 3 gives the same because bit 0 of a halfword address is ignored. Byte offset 3 gives
    // 0x12.
    for (const Case &c : {Case{Read32, 0, 0x12345678}, Case{Read16, 0, 0x5678}, Case{Read16, 2, 0x1234},
                          Case{Read16, 3, 0x1234}, Case{Read8, 0, 0x78}, Case{Read8, 1, 0x56}, Case{Read8, 3, 0x12}}) {
        const RpcReply reply = call(c.code, {0, kRam + 0x100 + c.offset, 0, 0});
        ASSERT_EQ(reply.status, 0u);
        // Single reads return their value in results[3], already shifted down from its byte lanes.
        EXPECT_EQ(reply.results[3], c.expected) << "code " << c.code << " offset " << c.offset;
    }
    // A halfword write at bit 1 set lands in the upper lanes.
    ASSERT_EQ(call(21, {0, kRam + 0x102, 0xBEEF, 0}).status, 0u);
    ASSERT_EQ(call(22, {0, kRam + 0x100, 0xAA, 0}).status, 0u);
    // The halfword turns 0x12345678 into 0xBEEF5678, then the byte at offset 0 makes it
    // 0xBEEF56AA. The neighbouring 0x56 shows that neither write touched other lanes.
    EXPECT_EQ(call(Read32, {0, kRam + 0x100, 0, 0}).results[3], 0xBEEF56AAu);
}

TEST_F(MemoryRpcTest, BlockReadsSplitIntoHeadRunsAndTail)
{
    start();
    connect();
    // Each byte is 0xA0 plus its offset, so a wrong byte in the result tells where it came from.
    std::vector<std::uint8_t> pattern(64);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(0xA0 + i);
    ASSERT_EQ(call(WriteBlock, {0, kRam + 0x200, 64, 0}, pattern).status, 0u);

    // The write before also produced block transfers, and only the read is to be counted.
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    // Bytes 0x203 to 0x209 split into one byte at 0x203, the word at 0x204 and the halfword at
    // 0x208: two single reads around a run of one word.
    const std::vector<std::uint8_t> seven = readBlock(kRam + 0x203, 7);
    EXPECT_EQ(seven, std::vector<std::uint8_t>(pattern.begin() + 3, pattern.begin() + 10));
    const MemoryTraffic traffic = trafficOf(packets());
    EXPECT_EQ(traffic.singles, 2) << "head and tail by single reads";
    EXPECT_EQ(traffic.runs, std::vector<std::uint32_t>{1});
    EXPECT_EQ(traffic.runAddresses, std::vector<std::uint32_t>{kRam + 0x204});

    // 3,000 words from 16 bytes below a 1 KB boundary: runs end at every
    // boundary, where TAR's auto-increment wraps.
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    const std::vector<std::uint8_t> words = readBlock(kRam + 0x3F0, 12000);
    ASSERT_EQ(words.size(), 12000u);
    const MemoryTraffic runs = trafficOf(packets());
    EXPECT_EQ(runs.singles, 0);
    ASSERT_GE(runs.runs.size(), 3u);
    // From 0x3F0 to the boundary at 0x400 are 16 bytes, or 4 words. Each full run after that
    // covers 1 KB, or 256 words.
    EXPECT_EQ(runs.runs[0], 4u);
    EXPECT_EQ(runs.runs[1], 256u);
    EXPECT_EQ(runs.runs[2], 256u);
    std::uint32_t total = 0;
    // Run 1 must start at 0x400, run 2 at 0x800 and so on; with the total of 3000 words this rules
    // out gaps and overlaps. The last run is shorter: 3000 - 4 - 11 * 256 = 180 words.
    for (std::size_t i = 0; i < runs.runs.size(); ++i) {
        total += runs.runs[i];
        EXPECT_EQ(runs.runAddresses[i], i == 0 ? kRam + 0x3F0 : kRam + 0x400 * static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(total, 3000u);
}

TEST_F(MemoryRpcTest, BlockWritesTakeTheWidestAccessBothEndsAllow)
{
    start();
    connect();
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    // The range starts at 0x302, which is even but not on a word, so halfwords are the widest
    // access that fits the start. Bytes would need six transfers instead of three.
    ASSERT_EQ(call(WriteBlock, {0, kRam + 0x302, 6, 0}, {1, 2, 3, 4, 5, 6}).status, 0u);
    const MemoryTraffic traffic = trafficOf(packets());
    // Three halfwords, each on its lanes: 0x0201 high, 0x0403 low, 0x0605 high.
    EXPECT_EQ(traffic.drwWrites, (std::vector<std::uint32_t>{0x02010000, 0x0403, 0x06050000}));
    EXPECT_EQ(readBlock(kRam + 0x302, 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MemoryRpcTest, SixteenKilobytesOfRandomBytesRoundTrip)
{
    start();
    connect();
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(48);
    std::vector<std::uint8_t> bytes(16384);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(random());
    ASSERT_EQ(call(WriteBlock, {0, kRam + 0x1000, 16384, 0}, bytes).status, 0u);
    EXPECT_EQ(readBlock(kRam + 0x1000, 16384), bytes);
    // Byte writes at an odd address, read back across the word edges.
    ASSERT_EQ(
        call(WriteBlock, {0, kRam + 0x6001, 1001, 0}, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 1001))
            .status,
        0u);
    // The read takes whole words where it can, unlike the byte writes, so a byte written to a
    // wrong lane cannot be hidden by the same mistake on the way back.
    EXPECT_EQ(readBlock(kRam + 0x6001, 1001), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 1001));
}

TEST_F(MemoryRpcTest, UnmappedAddressGivesTheFaultAndTheServerServesOn)
{
    start();
    connect();
    const RpcReply reply = call(Read32, {0, 0x60000000, 0, 0});
    EXPECT_NE(reply.status, 0u);
    // 240 is the answer to requests refused beforehand, as for boot pins without their column. A
    // different code shows that the access was tried and the target faulted.
    EXPECT_NE(reply.status, 240u);
    const RpcReply block = call(ReadBlock, {0, 0x60000000, 64, 0});
    // Single and block reads must report the same fault, so callers need not know which path
    // served them.
    EXPECT_EQ(block.status, reply.status);
    // A fault leaves sticky error bits in the debug port that block AP accesses until they are
    // cleared. This write succeeds only if the failed reads have cleaned up.
    ASSERT_EQ(call(Write32, {0, kRam, 0xCAFEF00D, 0}).status, 0u);
    EXPECT_EQ(call(Read32, {0, kRam, 0, 0}).results[3], 0xCAFEF00Du);
}

TEST_F(MemoryRpcTest, SwoCommandsDeliverInjectedBytesAfterTheHeader)
{
    start();
    ASSERT_EQ(call(Connect, {0xFFFFFFFF, 1, 0, 0}).status, 0u); // open only
    EXPECT_EQ(call(SwoTransport, {0, 0, 1, 0}).status, 0u);
    EXPECT_EQ(call(SwoMode, {0, 0, 1, 0}).status, 0u);
    const RpcReply baud = call(SwoBaudrate, {0, 0, 2'000'000, 0});
    EXPECT_EQ(baud.status, 0u);
    // The probe reports the rate it really set, which may differ from the one asked for; 0 would
    // mean that it was refused.
    EXPECT_NE(baud.results[3], 0u);
    EXPECT_EQ(call(SwoControl, {0, 0, 1, 0}).status, 0u);
    // Injected after SwoControl has started the capture, so that the bytes are collected. The
    // daemon answers with how many it took.
    ASSERT_EQ(control("swo SIM-A 0102A5FF"), "ok 4");
    const RpcReply status = call(SwoStatus, {0, 0, 0, 0});
    EXPECT_EQ(status.status, 0u);
    // results[4] is the number of bytes waiting; asking for the status does not remove them, as
    // the read below still gets all four.
    EXPECT_EQ(status.results[4], 4u);
    const RpcReply data = call(SwoData, {0, 0, 0, 16});
    ASSERT_EQ(data.status, 0u);
    // Up to 16 bytes were asked for but only 4 are waiting. The payload is the probe's raw answer:
    // 4 header bytes (command, status and a 16-bit count), then the data, 8 in all.
    ASSERT_EQ(data.payload.size(), 8u);
    EXPECT_EQ(data.payload[0], 0x1C); // DAP_SWO_Data
    EXPECT_EQ(data.payload[2], 4);
    EXPECT_EQ(std::vector<std::uint8_t>(data.payload.begin() + 4, data.payload.end()),
              (std::vector<std::uint8_t>{0x01, 0x02, 0xA5, 0xFF}));
}

TEST_F(MemoryRpcTest, ClosedProbeAnswersSwoWithoutTouchingIt)
{
    start();
    // A second client keeps the server up when the first one's release closes the probe.
    std::optional<RpcClient> other = RpcClient::connect(rpcPort_);
    ASSERT_TRUE(other);
    // Sent with probe number 0 and checked only for a reply. It holds no reference on probe 1, or
    // the release below would not be the last.
    ASSERT_TRUE(other->call(Connect, 0, {0xFFFFFFFF, 1, 0, 0}));
    ASSERT_EQ(call(Connect, {0xFFFFFFFF, 1, 0, 0}).status, 0u);
    ASSERT_EQ(call(27, {0xFFFFFFFF, 0, 0, 0}).status, 162u) << "the last release closes the probe";
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    // 162 is also what the closing release returned. Together with the empty log it shows that
    // these commands are answered from the probe's state alone.
    EXPECT_EQ(call(SwoControl, {0, 0, 1, 0}).status, 162u);
    EXPECT_EQ(call(SwoStatus, {0, 0, 0, 0}).status, 162u);
    EXPECT_TRUE(packets().empty());
}

TEST_F(MemoryRpcTest, ProbeInformationAndBootPins)
{
    start();
    ASSERT_EQ(call(Connect, {0xFFFFFFFF, 1, 0, 0}).status, 0u);
    // Item 4 is the CMSIS-DAP protocol version. The payload starts with the command byte and the
    // length, so the text begins at offset 2; c_str() cuts it at the terminating zero.
    const RpcReply info = call(ProbeInfo, {4, 0, 0, 0});
    ASSERT_EQ(info.status, 0u);
    ASSERT_GE(info.payload.size(), 3u);
    EXPECT_EQ(info.results[2], info.payload.size());
    EXPECT_EQ(std::string(info.payload.begin() + 2, info.payload.end()).c_str(), std::string("2.1.0"));

    struct Case {
        std::uint32_t op;
        std::uint32_t value;
        std::uint32_t expected;
    };
    // Operation 1 stores the value that the operations in the loop then read back; run earlier,
    // they would have nothing known to compare with.
    ASSERT_EQ(call(BootConfig, {1, 0x54, 0, 0}).status, 0u);
    for (const Case &c : {Case{0, 0, 0x54}, Case{3, 0, 0x54}, Case{4, 0, 0x54}}) {
        const RpcReply reply = call(BootConfig, {c.op, c.value, 0, 0});
        EXPECT_EQ(reply.status, 0u) << c.op;
        // Only the upper four bits are compared, 0x50 of the 0x54 written; the lower four may come
        // back different.
        EXPECT_EQ(reply.results[0] & 0xF0, c.expected & 0xF0) << c.op;
    }
    EXPECT_EQ(call(BootConfig, {2, 0, 0, 0}).status, 0u);
}

TEST_F(MemoryRpcTest, BootPinsNeedTheirColumnInTheTable)
{
    start({}, kRowWithoutBootPins);
    ASSERT_EQ(call(Connect, {0xFFFFFFFF, 1, 0, 0}).status, 0u);
    // The refusal applies to reading and writing operations alike, so none of the five gets as far
    // as the pins.
    for (std::uint32_t op = 0; op <= 4; ++op)
        EXPECT_EQ(call(BootConfig, {op, 0x11, 0, 0}).status, 240u) << op;
}

class BreakpointTest : public MemoryRpcTest
{
protected:
    quiver::probes::ProbeResult set(std::uint32_t address, std::uint32_t &number)
    {
        // These helpers skip the RPC, so they take the context's lock themselves to stay apart
        // from the server thread.
        std::lock_guard lock(server_->context().lock);
        return api_.setBreakpoint(1, 0, address, number);
    }
    quiver::probes::ProbeResult clear(std::uint32_t address)
    {
        std::lock_guard lock(server_->context().lock);
        return api_.clearBreakpoint(1, 0, address);
    }
    std::string list()
    {
        std::lock_guard lock(server_->context().lock);
        std::string text;
        // Reading the list is expected to work whatever the comparators hold, so its status is
        // checked here and the tests compare the text only.
        EXPECT_EQ(api_.breakpointList(1, 0, text), 0u);
        return text;
    }
};

TEST_F(BreakpointTest, RevisionTwoFillsItsComparatorsThenRefuses)
{
    start({"--fpb-revision", "2", "--fpb-comparators", "4"});
    connect();
    std::uint32_t number = 99;
    for (std::uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(set(0x100 + 4 * i, number), 0u);
        EXPECT_EQ(number, i);
    }
    // With all four comparators taken the result is 193, and no existing breakpoint is displaced:
    // the list below still shows the others.
    EXPECT_EQ(set(0x200, number), 193u);
    // Clearing frees the comparator but does not close the gap. Numbers 2 and 3 keep their
    // addresses, and the empty slot 1 goes to the next breakpoint.
    ASSERT_EQ(clear(0x104), 0u);
    EXPECT_EQ(clear(0x104), 194u) << "no comparator holds it any more";
    EXPECT_EQ(list(), "\nNumber of FPBs: 4\n"
                      "FPB:0  COMP: 0x00000101  (0x00000100)\n"
                      "FPB:1  COMP: 0x00000000  (not in use)\n"
                      "FPB:2  COMP: 0x00000109  (0x00000108)\n"
                      "FPB:3  COMP: 0x0000010D  (0x0000010C)\n");
    ASSERT_EQ(set(0x20000100, number), 0u) << "revision 2 reaches every address";
    EXPECT_EQ(number, 1u);
}

TEST_F(BreakpointTest, RevisionOneEncodesHalfwordsAndRefusesHighAddresses)
{
    start({"--fpb-revision", "1", "--fpb-comparators", "4"});
    connect();
    std::uint32_t number = 99;
    ASSERT_EQ(set(0x1000, number), 0u);
    ASSERT_EQ(set(0x1002, number), 0u);
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    // Revision 1 has no room for addresses from 0x20000000 up, because the top bits select the
    // halfword. The API has to read the revision from FP_CTRL before it can refuse.
    EXPECT_EQ(set(0x20000000, number), 240u);
    const std::string accesses = control("accesses SIM-A 500");
    // 0x0C is the AP's data register, so a write to it would mean that a target register was
    // changed.
    EXPECT_EQ(accesses.find("AP0 W 0x0C"), std::string::npos) << "nothing is written: " << accesses;
    EXPECT_NE(accesses.find("AP0 R 0x0C"), std::string::npos) << "FP_CTRL was read";
    EXPECT_EQ(list(), "\nNumber of FPBs: 4\n"
                      "FPB:0  COMP: 0x40001001  (0x00001000)\n"
                      "FPB:1  COMP: 0x80001001  (0x00001002)\n"
                      "FPB:2  COMP: 0x00000000  (not in use)\n"
                      "FPB:3  COMP: 0x00000000  (not in use)\n");
    // The address is matched down to the halfword: 0x1002 is found although 0x1000 shares its word
    // and has a comparator of its own.
    ASSERT_EQ(clear(0x1002), 0u);
    EXPECT_EQ(clear(0x1004), 194u);
}

// The value CMHALT leaves, which a script cannot read back: 1 when the core
// was halted already.
TEST_F(MemoryRpcTest, HaltOfAHaltedCoreLeavesTheValueOne)
{
    start();
    connect();
    // The script commands below work on api_ without going through the server, so the lock is held
    // until the test ends.
    std::lock_guard lock(server_->context().lock);
    quiver::script::ScriptHost host;
    quiver::script::ScriptProbeCommands commands(api_);
    quiver::script::ScriptInterpreter interpreter(host, &commands);
    quiver::script::VariableBlock variables{};
    interpreter.bind_variables(&variables);
    std::string out;
    // Command output and error text are collected here, so an empty string after CMHALT means that
    // it reported nothing.
    interpreter.set_standard_output([&out](std::string_view text) { out.append(text); });
    interpreter.use_standard_output();
    interpreter.set_this(1, 0);
    interpreter.set_last_value(7);
    interpreter.execute_line("CMHALT THIS");
    EXPECT_EQ(out, "");
    EXPECT_EQ(interpreter.last_value(), 7u) << "a core that halts now leaves the value";
    // The core is still halted from the first command, and this time the value changes from 7 to
    // 1.
    interpreter.execute_line("CMHALT THIS");
    EXPECT_EQ(out, "");
    EXPECT_EQ(interpreter.last_value(), 1u);
}

} // namespace
