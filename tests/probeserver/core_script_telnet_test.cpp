// Core control, memory, SWO capture and debug-mailbox statements over a
// telnet session of the real program, against the targetsim daemon running
// the `counter` test firmware.
#include "telnet_probe_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace quiver::test;

namespace {

// Drives script statements through a telnet session and checks both the text they print and the
// port accesses they cause on the simulated probe. The fixture starts a session with one probe,
// SIM-A, running the counter image, then opens it, connects SWD and initializes the access port,
// which the statements under test rely on. Tests talk over two paths: line sends a statement to
// the program, while control asks the simulator to clear or return its access log. Clearing the
// log just before a statement is what ties the logged accesses to it.
const std::string kCounterImage = std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin";

// The data of the first DRW write after the TAR write of `address`.
std::string writtenAt(const std::string &log, const std::string &address)
{
    // Register 0x04 is TAR and 0x0C is DRW. The trailing space ends the address field, and only
    // the first TAR write of that address is considered.
    const std::size_t tar = log.find("AP0 W 0x04 " + address + " ");
    if (tar == std::string::npos)
        return "<no TAR write>";
    const std::size_t drw = log.find("AP0 W 0x0C ", tar);
    // The searched text is 11 characters long, so the data begins at drw + 11 and its 0x plus
    // eight digits fill 10.
    return drw == std::string::npos ? "<no DRW write>" : log.substr(drw + 11, 10);
}

// The search moves on by one character after a hit, so overlapping matches would each count.
int count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class CoreScriptTest : public ::testing::Test
{
protected:
    // A skip or failed assertion in here returns only from this helper, not from the test that
    // called it. That is why each test asks IsSkipped() right after start.
    void start(const std::vector<std::string> &options = {})
    {
        if (!std::filesystem::exists(kCounterImage))
            GTEST_SKIP() << "no test firmware (arm-none-eabi-gcc missing)";
        session_.start({"hid:SIM-A:" + kCounterImage}, options);
        // The order matters: the probe is listed, then opened by its index, then the wire is
        // connected, and only then can the access port be initialized.
        ASSERT_EQ(line("PROBELIST").substr(0, 9), "Index = 1");
        ASSERT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
        ASSERT_EQ(line("WIRESWDCONNECT THIS"), "DpID = 2BA01477\n");
        ASSERT_EQ(line("CMINITAPDP THIS"), "APID = 0x24770011\n");
    }

    std::string line(const std::string &text) { return session_.line(text); }
    std::string control(const std::string &text) { return session_.control(text); }
    std::string accesses() { return control("accesses SIM-A 2000"); }
    // The value a statement leaves, through a variable.
    std::string value(const std::string &expression)
    {
        line("v% = " + expression);
        // The ~ prints hex with 0x, eight digits and a newline, so 12 comes back as
        // "0x0000000C\n".
        return line("PRINT ~v%");
    }

    TelnetProbeSession session_;
};

TEST_F(CoreScriptTest, RawPortAccessHaltStepAndRegisters)
{
    start();
    if (IsSkipped())
        return;
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    EXPECT_EQ(line("CMREADDP THIS 0"), "2BA01477\n");
    EXPECT_NE(accesses().find("DP0 R 0x00 0x2BA01477"), std::string::npos);
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    // Eight hex digits and the newline make 9. Only the length is checked, as the register's
    // content is not fixed here.
    EXPECT_EQ(line("CMREADDP THIS 5").size(), 9u);
    EXPECT_NE(accesses().find("DP0 R 0x04"), std::string::npos) << "5 names register 0x4";

    EXPECT_EQ(line("CMHALT THIS"), "");
    EXPECT_NE(line("CMDEBUGSTATUS THIS").find("S_HALT : True\n"), std::string::npos);
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    EXPECT_EQ(line("CMHALT THIS"), "") << "a halted core is left alone";
    // 0xA05F0003 is the DHCSR key with the halt and debug-enable bits, the write that a halt
    // request needs.
    EXPECT_EQ(count(accesses(), "AP0 W 0x0C 0xA05F0003"), 0);

    // Register 19 is refused without touching the last error.
    EXPECT_EQ(line("CMREADREG THIS 99999"), "Error: Register index not supported.\n");
    EXPECT_EQ(line("CMREADREG THIS 19"), "Error: Register index not supported.\n");
    EXPECT_EQ(line("LASTERROR"), "");

    const std::string step1 = line("CMSTEP THIS");
    const std::string step2 = line("CMSTEP THIS");
    // Group 1 is the PC and group 2 the SP; the later comparisons use only the PC.
    const std::regex stepLine("PC = ([0-9A-F]{8}), SP = ([0-9A-F]{8})\n");
    std::smatch first;
    std::smatch second;
    ASSERT_TRUE(std::regex_match(step1, first, stepLine)) << step1;
    ASSERT_TRUE(std::regex_match(step2, second, stepLine)) << step2;
    EXPECT_NE(first[1].str(), second[1].str()) << "the step moves the PC";
    // Reading register 15 separately must give the PC the second step printed, which ties the step
    // output to the core's real state.
    EXPECT_EQ(line("CMREADREG THIS 15"), "R15 = 0x" + second[1].str() + "\n");

    // CMREGS: every BD access with bank 1; register 19 never gets ready.
    std::vector<std::string> registers;
    // Register 19 is left out because CMREADREG refuses it. The position in this list, not the
    // register number, indexes the vector below: registers[3] is R12 and registers[10] is register
    // 20, printed as CFBP.
    for (int n : {0, 1, 2, 12, 13, 14, 15, 16, 17, 18, 20}) {
        const std::string answer = line("CMREADREG THIS " + std::to_string(n));
        // An answer has an eight-character lead such as "R15 = 0x", eight digits and a newline, 17
        // in all, so the value starts at offset 8.
        ASSERT_EQ(answer.size(), 17u) << answer;
        registers.push_back(answer.substr(8, 8));
    }
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    const std::string regs = line("CMREGS THIS");
    const std::string log = accesses();
    // Registers 0 to 20 make 21 rounds, each with one selector write at 0x14, one status read at
    // 0x10 and one data read at 0x18. Register 19 is included although it is not printed.
    EXPECT_EQ(count(log, "AP0 W 0x14"), 21);
    EXPECT_EQ(count(log, "AP0 R 0x10"), 21);
    EXPECT_EQ(count(log, "AP0 R 0x18"), 21);
    std::string expected = "R0  : " + registers[0] + "\nR1  : " + registers[1] + "\nR2  : " + registers[2] + "\n";
    EXPECT_EQ(regs.substr(0, expected.size()), expected) << regs;
    EXPECT_NE(regs.find("R12 : " + registers[3] + "\nSP  : " + registers[4] + "\nLR  : " + registers[5] +
                        "\nPC  : " + registers[6] + "\nPSR : " + registers[7] + "\nMSP : " + registers[8] +
                        "\nPSP : " + registers[9] + "\n\nCFBP: " + registers[10] + "\n\n"),
              std::string::npos)
        << regs;
    EXPECT_EQ(count(regs, "\n"), 22) << "20 registers and two blank lines";

    // The core runs on: the counter moves between two reads.
    EXPECT_EQ(line("CMRUN THIS"), "");
    // Both reads go through the live core, so the word at 0x20000000 differs only if the firmware
    // really runs between them.
    const std::string a = value("PEEK32 THIS 0x20000000");
    const std::string b = value("PEEK32 THIS 0x20000000");
    EXPECT_NE(a, b);
}

TEST_F(CoreScriptTest, WatchpointsBreakpointsAndResets)
{
    start({"--cpuid", "410FD213"}); // an Armv8-M core: the newer DWT layout
    if (IsSkipped())
        return;
    EXPECT_EQ(line("CMHALT THIS"), ""); // debug enabled, and no access hits the watchpoint
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    EXPECT_EQ(line("CMWATCHSET THIS 1 0x20000000 W"), "");
    const std::string log = accesses();
    // Comparator n sits at 0xE0001020 + 16 * n and its function register 8 bytes higher, so
    // comparator 1 uses 0xE0001030 and 0xE0001038.
    EXPECT_EQ(writtenAt(log, "0xE0001030"), "0x20000000") << log;
    // In the Armv8-M layout 0x15 is match type 5, a data address write, with action 1 in bits 4
    // and 5, a debug event.
    EXPECT_EQ(writtenAt(log, "0xE0001038"), "0x00000015") << log;
    EXPECT_EQ(line("CMWATCHLIST THIS"), "\nNumber of DWTs: 4\n"
                                        "DWT:0  COMP: 0x00000000\n       FUNC: 0x00000000\n\n"
                                        "DWT:1  COMP: 0x20000000\n       FUNC: 0x00000015\n\n"
                                        "DWT:2  COMP: 0x00000000\n       FUNC: 0x00000000\n\n"
                                        "DWT:3  COMP: 0x00000000\n       FUNC: 0x00000000\n\n");
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    EXPECT_EQ(line("CMWATCHSET THIS 9 0x20000000 W"), "Error: DWT comparator 9 not present (the unit has 4)\n");
    // 0xE00010B0 is where comparator 9 would be: 0xE0001020 + 0x90.
    EXPECT_EQ(count(accesses(), "0xE00010B0"), 0) << "nothing written";
    EXPECT_EQ(line("CMWATCHCLEAR THIS 1"), "");
    EXPECT_NE(line("CMWATCHLIST THIS").find("DWT:1  COMP: 0x00000000\n       FUNC: 0x00000000\n"), std::string::npos);

    EXPECT_EQ(line("CMBREAKSET THIS 0x100"), "");
    // Bit 0 of the comparator is the enable bit, so address 0x100 is stored as 0x101 and the list
    // shows the plain address beside it.
    EXPECT_NE(line("CMBREAKLIST THIS").find("FPB:0  COMP: 0x00000101  (0x00000100)\n"), std::string::npos);
    EXPECT_EQ(line("CMBREAKCLEAR THIS 0x100"), "");
    EXPECT_NE(line("CMBREAKLIST THIS").find("FPB:0  COMP: 0x00000000  (not in use)\n"), std::string::npos);

    // A reset with vector catch stops at the reset vector.
    EXPECT_EQ(line("CMRESETVECTORCATCHSET THIS"), "");
    EXPECT_EQ(line("CMSYSRESETREQ THIS"), "");
    EXPECT_NE(line("CMDEBUGSTATUS THIS").find("S_HALT : True\n"), std::string::npos);
    // Address 4 holds the reset vector. Its bit 0 is the Thumb flag, which the PC does not show,
    // so it is masked off: a vector of 0x101 would mean a PC of 0x100.
    line("r% = PEEK32 THIS 4");
    line("r% = r% & 0xFFFFFFFE");
    const std::string resetVector = line("PRINT ~r%");
    ASSERT_EQ(resetVector.substr(0, 2), "0x");
    // resetVector already carries the 0x and the newline from PRINT, so neither is added here.
    EXPECT_EQ(line("CMREADREG THIS 15"), "R15 = " + resetVector);
    // The catch is removed first, so the last reset runs without it.
    EXPECT_EQ(line("CMRESETVECTORCATCHCLEAR THIS"), "");
    EXPECT_EQ(line("CMVECTRESETREQ THIS"), "");
}

TEST_F(CoreScriptTest, QueuedWritesRunOnTheProbe)
{
    start();
    if (IsSkipped())
        return;
    EXPECT_EQ(line("QPOKE32 THIS 0x20001000 0x11223344"), "");
    EXPECT_EQ(line("QPOKE16 THIS 0x20001006 0xBEEF"), "");
    EXPECT_EQ(line("QPOKE8 THIS 0x20001004 0x5A"), "");
    // Three pokes count as twelve writes, since each memory write also needs port writes that set
    // up the access.
    EXPECT_EQ(value("QGETNUMWRITES THIS"), "0x0000000C\n");
    EXPECT_EQ(value("PEEK32 THIS 0x20001000"), "0x00000000\n") << "nothing runs before the start";
    EXPECT_EQ(line("QSTARTTRANSFERS THIS 0"), "");
    EXPECT_EQ(value("PEEK32 THIS 0x20001000"), "0x11223344\n");
    // Little-endian lanes: the byte 0x5A lands at offset 4 and the halfword 0xBEEF at offset 6,
    // while the byte at offset 5 was never written and stays 0.
    EXPECT_EQ(value("PEEK32 THIS 0x20001004"), "0xBEEF005A\n");
    // Starting the transfers uses up the queue, so the count returns to zero.
    EXPECT_EQ(value("QGETNUMWRITES THIS"), "0x00000000\n");
}

TEST_F(CoreScriptTest, QueueRunHasRoomForEveryRead)
{
    start();
    if (IsSkipped())
        return;
    // 600 reads queued by an RPC session, run by a script on that session's thread.
    std::optional<RpcClient> client = RpcClient::connect(session_.rpcPort());
    ASSERT_TRUE(client);
    ASSERT_EQ(client->call(26, 1, {0, 1, 0, 0})->status, 0u);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(client->call(4, 1, {0, 0x0F, 0, 0})->status, 0u) << i; // DRW reads
    session_.folder().write("Scripts/run.txt", "10 QSTARTTRANSFERS 1 0 600\n20 a% = QGETNUMWRITES 1 0\n");
    RpcRequest request;
    request.code = 32;
    request.probe = 7;
    // The payload is a zero byte, the file name and a closing zero. It is built from pieces
    // because a literal beginning with a zero would convert to an empty string.
    const std::string files = std::string(1, '\0') + "run.txt" + '\0';
    request.payload.assign(files.begin(), files.end());
    const std::optional<RpcReply> reply = client->call(request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->results[0], 0u) << "the run left no writes queued";
    // Read as a C string, the payload must begin with its terminator, meaning that the script left
    // no text, and so no error message.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reply->payload.data())), "");
}

TEST_F(CoreScriptTest, MemoryStatements)
{
    start();
    if (IsSkipped())
        return;
    EXPECT_EQ(line("CMHALT THIS"), "");
    for (std::uint32_t i = 0; i < 8; ++i) {
        char poke[64];
        // The low byte differs per word, 0x0D0E0F10 for the first and 0x0D0E0F20 for the second,
        // so a dump shows which word each byte came from.
        std::snprintf(poke, sizeof poke, "POKE32 THIS 0x%08X 0x%08X", 0x20001000 + 4 * i, 0x0D0E0F00 + 0x10 * (i + 1));
        ASSERT_EQ(line(poke), "") << poke;
    }
    // The unaligned start skips the first word's low byte 0x10, and 20 bytes split into a full row
    // of 16 and a row of 4.
    EXPECT_EQ(line("MEMDUMP THIS 0x20001001 20"),
              "20001001:  0F  0E  0D  20  0F  0E  0D  30  0F  0E  0D  40  0F  0E  0D  50  \n"
              "20001011:  0F  0E  0D  60  \n");
    EXPECT_EQ(line("POKE16 THIS 0x20002000 7"), "");
    EXPECT_EQ(line("POKE16 THIS 0x20002002 0x1234"), "");
    // Leading zeros are cut down to two digits, so 7 prints as 07 while 0x1234 prints in full.
    EXPECT_EQ(line("PEEK16 THIS 0x20002000"), "07\n");
    EXPECT_EQ(line("PEEK16 THIS 0x20002002"), "1234\n");
    EXPECT_EQ(line("PEEK32 THIS 0x20002003"), "12340007\n") << "the low two bits are cleared";
    // Unlike PEEK32, a byte read uses the exact address and returns the top byte of 0x12340007.
    EXPECT_EQ(line("PEEK8 THIS 0x20002003"), "12\n");

    // MEMLOAD pads with zeros up to the limit. Names resolve in the script folder.
    const std::filesystem::path folder = session_.folder().path() / "Scripts";
    session_.folder().write("Scripts/ten.bin", "ABCDEFGHIJ");
    // The area is filled with ones beforehand, so that the zero padding up to byte 16 and the
    // untouched bytes after it both show in the dump.
    EXPECT_EQ(line("POKE32 THIS 0x20003008 0xFFFFFFFF"), "");
    EXPECT_EQ(line("POKE32 THIS 0x2000300C 0xFFFFFFFF"), "");
    EXPECT_EQ(line("POKE32 THIS 0x20003010 0xFFFFFFFF"), "");
    // The reported count covers the file's 10 bytes, not the 6 bytes of padding.
    EXPECT_EQ(line("MEMLOAD THIS \"ten.bin\" 0x20003000 16"), "Filename = ten.bin\nBytes read = 10\n");
    EXPECT_EQ(line("MEMDUMP THIS 0x20003000 20"),
              "20003000:  41  42  43  44  45  46  47  48  49  4A  00  00  00  00  00  00  \n"
              "20003010:  FF  FF  FF  FF  \n");

    // MEMSAVE then MEMLOAD round-trips; 0 bytes make an empty file.
    const std::string saved = (folder / "saved.bin").string();
    EXPECT_EQ(line("MEMSAVE THIS \"saved.bin\" 0x20001000 32"), "Filename = saved.bin\n");
    EXPECT_EQ(std::filesystem::file_size(saved), 32u);
    EXPECT_EQ(line("MEMLOAD THIS \"" + saved + "\" 0x20004000 32"), "Filename = " + saved + "\nBytes read = 32\n")
        << "an absolute name inside the folder";
    // The same bytes as the dump from 0x20001001, so the copy went through the file unchanged.
    EXPECT_EQ(line("MEMDUMP THIS 0x20004001 20"),
              "20004001:  0F  0E  0D  20  0F  0E  0D  30  0F  0E  0D  40  0F  0E  0D  50  \n"
              "20004011:  0F  0E  0D  60  \n");
    const std::string empty = (folder / "empty.bin").string();
    EXPECT_EQ(line("MEMSAVE THIS \"" + empty + "\" 0x20001000 0"), "Filename = " + empty + "\n");
    ASSERT_TRUE(std::filesystem::exists(empty));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);

    // Failures: an unreadable file, a failed read that leaves no file, no file name.
    EXPECT_EQ(line("MEMLOAD THIS \"absent.bin\" 0x20003000 16"),
              "Filename = absent.bin\nError: Could not open file for reading\n");
    const std::string unmapped = (folder / "unmapped.bin").string();
    // rfind with position 0 tests for a prefix, so the wording of the read error after it stays
    // open.
    EXPECT_EQ(line("MEMSAVE THIS \"unmapped.bin\" 0x60000000 4").rfind("Filename = unmapped.bin\nError: ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(unmapped));
    // A number where the file name belongs gives two messages, the token error first and the usage
    // line after it.
    EXPECT_EQ(line("MEMSAVE THIS 5 0x20001000 4"),
              "Error: Unexpected token - expected a string\nError: Syntax Error - Usage: MEMSAVE {[THIS] | "
              "[<ProbeIndex> <CoreIndex>] } <FileName> <Byte Address> <Length>\n");
}

// Memory files outside the script folder are neither written nor read: ".."
// that climbs out, absolute names elsewhere and links that lead out.
TEST_F(CoreScriptTest, MemoryFilesOutsideTheScriptFolderAreRefused)
{
    start();
    if (IsSkipped())
        return;
    const TempFolder &root = session_.folder();
    root.write("outside/secret.bin", "SECRETBYTES");
    // Both links have names inside the script folder but lead outside, so comparing the path text
    // alone would accept them.
    std::filesystem::create_symlink(root.path() / "outside/secret.bin", root.path() / "Scripts/link.bin");
    std::filesystem::create_symlink(root.path() / "outside", root.path() / "Scripts/outdir");
    const std::string absolute = (root.path() / "outside/abs.bin").string();
    // A known word on the target: it is the data MEMSAVE would write, and the final peek uses it
    // to detect a MEMLOAD that went through.
    EXPECT_EQ(line("POKE32 THIS 0x20005000 0x11223344"), "");

    for (const std::string &name : {std::string("../outside/new.bin"), absolute, std::string("link.bin"),
                                    std::string("outdir/new.bin"), std::string("/dev/full")}) {
        EXPECT_EQ(line("MEMSAVE THIS \"" + name + "\" 0x20005000 4"),
                  "Filename = " + name + "\nError: Could not open file for writing\n");
        // The string given to LASTERROR is printed in front of the code. MEMSAVE reports 0x204
        // here and MEMLOAD 0x205 below.
        EXPECT_EQ(line("LASTERROR \"e\""), "e 0x204, Bad file given to MEMSAVE command\n");
    }
    EXPECT_FALSE(std::filesystem::exists(root.path() / "outside/new.bin"));
    EXPECT_FALSE(std::filesystem::exists(absolute));
    // Had the save followed link.bin, this file would now hold the four target bytes, so its
    // content is compared and not just its existence.
    std::ifstream secret(root.path() / "outside/secret.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "SECRETBYTES");

    for (const std::string &name :
         {std::string("../outside/secret.bin"), (root.path() / "outside/secret.bin").string(), std::string("link.bin"),
          std::string("outdir/secret.bin"), std::string("/dev/zero")}) {
        EXPECT_EQ(line("MEMLOAD THIS \"" + name + "\" 0x20005000 4"),
                  "Filename = " + name + "\nError: Could not open file for reading\n");
        EXPECT_EQ(line("LASTERROR \"e\""), "e 0x205, Bad file given to MEMLOAD command\n");
    }
    EXPECT_EQ(line("PEEK32 THIS 0x20005000"), "11223344\n") << "target memory unchanged";
}

TEST_F(CoreScriptTest, DebugMailboxRequest)
{
    start({"--debug-mailbox"});
    if (IsSkipped())
        return;
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    EXPECT_EQ(line("DEBUGMAILBOXREQ 1 2 7"), "");
    // The arguments are probe 1, access port 2 and request 7; the request value appears as a write
    // to register 0x04 of AP2.
    EXPECT_NE(accesses().find("AP2 W 0x04 0x00000007"), std::string::npos);
    // Only one probe is attached, so index 9 fails the index check.
    EXPECT_EQ(line("DEBUGMAILBOXREQ 9 2 7"), "Error: Invalid probe index\n");
}

TEST_F(CoreScriptTest, SwoCaptureShowsInjectedBytes)
{
    start({"--capabilities", "17F"});
    if (IsSkipped())
        return;
    EXPECT_EQ(line("SWOCAPTURE THIS 0"),
              "Error: Syntax error\nError: Syntax Error - Usage: SWOCAPTURE {[THIS] | [<ProbeIndex> "
              "<CoreIndex>]} <CoreClock>\n");
    // 0x80000000 is one more than the largest signed 32-bit value and is refused like a clock of
    // 0.
    EXPECT_EQ(line("SWOCAPTURE THIS 0x80000000").rfind("Error: Syntax error\n", 0), 0u);

    EXPECT_EQ(line("CMHALT THIS"), ""); // a halted core makes each probe packet cheap
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    // Trace bytes keep arriving while the capture polls.
    std::atomic<bool> done = false;
    // The feeder has its own connection to the simulator, so its commands do not mix with those of
    // the session on the main thread.
    TargetSim::SimClient feed;
    ASSERT_TRUE(feed.connect(session_.socket()));
    // Sends 17 bytes per command, one more than a printed row holds, so the pattern shifts against
    // the row starts.
    std::thread feeder([&] {
        while (!done) {
            (void)feed.control("swo SIM-A 00112233445566778899AABBCCDDEEFF01");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Nothing between starting the feeder and joining it may return early: destroying a thread
    // that is still joinable ends the process. The assertions on the output therefore wait until
    // after the join.
    const std::string out = session_.line("SWOCAPTURE THIS 72000000", std::chrono::milliseconds(60000));
    // Must be set before the join, as the feeder's loop ends only when it sees this flag.
    done = true;
    feeder.join();
    // The baud rate is 72000000 / 56 = 1285714 with the fraction dropped, and multiplying back
    // gives 1285714 * 56 = 71999984, the frequency shown.
    const std::string head = "SWD+JTAG\nSWO UART+Manchester  4096 byte buffer\nAtomic+Sequence Commands\n"
                             "Test Domain Timer  Frequency: 1000000\n"
                             "Trace Data Management BlockCount: 4 Blocksize: 1024\n\n"
                             "SWO UART Mode, Transport DAP_SWO_Data\n"
                             "Baudrate: 1285714 (prescaled by 56 = 71999984Hz)\n";
    // Before the capture starts the probe answers the status with "capture
    // inactive" (208): a failed status step prints nothing.
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    const std::string tail = "Read SWO Data 100 times\n";
    // Guards the unsigned subtractions below, which would wrap around if the output were shorter
    // than head and tail together.
    ASSERT_GE(out.size(), head.size() + tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // Between them only lines of at most 16 "%2.2X  " cells.
    std::istringstream body(out.substr(head.size(), out.size() - head.size() - tail.size()));
    std::string row;
    int rows = 0;
    const std::regex cells("([0-9A-F]{2}  ){1,16}");
    while (std::getline(body, row)) {
        // A cell is two hex digits and two spaces, also at the end of a row, so any stray message
        // between head and tail fails the match.
        ASSERT_TRUE(std::regex_match(row, cells)) << row;
        ++rows;
    }
    EXPECT_GE(rows, 100);
    EXPECT_NE(out.find("00  11  22  33  44  55"), std::string::npos);
    // The TPIU divides by ACPR + 1: 56 is written as 55.
    EXPECT_EQ(writtenAt(accesses(), "0xE0040010"), "0x00000037");
}

} // namespace
