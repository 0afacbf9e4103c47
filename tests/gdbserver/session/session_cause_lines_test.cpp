// Failures that name their cause, with the real programs: the probe server
// program not found, no probe, a part information folder that does not
// exist, and a started server that cannot listen because another holds its
// port.
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using SessionCauseLinesTest = StubChainTest;

// The environment of the chain, less `dropped`, plus `added`.
stubtest::RunOptions chain_options(const std::vector<std::pair<std::string, std::string>> &environment,
                                   const std::string &dropped,
                                   const std::vector<std::pair<std::string, std::string>> &added)
{
    stubtest::RunOptions options;
    // The dropped name is filtered out before the additions go in, so a test can replace a
    // variable by dropping and adding the same name without leaving two entries for it.
    for (const auto &entry : environment)
        if (entry.first != dropped)
            options.environment.push_back(entry);
    options.environment.insert(options.environment.end(), added.begin(), added.end());
    options.environment.emplace_back("LD_LIBRARY_PATH", CLIENT_LIBRARY_DIR);
    // Leaving a name out of the list does not ask for its removal, so it is also put among the
    // names to unset. An empty name means that nothing is dropped.
    if (!dropped.empty())
        options.unset_environment.push_back(dropped);
    options.unset_environment.emplace_back("VYR_DEBUG_TRACE");
    return options;
}

TEST_F(SessionCauseLinesTest, ServerProgramNotFoundSaysWhereItWasLookedFor)
{
    // canonical() resolves symbolic links and throws if the program does not exist. The expected
    // message thus holds the real folder of the stub, the one it searches for the server.
    const std::string beside = (std::filesystem::canonical(STUB_PROGRAM_PATH).parent_path() / "quiverserv").string();
    const std::string missing = path("no-such-server");
    struct Case {
        std::string named; // QUIVERCLIENT_SERVER; empty = not set
        std::string cause;
    };
    // With the variable unset, the message lists the three places searched. With it set to a
    // missing file, the message blames that name and lists no other place.
    for (const Case &c :
         {Case{"", "looked in QUIVERCLIENT_SERVER (not set), beside the program (" + beside +
                       ") and on PATH (/usr/bin:/bin)"},
          Case{missing, "QUIVERCLIENT_SERVER names '" + missing + "', which is not an executable file"}}) {
        // PATH is fixed because the first case's message quotes it word for word.
        std::vector<std::pair<std::string, std::string>> added = {{"PATH", "/usr/bin:/bin"}};
        if (!c.named.empty())
            added.emplace_back("QUIVERCLIENT_SERVER", c.named);
        std::vector<std::string> args = chip_options();
        args.insert(args.end(), {"--connect", "-g"});
        const auto result = stubtest::run_stub(args, chain_options(environment, "QUIVERCLIENT_SERVER", added));
        EXPECT_EQ(result.exit_code, 1) << result.err;
        // The lines are matched as one text, so the cause has to stand directly after the status
        // line and before the final error, with nothing in between.
        EXPECT_NE(result.err.find("Nc: Could not connect to Ostrel - status 209\n"
                                  "Nc: the quiverserv program was not found: " +
                                  c.cause +
                                  "\n"
                                  "Nc: Failed to connect a Ostrel process.\n"
                                  "Ed:02: Failed on connect: Ee(D0). Could not connect to server\n"),
                  std::string::npos)
            << result.err;
    }
}

// The server itself starts and answers here; what fails is finding a probe. The message must
// therefore say that the server is OK and name the probe as what is missing.
TEST_F(SessionCauseLinesTest, NoVisibleProbeIsNamedAsTheCause)
{
    // The probe server sees no simulated probe: the socket has no daemon.
    const auto options = chain_options(environment, "QUIVER_SIM_SOCKET", {{"QUIVER_SIM_SOCKET", path("none.sock")}});
    std::vector<std::string> args = chip_options();
    args.insert(args.end(), {"--connect", "-g"});
    const auto result = stubtest::run_stub(args, options);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Nc: Server OK but no connection to probe 0 core -2(ANY) (after 3 attempts) - Ee(42). "
                              "Could not connect to core.\n"
                              "Nc: no probe was found: the probe server sees none\n"
                              "Ed:02: Failed on connect: Ee(42). Could not connect to core.\n"),
              std::string::npos)
        << result.err;
}

// Tries two wrong values for -x, a path that does not exist and a regular file, and expects a
// different cause for each.
TEST_F(SessionCauseLinesTest, MissingPartInformationFolderIsNamedAsTheCause)
{
    const std::string missing = path("no-such-folder");
    const std::string file = path("a-file");
    std::ofstream(file) << "not a folder\n";
    for (const std::string &given : {missing, file}) {
        // The arguments are written out here because chip_options() already carries a valid -x
        // folder, which would hide the wrong one.
        const auto result = stubtest::run_stub({"--vendor", "Torvane", "-x", given, "-p", "SIMM7", "--quiver-port",
                                                std::to_string(port), "--connect", "-g"},
                                               chain_options(environment, "", {}));
        EXPECT_EQ(result.exit_code, 1) << result.err;
        const std::string cause = given == missing ? "the folder \"" + missing + "\" does not exist"
                                                   : "\"" + file + "\" is not a folder";
        EXPECT_NE(result.err.find("Ea: part information directories:\n"
                                  "Ea: -x \"" +
                                  given + "\"\nEa:   " + cause + "\n"),
                  std::string::npos)
            << result.err;
        // The set-up goes on past the bad folder and fails at the chip name, which no part
        // information defines. Both messages have to appear, the cause and its result.
        EXPECT_NE(result.err.find("Nc: chip initialization failed - Ec(04). Chip name unknown in library.\n"),
                  std::string::npos)
            << result.err;
    }
}

// The server the library starts finds its port taken by another server that
// came up meanwhile: it says so and exits, and the library joins the other.
TEST_F(SessionCauseLinesTest, StartedServerThatCannotListenExitsAndTheOtherServerIsJoined)
{
    // The wrapper stands in for the server program. It starts a first server on the port, waits
    // until that one listens, then becomes the server the library asked for, so the clash over the
    // port happens on every run.
    const std::string other_pid = path("other.pid");
    const std::string wrapper = path("racing-server");
    char port_hex[8];
    // /proc/net/tcp shows ports as four upper-case hex digits, so port 3333 is looked for as 0D05.
    // In the script's pattern, the zero remote address and state 0A mark a listening socket.
    std::snprintf(port_hex, sizeof port_hex, "%04X", port);
    {
        // The inner block closes the stream, and so writes out the whole script, before the stub
        // can run it.
        std::ofstream script(wrapper);
        // The wait is at most 500 rounds of 0.02 s, about 10 s. exec keeps the wrapper's PID, so
        // the process the library started is the second server itself, and the exit code it sees
        // is that server's.
        script << "#!/bin/sh\n"
               << "'" << QUIVERSERV_PATH << "' --no-telnet-defaults --port " << port << " > '" << path("other.log")
               << "' 2>&1 &\n"
               << "echo $! > '" << other_pid << "'\n"
               << "for i in $(seq 500); do grep -q ':" << port_hex
               << " 00000000:0000 0A' /proc/net/tcp && break; sleep 0.02; done\n"
               << "exec '" << QUIVERSERV_PATH << "' \"$@\"\n";
    }
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    const std::string log = path("server.log");
    std::vector<std::string> args = chip_options();
    args.insert(args.end(), {"--connect", "-g"});
    const auto result = stubtest::run_stub(
        args, chain_options(environment, "QUIVERCLIENT_SERVER", {{"QUIVERCLIENT_SERVER", wrapper}}));

    // The other server ends once its last client (the stub) has gone.
    pid_t other = 0;
    std::ifstream(other_pid) >> other;
    // The value stays 0 if the file is missing or unreadable. It must not reach kill() below,
    // where PID 0 means the test's whole process group.
    ASSERT_GT(other, 0);
    bool other_ended = false;
    for (int i = 0; i < 500 && !other_ended; ++i) {
        // Signal 0 sends nothing and just tests whether the process exists. The loop allows 500
        // rounds of 20 ms, about 10 s, for the server to end.
        other_ended = ::kill(other, 0) != 0;
        if (!other_ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A server that stayed is killed so that it does not outlive the test; the check after it
    // still reports the failure.
    if (!other_ended)
        ::kill(other, SIGKILL);
    EXPECT_TRUE(other_ended);

    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string started = "Nc: quiverserv (" + wrapper + ", PID ";
    const std::size_t at = result.err.find(started);
    ASSERT_NE(at, std::string::npos) << result.err;
    // The PID differs from run to run, so the comparison starts at the bracket after it and takes
    // the rest of the line, newline included, which must match exactly.
    const std::size_t pid_end = result.err.find(')', at + started.size());
    EXPECT_EQ(result.err.substr(pid_end, result.err.find('\n', pid_end) + 1 - pid_end),
              ") exited with code 1; joined the server already listening on port " + std::to_string(port) +
                  "; its output is in " + log + "\n");
    // Searching from the exit message on makes the order part of the check: the library joins the
    // other server after its own has ended.
    EXPECT_NE(result.err.find("Nc: Reconnected to existing Ostrel process.\n", at), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Restarted"), std::string::npos) << result.err;
    std::ifstream in(log);
    const std::string server_output((std::istreambuf_iterator<char>(in)), {});
    // The bind failure must come from the started server: the other one writes to other.log, not
    // to this file.
    EXPECT_NE(server_output.find("Ws: server - failed to bind to '" + std::to_string(port) + "'\n"), std::string::npos)
        << server_output;
}

} // namespace
