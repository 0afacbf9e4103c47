// The client library against the real quiverserv, started by the library, with
// the simulated CMSIS-DAP probe of the targetsim daemon behind it.
#include "standins/quiverclient/quiverclient.h"
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/probeserver/test_ports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace quiver::test;

namespace {

// Resolves one descriptor of another process through the /proc file system. The error_code form of
// read_symlink doesn't throw, so a descriptor that isn't open gives an empty string.
std::string link_of(pid_t pid, int fd)
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error).string();
}

// Signal 0 delivers nothing and only asks whether the PID exists. Only ESRCH counts as gone: a
// lack of permission still means a live process, and so does a zombie, so a child must also have
// been reaped.
bool process_gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Gives each test its own simulated probe, scripts folder, log and port, and hands them to the
// client library through environment variables, which the started server inherits.
class ClientServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The daemon has to be running before its socket path is exported further down.
        daemon.start({"SIM-A"});
        folder.write("Scripts/probetable.csv", kSimHidRow);
        folder.write("Scripts/hello.scp", "10 PRINT \"hello \"; A%\n");
        log = (folder.path() / "server.log").string();
        ::setenv("QUIVERCLIENT_SERVER", QUIVERSERV_PATH, 1);
        ::setenv("QUIVERCLIENT_SERVER_ARGS", "--no-telnet-defaults", 1);
        ::setenv("QUIVERCLIENT_SERVER_LOG", log.c_str(), 1);
        ::setenv("QUIVERSERV_SCRIPTS_DIR", (folder.path() / "Scripts").c_str(), 1);
        ::setenv("QUIVER_SIM_SOCKET", daemon.socket().c_str(), 1);
        // With a fresh port per test, the first connection finds nobody listening and has to start
        // a server.
        port = freeLoopbackPort();
    }
    void TearDown() override
    {
        // Runs even when a fatal assertion has cut the test short. The variables belong to the
        // whole process, so they are removed to keep them from reaching later tests.
        qvrclient_DisconnectFromServer();
        for (const char *name : {"QUIVERCLIENT_SERVER", "QUIVERCLIENT_SERVER_ARGS", "QUIVERCLIENT_SERVER_LOG",
                                 "QUIVERSERV_SCRIPTS_DIR", "QUIVER_SIM_SOCKET"})
            ::unsetenv(name);
    }

    SimDaemon daemon;
    TempFolder folder;
    std::string log;
    std::uint16_t port = 0;
};

TEST_F(ClientServerTest, StartsTheServerDetachedFromTheCallersDescriptors)
{
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0); // inheritable on purpose
    unsigned pid = 0;
    ASSERT_EQ(qvrclient_ConnectToServer(&pid, 0, port), QVRCLIENT_STARTED_SERVER);
    ASSERT_GT(pid, 0u);
    EXPECT_EQ(link_of(pid, 0), "/dev/null");
    EXPECT_EQ(link_of(pid, 1), log);
    EXPECT_EQ(link_of(pid, 2), log);
    // Both ends of a pipe show the same link text in /proc, so comparing against the read end also
    // catches a leaked write end.
    const std::string pipe_link = link_of(::getpid(), pipe_fds[0]);
    // A descriptor that closes between listing and reading yields an empty string here, which
    // differs from the pipe's link and does no harm.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), error).string(), pipe_link);
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);

    // A second connection joins the same server.
    unsigned again = 0xFFFFFFFF;
    ASSERT_EQ(qvrclient_ConnectToServer(&again, 0, port), 0);
    // The PID output keeps its marker value, because a PID is only reported for a server that this
    // call started.
    EXPECT_EQ(again, 0xFFFFFFFFu);

    EXPECT_EQ(qvrclient_TerminateServer(pid), 0);
    // Checked at once and without polling, so qvrclient_TerminateServer must not return before the
    // process has ended.
    EXPECT_TRUE(process_gone(static_cast<pid_t>(pid)));
}

TEST_F(ClientServerTest, ReachesTheSimulatedTargetThroughTheServer)
{
    unsigned pid = 0;
    ASSERT_EQ(qvrclient_ConnectToServer(&pid, 0, port), QVRCLIENT_STARTED_SERVER);
    ASSERT_EQ(qvrclient_ConnectProbeCore(0, 0, 0, 0x8000), 0);
    EXPECT_NE(qvrclient_IsOpened(1), 0);
    // Starts at 0 so that the 1 expected below can only come from the call.
    unsigned probe = 0;
    ASSERT_EQ(qvrclient_ProbeFindFirst(&probe), 0);
    EXPECT_EQ(probe, 1u);

    unsigned dp_id = 0;
    ASSERT_EQ(qvrclient_WireSWDConnect(1, 1, 0, 0, &dp_id), 0);
    EXPECT_EQ(dp_id, 0x2BA01477u);
    unsigned char wire = 0;
    ASSERT_EQ(qvrclient_GetWireProtocol(1, &wire), 0);
    EXPECT_EQ(wire, 2);
    unsigned id = 0;
    ASSERT_EQ(qvrclient_TAPReadIDCode(&id), 0);
    EXPECT_EQ(id, 0x2BA01477u);

    // The DP ID register twice through the queue.
    ASSERT_EQ(qvrclient_QueueReadDPAP(1, 0x02), 0);
    ASSERT_EQ(qvrclient_QueueReadDPAP(1, 0x02), 0);
    // There is room for four results but only two reads are queued, so done has to be the number
    // carried out and not the capacity passed in.
    unsigned results[4] = {};
    unsigned done = 0;
    ASSERT_EQ(qvrclient_StartTransfers(1, results, 4, &done), 0);
    ASSERT_EQ(done, 2u);
    EXPECT_EQ(results[1], 0x2BA01477u);

    char description[QVRCLIENT_DESCRIPTION_SIZE];
    ASSERT_EQ(qvrclient_ProbeDescription(1, description), 0);
    EXPECT_NE(std::string(description).find("Serial Number:  SIM-A\n"), std::string::npos) << description;

    // The start value 9 matches neither expected answer. An unknown serial number is no error: the
    // call still returns 0 and sets the index to 0, which can't be mistaken for a probe because
    // the first one has index 1.
    unsigned found = 9;
    ASSERT_EQ(qvrclient_FindProbeIndexBySerial(&found, "SIM-A"), 0);
    EXPECT_EQ(found, 1u);
    ASSERT_EQ(qvrclient_FindProbeIndexBySerial(&found, "NONE"), 0);
    EXPECT_EQ(found, 0u);

    char output[QVRCLIENT_SCRIPT_OUTPUT_SIZE];
    // The script prints its variable A%, which is filled from a, so the 7 shows up as "hello 7" in
    // the output buffer.
    unsigned a = 7, b = 0, c = 0, d = 0;
    const std::string script = (folder.path() / "Scripts" / "hello.scp").string();
    ASSERT_EQ(qvrclient_ScriptLoadRunWithVarsToStringBuffer(nullptr, output, script.c_str(), &a, &b, &c, &d), 0);
    EXPECT_NE(std::string(output).find("hello 7"), std::string::npos) << output;

    EXPECT_EQ(qvrclient_DisconnectProbeCore(), 162) << "the last client's release closes the probe";
    EXPECT_EQ(qvrclient_TerminateServer(pid), 0);
    EXPECT_TRUE(process_gone(static_cast<pid_t>(pid)));
}

TEST_F(ClientServerTest, StartedServerGetsItsPortTheApLimitAndTheExtraArguments)
{
    // A shell script stands in for the server program: it writes its arguments to a file and then
    // becomes the real server through exec. The PID stays the same across exec, so terminating the
    // reported PID ends the real server.
    const std::string recorder = (folder.path() / "recording-server").string();
    {
        // The inner block closes the stream before the script is started. Otherwise text could
        // still sit in the buffer, and Linux refuses to execute a file that is open for writing.
        std::ofstream script(recorder);
        script << "#!/bin/sh\necho \"$@\" > '" << (folder.path() / "args").string() << "'\nexec '" << QUIVERSERV_PATH
               << "' \"$@\"\n";
    }
    // A file made by ofstream has no execute permission, which the library requires of the server
    // program.
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    ::setenv("QUIVERCLIENT_SERVER", recorder.c_str(), 1);
    unsigned pid = 0;
    ASSERT_EQ(qvrclient_ConnectToServer(&pid, 3, port), QVRCLIENT_STARTED_SERVER);
    // No wait is needed: the script writes the file before exec, and the connection only succeeds
    // once the server behind it is up.
    std::ifstream args(folder.path() / "args");
    std::string line;
    std::getline(args, line);
    // The library's own options come first and the text of QUIVERCLIENT_SERVER_ARGS last; the 3 is
    // the second argument of the connect call.
    EXPECT_EQ(line, "--port " + std::to_string(port) + " --apindex 3 --no-telnet-defaults");
    EXPECT_EQ(qvrclient_TerminateServer(pid), 0);
    EXPECT_TRUE(process_gone(static_cast<pid_t>(pid)));
}

TEST_F(ClientServerTest, NoProgramNoServer)
{
    ::setenv("QUIVERCLIENT_SERVER", (folder.path() / "missing").c_str(), 1);
    unsigned pid = 0;
    EXPECT_EQ(qvrclient_ConnectToServer(&pid, 0, port), QVRCLIENT_NO_SERVER);
    EXPECT_EQ(pid, 0u);
    EXPECT_EQ(std::string(qvrclient_ServerProblem()),
              "the quiverserv program was not found: QUIVERCLIENT_SERVER names '" +
                  (folder.path() / "missing").string() + "', which is not an executable file");
}

TEST_F(ClientServerTest, ServerThatEndsAtOnceIsReportedWithoutWaiting)
{
    folder.write("Scripts/probetable.csv", ""); // an empty table ends the server at start
    unsigned pid = 0;
    // An exit code of 0 still counts as a failure when it comes before the server listens.
    EXPECT_EQ(qvrclient_ConnectToServer(&pid, 0, port), QVRCLIENT_NO_SERVER);
    const std::string problem = qvrclient_ServerProblem();
    // rfind with position 0 can only match at the start, so this is a prefix test. The message is
    // checked in two pieces because the PID between them differs from run to run.
    EXPECT_EQ(problem.rfind(std::string("quiverserv (") + QUIVERSERV_PATH + ", PID ", 0), 0u) << problem;
    EXPECT_NE(problem.find(") exited with code 0 before it listened on port " + std::to_string(port) +
                           "; its output is in " + log),
              std::string::npos)
        << problem;

    // A server that is reached leaves nothing to tell.
    folder.write("Scripts/probetable.csv", kSimHidRow);
    ASSERT_EQ(qvrclient_ConnectToServer(&pid, 0, port), QVRCLIENT_STARTED_SERVER);
    // The text left by the failed attempt above must be gone after a success.
    EXPECT_STREQ(qvrclient_ServerProblem(), "");
    EXPECT_EQ(qvrclient_TerminateServer(pid), 0);
}

} // namespace
