// quiverserv (the real program) with Quiver-protocol probes of the targetsim
// daemon: RPC and telnet sessions, checked on the daemon's packet log.
#include "tests/probeserver/telnet_probe_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace quiver::test;

namespace {

// Runs the server as a real program against a simulated probe, and judges it by its replies and by
// the packets the probe received. A test calls start() first, which launches the session and
// connects the RPC client; connectSwd() then brings up the link that register and memory calls
// need. Lines given to line() go to the telnet prompt, while control() talks to the simulator,
// where a test clears the packet log, plants a fault or reads counters. Clearing the log just
// before a call lets packets be checked by index. The enum values are the request codes that
// call() sends.
enum Code : std::uint32_t {
    RepeatRead = 2,
    QueueRead = 4,
    QueueWrite = 5,
    Start = 9,
    ReadDPAP = 10,
    WriteDPAP = 11,
    Connect = 26,
    Diagnostics = 34,
    ReadBlock = 39,
    WriteBlock = 40,
    InitApDp = 42,
    GetWireProtocol = 45,
    JtagConnect = 46,
    SwdConnect = 47
};

constexpr std::uint32_t kRam = 0x20000000;
const std::string kCounterImage = std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin";

struct Packet {
    std::vector<std::uint8_t> command;
    std::vector<std::uint8_t> reply;
};

// Takes two digits per byte, so "0E03" gives 0x0E, 0x03. A single digit left at the end is
// dropped, and empty text gives no bytes.
std::vector<std::uint8_t> fromHex(const std::string &hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Little-endian: 12 00 00 23 gives 0x23000012. The top byte is widened to unsigned before its
// shift, because a set high bit would not fit a signed int. There is no bounds check, so at + 3
// must lie inside the vector.
std::uint32_t word(const std::vector<std::uint8_t> &bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

class QuiverServerTest : public ::testing::Test
{
protected:
    // Failures here and in call() are thrown instead of asserted: an ASSERT would only leave the
    // helper, while an exception ends the whole test body.
    void start(const std::vector<std::string> &devices = {"quiver:SIM-Q"}, const std::vector<std::string> &options = {},
               const char *table = kSimQuiverRow)
    {
        session_.start(devices, options, table);
        std::optional<RpcClient> c = RpcClient::connect(session_.rpcPort());
        if (!c)
            throw std::runtime_error("server does not listen");
        client_.emplace(std::move(*c));
    }

    // A missing reply throws, but an error status is returned as it is, so tests can expect
    // particular failures.
    RpcReply call(std::uint32_t code, std::array<std::uint32_t, 4> params, std::vector<std::uint8_t> payload = {},
                  std::uint32_t probe = 1)
    {
        RpcRequest request;
        request.code = code;
        request.probe = probe;
        request.params = params;
        request.payload = std::move(payload);
        std::optional<RpcReply> reply = client_->call(request);
        if (!reply)
            throw std::runtime_error("no reply");
        return *reply;
    }

    // The order matters: the probe is connected first, then the SWD link, whose first result is
    // the debug port's ID, and last the access and debug ports are initialised.
    void connectSwd()
    {
        ASSERT_EQ(call(Connect, {0, 1, 0, 0}).status, 0u);
        const RpcReply reply = call(SwdConnect, {0, 0, 0, 0});
        ASSERT_EQ(reply.status, 0u);
        ASSERT_EQ(reply.results[0], 0x2BA01477u);
        ASSERT_EQ(call(InitApDp, {0, 0, 0, 0}).status, 0u);
    }

    std::string control(const std::string &line) { return session_.control(line); }
    // Each log line holds a command and its reply in hex, parted by one space, oldest first. The
    // closing "ok" and blank lines are not packets.
    std::vector<Packet> packets(const std::string &serial = "SIM-Q")
    {
        std::istringstream in(control("packets " + serial + " 5000"));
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
    // The daemon's fault counters: transaction attempts and commands so far.
    std::pair<std::uint64_t, std::uint64_t> counters()
    {
        // The answer reads "ok <attempts> <commands>". If it has another form, the numbers that
        // cannot be read stay 0.
        std::istringstream in(control("counters SIM-Q"));
        std::string ok;
        std::uint64_t attempts = 0, commands = 0;
        in >> ok >> attempts >> commands;
        return {attempts, commands};
    }
    std::string line(const std::string &text) { return session_.line(text); }

    TelnetProbeSession session_;
    // Empty until start() knows the port. Declared after session_, so it is destroyed first and
    // the connection closes before the session goes away.
    std::optional<RpcClient> client_;
};

TEST_F(QuiverServerTest, BlockTransfersRepeatReadAndBatchesOverRpc)
{
    start();
    connectSwd();

    // 16 KB written with code 40 come back with code 39.
    std::vector<std::uint8_t> bytes(16384);
    // i * 7 alone would repeat every 256 bytes; adding i >> 8 makes each 256-byte page differ
    // (byte 0 is 0, byte 256 is 1), so swapped or repeated pages would show up.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    ASSERT_EQ(call(WriteBlock, {0, kRam, 16384, 0}, bytes).status, 0u);
    const RpcReply block = call(ReadBlock, {0, kRam, 16384, 0});
    ASSERT_EQ(block.status, 0u);
    EXPECT_EQ(block.payload, bytes);

    // Code 2: 30 DRW reads.
    ASSERT_EQ(call(WriteDPAP, {0, 0x08, 0, 0}).status, 0u);
    // With SELECT at 0, this sets CSW for word access with address increment, and the next write
    // points TAR at the RAM filled above. Each DRW read then moves on one word, so 30 reads must
    // match the first 30 words written.
    ASSERT_EQ(call(WriteDPAP, {0, 0x01, 0x23000012, 0}).status, 0u);
    ASSERT_EQ(call(WriteDPAP, {0, 0x05, kRam, 0}).status, 0u);
    ASSERT_EQ(control("clear-log SIM-Q"), "ok");
    const RpcReply repeat = call(RepeatRead, {0, 30, 0x0F, 0});
    ASSERT_EQ(repeat.status, 0u);
    ASSERT_EQ(repeat.payload.size(), 120u);
    for (std::size_t i = 0; i < 30; ++i)
        EXPECT_EQ(word(repeat.payload, 4 * i), word(bytes, 4 * i)) << i;
    const std::vector<Packet> sent = packets();
    // AP reads are posted: each returns the result of the one before. The first packet only starts
    // the pipeline, the three block reads deliver 13 + 13 + 3 = 29 words, and the final read of
    // RDBUFF (0x0E) fetches the 30th.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].command[0], 0x12);
    EXPECT_EQ(sent[0].command[2], 0x0F);
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(sent[i].command[0], 0x09);
    EXPECT_EQ(sent[1].command[2], 13);
    EXPECT_EQ(sent[2].command[2], 13);
    EXPECT_EQ(sent[3].command[2], 3);
    EXPECT_EQ(sent[4].command[0], 0x12);
    EXPECT_EQ(sent[4].command[2], 0x0E);

    // Code 9: an AP write then an AP read on core 1 carry one SELECT first.
    ASSERT_EQ(control("clear-log SIM-Q"), "ok");
    ASSERT_EQ(call(QueueWrite, {0, 0x05, 0x10, 0}).status, 0u);
    ASSERT_EQ(call(QueueRead, {0, 0x0F, 0, 0}).status, 0u);
    RpcReply batch = call(Start, {1, 0, 0, 0});
    ASSERT_EQ(batch.status, 0u);
    // Only reads are counted here: one write and one read give 1.
    EXPECT_EQ(batch.results[4], 1u);
    std::vector<Packet> batches = packets();
    ASSERT_EQ(batches.size(), 1u);
    const std::vector<std::uint8_t> head(batches[0].command.begin(), batches[0].command.begin() + 16);
    // Three transfers: SELECT (0x08) with 0x01000000, whose top byte is the core number given to
    // Start, then the queued write of 0x10 to 0x05, then the read 0x0F, which carries no data.
    // Values are little-endian.
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0x0E, 0, 3, 0, 0x08, 0, 0, 0, 1, 0x05, 0x10, 0, 0, 0, 0x0F, 0}));

    // 100 queued reads of the MEM-AP's IDR come back in order; the queued
    // SELECT of bank 0xF stands for the core's selection.
    ASSERT_EQ(call(QueueWrite, {0, 0x08, 0xF0, 0}).status, 0u);
    // With bank 0xF selected, request 0x0F reads register 0xFC, the IDR, instead of DRW at 0x0C.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(call(QueueRead, {0, 0x0F, 0, 0}).status, 0u);
    batch = call(Start, {0, 0, 0, 0});
    ASSERT_EQ(batch.status, 0u);
    ASSERT_EQ(batch.results[4], 100u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(word(batch.payload, 4 * static_cast<std::size_t>(i)), 0x24770011u) << i;
}

TEST_F(QuiverServerTest, WaitShortRepliesDiagnosticsAndTheCmsisDapContrast)
{
    const std::string table = std::string(kSimQuiverRow) + kSimHidRow;
    // Both table rows are needed because the session holds two kinds of probe; the CMSIS-DAP one
    // is addressed as probe 2.
    start({"quiver:SIM-Q", "hid:SIM-A"}, {}, table.c_str());
    connectSwd();

    const auto [attempts, commands] = counters();
    // Faults are placed by absolute count, so the counter is read right before and + 1 hits the
    // next transaction. A call added in between would take the fault instead.
    ASSERT_EQ(control("wire-fault SIM-Q wait " + std::to_string(attempts + 1) + " 1"), "ok");
    RpcReply read = call(ReadDPAP, {0, 0x06, 0, 0});
    EXPECT_EQ(read.status, 5u);
    // The counters are fetched again, since the read that met the wait has moved them on.
    ASSERT_EQ(control("answer-fault SIM-Q short-answer " + std::to_string(counters().second + 1)), "ok");
    read = call(ReadDPAP, {0, 0x06, 0, 0});
    EXPECT_EQ(read.status, 131u);
    EXPECT_EQ(read.results[3], 0u) << "no data";
    // A plain read after both faults shows that neither leaves the link unusable.
    read = call(ReadDPAP, {0, 0x02, 0, 0});
    EXPECT_EQ(read.status, 0u);

    // Code 34 passes the probe's 44 bytes through.
    const RpcReply diagnostics = call(Diagnostics, {0, 0, 0, 0});
    ASSERT_EQ(diagnostics.status, 0u);
    // The length covers 28 bytes besides the payload: 28 + 44 = 72.
    EXPECT_EQ(diagnostics.length, 72u);
    ASSERT_EQ(diagnostics.payload.size(), 44u);
    const std::string board(diagnostics.payload.begin(), diagnostics.payload.begin() + 16);
    EXPECT_EQ(board, "QUIVER-SIM-BOARD");
    // The serial is read up to its zero byte, unlike the board name, which fills its 16 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(diagnostics.payload.data() + 16)), "SIM-Q");
    EXPECT_EQ(diagnostics.payload[32], 1);
    EXPECT_EQ(diagnostics.payload[39], 8);
    EXPECT_EQ(word(diagnostics.payload, 40), 0xC0FFEE01u);

    // The CMSIS-DAP probe has no such block.
    ASSERT_EQ(call(Connect, {0, 1, 0, 0}, {}, 2).status, 0u);
    EXPECT_EQ(call(Diagnostics, {0, 0, 0, 0}, {}, 2).status, 240u);
}

TEST_F(QuiverServerTest, JtagConnectCountsTheTapsThroughTheProbe)
{
    start({"quiver:SIM-Q"}, {"--taps", "2"});
    ASSERT_EQ(call(Connect, {0, 1, 0, 0}).status, 0u);
    ASSERT_EQ(control("clear-log SIM-Q"), "ok");
    ASSERT_EQ(call(JtagConnect, {0, 0, 0, 0}).status, 0u);
    EXPECT_EQ(call(GetWireProtocol, {0, 0, 0, 0}).results[1], 1u);
    const std::vector<Packet> sent = packets();
    // The checks below reach index 3; further packets may follow and are not looked at.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0].command[0], 0x02);
    EXPECT_EQ(sent[1].command[0], 0x16);
    EXPECT_EQ(sent[1].reply[2], 2) << "two TAPs";
    EXPECT_EQ(sent[2].command[0], 0x1A);
    EXPECT_EQ(word(sent[2].reply, 2), 0x4BA00477u);
    // The second TAP is asked for its ID by index 1.
    EXPECT_EQ(sent[3].command[0], 0x1A);
    EXPECT_EQ(sent[3].command[1], 1);
}

TEST_F(QuiverServerTest, ProbeCommandsOverTelnet)
{
    if (!std::filesystem::exists(kCounterImage))
        GTEST_SKIP() << "no test firmware (arm-none-eabi-gcc missing)";
    start({"quiver:SIM-Q:" + kCounterImage});
    ASSERT_EQ(line("PROBELIST").substr(0, 9), "Index = 1");
    ASSERT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
    EXPECT_EQ(line("PROBEVERSION 1"), "Version: QV02.10.7\nTime: 10:20:30.000 UTC  Date: Thu Dec 17, 2026\n");
    EXPECT_EQ(line("WIREGETIDLECYCLES 1"), "IdleCycles = 0\n");
    EXPECT_EQ(line("WIRESETIDLECYCLES 1 7"), "");
    EXPECT_EQ(line("WIREGETIDLECYCLES 1"), "IdleCycles = 7\n");
    ASSERT_EQ(line("t% = PROBETIME 1"), "");
    const std::string time = line("PRINT t%");
    ASSERT_FALSE(time.empty());
    EXPECT_LT(std::stol(time), 600000) << time;
    // PRINT only shows the stored variable, so the last packet is still the one PROBETIME caused.
    EXPECT_EQ(packets().back().command[0], 0x19);

    ASSERT_EQ(line("WIRESWDCONNECT THIS"), "DpID = 2BA01477\n");
    ASSERT_EQ(line("CMINITAPDP THIS"), "APID = 0x24770011\n");
    EXPECT_EQ(line("CMHALT THIS"), "");
    EXPECT_NE(line("CMDEBUGSTATUS THIS").find("S_HALT : True\n"), std::string::npos);
    const std::string regs = line("CMREGS THIS");
    EXPECT_EQ(regs.substr(0, 6), "R0  : ") << regs;
    // The halt may land on different instructions, so only the upper half of PC is compared.
    EXPECT_NE(regs.find("\nPC  : 0000"), std::string::npos) << regs;
    EXPECT_EQ(std::count(regs.begin(), regs.end(), '\n'), 22) << regs;
}

TEST_F(QuiverServerTest, NumericVersionOverTelnet)
{
    start({"quiver:SIM-Q"}, {"--quiver-numeric-version"});
    ASSERT_EQ(line("PROBELIST").substr(0, 9), "Index = 1");
    ASSERT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
    // The same probe reports "QV02.10.7" without the option; the time and date line is unchanged.
    EXPECT_EQ(line("PROBEVERSION 1"), "Version: 00020000\nTime: 10:20:30.000 UTC  Date: Thu Dec 17, 2026\n");
}

} // namespace
