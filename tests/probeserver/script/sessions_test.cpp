/*
 * The programs from program_cases() are run here over a loopback telnet connection and through the
 * console function, and both must print the same expected text. Each program gets a fresh session
 * or interpreter, so stored lines and variables cannot leak from one case to the next. Two more
 * tests cover how a telnet session ends and whether a long reply arrives complete.
 */
#include <cstdio>
#include <fstream>
#include <sstream>

#include "loopback_telnet.h"
#include "program_cases.h"

namespace quiver::script::testing {
namespace {

TEST(TelnetPrograms, PrintExactly)
{
    for (const auto &program : program_cases()) {
        SCOPED_TRACE(program.name);
        // Declared before the client, so the client is destroyed first and the session afterwards.
        LoopbackTelnetSession session;
        TelnetClient client(session.port());
        ASSERT_TRUE(client.connected());
        std::string output;
        for (const auto &line : program.lines)
            output += client.command(line);
        client.send_line("EXIT");
        EXPECT_EQ(output, program.expected);
    }
}

TEST(ConsolePrograms, PrintExactly)
{
    for (const auto &program : program_cases()) {
        SCOPED_TRACE(program.name);
        FakeHost host;
        VariableBlock vars{};
        ScriptInterpreter interpreter(host);
        interpreter.bind_variables(&vars);
        // The interpreter writes to a real stdio stream here, so this path is tested without a
        // callback in between.
        std::FILE *console = std::tmpfile();
        ASSERT_NE(console, nullptr);
        interpreter.set_standard_output(console);
        for (const auto &line : program.lines)
            run_console_line(interpreter, line + "\n");
        // Writing left the position at the end. A stream opened for update also needs a reposition
        // between writing and reading.
        std::rewind(console);
        std::string output;
        char chunk[4096];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, console)) > 0)
            output.append(chunk, n);
        std::fclose(console);
        EXPECT_EQ(output, program.expected);
    }
}

TEST(TelnetSession, CloseWordsEndTheSessionInAnyCase)
{
    for (const char *word : {"EXIT", "Quit", "close"}) {
        LoopbackTelnetSession session;
        TelnetClient client(session.port());
        ASSERT_TRUE(client.connected());
        // Gives the session a variable whose value can be checked after the connection has ended.
        client.command("a% = 5");
        // The session ends without running the word, so no prompt follows.
        EXPECT_EQ(client.command(word), "") << word;
        EXPECT_EQ(session.variables()[0], 5);
    }
}

TEST(TelnetSession, HelpArrivesWhole)
{
    LoopbackTelnetSession session;
    TelnetClient client(session.port());
    ASSERT_TRUE(client.connected());
    // The reply is compared byte for byte, so a piece lost or a prompt left in the text would
    // fail.
    std::string help = client.command("HELP");
    client.send_line("EXIT");
    std::ifstream reference(QUIVER_SCRIPT_TEST_DATA "/help_reference.txt", std::ios::binary);
    std::ostringstream expected;
    expected << reference.rdbuf();
    EXPECT_EQ(help, expected.str());
}

} // namespace
} // namespace quiver::script::testing
