/*
 * Statements are typed into an interpreter with a fake host, and the tests check the printed text,
 * the variables, the last value and the error code. The host records waits and closed probes
 * instead of performing them, so long waits cost no time. Most tests share the fixture's
 * interpreter, and stored lines stay in it between calls to type() within one test.
 */
#include "program_cases.h"
#include "script_fixture.h"

#include <string>
#include <vector>

namespace quiver::script::testing {
namespace {

// Each program runs on a fresh interpreter.
TEST(ProgramTable, PrintsExactly)
{
    for (const auto &program : program_cases()) {
        SCOPED_TRACE(program.name);
        FakeHost host;
        VariableBlock vars{};
        ScriptInterpreter interpreter(host);
        interpreter.bind_variables(&vars);
        std::string output;
        // The callback is set first and then selected; output is a local that must outlive the
        // interpreter's use of it, and the lines run within its scope.
        interpreter.set_standard_output([&output](std::string_view text) { output.append(text); });
        interpreter.use_standard_output();
        for (const auto &line : program.lines)
            interpreter.execute_line(line + "\n");
        EXPECT_EQ(output, program.expected);
    }
}

using StatementTest = ScriptTest;

TEST_F(StatementTest, ForLeavesTheVariableAtTheLimit)
{
    // Unlike a C loop, the variable is not stepped past the limit: it ends at 3, not 4.
    type({"10 FOR i% = 1 TO 3", "20 NEXT i%", "RUN"});
    EXPECT_EQ(var('i'), 3);
}

TEST_F(StatementTest, RepeatCountsThreeTimes)
{
    type({"10 REPEAT", "20 a% = a% + 1", "30 UNTIL a% == 3", "RUN"});
    EXPECT_EQ(var('a'), 3);
    EXPECT_TRUE(interp.end_flag());
}

TEST_F(StatementTest, RenumberPastTheLastLineNumberIsRefused)
{
    for (int n = 1; n <= 70; ++n)
        interp.execute_line(std::to_string(n) + " GOTO " + std::to_string(n));
    // New numbers start at 100, so the 70th line would get 100 + 69 * 1000 = 69100. The check
    // comes before any change: numbers and GOTO targets stay as they were.
    EXPECT_EQ(type({"RENUMBER 1000"}), "Error: Renumber would need line number 69100, beyond 65535\n");
    EXPECT_EQ(interp.program().lines().front().number, 1);
    EXPECT_EQ(interp.program().lines().back().number, 70);
    EXPECT_EQ(interp.program().lines().back().text, " GOTO 70");
    // 65 lines with step 1000 end exactly at 64100 and are accepted.
    for (int n = 66; n <= 70; ++n)
        type({"DELETELINE " + std::to_string(n)});
    EXPECT_EQ(type({"RENUMBER 1000"}), "");
    EXPECT_EQ(interp.program().lines().back().number, 64100);
    // Jump targets are rewritten along with the line numbers, so the line still jumps to itself.
    EXPECT_EQ(interp.program().lines().back().text, " GOTO 64100");
}

TEST_F(StatementTest, WaitLetsTimePassInSlices)
{
    EXPECT_EQ(type({"WAIT 250"}), "");
    EXPECT_EQ(host.waited_ms, 250u);
    // 250 ms is split into slices of 100, 100 and 50, which gives the host a chance to stop the
    // wait between them.
    EXPECT_EQ(host.wait_calls, 3);
    EXPECT_EQ(interp.last_value(), 250u);
}

TEST_F(StatementTest, WaitIsBounded)
{
    // The wait is shortened with a warning, not refused, so the script still pauses for the full
    // limit.
    EXPECT_EQ(type({"WAIT 100000"}), "Warning! 100000 ms wait exceeds limit (reset to 60000)\n");
    EXPECT_EQ(host.waited_ms, 60000u);
}

TEST_F(StatementTest, WaitEndsWhenTheServerStops)
{
    host.allow_wait = false;
    type({"WAIT 5000"});
    EXPECT_EQ(host.wait_calls, 1);
    // The last value is the time waited, not the time asked for: the slice during which the host
    // said stop still counts.
    EXPECT_EQ(interp.last_value(), 100u);
}

TEST_F(StatementTest, NegativeWaitReturnsAtOnce)
{
    // The expression gives -5 and must be compared as signed; read as unsigned it would be a huge
    // wait, cut to 60000 ms.
    type({"WAIT 0-5"});
    EXPECT_EQ(host.wait_calls, 0);
}

TEST_F(StatementTest, WaitUsage)
{
    // Two layers report: first the expression reader, which finds no number, then the statement
    // with its usage. The stored code is 260.
    EXPECT_EQ(type({"WAIT"}), "Error: Unexpected token - expected an integer expression\n"
                              "Error: Syntax Error - Usage: WAIT <ms>\n");
    EXPECT_EQ(last_error(), 260);
}

TEST_F(StatementTest, VersionPrintsTheLineAndKeepsTheBuildNumber)
{
    EXPECT_EQ(type({"VERSION"}), "Quellwork IDE Ostrel v11.7 (test build)\n");
    EXPECT_EQ(interp.last_value(), 13u);
}

TEST_F(StatementTest, DefaultVersionLineNamesTheProgram)
{
    std::string line = default_version_line();
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test.
    EXPECT_EQ(line.rfind("Quellwork IDE Ostrel v11.7 (", 0), 0u);
    EXPECT_NE(line.find(" - probeserver_script_tests build 13)"), std::string::npos) << line;
}

TEST_F(StatementTest, Connections)
{
    EXPECT_EQ(type({"CONNECTIONS"}), "Error: Couldn't report connection state\n");
    host.report = "1 Telnet connections created\n1 Telnet connections active\n0 RPC connections created\n"
                  "0 RPC connections active";
    EXPECT_EQ(type({"CONNECTIONS"}), host.report + "\n");
    // A report of 300 characters does not fit, and the statement prints the error instead of a
    // shortened report.
    host.report = std::string(300, 'x');
    EXPECT_EQ(type({"CONNECTIONS"}), "Error: Couldn't report connection state\n");
}

TEST_F(StatementTest, ExitClosesProbesAndAsksToStop)
{
    EXPECT_EQ(interp.execute_line("EXIT\n"), 1);
    EXPECT_EQ(host.probes_closed, 1);
    // Typed alone QUIT returns 0, but behind THEN both QUIT and END return 1. None of them closes
    // probes, so the count stays at the 1 from EXIT.
    EXPECT_EQ(interp.execute_line("QUIT\n"), 0);
    EXPECT_EQ(interp.execute_line("IF 1 THEN QUIT\n"), 1);
    EXPECT_EQ(interp.execute_line("IF 1 THEN END\n"), 1);
    EXPECT_EQ(host.probes_closed, 1);
}

TEST_F(StatementTest, GotoTypedAtThePromptIsTakenAfterTheFirstLineOfTheNextRun)
{
    type({"10 PRINT 1", "20 PRINT 2", "30 PRINT 3"});
    EXPECT_EQ(type({"GOTO 30", "RUN"}), "1\n3\n");
}

TEST_F(StatementTest, StopsWhenTheHostStops)
{
    struct StoppingHost : FakeHost {
        bool keep_running() override { return --lines_left > 0; }
        int lines_left = 5;
    } stopping;
    ScriptInterpreter looping(stopping);
    // Shares the fixture's variable block, so var('a') can read what this second interpreter
    // wrote.
    looping.bind_variables(&vars);
    looping.execute_line("10 a% = a% + 1\n");
    looping.execute_line("20 GOTO 10\n");
    looping.execute_line("RUN\n");
    EXPECT_EQ(var('a'), 2);
}

} // namespace
} // namespace quiver::script::testing
