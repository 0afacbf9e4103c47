// The connection sequence, wire reset, scripts, disconnection and server
// termination over the fake client library.
#include "tests/gdbserver/probe/fake_emu_fixture.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace quiver::test;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Gives the folder of the running test binary through Linux's /proc link. Scripts that are not
// found elsewhere are looked for below it, whatever the current directory is.
std::string program_directory()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

TEST_F(FakeEmuTest, StartedServerConnectsResetsTheWireAndDescribesTheProbe)
{
    // 0xD0 from ConnectToServer is no failure: it says that the call had to start the server. The
    // interface then keeps the process id, which it needs to terminate that server later.
    fake->statuses["ConnectToServer"] = {0xD0};
    auto emu = make();
    CaptureStderr();
    EXPECT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr), nullptr);
    const std::string out = GetCapturedStderr();
    EXPECT_EQ(out, "Nc: Restarted Ostrel process (PID 4242).\n");
    // The order matters: server, core, probe search, wire reset and only then the description.
    // 4294967295 is -1 seen as unsigned, and 32768 is 0x8000.
    EXPECT_EQ(calls(), "ConnectToServer 256 4294967295\nConnectProbeCore 0 0 0 32768\nProbeFindFirst\n"
                       "WireSWDConnect 1 1 0 0\nProbeDescription 1\n");
    EXPECT_EQ(emu->connection_state, kStateConnectedReset);
    EXPECT_EQ(emu->dp_identification, 0x2BA01477u);
    EXPECT_EQ(emu->wire_type, kWireSwd);
    EXPECT_EQ(emu->probe_index, 1u);
    EXPECT_EQ(emu->kept_server_pid(), 4242u);
    ASSERT_EQ(g_warnings.size(), 3u) << "non-empty description lines only";
    // Each warning is kept as a pair of its text and the number passed along with it.
    EXPECT_EQ(g_warnings[0], std::make_pair(std::string("Probe Firmware: Sim (Maker)"), 1));
    EXPECT_EQ(g_warnings[2].first, "USB Path: sim");

    // Terminated once; a second call does nothing.
    EXPECT_EQ(emu->EmuTerminateServer(), nullptr);
    EXPECT_EQ(emu->EmuTerminateServer(), nullptr);
    EXPECT_NE(calls().find("TerminateServer 4242\n"), std::string::npos);
    // The first and last places found are the same, so the call was made exactly once.
    EXPECT_EQ(calls().find("TerminateServer 4242\n"), calls().rfind("TerminateServer 4242\n"));

    // Emptying the log lets the next comparisons show the disconnection alone.
    fake->calls.clear();
    EXPECT_EQ(emu->EmuDisconnect(true), nullptr);
    EXPECT_EQ(calls(), "DisconnectProbeCore\n");
    // The list has not been cleared since the start, so this also shows that the successful
    // connection slept nowhere.
    EXPECT_EQ(g_sleeps, (std::vector<unsigned>{1000}));
    EXPECT_EQ(emu->connection_state, kStateNotConnected);
    // Destroys the interface now, so that the destructor's calls would still show up in the log.
    emu.reset();
    EXPECT_EQ(calls(), "DisconnectProbeCore\n") << "the destructor finds nothing left to disconnect";
}

TEST_F(FakeEmuTest, RunningServerWithARefusedCoreRetriesThenReconnectsOnce)
{
    // One refusal is queued for each of the four attempts counted below, so no attempt can
    // succeed.
    fail("ConnectProbeCore", {176, 176, 176, 176});
    auto emu = make();
    CaptureStderr();
    EXPECT_STREQ(emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr),
                 "Ee(37). Priority 0 connection to this core already taken.");
    const std::string out = GetCapturedStderr();
    EXPECT_EQ(out, "Nc: Reconnected to existing Ostrel process.\n"
                   "Nc: Connecting to probe 0 core 0 (using server started externally) reports:\n"
                   "    'Ee(37). Priority 0 connection to this core already taken.'\n"
                   "Nc: Retrying...\n"
                   "Nc: Reconnected to existing Ostrel process.\n"
                   "Nc: Server OK but no connection to probe 0 core -2(ANY) (after 3 attempts) - "
                   "Ee(37). Priority 0 connection to this core already taken.\n");
    EXPECT_EQ(g_sleeps, (std::vector<unsigned>{500, 500, 500, 500}));
    const std::string sent = calls();
    // Each recorded call ends in a newline, so the number of newlines is the number of calls.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 6); // 2 server connections, 4 attempts
    EXPECT_EQ(emu->connection_state, kStateNotConnected) << "a joined server leaves the state alone";
}

TEST_F(FakeEmuTest, CoreRefusalsAreToldApart)
{
    // 163 and 178 have texts of their own for a wrong probe and a wrong core, while 2 ends in the
    // general refusal. The number in the text is not the library's status: 163 is 0xA3 but is
    // reported as 38.
    const std::pair<unsigned, const char *> cases[] = {
        {163, "Ee(38). Invalid probe index."},
        {178, "Ee(45). Invalid coreindex."},
        {2, "Ee(42). Could not connect to core."},
    };
    for (const auto &[status, text] : cases) {
        // The fake outlives each round, so statuses and calls left over from the case before have
        // to go first.
        fake->clear();
        fail("ConnectProbeCore", {status, status, status, status});
        remote.probe_handle = 2;
        auto emu = make();
        CaptureStderr();
        EXPECT_STREQ(emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr), text);
        GetCapturedStderr();
    }
}

TEST_F(FakeEmuTest, UnknownSerialIsReportedOnEveryAttempt)
{
    remote.probe_serial = "NOPE";
    auto emu = make();
    CaptureStderr();
    EXPECT_STREQ(emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr),
                 "Ee(E1). Probe serial number not found");
    const std::string out = GetCapturedStderr();
    const std::string line = "Nc: Connecting to probe serial 'NOPE' core 0 - Ee(E1). Probe serial number not found\n";
    std::size_t count = 0;
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 4u);
    // The serial number is looked up before each attempt, and a failed lookup means no core is
    // asked for. Otherwise a wrong serial number could end in a connection to some other probe.
    EXPECT_EQ(calls().find("ConnectProbeCore"), std::string::npos);
}

TEST_F(FakeEmuTest, KnownSerialPicksItsProbe)
{
    remote.probe_serial = "S1";
    // The fake answers the lookup with probe 3. That number has to reach ConnectProbeCore as the
    // very next call and end up in probe_index.
    fake->serial_probe = 3;
    fake->statuses["ConnectToServer"] = {0xD0};
    auto emu = make();
    EXPECT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr), nullptr);
    EXPECT_NE(calls().find("FindProbeIndexBySerial S1\nConnectProbeCore 3 0 0 32768\n"), std::string::npos);
    EXPECT_EQ(emu->probe_index, 3u);
}

TEST_F(FakeEmuTest, ServerThatCannotBeReachedEndsTheConnect)
{
    // 0xD3: a server closed the connection at once; this library tells no
    // more, so the stub says what that status means.
    const std::pair<unsigned, std::string> cases[] = {
        {0xD1, ""},
        {0xD3, "Nc: the probe server closed the connection at once, probably because all its RPC sessions are "
               "taken\n"},
    };
    for (const auto &[status, meaning] : cases) {
        SCOPED_TRACE(status);
        fake->clear();
        fail("ConnectToServer", {status});
        auto emu = make();
        CaptureStderr();
        // Both statuses give the caller the same text; the actual number appears only in the
        // message on standard error.
        EXPECT_STREQ(emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr),
                     "Ee(D0). Could not connect to server");
        EXPECT_EQ(GetCapturedStderr(), "Nc: Could not connect to Ostrel - status " + std::to_string(status) + "\n" +
                                           meaning + "Nc: Failed to connect a Ostrel process.\n");
        // A single call in the log shows that an unreachable server is not tried again and that no
        // core is asked for.
        EXPECT_EQ(calls(), "ConnectToServer 256 4294967295\n");
    }
}

TEST_F(FakeEmuTest, ScriptsResolveAndASuccessfulConnectScriptReconnects)
{
    fake->statuses["ConnectToServer"] = {0xD0};
    fail("ConnectProbeCore", {0, 176}); // the reconnection finds the core taken: not an error
    remote.core_index = 1;
    auto emu = make();
    // The name must not exist in the current directory, or the lookup would stop there and never
    // reach the Scripts folder.
    const char *name = "absent-connect-script.scp";
    // The callback's text must not come back as an error: the connection still returns null.
    EXPECT_EQ(emu->EmuConnect(
                  0, false, "pre.scp", name, 256, [](void *) -> const char * { return "ignored"; }, nullptr),
              nullptr);
    const std::string sent = calls();
    // A script run before the connection is looked for in ToolScripts, a connect script in
    // Scripts.
    EXPECT_NE(sent.find("Script (null) " + program_directory() + "/ToolScripts/pre.scp 1 0 0 0\n"), std::string::npos)
        << sent;
    // The expected text is one unbroken run of calls, so nothing, not even a wire reset, comes
    // between the connect script, the new connection to the core and the description.
    EXPECT_NE(sent.find("Script (null) " + program_directory() + "/Scripts/" + name +
                        " 1 1 0 0\n"
                        "ProbeFindFirst\nConnectProbeCore 1 1 0 32768\nProbeDescription 1\n"),
              std::string::npos)
        << sent;
    ASSERT_GE(g_warnings.size(), 2u);
    // A script's output is passed on behind the script's name and an asterisk, so several scripts
    // can be told apart.
    EXPECT_EQ(g_warnings[0], std::make_pair(std::string("pre.scp*script ran"), 2));
    EXPECT_EQ(g_warnings[1].first, std::string(name) + "*script ran");
}

TEST_F(FakeEmuTest, ScriptInTheCurrentDirectoryAndWithADirectoryPart)
{
    const std::filesystem::path here = std::filesystem::current_path();
    const std::string local = "connect-here-" + std::to_string(::getpid()) + ".scp";
    // The file has to exist, since a bare name is taken from the current directory only if it is
    // found there. The process id in the name keeps parallel runs apart.
    std::ofstream(here / local) << "10 END\n";
    auto emu = make();
    // Setting the state by hand spares this test the whole connection sequence.
    emu->connection_state = kStateConnected;
    unsigned a = 5, b = 0, c = 0, d = 0;
    EXPECT_EQ(emu->EmuResetScript(local.c_str(), nullptr, nullptr, &a, &b, &c, &d), 0);
    // The four variables go both ways: a went in as 5, as the logged call shows, and comes back as
    // 11.
    EXPECT_EQ(a, 11u) << "the script's variables come back";
    EXPECT_EQ(d, 14u);
    // A name with a directory part is put behind the current directory as it stands, with no check
    // that the file exists and without tidying the ./ away. An absolute path is passed on
    // unchanged.
    EXPECT_EQ(emu->EmuResetScript("./sub/reset.scp", nullptr, nullptr, &a, &b, &c, &d), 0);
    EXPECT_EQ(emu->EmuResetScript("/abs/reset.scp", nullptr, nullptr, &a, &b, &c, &d), 0);
    // A bare name that is not in the current directory falls back to the Scripts folder beside the
    // program.
    EXPECT_EQ(emu->EmuResetScript("absent-reset.scp", nullptr, nullptr, &a, &b, &c, &d), 0);
    std::filesystem::remove(here / local);
    const std::string sent = calls();
    EXPECT_NE(sent.find("Script (null) " + here.string() + "/" + local + " 5 0 0 0\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Script (null) " + here.string() + "/./sub/reset.scp "), std::string::npos) << sent;
    EXPECT_NE(sent.find("Script (null) /abs/reset.scp "), std::string::npos) << sent;
    EXPECT_NE(sent.find("Script (null) " + program_directory() + "/Scripts/absent-reset.scp "), std::string::npos)
        << sent;
}

TEST_F(FakeEmuTest, AttachModeRunsNoScript)
{
    remote.attach = true;
    fake->statuses["ConnectToServer"] = {0xD0};
    for (const char *connect : {static_cast<const char *>(nullptr), "c.scp"}) {
        // Each connection uses up its queued status, so every round needs a new one.
        fake->statuses["ConnectToServer"] = {0xD0};
        auto emu = make();
        CaptureStderr();
        EXPECT_EQ(emu->EmuConnect(0, false, "p.scp", connect, 256, nullptr, nullptr), nullptr);
        const std::string out = GetCapturedStderr();
        EXPECT_EQ(calls().find("Script"), std::string::npos);
        // The message depends on the connect script alone. In the first round p.scp is skipped as
        // well, but no such line appears.
        EXPECT_EQ(out.find("Nc: not running connect script in attach mode\n") != std::string::npos, connect != nullptr);
    }
}

TEST_F(FakeEmuTest, ScriptOutputIsCutToTheRoomBehindItsName)
{
    // This is more output than either buffer can hold together with the name in front of it, so
    // both calls below have to cut it.
    fake->script_output = std::string(16383, 'o');
    fail("Script", {0x90});
    ::setenv("VYR_DEBUG_TRACE", "0x10000", 1);
    auto emu = make();
    emu->connection_state = kStateConnected;
    unsigned v = 0;
    EXPECT_EQ(emu->EmuResetScript("r.scp", nullptr, nullptr, &v, &v, &v, &v), 0x90);
    ASSERT_EQ(g_warnings.size(), 2u);
    // The limit covers the name too: r.scp and the asterisk take 6 characters, which leaves 4089
    // for output. The connect script below has the larger limit of 16383, which leaves 16377.
    EXPECT_EQ(g_warnings[0].first.size(), 4095u);
    EXPECT_EQ(g_warnings[0].first.substr(0, 8), "r.scp*oo");
    // A failing script still delivers its output first; the line with the status follows as a
    // separate warning.
    EXPECT_EQ(g_warnings[1], std::make_pair(std::string("EmuScriptLoadRunWithVarsToStringBuffer Error: 0x90"), 0));

    // Without this, the first warning checked below would still be the reset script's.
    g_warnings.clear();
    fake->statuses["ConnectToServer"] = {0xD0};
    EXPECT_EQ(emu->EmuConnect(0, false, nullptr, "c.scp", 256, nullptr, nullptr), nullptr);
    ASSERT_FALSE(g_warnings.empty());
    EXPECT_EQ(g_warnings[0].first.size(), 16383u);
}

TEST_F(FakeEmuTest, WireResetRetriesByStatusClass)
{
    struct Case {
        bool a, b;
        std::initializer_list<unsigned> statuses;
        const char *text;
        int attempts;
        int state;
    };
    // Status 4 is given up after two attempts, while 5, 7 and 131 use three. 192 is tried again,
    // and the success that follows moves the state to Connected&Reset. 64 and 173 end at once with
    // their own texts. 200 returns null but leaves the state at Connected, so null alone does not
    // prove that a reset took place.
    const Case cases[] = {
        {true, true, {4, 4}, "Ee(20). No response from Line reset - target may be unpowered.", 2, kStateConnected},
        {false,
         true,
         {5, 7, 131},
         "Ee(20). No response from Line reset - target may be unpowered.",
         3,
         kStateConnected},
        {false, false, {192, 0}, nullptr, 2, kStateConnectedReset},
        {true, true, {64}, "Ee(40). Invalid Parameter", 1, kStateConnected},
        {true, true, {173}, "Ee(AD). Probe disconnected - Check connection and power", 1, kStateConnected},
        {true, true, {200}, nullptr, 1, kStateConnected},
    };
    for (const Case &c : cases) {
        fake->clear();
        fail("WireSWDConnect", c.statuses);
        auto emu = make();
        // Without a connected state the call would be refused before it reached the fake, as the
        // check behind the loop shows.
        emu->connection_state = kStateConnected;
        const char *text = emu->EmuResetWire(c.a, c.b, false, nullptr, nullptr);
        // Null is turned into an empty string, since a std::string cannot be built from a null
        // pointer.
        EXPECT_EQ(text ? std::string(text) : "", c.text ? std::string(c.text) : "");
        const std::string sent = calls();
        std::size_t attempts = 0;
        for (std::size_t at = sent.find("WireSWDConnect"); at != std::string::npos;
             at = sent.find("WireSWDConnect", at + 1))
            ++attempts;
        EXPECT_EQ(attempts, static_cast<std::size_t>(c.attempts));
        EXPECT_EQ(emu->connection_state, c.state);
    }
    auto emu = make();
    EXPECT_STREQ(emu->EmuResetWire(true, true, false, nullptr, nullptr), "Ee(02). Not connected to emulator.");
    emu->connection_state = kStateConnected;
    // The wire type decides which library call is made: the same reset now goes to the JTAG
    // function.
    emu->wire_type = kWireJtag;
    EXPECT_EQ(emu->EmuResetWire(true, true, false, nullptr, nullptr), nullptr);
    // Only the JTAG call is logged, so the refused call before it never reached the library.
    EXPECT_EQ(calls(), "WireJTAGConnect 0 1\n");
}

TEST_F(FakeEmuTest, ClientCallsAreTracedWithTheirBit)
{
    ::setenv("VYR_DEBUG_TRACE", "0x80000", 1);
    fake->statuses["ConnectToServer"] = {0xD0};
    auto emu = make();
    CaptureStderr();
    EXPECT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr), nullptr);
    const std::string out = GetCapturedStderr();
    EXPECT_NE(out.find("Nc: emu ConnectToServer\n"), std::string::npos);
    // The trace shows the last argument in hexadecimal: 0x8000 is the 32768 of the call log.
    EXPECT_NE(out.find("Nc: emu ConnectProbeCore 0 0 0 0x8000\n"), std::string::npos);
    EXPECT_NE(out.find("Nc: emu ConnectSwd 1 enableSWJ disableSWV 0\n"), std::string::npos);
    EXPECT_NE(out.find("Nc: emu ProbeDescription 1\n"), std::string::npos);
}

TEST_F(FakeEmuTest, MissingLibraryLeavesTheInterfaceUninitialised)
{
    // Declared before the interface, so it is in place when make loads the library and is undone
    // only after the interface has been destroyed.
    const ScopedClientLibrary missing("libquiverclient-not-here.so");
    auto emu = make();
    EXPECT_FALSE(emu->initialised);
    EXPECT_TRUE(emu->client_library_missing);
    EXPECT_EQ(emu->connection_state, kStateInError);
    const std::string text = emu->last_error_text;
    // A find from the end that may only match at position 0 tests how the text begins. It stops
    // before the return code, and the loader's own wording is checked separately.
    EXPECT_EQ(text.rfind("E(xx). Debug adaptor driver load/install libquiverclient.so error "
                         "(libquiverclient-not-here.so, rc ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("cannot open shared object file"), std::string::npos) << text;
    // The old values show that both outputs are overwritten: a search without a library finds no
    // probes and is not an error.
    int count = 7;
    char list[64] = "old";
    EXPECT_EQ(emu->EmuFindAvailableEmu(&count, nullptr, list, false, false), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(list, "");
    CaptureStderr();
    EXPECT_STREQ(emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr),
                 "Ee(D0). Could not connect to server");
    // Status 66 is 0x42, the code for Not Supported: without a library the call itself gives this
    // answer, and the connection ends like one to an unreachable server.
    EXPECT_EQ(GetCapturedStderr(),
              "Nc: Could not connect to Ostrel - status 66\nNc: Failed to connect a Ostrel process.\n");
}

TEST_F(FakeEmuTest, PartialLibraryReportsItsGapsAndTheRestWorks)
{
    const ScopedClientLibrary partial(PARTIAL_CLIENT_LIBRARY);
    // The gaps are reported while the interface is being built, so the capture has to start before
    // make.
    CaptureStderr();
    auto emu = make();
    const std::string out = GetCapturedStderr();
    EXPECT_TRUE(emu->initialised);
    // The three checked entry points it lacks, in binding order.
    const std::size_t mailbox = out.find("Could not find:qvrclient_DebugMailboxRequest GetLastError = ");
    const std::size_t description = out.find("Could not find:qvrclient_ProbeDescription GetLastError = ");
    const std::size_t info = out.find("Could not find:qvrclient_ProbeInfo GetLastError = ");
    EXPECT_NE(mailbox, std::string::npos) << out;
    EXPECT_LT(mailbox, description);
    EXPECT_LT(description, info);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;

    // RTLD_NOLOAD gives a handle only if the library is already loaded, so this reaches the copy
    // the interface is using. That copy has its own control object, apart from the fixture's fake.
    void *handle = dlopen(PARTIAL_CLIENT_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto *control = reinterpret_cast<FakeClientControl *(*)()>(dlsym(handle, "fake_client_control"))();
    // Gives back only the reference taken by dlopen above; the interface's own reference keeps the
    // library, and so control, in place.
    dlclose(handle);
    control->clear();
    control->statuses["ConnectToServer"] = {0xD0};
    EXPECT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr), nullptr)
        << "no description, no error";
    EXPECT_EQ(emu->connection_state, kStateConnectedReset);
    unsigned out_word = 0;
    // The missing mailbox function yields null here, while the capability and trace output calls
    // below answer Not Supported.
    EXPECT_EQ(emu->EmuDebugMailboxRequest(1, 2, nullptr, &out_word), nullptr);
    ProbeCaps caps;
    EXPECT_STREQ(emu->EmuProbeCapabilities(1, &caps), "Ee(42). Not Supported");
    unsigned actual = 0;
    EXPECT_STREQ(emu->EmuSwoEnable(1, 1000000, 1, &actual), "Ee(42). Not Supported");
    int count = 5;
    char list[128];
    EXPECT_EQ(emu->EmuFindAvailableEmu(&count, nullptr, list, false, false), nullptr);
    EXPECT_EQ(count, 0) << "no device count, no list";
    // The core connection appears in this library's own log, which shows that the functions it
    // does have were bound and used.
    EXPECT_NE(control->joined().find("ConnectProbeCore 0 0 0 32768\n"), std::string::npos);
}

} // namespace
