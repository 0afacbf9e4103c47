// The program with driver-library probes: listing over RPC, open and close,
// and the load error when the library is not there.
#include "tests/probeserver/ftdi/ftdi_fixture.h"
#include "tests/probeserver/rpc_client.h"
#include "tests/probeserver/test_ports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <thread>

using namespace quiver::test;

namespace {

// These tests run the server as a child process against a simulated set of FTDI devices, and check
// it from two sides: the replies it gives a client, and what the simulator's control channel
// reports. A test calls serve() first, because the simulator's socket path goes into the server's
// environment at launch. A probe table is then written, a free port picked, the server launched
// and a client connected. RPC tests read fields out of raw little-endian payload bytes, while
// telnet tests compare the text that line() returns for each statement.
enum Code : std::uint32_t {
    RepeatRead = 2,
    WriteDpAp = 11,
    ReadBlock = 39,
    WriteBlock = 40,
    InitApDp = 42,
    Connect = 26,
    Disconnect = 27,
    SwdConnect = 47,
    Enumerate = 60
};
// Stride of one probe in the Enumerate payload. The last field read is the type word at 1048,
// whose four bytes end exactly at 1052.
constexpr std::size_t kRecord = 1052;
constexpr std::uint32_t kOpenOnly = 0xFFFFFFFF;

// Reads little-endian 16-bit cells up to the first zero cell, or all of them if none is zero.
// There is no bounds check, so offset + 2 * cells must lie within bytes.
std::u16string wideAt(const std::vector<std::uint8_t> &bytes, std::size_t offset, std::size_t cells)
{
    std::u16string text;
    for (std::size_t i = 0; i < cells; ++i) {
        const char16_t c = static_cast<char16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

std::uint32_t wordAt(const std::vector<std::uint8_t> &bytes, std::size_t offset)
{
    // The top byte is cast before its shift because it would otherwise be a signed int, and a
    // value of 0x80 or more would reach the sign bit. Bytes 01 01 00 01 give 0x01000101.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

class FtdiServerTest : public FtdiSimTest
{
protected:
    std::unique_ptr<ServerProcess> start(bool withLibrary)
    {
        // Product 0x6014 has both an FTDI and a HID row, which is why one device can be listed
        // twice. The 0x6015 row means that a device with that ID cannot be missing from the list
        // merely for want of a table row.
        folder_.write("Scripts/probetable.csv", "0x0403, 0x6010, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n"
                                                "0x0403, 0x6014, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n"
                                                "0x0403, 0x6015, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n"
                                                "0x0403, 0x6014, 64, 1, 0, 0, 0, 0, HID, 0, -1, 0xFFFF\n");
        port_ = freeLoopbackPort();
        ServerLaunch launch = launchIn(folder_, {"--no-telnet-defaults", "--port", std::to_string(port_)});
        launch.environment = {"QUIVER_SIM_SOCKET=" + daemon_.socket()};
        // The library search path is the only thing that differs between the two cases; table,
        // port and simulator socket stay the same.
        if (withLibrary)
            launch.environment.push_back("LD_LIBRARY_PATH=" + libraryFolder().string());
        return std::make_unique<ServerProcess>(launch);
    }

    // The program with a telnet session on one simulated FT2232H.
    void startTelnet()
    {
        serve({"ftdi:DUAL:2232h"});
        folder_.write("Scripts/probetable.csv", "0x0403, 0x6010, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n");
        const std::vector<std::uint16_t> ports = freeLoopbackPorts(2);
        ServerLaunch launch = launchIn(folder_, {"--no-telnet-defaults", "--port", std::to_string(ports[0]),
                                                 "--telnetport", std::to_string(ports[1])});
        launch.environment = {"QUIVER_SIM_SOCKET=" + daemon_.socket(), "LD_LIBRARY_PATH=" + libraryFolder().string()};
        server_ = std::make_unique<ServerProcess>(launch);
        std::optional<TextClient> telnet = TextClient::connect(ports[1]);
        // A failed ASSERT leaves just this function, not the calling test. telnet_ then stays
        // empty, and line() has to cope with that.
        ASSERT_TRUE(telnet);
        telnet_.emplace(std::move(*telnet));
        // Takes the first prompt off the stream; otherwise the first line() would stop at it and
        // every answer would be one statement late.
        telnet_->readUntil(kPrompt);
    }

    // The output of one line, without the prompt that follows it.
    std::string line(const std::string &text)
    {
        // Failures come back as marker text, so the caller's comparison fails and shows the
        // reason.
        if (!telnet_ || !telnet_->send(text + "\r\n"))
            return "<not sent>";
        std::string answer = telnet_->readUntil(kPrompt).value_or("<no answer>");
        // The 7 is the length of kPrompt and must change with it. The size test comes first so
        // that the subtraction cannot wrap. "DEADBEEF\nquiver>" has 16 characters and is cut to 9,
        // while "<no answer>" stays whole.
        if (answer.size() >= 7 && answer.compare(answer.size() - 7, 7, kPrompt) == 0)
            answer.resize(answer.size() - 7);
        return answer;
    }

    static constexpr const char *kPrompt = "quiver>";
    // Members are destroyed in reverse order: the telnet client goes first, then server_, then the
    // folder the server was launched in.
    TempFolder folder_;
    // Set by start() or by the test itself; startTelnet() keeps its ports local and leaves this at
    // 0.
    std::uint16_t port_ = 0;
    std::unique_ptr<ServerProcess> server_;
    std::optional<TextClient> telnet_;
};

TEST_F(FtdiServerTest, RecordsPerChannelOverRpcAndOpenCloseByIndex)
{
    serve({"ftdi:DUAL:2232h", "ftdi:SINGLE:232h", "ftdi:ODD:232h:6015"});
    std::unique_ptr<ServerProcess> server = start(true);
    std::optional<RpcClient> client = RpcClient::connect(port_);
    ASSERT_TRUE(client);

    const std::optional<RpcReply> list = client->call(Enumerate);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 0u);
    // DUAL's A channel and SINGLE through FTDI rows; SINGLE again through the
    // HID row's own library; the unknown product ID nowhere.
    ASSERT_EQ(list->results[0], 3u);
    const std::vector<std::uint8_t> &p = list->payload;
    struct Expected {
        std::u16string serial;
        std::u16string product;
        std::uint32_t type;
    };
    // Records follow the order of the table rows. The last two differ only in type: 1 through the
    // FTDI row, 2 through the HID row.
    const Expected expected[] = {{u"DUALA", u"NGX ARM USB JTAG", 1},
                                 {u"SINGLE", u"FTDI - C232HM-DDHSL-0 JTAG", 1},
                                 {u"SINGLE", u"FTDI - C232HM-DDHSL-0 JTAG", 2}};
    for (std::size_t n = 0; n < 3; ++n) {
        // For n = 2 the record starts at 2104, so its product text is at 2372 and its type word at
        // 3152.
        const std::size_t r = n * kRecord;
        EXPECT_EQ(p[r] | p[r + 1] << 8, 0x0403);
        EXPECT_EQ(wideAt(p, r + 268, 128), expected[n].product);
        EXPECT_EQ(wideAt(p, r + 524, 128), expected[n].serial);
        // Indexes count from 1, and the calls below name the probe by this same number.
        EXPECT_EQ(wordAt(p, r + 1044), n + 1);
        EXPECT_EQ(wordAt(p, r + 1048), expected[n].type);
    }
    EXPECT_EQ(wordAt(p, 1040), 0x01000101u); // DUAL A's location word

    // Opening the probe (connect without a core) puts its channel in MPSSE
    // mode; the MPSSE driver connects the wire.
    const std::optional<RpcReply> open = client->call(Connect, 1, {kOpenOnly, 0, 0, 0});
    ASSERT_TRUE(open);
    EXPECT_EQ(open->status, 0u);
    EXPECT_NE(control("mpsse-log DUALA").find("bitmode 0x00 0x02"), std::string::npos);
    // A second client goes straight to the simulator, past the server, so Busy proves that the
    // server itself holds the channel.
    TargetSim::SimClient other;
    ASSERT_TRUE(other.connect(daemon_.socket()));
    EXPECT_EQ(other.open(TargetSim::Protocol::kFtdiTransport, "DUALA"), TargetSim::Protocol::Busy);
    const std::optional<RpcReply> swd = client->call(SwdConnect, 1);
    ASSERT_TRUE(swd);
    EXPECT_EQ(swd->status, 0u);
    EXPECT_EQ(swd->results[0], 0x2BA01477u);

    // Letting go of the last reference closes the probe ("probe not open"
    // tells the client so): the channel is free again.
    const std::optional<RpcReply> close = client->call(Disconnect, 1);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->status, 162u);
    TargetSim::SimClient after;
    ASSERT_TRUE(after.connect(daemon_.socket()));
    // The same request that was answered Busy above now succeeds.
    EXPECT_EQ(after.open(TargetSim::Protocol::kFtdiTransport, "DUALA"), TargetSim::Protocol::Opened);
}

TEST_F(FtdiServerTest, WithoutTheLibraryTheServerSaysSoAndListsNoFtdiProbe)
{
    serve({"ftdi:DUAL:2232h"});
    std::unique_ptr<ServerProcess> server = start(false);
    std::optional<RpcClient> client = RpcClient::connect(port_);
    ASSERT_TRUE(client);
    const std::optional<RpcReply> list = client->call(Enumerate);
    ASSERT_TRUE(list);
    // The HID row adds nothing either, since its library is also off the search path.
    EXPECT_EQ(list->results[0], 0u);
    // Read only after the RPC reply, because the test relies on both load failures having been
    // reported by then.
    const std::string output = server->standardOutput();
    EXPECT_NE(output.find("E(xx). FTDI driver load/install error: libftd2xx.so\n"), std::string::npos) << output;
    EXPECT_NE(output.find("E(xx). HID driver load/install error: libvyr_hid_probe.so\n"), std::string::npos);
}

TEST_F(FtdiServerTest, ScriptListsStatusOpensAndClosesAnFtdiProbe)
{
    startTelnet();
    EXPECT_EQ(line("PROBELIST"), "Index = 1\nManufacturer = Simulated FT2232H A\nDescription = NGX ARM USB JTAG\n"
                                 "Serial Number = DUALA\nVID:PID = 0403:6010\nPath = Not Available\n\n\n");
    const std::string status = line("PROBESTATUS 1");
    EXPECT_NE(status.find("IsOpen = FALSE\n"), std::string::npos) << status;
    EXPECT_NE(status.find("Probe Type = FTDI\n"), std::string::npos) << status;
    EXPECT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
    EXPECT_NE(control("mpsse-log DUALA").find("bitmode 0x00 0x02"), std::string::npos);
    EXPECT_NE(line("PROBESTATUS 1").find("IsOpen = TRUE\n"), std::string::npos);
    EXPECT_EQ(line("PROBECLOSEBYINDEX 1"), "Probe Handle 1 Closed\n");
    // Opening a second time shows that the close really released the probe.
    EXPECT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
}

TEST_F(FtdiServerTest, CoreStatementsOverTelnetShowWhatTheSimulatorHolds)
{
    startTelnet();
    ASSERT_EQ(line("PROBELIST").substr(0, 9), "Index = 1");
    ASSERT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
    ASSERT_EQ(line("WIRESWDCONNECT THIS"), "DpID = 2BA01477\n");
    ASSERT_EQ(line("CMINITAPDP THIS"), "APID = 0x24770011\n");

    // The core is halted before its registers are taken from the simulator, so that CMREGS later
    // reads the same values.
    EXPECT_EQ(line("CMHALT THIS"), "");
    std::istringstream core(control("core DUALA"));
    std::string ok, state;
    core >> ok >> state;
    ASSERT_EQ(ok, "ok");
    EXPECT_EQ(state, "halted");
    std::vector<std::string> held;
    for (std::string word; core >> word;)
        held.push_back(word);
    // After "ok" and the state come 20 words: 0 to 12 are R0 to R12, 13 to 18 the named registers,
    // and 19 the CFBP word. This check guards the indexing below.
    ASSERT_EQ(held.size(), 20u);

    // CMREGS runs as one queue of transfers: every register the core holds,
    // 19 (never ready) left out.
    std::string expected;
    char text[32];
    for (int n = 0; n <= 12; ++n) {
        // Padding the number to three places lines up "R0  : " and "R12 : " with "SP  : ".
        std::snprintf(text, sizeof text, "R%-3d: %s\n", n, held[n].c_str());
        expected += text;
    }
    const char *names[] = {"SP  : ", "LR  : ", "PC  : ", "PSR : ", "MSP : ", "PSP : "};
    for (int n = 13; n <= 18; ++n)
        expected += names[n - 13] + held[n] + "\n";
    expected += "\nCFBP: " + held[19] + "\n\n";
    EXPECT_EQ(line("CMREGS THIS"), expected);

    // Memory the simulator holds, put there past the wire.
    ASSERT_EQ(control("poke DUALA 20000100 11223344"), "ok");
    ASSERT_EQ(control("poke DUALA 20000104 A5A6A7A8"), "ok");
    ASSERT_EQ(control("poke DUALA 20000108 DEADBEEF"), "ok");
    // Words are stored low byte first, so 11223344 lies in memory as 44 33 22 11. Starting at
    // 0x20000101 skips the 44; three, four and three bytes of the words make ten, leaving out the
    // final DE.
    EXPECT_EQ(line("MEMDUMP THIS 0x20000101 10"), "20000101:  33  22  11  A8  A7  A6  A5  EF  BE  AD  \n");
    EXPECT_EQ(line("PEEK32 THIS 0x20000108"), "DEADBEEF\n");
}

TEST_F(FtdiServerTest, SwdConnectAndSixteenKilobytesThroughTheMpsseDriver)
{
    serve({"ftdi:DUAL:2232h"});
    folder_.write("Scripts/probetable.csv", "0x0403, 0x6010, 512, 1, 1, 0, 0, 0, FTDI, 0, -1, 0xFFFF\n");
    port_ = freeLoopbackPort();
    ServerLaunch launch = launchIn(folder_, {"--no-telnet-defaults", "--port", std::to_string(port_)});
    launch.environment = {"QUIVER_SIM_SOCKET=" + daemon_.socket(), "LD_LIBRARY_PATH=" + libraryFolder().string()};
    ServerProcess server(launch);
    std::optional<RpcClient> client = RpcClient::connect(port_);
    ASSERT_TRUE(client);

    // The first parameter is 0 here rather than kOpenOnly, so this connects with a core.
    const std::optional<RpcReply> connected = client->call(Connect, 1, {0, 1, 0, 0});
    ASSERT_TRUE(connected);
    ASSERT_EQ(connected->status, 0u);
    const std::optional<RpcReply> swd = client->call(SwdConnect, 1);
    ASSERT_TRUE(swd);
    EXPECT_EQ(swd->status, 0u);
    EXPECT_EQ(swd->results[0], 0x2BA01477u);
    const std::optional<RpcReply> powered = client->call(InitApDp, 1);
    ASSERT_TRUE(powered);
    ASSERT_EQ(powered->status, 0u);

    RpcRequest write;
    write.code = WriteBlock;
    write.probe = 1;
    write.params = {0, 0x20000000, 16384, 0};
    // i * 7 alone repeats every 256 bytes; adding i >> 8 makes each page differ. Byte 0 is 0x00,
    // byte 256 is 0x01 and byte 1024 is 0x04, so data from the wrong page shows up.
    for (std::size_t i = 0; i < 16384; ++i)
        write.payload.push_back(static_cast<std::uint8_t>(i * 7 + (i >> 8)));
    const std::optional<RpcReply> written = client->call(write);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->status, 0u);
    const std::optional<RpcReply> read = client->call(ReadBlock, 1, {0, 0x20000000, 16384, 0});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 0u);
    EXPECT_EQ(read->payload, write.payload);

    // 4,096 words of DRW in one repeat read: the MEM-AP's TAR wraps inside
    // its 1 KB block, so the first kilobyte comes back sixteen times, and no
    // write to the chip is larger than its 1,024-byte command buffer.
    ASSERT_EQ(control("clear-log DUALA"), "ok");
    // Request 0x05 is an AP write to register 0x4 (TAR), and 0x0F below is an AP read of register
    // 0xC (DRW). TAR must be set first, as it decides where the reads begin.
    const std::optional<RpcReply> tar = client->call(WriteDpAp, 1, {0, 0x05, 0x20000000, 0});
    ASSERT_TRUE(tar);
    ASSERT_EQ(tar->status, 0u);
    const std::optional<RpcReply> words = client->call(RepeatRead, 1, {0, 4096, 0x0F, 0});
    ASSERT_TRUE(words);
    EXPECT_EQ(words->status, 0u);
    // 4,096 words of four bytes each; the loop below indexes up to this size.
    ASSERT_EQ(words->payload.size(), 16384u);
    // At i = 1024 the wrapped address gives byte 0, 0x00, where an address that ran on would give
    // 0x04.
    for (std::size_t i = 0; i < 16384; ++i)
        ASSERT_EQ(words->payload[i], write.payload[i % 1024]) << i;
    std::istringstream sizes(control("write-sizes DUALA"));
    std::string ok;
    sizes >> ok;
    ASSERT_EQ(ok, "ok");
    for (std::size_t size = 0; sizes >> size;)
        EXPECT_LE(size, 1024u);
}

} // namespace
