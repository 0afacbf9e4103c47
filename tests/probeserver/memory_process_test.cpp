// Target memory, SWO, probe information and boot pins through the quiverserv
// program itself: RPC over its socket, the probe a simulated one served by
// the targetsim daemon, whose access and packet logs are the witness.
#include "rpc_client.h"
#include "server_process.h"
#include "sim_daemon.h"
#include "test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

using namespace quiver::test;

namespace {

// Request codes of the RPC protocol that these tests send; the values are part of the wire format.
enum Code : std::uint32_t {
    Write32 = 20,
    Write16 = 21,
    Write8 = 22,
    Read32 = 23,
    Read16 = 24,
    Read8 = 25,
    Connect = 26,
    Disconnect = 27,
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
constexpr std::uint32_t kOpenOnly = 0xFFFFFFFF;
constexpr const char *kRowWithoutBootPins = "0x1209, 0xDA42, 64, 1, 1, 1, 0, 0, \"CMSIS-DAP\", 0xFF00, -1, 0xFFFF\n";

// "-" stands for an empty packet in the daemon's log. Digits are taken in pairs, and a single one
// left at the end is ignored.
std::vector<std::uint8_t> fromHex(const std::string &hex)
{
    std::vector<std::uint8_t> bytes;
    if (hex == "-")
        return bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string toHex(const std::vector<std::uint8_t> &bytes)
{
    static const char *digits = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

struct Packet {
    std::vector<std::uint8_t> command;
    std::vector<std::uint8_t> answer;
};

// One DP or AP register access as the simulated target saw it.
struct Access {
    bool ap = false;
    bool read = false;
    unsigned reg = 0;
    std::uint32_t value = 0;
};

// What the probe saw of one memory operation: the single accesses (each a
// DRW transfer of DAP_Transfer), the words of each DAP_TransferBlock run, split
// at TAR writes, and the values of the single DRW writes.
struct MemoryTraffic {
    int singles = 0;
    std::vector<std::uint32_t> runs;
    std::vector<std::uint32_t> runAddresses;
    std::vector<std::uint32_t> drwWrites;
};

// Reads four bytes, lowest first, so 78 56 34 12 gives 0x12345678. The caller must make sure that
// `at + 3` is inside the vector. The top byte is widened to unsigned before the shift, since 0x80
// or more would otherwise reach the sign bit of an int.
std::uint32_t word(const std::vector<std::uint8_t> &bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Replays the packets in order while keeping the last address written to TAR. Block transfers that
// follow without a new TAR write are added to one run, so the result does not depend on how many
// packets a long run was spread over.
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
            // Bounded by the packet's own transfer count, because padding after the last transfer
            // would otherwise be read as requests. The size check covers a count larger than the
            // packet.
            for (unsigned i = 0; i < p.command[2] && at < p.command.size(); ++i) {
                const std::uint8_t request = p.command[at++];
                std::uint32_t value = 0;
                // Bit 1 of a request marks a read. Reads carry no data in the command, so four
                // value bytes are skipped for writes alone; getting this wrong would shift every
                // later request.
                if (!(request & 2) && at + 4 <= p.command.size()) {
                    value = word(p.command, at);
                    at += 4;
                }
                // Bit 0 selects the AP and bits 2 and 3 the register. 0x05 is thus a write to AP
                // register 4, TAR, and 0x0D and 0x0F are a write and a read of register 0xC, DRW.
                if (request == 0x05) {
                    lastTar = value;
                    // A new address ends the run, even if it continues where the last one stopped;
                    // the next block transfer opens a new entry.
                    runOpen = false;
                } else if (request == 0x0F || request == 0x0D) {
                    ++traffic.singles;
                    if (request == 0x0D)
                        traffic.drwWrites.push_back(value);
                }
            }
        } else if (p.command[0] == 0x06 && p.command.size() >= 5) {
            // The word count has two bytes, low byte first, after the command and the index.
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

class MemoryProcessTest : public ::testing::Test
{
protected:
    // The order is fixed: the daemon's socket and the probe table must exist before the server is
    // launched, and the client can connect only once the server runs. Tests pass another `row` to
    // change what the table allows.
    void start(const std::vector<std::string> &daemonOptions = {}, const char *row = kSimHidRow)
    {
        daemon_.start({"SIM-A"}, daemonOptions);
        folder_.write("Scripts/probetable.csv", row);
        port_ = freeLoopbackPort();
        ServerLaunch launch = launchIn(folder_, {"--no-telnet-defaults", "--port", std::to_string(port_)});
        launch.environment = {"QUIVER_SIM_SOCKET=" + daemon_.socket()};
        server_ = std::make_unique<ServerProcess>(launch);
        std::optional<RpcClient> c = RpcClient::connect(port_);
        ASSERT_TRUE(c) << server_->standardError();
        client_.emplace(std::move(*c));
    }

    // Opens the probe, claims core 0, brings the SWD wire and the debug domain up.
    void connect()
    {
        // Each step needs the one before: the probe is opened, then the wire answers with the
        // simulated target's ID, then the debug domain is powered for memory access.
        ASSERT_EQ(call(Connect, {0, 1, 0, 0}).status, 0u);
        const RpcReply reply = call(SwdConnect, {0, 0, 0, 0});
        ASSERT_EQ(reply.status, 0u);
        ASSERT_EQ(reply.results[0], 0x2BA01477u);
        ASSERT_EQ(call(InitApDp, {0, 0, 0, 0}).status, 0u);
    }

    // Sends one request for probe 1. A missing answer is recorded as a failure and replaced by a
    // reply with status 0xFFFFFFFF, so callers can read the fields without testing an optional,
    // and their status checks fail too.
    RpcReply call(std::uint32_t code, std::array<std::uint32_t, 4> params, std::vector<std::uint8_t> payload = {})
    {
        RpcRequest request;
        request.code = code;
        request.probe = 1;
        request.params = params;
        request.payload = std::move(payload);
        const std::optional<RpcReply> reply = client_->call(request);
        EXPECT_TRUE(reply) << "code " << code;
        return reply.value_or(RpcReply{0xFFFFFFFF, {}, 0, {}});
    }

    // Checks the status but does not stop the test; callers compare the returned bytes, which also
    // reveals a short answer.
    std::vector<std::uint8_t> readBlock(std::uint32_t address, std::uint32_t count)
    {
        const RpcReply reply = call(ReadBlock, {0, address, count, 0});
        EXPECT_EQ(reply.status, 0u);
        return reply.payload;
    }

    std::string control(const std::string &line)
    {
        TargetSim::SimClient sim;
        if (!sim.connect(daemon_.socket()))
            return "no daemon";
        return sim.control(line).value_or("no answer");
    }

    void clearLog() { ASSERT_EQ(control("clear-log SIM-A"), "ok"); }

    std::vector<Packet> packets()
    {
        // The daemon answers with one line per packet, command and answer in hex with a space
        // between, and its closing "ok" is skipped.
        std::istringstream in(control("packets SIM-A 5000"));
        std::vector<Packet> out;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line == "ok")
                continue;
            const auto space = line.find(' ');
            out.push_back({fromHex(line.substr(0, space)), fromHex(line.substr(space + 1))});
        }
        return out;
    }

    // The commands sent since the last clear, as hex strings, each cut to
    // the length of its counterpart in `expected` (reports are padded).
    std::vector<std::string> commandsLike(const std::vector<std::string> &expected)
    {
        std::vector<std::string> out;
        for (const Packet &p : packets()) {
            std::string hex = toHex(p.command);
            // A padded packet that begins 17 01 is cut to "1701" when that is expected. Commands
            // beyond the expected number are kept whole, so an extra one makes the lists differ
            // and is not hidden.
            if (out.size() < expected.size())
                hex.resize(std::min(hex.size(), expected[out.size()].size()));
            out.push_back(hex);
        }
        return out;
    }

    std::vector<Access> accesses()
    {
        std::istringstream in(control("accesses SIM-A 2000"));
        std::vector<Access> out;
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() < 4 || line == "ok")
                continue;
            // Each line holds four fields: the port, R for a read, the register and the value, the
            // last two in hex. A port name that begins with AP marks an access port; others count
            // as DP.
            std::istringstream fields(line);
            std::string port, direction, reg, value;
            fields >> port >> direction >> reg >> value;
            out.push_back({port.rfind("AP", 0) == 0, direction == "R",
                           static_cast<unsigned>(std::stoul(reg, nullptr, 16)),
                           static_cast<std::uint32_t>(std::stoul(value, nullptr, 16))});
        }
        return out;
    }

    // Members are destroyed in reverse order: the client disconnects first, then the server goes,
    // and the folder and the daemon it uses go last.
    SimDaemon daemon_;
    TempFolder folder_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ServerProcess> server_;
    std::optional<RpcClient> client_;
};

TEST_F(MemoryProcessTest, SingleAccessesUseTheByteLanesOfTheAddress)
{
    start();
    connect();
    // In memory this word is the bytes 78 56 34 12 from the lowest address up, which gives the
    // expected value of each case below.
    ASSERT_EQ(call(Write32, {0, kRam + 0x100, 0x12345678, 0}).status, 0u);
    struct Case {
        std::uint32_t code;
        std::uint32_t offset;
        std::uint32_t size; // the CSW size field
        std::uint32_t tar;  // offset written to TAR
        std::uint32_t expected;
    };
    // The halfword read at offset 3 is the edge case: its lowest address bit is dropped, TAR gets
    // offset 2, and the answer is the same 0x1234 as at offset 2. Byte reads keep their full
    // address in TAR, and the server moves the byte down from its lane.
    for (const Case &c : {Case{Read32, 0, 2, 0, 0x12345678}, Case{Read16, 0, 1, 0, 0x5678},
                          Case{Read16, 2, 1, 2, 0x1234}, Case{Read16, 3, 1, 2, 0x1234}, Case{Read8, 0, 0, 0, 0x78},
                          Case{Read8, 1, 0, 1, 0x56}, Case{Read8, 3, 0, 3, 0x12}}) {
        // Emptied for each case so that the log holds this one access and the count of three below
        // is exact.
        clearLog();
        const RpcReply reply = call(c.code, {0, kRam + 0x100 + c.offset, 0, 0});
        ASSERT_EQ(reply.status, 0u);
        EXPECT_EQ(reply.results[3], c.expected) << "code " << c.code << " offset " << c.offset;
        // The target saw CSW with the size, TAR, then one DRW read.
        std::vector<Access> seen;
        // DP accesses belong to the wire protocol and may come in between; the sequence being
        // checked is on the AP.
        for (const Access &a : accesses())
            if (a.ap)
                seen.push_back(a);
        ASSERT_EQ(seen.size(), 3u) << "code " << c.code << " offset " << c.offset;
        EXPECT_EQ(seen[0].reg, 0x00u);
        // The low three bits of CSW give the width: 0 for a byte, 1 for a halfword, 2 for a word.
        // CSW is seen in each case, even where the size is the same as in the case before.
        EXPECT_EQ(seen[0].value & 7, c.size) << "code " << c.code;
        EXPECT_EQ(seen[1].reg, 0x04u);
        EXPECT_EQ(seen[1].value, kRam + 0x100 + c.tar) << "code " << c.code << " offset " << c.offset;
        EXPECT_EQ(seen[2].reg, 0x0Cu);
        EXPECT_TRUE(seen[2].read);
    }
    // Writes place their value on the lanes of the address.
    ASSERT_EQ(call(Write16, {0, kRam + 0x102, 0xBEEF, 0}).status, 0u);
    ASSERT_EQ(call(Write8, {0, kRam + 0x100, 0xAA, 0}).status, 0u);
    // The halfword replaces the upper two bytes, giving 0xBEEF5678, and the byte then replaces the
    // lowest, giving 0xBEEF56AA. The untouched 0x56 shows that neither write spilled onto a
    // neighbouring lane.
    EXPECT_EQ(call(Read32, {0, kRam + 0x100, 0, 0}).results[3], 0xBEEF56AAu);
}

TEST_F(MemoryProcessTest, BlockReadsSplitIntoHeadRunsAndTail)
{
    start();
    connect();
    std::vector<std::uint8_t> pattern(64);
    // The 64 values from 0xA0 to 0xDF are all different, so a byte from a wrong address cannot
    // pass for the right one.
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(0xA0 + i);
    ASSERT_EQ(call(WriteBlock, {0, kRam + 0x200, 64, 0}, pattern).status, 0u);

    clearLog();
    // Seven bytes from 0x203 split into one byte at 0x203, one word at 0x204 and one halfword at
    // 0x208: 1 + 4 + 2. That is why two single reads and a run of one word are expected.
    EXPECT_EQ(readBlock(kRam + 0x203, 7), std::vector<std::uint8_t>(pattern.begin() + 3, pattern.begin() + 10));
    const MemoryTraffic traffic = trafficOf(packets());
    EXPECT_EQ(traffic.singles, 2) << "head and tail by single reads";
    EXPECT_EQ(traffic.runs, std::vector<std::uint32_t>{1});
    EXPECT_EQ(traffic.runAddresses, std::vector<std::uint32_t>{kRam + 0x204});

    // 3,000 words from 16 bytes below a 1 KB boundary: runs end at every
    // boundary, where TAR's auto-increment wraps.
    clearLog();
    ASSERT_EQ(readBlock(kRam + 0x3F0, 12000).size(), 12000u);
    const MemoryTraffic runs = trafficOf(packets());
    EXPECT_EQ(runs.singles, 0);
    // The first run covers the 4 words up to offset 0x400, eleven full runs of 256 words take
    // 2,816 more, and the last holds the remaining 180: 13 runs for 3,000 words.
    ASSERT_EQ(runs.runs.size(), 13u);
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < runs.runs.size(); ++i) {
        total += runs.runs[i];
        // After the first run, run i starts exactly i KB above the start of RAM, so TAR is
        // rewritten at each boundary and not left to wrap.
        EXPECT_EQ(runs.runAddresses[i], i == 0 ? kRam + 0x3F0 : kRam + 0x400 * static_cast<std::uint32_t>(i));
        if (i == 0) {
            EXPECT_EQ(runs.runs[i], 4u);
        } else if (i + 1 < runs.runs.size()) {
            EXPECT_EQ(runs.runs[i], 256u) << "run " << i;
        }
    }
    EXPECT_EQ(total, 3000u);
    EXPECT_EQ(runs.runs.back(), 3000u - 4 - 11 * 256);
}

TEST_F(MemoryProcessTest, BlockWritesTakeTheWidestAccessBothEndsAllow)
{
    start();
    connect();
    // The width is the largest of 4, 2 and 1 bytes that divides both the offset and the length,
    // and it holds for the whole block. Offset 0x330 is word-aligned, but its 6 bytes force
    // halfwords; 0x302 forces them by its address, and 0x311 with 3 bytes goes byte by byte.
    struct Case {
        std::uint32_t offset;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> drwWrites; // each on its lanes
    };
    const Case cases[] = {
        {0x302, {1, 2, 3, 4, 5, 6}, {0x02010000, 0x0403, 0x06050000}},
        {0x311, {7, 8, 9}, {0x0700, 0x080000, 0x09000000}},
        {0x320, {1, 2, 3, 4, 5, 6, 7, 8}, {0x04030201, 0x08070605}},
        {0x330, {1, 2, 3, 4, 5, 6}, {0x0201, 0x04030000, 0x0605}},
    };
    for (const Case &c : cases) {
        clearLog();
        ASSERT_EQ(call(WriteBlock, {0, kRam + c.offset, static_cast<std::uint32_t>(c.bytes.size()), 0}, c.bytes).status,
                  0u);
        // `drwWrites` collects the writes made by DAP_Transfer, so the list also fixes their
        // number and order. The value sits on the lanes of its address: 01 02 at offset 0x302 is
        // sent as 0x02010000.
        EXPECT_EQ(trafficOf(packets()).drwWrites, c.drwWrites) << "offset " << c.offset;
        // Reading back checks the effect in memory as well as the traffic, through a path that
        // splits the block differently.
        EXPECT_EQ(readBlock(kRam + c.offset, static_cast<std::uint32_t>(c.bytes.size())), c.bytes);
    }
}

TEST_F(MemoryProcessTest, RandomBytesRoundTripAndAFaultLeavesTheServerServing)
{
    start();
    connect();
    // The fixed seed makes the bytes the same in each run, so a failure can be repeated.
    std::mt19937 random(26);
    std::vector<std::uint8_t> bytes(16384);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(random());
    ASSERT_EQ(call(WriteBlock, {0, kRam + 0x1000, 16384, 0}, bytes).status, 0u);
    EXPECT_EQ(readBlock(kRam + 0x1000, 16384), bytes);

    // Odd address and length: head, runs and tail meet the same bytes.
    const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + 1001);
    // This block starts above the first one, which ends at offset 0x5000, so the bytes at 0x1000
    // are still intact for the check after the fault.
    ASSERT_EQ(call(WriteBlock, {0, kRam + 0x6001, 1001, 0}, part).status, 0u);
    EXPECT_EQ(readBlock(kRam + 0x6001, 1001), part);

    const RpcReply single = call(Read32, {0, 0x60000000, 0, 0});
    EXPECT_NE(single.status, 0u);
    // An access that fails on the target must not be reported as 240, the status that the boot pin
    // tests get for a refused operation.
    EXPECT_NE(single.status, 240u);
    const RpcReply fault = call(ReadBlock, {0, 0x60000000, 64, 0});
    // A failed block read gives the same status as a failed single read, with a byte count of 0
    // and no payload, so no partial data reaches the client.
    EXPECT_EQ(fault.status, single.status);
    EXPECT_EQ(fault.results[4], 0u);
    EXPECT_TRUE(fault.payload.empty());
    // Both the read and the write work at once, with no new SwdConnect or InitApDp; the server has
    // to clear the fault itself.
    EXPECT_EQ(readBlock(kRam + 0x1000, 16), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16));
    ASSERT_EQ(call(Write32, {0, kRam, 0xCAFEF00D, 0}).status, 0u);
    EXPECT_EQ(call(Read32, {0, kRam, 0, 0}).results[3], 0xCAFEF00Du);
}

TEST_F(MemoryProcessTest, SwoCommandsDeliverInjectedBytesAfterTheHeader)
{
    start();
    // SWO needs only an open probe here: neither SwdConnect nor InitApDp is called.
    ASSERT_EQ(call(Connect, {kOpenOnly, 1, 0, 0}).status, 0u);
    // Clears away what opening the probe sent, so the log starts with the first SWO command.
    clearLog();
    EXPECT_EQ(call(SwoTransport, {0, 0, 1, 0}).status, 0u);
    EXPECT_EQ(call(SwoMode, {0, 0, 1, 0}).status, 0u);
    const RpcReply baud = call(SwoBaudrate, {0, 0, 2'000'000, 0});
    EXPECT_EQ(baud.status, 0u);
    EXPECT_NE(baud.results[3], 0u);
    EXPECT_EQ(call(SwoControl, {0, 0, 1, 0}).status, 0u);
    // Each code is one probe command carrying its argument.
    const std::vector<std::string> swoCommands = {"1701", "1801", "1980841e00", "1a01"};
    // 2,000,000 is 0x001E8480 and goes out low byte first, hence 80 84 1e 00 after the command
    // byte 19. The comparison also fixes the order and allows no further packet.
    EXPECT_EQ(commandsLike(swoCommands), swoCommands);

    ASSERT_EQ(control("swo SIM-A 0102A5FF"), "ok 4");
    // Asking for the count does not consume anything: the read that follows still gets all four
    // bytes.
    const RpcReply status = call(SwoStatus, {0, 0, 0, 0});
    EXPECT_EQ(status.status, 0u);
    EXPECT_EQ(status.results[4], 4u);
    // 16 is the most the client wants; four bytes are waiting, so four are delivered.
    const RpcReply data = call(SwoData, {0, 0, 0, 16});
    ASSERT_EQ(data.status, 0u);
    EXPECT_EQ(data.results[4], 4u);
    EXPECT_EQ(data.length, 32u + 4);
    // The header is four bytes: 0x1C, the trace status, and the count with its low byte first. The
    // status is copied from the answer itself, since the test does not fix its value, and is
    // checked against the result word next. `at` throws on a payload that is too short.
    EXPECT_EQ(data.payload, (std::vector<std::uint8_t>{0x1C, data.payload.at(1), 4, 0, 0x01, 0x02, 0xA5, 0xFF}));
    EXPECT_EQ(data.results[3], data.payload.at(1)) << "the trace status of the header";

    // Drained: the next read delivers the header alone.
    const RpcReply empty = call(SwoData, {0, 0, 0, 16});
    ASSERT_EQ(empty.status, 0u);
    EXPECT_EQ(empty.results[4], 0u);
    EXPECT_EQ(empty.payload.size(), 4u);
}

TEST_F(MemoryProcessTest, ClosedProbeAnswersSwoWithoutTouchingIt)
{
    start();
    // A second client keeps the program up when this one's release closes the probe.
    std::optional<RpcClient> other = RpcClient::connect(port_);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->call(Connect, 0, {kOpenOnly, 1, 0, 0}));
    ASSERT_EQ(call(Connect, {kOpenOnly, 1, 0, 0}).status, 0u);
    // The release is answered with 162, the same status that the SWO requests below get from the
    // closed probe.
    ASSERT_EQ(call(Disconnect, {kOpenOnly, 0, 0, 0}).status, 162u) << "the last release closes the probe";
    clearLog();
    EXPECT_EQ(call(SwoControl, {0, 0, 1, 0}).status, 162u);
    EXPECT_EQ(call(SwoStatus, {0, 0, 0, 0}).status, 162u);
    EXPECT_EQ(call(SwoData, {0, 0, 0, 16}).status, 162u);
    // The answers came from the server's own knowledge that the probe is closed; not one packet
    // was sent.
    EXPECT_TRUE(packets().empty());
    EXPECT_TRUE(server_->running());
}

TEST_F(MemoryProcessTest, ProbeInformationAndBootPins)
{
    start();
    ASSERT_EQ(call(Connect, {kOpenOnly, 1, 0, 0}).status, 0u);
    clearLog();
    const RpcReply info = call(ProbeInfo, {4, 0, 0, 0});
    ASSERT_EQ(info.status, 0u);
    ASSERT_GE(info.payload.size(), 3u);
    EXPECT_EQ(info.results[2], info.payload.size());
    // The text starts after two leading bytes. Comparing through `c_str` stops at the first zero
    // byte, so a terminator included in the payload does not matter.
    EXPECT_EQ(std::string(info.payload.begin() + 2, info.payload.end()).c_str(), std::string("2.1.0"));
    EXPECT_EQ(commandsLike({"0004"}), std::vector<std::string>{"0004"}) << "DAP_Info with the identifier";

    // Stored value, pins read, driven on and off; the pins follow the drive.
    struct Step {
        std::uint32_t op;
        std::uint32_t value;
        std::uint32_t answer;
        const char *command; // what the probe was sent
    };
    // The order matters because the probe keeps its state between steps. Operation 4 answers with
    // the stored 0x54 although the drive is now off; the read of the pins after it shows 0x00.
    const Step steps[] = {
        {1, 0x54, 0x54, "800154"}, {0, 0, 0x54, "800000"}, {2, 0, 0x00, "800200"}, {3, 0, 0x54, "800300"},
        {2, 0, 0x54, "800200"},    {4, 0, 0x54, "800400"}, {2, 0, 0x00, "800200"},
    };
    for (const Step &s : steps) {
        clearLog();
        const RpcReply reply = call(BootConfig, {s.op, s.value, 0, 0});
        EXPECT_EQ(reply.status, 0u) << "op " << s.op;
        EXPECT_EQ(reply.results[0], s.answer) << "op " << s.op;
        EXPECT_EQ(commandsLike({s.command}), std::vector<std::string>{s.command}) << "op " << s.op;
    }
    clearLog();
    const RpcReply unknown = call(BootConfig, {5, 0x1A7, 0, 0});
    EXPECT_EQ(unknown.status, 240u);
    // Of the value 0x1A7 only the low byte comes back. The operation is refused before a command
    // is built, so the packet log stays empty.
    EXPECT_EQ(unknown.results[0], 0xA7u);
    EXPECT_TRUE(packets().empty());
}

TEST_F(MemoryProcessTest, BootPinsNeedTheirColumnInTheTable)
{
    start({}, kRowWithoutBootPins);
    ASSERT_EQ(call(Connect, {kOpenOnly, 1, 0, 0}).status, 0u);
    clearLog();
    // These are the five operations that the test above runs successfully. Here the table row
    // alone makes the server refuse them, and the probe is not asked.
    for (std::uint32_t op = 0; op <= 4; ++op)
        EXPECT_EQ(call(BootConfig, {op, 0x11, 0, 0}).status, 240u) << op;
    EXPECT_TRUE(packets().empty());
}

} // namespace
