// The probe interface over the real chain: libquiverclient.so, a quiverserv it
// starts, and the simulated CMSIS-DAP probe and target of the targetsim daemon.
#include "gdbserver/target/probe/emu_if_quiver.h"
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/probeserver/test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace quiver::test;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Signal 0 sends nothing and only checks that the process exists. ESRCH alone counts as gone, so a
// process that may not be signalled, or an ended one that nobody has waited for yet, still counts
// as there.
bool process_gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Global because the warning callback is given no context pointer to store through. SetUp clears
// it, so a test sees only its own lines.
std::vector<std::string> g_lines;

// The context must point to a std::string. The length decides how much is appended, not a
// terminating null.
bool collect(void *context, const char *text, unsigned length)
{
    static_cast<std::string *>(context)->append(text, length);
    return true;
}

// Each test has its own simulator daemon, folder and port. The settings travel as environment
// variables, which reach both the client library loaded in this process and the programs that
// run_program starts.
class RealChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        daemon.start({"SIM-A"});
        folder.write("Scripts/probetable.csv", kSimHidRow);
        port = freeLoopbackPort();
        // Kept as a member because the same pairs are used three times: set here, removed in
        // TearDown, and handed to the child programs.
        environment = {
            {"QUIVERCLIENT_SERVER", QUIVERSERV_PATH},
            {"QUIVERCLIENT_SERVER_ARGS", "--no-telnet-defaults"},
            {"QUIVERCLIENT_SERVER_LOG", (folder.path() / "server.log").string()},
            {"QUIVERSERV_SCRIPTS_DIR", (folder.path() / "Scripts").string()},
            {"QUIVER_SIM_SOCKET", daemon.socket()},
        };
        // The last argument replaces a value that is already set, so settings from the caller's
        // shell cannot leak into the test.
        for (const auto &[name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::unsetenv("VYR_DEBUG_TRACE");
        // An interface made in the test learns the port from here. The stub program gets the same
        // port through --quiver-port instead.
        remote.quiver_port = port;
        g_lines.clear();
    }
    // The variables are removed, not put back to what they were before SetUp.
    void TearDown() override
    {
        for (const auto &[name, value] : environment)
            ::unsetenv(name.c_str());
    }

    SimDaemon daemon;
    TempFolder folder;
    std::uint16_t port = 0;
    std::vector<std::pair<std::string, std::string>> environment;
    // Interfaces are given its address, so it must outlive them. They are locals of the test
    // bodies and are gone before the fixture is.
    Gdb_remote remote;
};

TEST_F(RealChainTest, ConnectReachesTheSimulatedTargetAndASecondInterfaceJoins)
{
    auto emu = std::make_unique<Emu_if_quiver>(&remote);
    // An empty sleep function, so the interface's waits cost the test no time.
    emu->SetSleep([](unsigned) {});
    ASSERT_TRUE(emu->initialised) << (emu->last_error_text ? emu->last_error_text : "");
    // Registered before EmuConnect, because the serial number line checked below is reported while
    // connecting.
    emu->EmuRegisterWarningCB([](const char *text, warn_type_t) { g_lines.emplace_back(text); });
    CaptureStderr();
    const char *text = emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr);
    // Ends the capture before the first assertion that can leave the test. Otherwise the failure
    // would return with standard error still redirected.
    const std::string out = GetCapturedStderr();
    // Null means success and a text means failure. The message is only built when the assertion
    // fails, so a null text is never streamed.
    ASSERT_EQ(text, nullptr) << text << "\n" << out;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(out, match, std::regex("Nc: Restarted Ostrel process \\(PID ([0-9]+)\\)\\.\n")))
        << out;
    // Kept until the end of the test, where it shows that the server process itself has gone.
    const pid_t server = static_cast<pid_t>(std::stoi(match[1]));
    EXPECT_EQ(emu->connection_state, kStateConnectedReset);
    EXPECT_EQ(emu->dp_identification, 0x2BA01477u);
    EXPECT_EQ(emu->probe_index, 1u);
    EXPECT_EQ(emu->EmuGetWireType(), static_cast<unsigned>(kWireSwd));
    EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), "Serial Number:  SIM-A"), g_lines.end());
    unsigned id = 0;
    EXPECT_EQ(emu->EmuReadCoreID(&id), nullptr);
    EXPECT_EQ(id, 0x2BA01477u);

    // The probe's capabilities come from its information command.
    ProbeCaps caps;
    const char *caps_text = emu->EmuProbeCapabilities(1, &caps);
    ASSERT_EQ(caps_text, nullptr) << caps_text;
    EXPECT_TRUE(caps.swd);
    std::string answer;
    bool result = false;
    // The command goes with its length: "swo" is 3, the blank 1 and "capabilities" 12, which makes
    // 16.
    ASSERT_TRUE(emu->EmuMonitorCommand("swo capabilities", 16, collect, &answer, &result));
    // A search from the right that starts at position 0 can only match there, so this tests the
    // beginning of the answer.
    EXPECT_EQ(answer.rfind("probe SWO ", 0), 0u) << answer;
    // What this server does not offer comes back as its status, never as success.
    char diagnostics[Emu_if_quiver::kDiagnosticsTextSize];
    // This call hands back the bare status number, while EmuSRSTHigh turns its status into a text.
    EXPECT_EQ(emu->EmuWireReadDiagnostics(1, diagnostics), 240);
    EXPECT_STREQ(emu->EmuSRSTHigh(), "Ee(42). Not Supported");

    {
        // The inner scope destroys the second interface before the first one disconnects and ends
        // the server.
        Emu_if_quiver second(&remote);
        second.SetSleep([](unsigned) {});
        CaptureStderr();
        const char *second_text = second.EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr);
        const std::string second_out = GetCapturedStderr();
        // Both interfaces use the same remote and so the same port, where the second finds the
        // server that the first one started.
        EXPECT_NE(second_out.find("Nc: Reconnected to existing Ostrel process.\n"), std::string::npos) << second_out;
        (void)second_text; // the core may be reported taken: the first interface holds it
        EXPECT_EQ(second.EmuTerminateServer(), nullptr) << "a joined server is not ours to end";
    }
    // The library is one per process: the second interface took its connection.

    EXPECT_EQ(emu->EmuDisconnect(true), nullptr);
    // The process check follows without a wait, so this call must not return before the server has
    // really ended.
    EXPECT_EQ(emu->EmuTerminateServer(), nullptr);
    EXPECT_TRUE(process_gone(server));
}

// Runs a program with extra environment; standard error into a string.
struct ProgramRun {
    // -1 means that the program did not exit by itself, for example after a signal. 127 comes from
    // the child when execv fails.
    int code = -1;
    // Holds standard output too, since both streams go to the same file.
    std::string err;
};

// The output goes to a file and not a pipe, so the child cannot block on a full pipe while the
// parent waits for its end.
ProgramRun run_program(const std::string &program, const std::vector<std::string> &args,
                       const std::vector<std::pair<std::string, std::string>> &environment, const std::string &err_file)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        // Outputs 1 and 2 are duplicates of this one descriptor and share its file position, so
        // neither overwrites the other's text.
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(err, 1);
        ::dup2(err, 2);
        // Runs after fork, so it changes the child's environment and leaves the test process
        // alone.
        for (const auto &[name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::unsetenv("VYR_DEBUG_TRACE");
        // execv takes pointers to non-const characters but does not change the strings, which
        // makes the casts acceptable. The program path is also argument zero.
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // Waiting comes before reading, so the file already holds all that the program wrote.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProgramRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err_file);
    std::ostringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

TEST_F(RealChainTest, StubWithoutTheLibraryFailsAtProbeInitialisation)
{
    const std::filesystem::path stub = folder.path() / "bin" / "vyr_emu_cm_quiver";
    std::filesystem::create_directories(stub.parent_path());
    // The copy stands alone in a new folder, with no libquiverclient.so beside it. The next test
    // differs in copying the library as well.
    std::filesystem::copy_file(STUB_PROGRAM, stub);
    const ProgramRun run = run_program(stub.string(), {"--connect"}, environment, (folder.path() / "err").string());
    EXPECT_EQ(run.code, 1);
    // The expected text stops after "rc ", which leaves the number that follows open.
    EXPECT_NE(run.err.find("Et: Failed probe initialization - E(xx). Debug adaptor driver load/install "
                           "libquiverclient.so error (libquiverclient.so, rc "),
              std::string::npos)
        << run.err;
    // This part is the dynamic loader's own wording, passed on in the stub's message.
    EXPECT_NE(run.err.find("libquiverclient.so: cannot open shared object file"), std::string::npos) << run.err;
}

TEST_F(RealChainTest, StubWithTheLibraryStartsTheServerAndLeavesNoneBehind)
{
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
    std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
    const ProgramRun run = run_program(
        (bin / "vyr_emu_cm_quiver").string(),
        {"--connect", "--quiver-port", std::to_string(port), "-x", CHIPDATA_DIR, "--flash-dir", FLASH_DRIVER_DIR},
        environment, (folder.path() / "err").string());
    EXPECT_EQ(run.code, 0) << run.err;
    std::smatch match;
    // The stub starts the server itself, so its PID can only be learned from the captured text.
    ASSERT_TRUE(std::regex_search(run.err, match, std::regex("Nc: Restarted Ostrel process \\(PID ([0-9]+)\\)\\.\n")))
        << run.err;
    EXPECT_NE(run.err.find("Pc: ( 30) Emulator Connected\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Nc: processor type            = Cortex-M7 (CPU ID 00000C27) on DAP AP 0\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Ed:02: Failed on connect"), std::string::npos) << run.err;
    // Checked by PID and by port: the process has gone, and nothing holds the port any more.
    EXPECT_TRUE(process_gone(static_cast<pid_t>(std::stoi(match[1])))) << "no quiverserv is left running";
    EXPECT_TRUE(loopbackPortFree(port));
}

// A start of a read queue of three packets fails at the probe, started by
// either call that starts the queue: the interface's next reads return their
// own words, nothing of the failed queue's.
TEST_F(RealChainTest, AfterAFailedStartTheNextReadsReturnTheirOwnWords)
{
    auto emu = std::make_unique<Emu_if_quiver>(&remote);
    emu->SetSleep([](unsigned) {});
    ASSERT_TRUE(emu->initialised) << (emu->last_error_text ? emu->last_error_text : "");
    CaptureStderr();
    const char *text = emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr);
    const std::string out = GetCapturedStderr();
    ASSERT_EQ(text, nullptr) << text << "\n" << out;
    TargetSim::SimClient sim;
    // A second way to the simulator that bypasses the interface. It sets memory and places faults
    // without adding to the interface's queue.
    ASSERT_TRUE(sim.connect(daemon.socket()));
    // A missing reply becomes "no answer", which fails the comparison with "ok".
    auto control = [&sim](const std::string &line) { return sim.control(line).value_or("no answer"); };

    constexpr unsigned kFailedAt = 0x20001000;
    constexpr unsigned kNextAt = 0x20002000;
    // With SELECT, CSW and TAR this makes 43 entries, the 17 + 14 + 12 of the three packets. The
    // words fill 0xA0 bytes, so the two blocks, 0x1000 apart, do not overlap.
    constexpr unsigned kWords = 40;
    // Derives each word from its address: 0x20001000 holds 0xB0001000 and 0x20002004 holds
    // 0xB0002004. A word thus tells where it was read, and it is never zero like an untouched
    // buffer.
    auto own = [](unsigned address) { return 0xB0000000u | (address & 0xFFFFF); };
    for (unsigned at : {kFailedAt, kNextAt}) {
        for (unsigned i = 0; i < kWords; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "poke SIM-A %X %X", at + 4 * i, own(at + 4 * i));
            ASSERT_EQ(control(line), "ok");
        }
    }
    ASSERT_EQ(emu->EmuWriteDPorAP(kPortDp, kDpCtrlStat, 0x50000000, 0), nullptr); // debug power
    ASSERT_EQ(emu->EmuSendNow(true), nullptr);

    // SELECT, CSW, TAR and 40 reads go out in packets of 17, 14 and 12 entries.
    struct Case {
        const char *name;
        bool sendNow;
        // Counted from the start of the queue. 10 lies within the first 17 entries, and 24 within
        // the 14 after them.
        unsigned faultAt; // transfer of the queue
    };
    const Case cases[] = {{"check-for-results starts, FAULT in the first packet", false, 10},
                          {"send-now starts, FAULT in the second packet", true, 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream counters(control("counters SIM-A"));
        std::string ok;
        unsigned long long attempts = 0;
        counters >> ok >> attempts;
        ASSERT_EQ(ok, "ok");
        // The simulator counts attempts over its whole run, so the offset is added to the count so
        // far. After 100 attempts, a faultAt of 10 places the fault at 110.
        ASSERT_EQ(control("wire-fault SIM-A fault " + std::to_string(attempts + c.faultAt) + " 1"), "ok");
        unsigned words[kWords] = {};
        ASSERT_EQ(emu->EmuWriteDPorAP(kPortDp, kDpSelect, 0, 0), nullptr);
        ASSERT_EQ(emu->EmuWriteDPorAP(kPortAp, kApCsw, 0x23000012, 0), nullptr);
        // TAR is written once for 40 reads, and read i is expected from kFailedAt + 4 * i, so the
        // CSW setting has to advance the address with each read.
        ASSERT_EQ(emu->EmuWriteDPorAP(kPortAp, kApTar, kFailedAt, 0), nullptr);
        for (unsigned i = 0; i < kWords; ++i)
            ASSERT_EQ(emu->EmuReadDPorAP(kPortAp, kApDrw, &words[i], nullptr, false, 0), nullptr);
        EXPECT_NE(c.sendNow ? emu->EmuSendNow(false) : emu->EmuCheckForResults(true), nullptr) << "the start fails";
        // The fault is removed before the recovery, so the reads that follow meet an undisturbed
        // wire.
        ASSERT_EQ(control("clear-faults SIM-A"), "ok");
        unsigned char summary = 0;
        // A FAULT leaves a sticky error in the debug port, which refuses further AP accesses until
        // it is cleared.
        ASSERT_EQ(emu->EmuGetClearStickyWait(&summary), nullptr);

        unsigned next[4] = {};
        // Only TAR is written again. SELECT and CSW were the first two transfers of the failed
        // queue, ahead of either fault, and still hold.
        ASSERT_EQ(emu->EmuWriteDPorAP(kPortAp, kApTar, kNextAt, 0), nullptr);
        // Only the last read passes true. The words are compared right after the loop, so that
        // call has to bring in all four.
        for (unsigned i = 0; i < 4; ++i)
            ASSERT_EQ(emu->EmuReadDPorAP(kPortAp, kApDrw, &next[i], nullptr, i == 3, 0), nullptr);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(next[i], own(kNextAt + 4 * i)) << "the next read " << i;
        // Reads ahead of the fault may have delivered their word and the others must have left
        // zero. Any other value would be a word stored in the wrong place.
        for (unsigned i = 0; i < kWords; ++i)
            EXPECT_TRUE(words[i] == 0 || words[i] == own(kFailedAt + 4 * i)) << "the failed queue's read " << i;
    }
    EXPECT_EQ(emu->EmuDisconnect(true), nullptr);
    EXPECT_EQ(emu->EmuTerminateServer(), nullptr);
}

} // namespace
