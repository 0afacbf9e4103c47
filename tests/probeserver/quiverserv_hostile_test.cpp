// The real program under local clients that misbehave: endless scripts,
// devices given as files, an open telnet port and long reset pulses. No
// client may keep the others from being served, take over a port, or have a
// failed write reported as success.
#include "hostile_clients.h"
#include "sim_daemon.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quiver::test;

namespace {

// --- Endless programs ------------------------------------------------------

struct EndlessProgram {
    // Becomes the last part of the test's name through the lambda at the end of the instantiation,
    // so it must be unique in the list and made of letters and digits; a space or a dash would
    // make gtest reject it.
    const char *name;
    std::vector<std::string> lines; // stored lines; RUN follows
};

class EndlessTelnetProgramTest : public ::testing::TestWithParam<EndlessProgram>
{
};

TEST_P(EndlessTelnetProgramTest, OthersAreServedAndClosingTheConnectionStopsIt)
{
    // Every parameter gets a server of its own, so a program that did not stop cannot slow down
    // the next case.
    RunningServer server;
    RpcClient other = server.client();
    // The first answered call proves that this session is up before the endless program starts.
    // Only the arrival of a reply is checked, not its status.
    ASSERT_TRUE(other.call(FindFirst));
    TextClient telnet = telnetAtPrompt(server.telnetPort);
    typeLines(telnet, GetParam().lines);
    // RUN goes out with a plain send, because typeLines returns text that ends in a prompt and an
    // endless program does not come back to one.
    ASSERT_TRUE(telnet.send("RUN\r\n"));

    EXPECT_TRUE(keepsBeingAnswered(other));

    // The program ends with its session: the port then takes the next client.
    telnet.close();
    std::optional<TextClient> next = TextClient::connect(server.telnetPort);
    ASSERT_TRUE(next);
    // The prompt, and not the mere connection, shows that a new session is running: TCP can
    // complete a connect before the program has accepted it.
    EXPECT_TRUE(next->readUntil("quiver>", 10s));
    EXPECT_TRUE(answeredPromptly(other));
}

// The loops differ in what they strain. GotoItself stays on one line and prints nothing, RunItself
// starts the whole program over from inside, LongFor depends on a loop count, and PrintLoop
// produces output that the test never reads, so a server that waits for its telnet client to take
// the text must still answer the RPC client.
INSTANTIATE_TEST_SUITE_P(Programs, EndlessTelnetProgramTest,
                         ::testing::Values(EndlessProgram{"GotoItself", {"10 GOTO 10"}},
                                           EndlessProgram{"RunItself", {"10 RUN"}},
                                           EndlessProgram{"LongFor", {"10 FOR i% = 0 TO 0xFFFFFFFF", "20 NEXT i%"}},
                                           EndlessProgram{"PrintLoop", {"10 PRINT i%", "20 GOTO 10"}}),
                         [](const ::testing::TestParamInfo<EndlessProgram> &info) {
                             return std::string(info.param.name);
                         });

TEST(HostileRpcTest, EndlessScriptRunLeavesOthersServedAndEndsWithItsClient)
{
    // The RPC counterpart of the telnet case: the script is a file in the script folder, and the
    // session that asked for it is the one it must end with.
    RunningServer server;
    server.folder.write("Scripts/loop.scr", "10 a% = a% + 1\n20 GOTO 10\n");
    RpcClient other = server.client();
    RpcClient runner = server.client();
    ASSERT_TRUE(other.call(FindFirst));
    // Sent without waiting for a reply, since the script has no end and call() would wait for an
    // answer that does not come.
    ASSERT_TRUE(runner.sendRaw(RpcClient::encode(scriptRun("loop.scr"))));

    EXPECT_TRUE(keepsBeingAnswered(other));

    runner.close();
    // The asking client counts as a session itself, so the number goes from 2 to 1 once the
    // runner's session is gone. It is polled because the server notices the closed connection, and
    // stops the script, some time after close() returns.
    EXPECT_TRUE(eventually([&] { return rpcSessionsActive(other, server.folder) == 1; }));
}

// --- The telnet port -------------------------------------------------------

TEST(HostileTelnetTest, PortCannotBeTakenWhileASessionRunsAndListensAfterIt)
{
    RunningServer server;
    // Holds an RPC session open for the whole test. The server stops by itself about a second
    // after its last client leaves, which could otherwise happen between the two telnet sessions.
    RpcClient keepAlive = server.client();
    ASSERT_TRUE(keepAlive.call(FindFirst));
    TextClient first = telnetAtPrompt(server.telnetPort);

    const int impostor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    // Makes the attempt as strong as it can be. On Linux a bind with this option can succeed over
    // a port that only has an established connection, if that socket has the option too, but not
    // over one that is being listened on. Without it the bind would fail because of the running
    // session alone and prove little about the listener.
    setsockopt(impostor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.telnetPort);
    // An EXPECT, so that the socket is still closed and the rest of the test still runs when the
    // bind wrongly succeeds.
    EXPECT_NE(bind(impostor, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(impostor);

    ASSERT_TRUE(first.send("quit\r\n"));
    // The text is one the server does not send, so this reads on until the session has closed or
    // the wait runs out, and the second client comes after the first.
    EXPECT_FALSE(first.readUntil("never"));
    TextClient second = telnetAtPrompt(server.telnetPort);
    EXPECT_EQ(typeLines(second, {"PRINT 3"}), "3\nquiver>");
}

// --- Files -----------------------------------------------------------------

struct BadProgramFile {
    const char *name;
    std::string path;  // relative to the script folder unless absolute
    std::string shown; // the name LOAD prints
};

class BadProgramFileTest : public ::testing::TestWithParam<BadProgramFile>
{
protected:
    // Called after the server has started, so the files appear in the folder of a running program.
    // The ASSERT macros need a void function and return from this one only; the calling test
    // carries on after a failure here.
    static void makeFiles(const TempFolder &folder)
    {
        // Opening a FIFO for reading normally blocks until someone opens it for writing, and no
        // one does here. A loader that simply opened the file would hang.
        ASSERT_EQ(mkfifo((folder.path() / "Scripts/pipe").c_str(), 0600), 0);
        // The link has a harmless name inside the folder, so looking at the name is not enough;
        // what it leads to decides.
        std::filesystem::create_symlink("/dev/zero", folder.path() / "Scripts/zero-link");
        // Larger than any program can be (sparse: it takes no room).
        const int fd = open((folder.path() / "Scripts/huge.scr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Extends the empty file to 209,715,200 bytes, all of them a hole that reads as zeros.
        ASSERT_EQ(ftruncate(fd, 200 * 1024 * 1024), 0);
        close(fd);
    }
};

TEST_P(BadProgramFileTest, LoadRefusesItAtOnceWith514)
{
    RunningServer server;
    makeFiles(server.folder);
    TextClient telnet = telnetAtPrompt(server.telnetPort);
    const std::string &path = GetParam().path;
    // 0x202 is the 514 of the test's name. LOAD prints only the last part of the path, so
    // "/dev/zero" is shown as "zero". The two typed lines give one string, with a prompt after
    // each line's output.
    EXPECT_EQ(typeLines(telnet, {"LOAD \"" + path + "\"", "LASTERROR \"x\""}),
              "Loading \"" + GetParam().shown + "\"\nError: Bad file given to LOAD command\nquiver>" +
                  "x 0x202, Bad file given to LOAD command\nquiver>");
    EXPECT_EQ(typeLines(telnet, {"LIST"}), "\nquiver>"); // nothing was loaded
}

TEST_P(BadProgramFileTest, ScriptRunRefusesItAtOnceWith144)
{
    RunningServer server;
    makeFiles(server.folder);
    RpcClient client = server.client();
    // Getting a reply at all is half of the test: a blocking open of the pipe, or reading the
    // device to its end, would never produce one.
    const std::optional<RpcReply> reply = client.call(scriptRun(GetParam().path));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 144u);
}

INSTANTIATE_TEST_SUITE_P(Files, BadProgramFileTest,
                         ::testing::Values(BadProgramFile{"EndlessDevice", "/dev/zero", "zero"},
                                           BadProgramFile{"EndlessDeviceThroughALink", "zero-link", "zero-link"},
                                           BadProgramFile{"PipeWithoutWriter", "pipe", "pipe"},
                                           BadProgramFile{"LargerThanAnyProgram", "huge.scr", "huge.scr"}),
                         [](const ::testing::TestParamInfo<BadProgramFile> &info) {
                             return std::string(info.param.name);
                         });

TEST(HostileRpcTest, ScriptRunWithAPipeAsInputFileIsNotHeldInTheOpen)
{
    RunningServer server;
    // The script does not read its input file, so the pipe matters only when the server opens it.
    // Status 0 and the printed 5 show that the open did not wait for a writer.
    server.folder.write("Scripts/print.scr", "PRINT 5\n");
    ASSERT_EQ(mkfifo((server.folder.path() / "Scripts/pipe").c_str(), 0600), 0);
    RpcClient client = server.client();
    const std::optional<RpcReply> reply = client.call(scriptRun("print.scr", "pipe"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u);
    // The terminator is added as a character because a literal "5\n\0" would be cut at its zero
    // byte when turned into a string. The payload is thus three bytes.
    EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), std::string("5\n") + '\0');
}

TEST(HostileTelnetTest, SaveThatCannotBeWrittenSets515)
{
    RunningServer server;
    TextClient telnet = telnetAtPrompt(server.telnetPort);
    EXPECT_EQ(typeLines(telnet, {"10 PRINT 1", "SAVE \"no/such/folder/x.scr\"", "LASTERROR \"x\""}),
              "quiver>Saving \"no/such/folder/x.scr\"\nError: Could not open file 'no/such/folder/x.scr' to "
              "write\nquiver>x 0x203, Bad file given to SAVE command\nquiver>");

    // A save that works still reports nothing and writes the program.
    const std::string saved = (server.folder.path() / "Scripts/saved.scr").string();
    // The program typed before the failed save is still in memory and is what gets written now.
    // The 0x0 shows that the earlier 0x203 does not linger after a save that works.
    EXPECT_EQ(typeLines(telnet, {"SAVE \"saved.scr\"", "LASTERROR \"y\""}),
              "Saving \"saved.scr\"\nquiver>y 0x0, OK\nquiver>");
    std::ifstream file(saved);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "10 PRINT 1\n");
}

// Files outside the script folder for the escape tests: a program, a text
// that is no program, and links from inside the folder to both.
struct OutsideFiles {
    // Everything is made below the test's own temporary folder, beside Scripts, so "outside" means
    // outside the script folder only. The target of link.txt is relative and is resolved from the
    // folder the link is in: Scripts/../outside/secret.txt. The other two links are absolute, and
    // outdir leads to a whole directory.
    explicit OutsideFiles(const TempFolder &folder) : root(folder.path())
    {
        folder.write("outside/prog.bas", "10 PRINT 77\n");
        folder.write("outside/secret.txt", "very private\n");
        std::filesystem::create_symlink(root / "outside/prog.bas", root / "Scripts/link.bas");
        std::filesystem::create_symlink("../outside/secret.txt", root / "Scripts/link.txt");
        std::filesystem::create_symlink(root / "outside", root / "Scripts/outdir");
    }
    // Gives an empty string for a file that is missing, so a comparison with the expected text
    // also catches a deleted file.
    std::string read(const char *name) const
    {
        std::ifstream file(root / "outside" / name);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::filesystem::path root;
};

TEST(HostileTelnetTest, SaveAndLoadOutsideTheScriptFolderAreRefused)
{
    RunningServer server;
    const OutsideFiles outside(server.folder);
    const std::string absolute = (outside.root / "outside/abs.bas").string();
    TextClient telnet = telnetAtPrompt(server.telnetPort);
    // Gives SAVE something to write that differs from the content of prog.bas, so an overwrite
    // would be seen below.
    typeLines(telnet, {"20 PRINT 1"});

    // One name for each way out: climbing directly, climbing after a subfolder that does not exist
    // yet, an absolute path, a link to a file and a link to a directory.
    for (const std::string &name : {std::string("../outside/new.bas"), std::string("sub/../../outside/new.bas"),
                                    absolute, std::string("link.bas"), std::string("outdir/new.bas")}) {
        EXPECT_EQ(typeLines(telnet, {"SAVE \"" + name + "\"", "LASTERROR \"x\""}),
                  "Saving \"" + name + "\"\nError: Could not open file '" + name +
                      "' to write\nquiver>x 0x203, Bad file given to SAVE command\nquiver>");
    }
    // The error text alone would not prove that nothing was written, so the disk is checked too.
    // Three of the names lead to new.bas: both that climb, and outdir/new.bas. The absolute name
    // and the link's target are checked next.
    EXPECT_FALSE(std::filesystem::exists(outside.root / "outside/new.bas"));
    EXPECT_FALSE(std::filesystem::exists(absolute));
    EXPECT_EQ(outside.read("prog.bas"), "10 PRINT 77\n");

    // Empties the program, so that the LIST after the loop shows only what a LOAD brought in.
    typeLines(telnet, {"NEW"});
    // Four of these names lead to prog.bas, which exists and is a proper program, so a refusal
    // there can only come from where the file lies.
    for (const std::string &name :
         {std::string("../outside/prog.bas"), (outside.root / "outside/prog.bas").string(), std::string("link.bas"),
          std::string("outdir/prog.bas"), std::string("../../../../../../etc/passwd")}) {
        // For "../outside/prog.bas" the last slash is at 10 and the rest from 11 is "prog.bas".
        // Without a slash, rfind gives npos, adding 1 wraps to 0 and the whole name is kept.
        const std::string shown = name.substr(name.rfind('/') + 1);
        EXPECT_EQ(typeLines(telnet, {"LOAD \"" + name + "\"", "LASTERROR \"x\""}),
                  "Loading \"" + shown + "\"\nError: Bad file given to LOAD command\nquiver>" +
                      "x 0x202, Bad file given to LOAD command\nquiver>");
    }
    EXPECT_EQ(typeLines(telnet, {"LIST"}), "\nquiver>"); // nothing was loaded

    // Inside the folder, a subfolder and an absolute name that lies there work.
    std::filesystem::create_directory(outside.root / "Scripts/sub");
    const std::string inside = (outside.root / "Scripts/sub/p.bas").string();
    typeLines(telnet, {"30 PRINT 3", "SAVE \"sub/p.bas\"", "NEW"});
    EXPECT_EQ(typeLines(telnet, {"LOAD \"" + inside + "\"", "LIST"}),
              "Loading \"p.bas\"\nquiver>30 PRINT 3\n\nquiver>");
}

TEST(HostileRpcTest, ScriptRunOutsideTheScriptFolderIsRefusedWithoutShowingTheFile)
{
    RunningServer server;
    const OutsideFiles outside(server.folder);
    server.folder.write("Scripts/print.scr", "PRINT 5\n");
    RpcClient client = server.client();
    for (const std::string &name :
         {std::string("../outside/secret.txt"), (outside.root / "outside/secret.txt").string(), std::string("link.txt"),
          std::string("outdir/prog.bas"), std::string("../../../../../etc/hostname")}) {
        const std::optional<RpcReply> reply = client.call(scriptRun(name));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 144u) << name;
        // Comparing the whole payload rules out that any of the file's text comes along, be it as
        // output or quoted in a message. Had outdir/prog.bas been run, 77 would be here.
        EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()),
                  "Error: Could not open script file ('" + name + "')\n" + '\0');
    }
    // An input file outside is refused the same way.
    const std::optional<RpcReply> reply = client.call(scriptRun("print.scr", "../outside/secret.txt"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 144u);
    // No "5" comes before the message: print.scr, which is fine by itself, does not run when its
    // input file is refused.
    EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()),
              std::string("Error: Could not open script input file '../outside/secret.txt'\n") + '\0');
}

// --- A long reset pulse, on a simulated probe -------------------------------

// quiverserv with the simulated probes of a targetsim daemon.
struct SimulatedProbeServer {
    // The order matters: the daemon must be up before its socket name can be passed on, and the
    // probe table and both ports must be settled before the process starts as the last step.
    SimulatedProbeServer()
    {
        daemon.start({"SIM-A"});
        folder.write("Scripts/probetable.csv", kSimHidRow);
        const std::vector<std::uint16_t> ports = freeLoopbackPorts(2);
        rpcPort = ports[0];
        telnetPort = ports[1];
        ServerLaunch launch = launchIn(folder, {"--no-telnet-defaults", "--port", std::to_string(rpcPort),
                                                "--telnetport", std::to_string(telnetPort)});
        launch.environment = {"QUIVER_SIM_SOCKET=" + daemon.socket()};
        process = std::make_unique<ServerProcess>(launch);
    }
    RpcClient client()
    {
        std::optional<RpcClient> connection = RpcClient::connect(rpcPort);
        // A function that returns a value cannot use ASSERT, so a failed connect throws, which
        // gtest reports as a failure of the test.
        if (!connection)
            throw std::runtime_error("server does not listen");
        return std::move(*connection);
    }

    // Members are destroyed in reverse order, so the server process goes before the folder and the
    // daemon it uses. Keep process last.
    SimDaemon daemon;
    TempFolder folder;
    std::uint16_t rpcPort = 0;
    std::uint16_t telnetPort = 0;
    std::unique_ptr<ServerProcess> process;
};

TEST(HostileRpcTest, LongResetPulseWaitsWithoutHoldingOthers)
{
    SimulatedProbeServer server;
    RpcClient resetter = server.client();
    RpcClient other = server.client();
    std::optional<RpcReply> reply = resetter.call(Connect, 1, {0xFFFFFFFF, 0, 0, 0});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 0u);

    // A short pulse ends with the line released.
    reply = resetter.call(TimedReset, 1, {50, 0, 0, 0});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u);
    // 1 is the state of the reset line after the pulse, the same that the telnet command prints as
    // "01".
    EXPECT_EQ(reply->results[0], 1u);

    // 400 times the short pulse, so that it outlasts the checks below. It is sent raw because its
    // reply comes only when the pulse is over.
    ASSERT_TRUE(resetter.sendRaw(RpcClient::encode(RpcRequest{TimedReset, 1, {20'000, 0, 0, 0}, {}})));
    EXPECT_TRUE(keepsBeingAnswered(other));
    // Without this check the other client could have been answered after an early end of the
    // pulse, or after a refusal, and the test would still pass.
    EXPECT_TRUE(resetter.silentFor(100ms)); // still in its pulse
}

TEST(HostileTelnetTest, LongScriptResetPulseAndDeviceAsConfigurationFileHoldNoOne)
{
    SimulatedProbeServer server;
    RpcClient other = server.client();
    TextClient telnet = telnetAtPrompt(server.telnetPort);

    typeLines(telnet, {"PROBELIST"});
    // A key=value file that is a device would give bytes without end.
    const std::string opened = typeLines(telnet, {"PROBEOPENBYINDEX 1 \"/dev/zero\""});
    // Refusing the file does not stop the command: the message comes first and the probe is opened
    // all the same, as the next check shows. Both look for a part of the text, as more may be
    // printed around it.
    EXPECT_NE(opened.find("Error: Could not open key-value file '/dev/zero' for reading\n"), std::string::npos)
        << opened;
    EXPECT_NE(opened.find("Probe Handle 1 Open\n"), std::string::npos) << opened;

    EXPECT_EQ(typeLines(telnet, {"WIRETIMEDRESET 1 50"}), "Reset pin state: 01\nquiver>");
    // Sent raw, since the prompt returns only after the pulse. The test ends with the pulse still
    // going on.
    ASSERT_TRUE(telnet.send("WIRETIMEDRESET 1 20000\r\n"));
    EXPECT_TRUE(keepsBeingAnswered(other));
}

} // namespace
