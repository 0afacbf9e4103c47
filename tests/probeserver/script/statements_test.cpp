#include "script_fixture.h"

#include <string>
#include <vector>

namespace quiver::script::testing {
namespace {

struct ProgramCase {
  const char* name;
  std::vector<std::string> lines;  // typed one after another
  std::string expected;            // everything they print
};

std::ostream& operator<<(std::ostream& os, const ProgramCase& c) { return os << c.name; }

class ProgramTable : public ScriptTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramTable, PrintsExactly) {
  out.clear();
  for (const auto& line : GetParam().lines) interp.execute_line(line + "\n");
  EXPECT_EQ(out, GetParam().expected);
}

const ProgramCase kPrograms[] = {
    {"RepeatUntil", {"10 REPEAT", "20 a% = a% + 1", "30 UNTIL a% == 3", "RUN", "PRINT a%"}, "3\n"},
    {"ForNext",
     {"10 FOR i% = 1 TO 3", "20 PRINT i%", "30 NEXT i%", "RUN", "PRINT i%"},
     "1\n2\n3\n3\n"},
    {"ForBodyRunsOnce", {"10 FOR i% = 5 TO 1", "20 PRINT i%", "30 NEXT i%", "RUN"}, "5\n"},
    {"NestedFor",
     {"10 FOR i% = 1 TO 2", "20 FOR j% = 1 TO 2", "30 PRINT i%;j%", "40 NEXT j%", "50 NEXT i%",
      "RUN"},
     "11\n12\n21\n22\n"},
    {"PrintFormats",
     {"a% = 255", "b% = 7", "PRINT \"x=\";~a%;\" y=\",b%"},
     "x=0x000000FF y=\t7\n"},
    {"PrintNegative", {"PRINT (0-1)", "PRINT ~(0-1)"}, "-1\n0xFFFFFFFF\n"},
    {"PrintItemsNeedNoSeparator", {"PRINT 1 2 \"a\"(3*3)"}, "12a9\n"},
    {"PrintBareOperator", {"PRINT 1 + 2"}, "1Error: PRINT - unexpected token ADD\n"},
    {"PrintAbbreviated", {"PRI. 5"}, "5\n"},
    {"PrintTimeInline", {"PRINT TIMEMS"}, "0\n"},
    {"IfElseFalse", {"IF 0 THEN PRINT \"A\" ELSE PRINT \"B\""}, "B\n"},
    {"IfElseTrue", {"IF 1 THEN PRINT \"A\" ELSE PRINT \"B\""}, "A\n"},
    {"IfFalseWithoutElse", {"IF 0 THEN PRINT \"A\""}, ""},
    {"IfTrueEmptyBranch", {"IF 1 THEN ELSE PRINT \"B\""}, ""},
    {"IfBranchAssigns", {"IF 2 > 1 THEN a% = 4 ELSE a% = 5", "PRINT a%"}, "4\n"},
    {"IfMissingThen",
     {"IF 1 PRINT 5"},
     "Error: Syntax error\nError: Syntax Error - Usage: IF <relation> THEN <statement> [ELSE "
     "<statement>]\n"},
    {"IfBranchNotAStatement",
     {"IF 1 THEN LIST"},
     "Error: Unexpected statement token found - LIST\n"},
    {"LastErrorClean", {"LASTERROR", "LASTERROR \"after\""}, "after 0x0, OK\n"},
    {"LastErrorAfterFailure",
     {"GOSUB 10", "LASTERROR", "LASTERROR"},
     "Error: Unsupported with current settings\n0xF0, Unsupported with current settings\n"},
    {"LastErrorOfSyntax",
     {"10 REPEAT", "20 UNTIL", "RUN", "LASTERROR \"e\""},
     "Error: Unexpected token - expected an integer expression\n"
     "Error: Syntax Error - Usage: UNTIL <integer expression>\n"
     "e 0x104, Unexpected token - expected an integer expression\n"},
    {"Renumber20RewritesGoto",
     {"5 PRINT 1", "7 PRINT 2", "9 GOTO 5", "RENUMBER 20", "LIST"},
     "100 PRINT 1\n120 PRINT 2\n140 GOTO 100\n\n"},
    {"RenumberDefaultStep",
     {"1 GOSUB 3", "2 END", "3 RETURN", "RENUMBER", "LIST"},
     "100 GOSUB 120\n110 END\n120 RETURN\n\n"},
    {"RenumberLeavesStringsAndUnknownNumbers",
     {"1 PRINT \"GOTO 2\"", "2 IF 0 THEN GOTO 77 ELSE BREAKREPEATTO 1", "RENUMBER", "LIST"},
     "100 PRINT \"GOTO 2\"\n110 IF 0 THEN GOTO 77 ELSE BREAKREPEATTO 100\n\n"},
    {"Renumber5000Warns",
     {"1 REM", "2 REM", "RENUMBER 5000", "LIST"},
     "Warning! 5000 renumber increment exceeds limit (reset to 1000)\n\n100 REM\n1100 REM\n\n"},
    {"RenumberRefusesZeroStep",
     {"1 REM", "RENUMBER 0", "LIST"},
     "Error: Renumber increment 0 is below 1\n1 REM\n\n"},
    {"RenumberedProgramRuns",
     {"5 a% = a% + 1", "7 IF a% < 3 THEN GOTO 5", "9 PRINT a%", "RENUMBER 20", "RUN"},
     "3\n"},
    {"DeleteFirstLine",
     {"10 PRINT 1", "20 PRINT 2", "30 PRINT 3", "DELETELINE 10", "LIST"},
     "Line number 10 found\n20 PRINT 2\n30 PRINT 3\n\n"},
    {"DeleteMissingLine",
     {"10 REM", "20 REM", "DELETELINE 15", "DELETELINE 99", "LIST"},
     "Error: Line number 15 not in program\nError: Line number 99 not in program\n10 REM\n20 REM\n\n"},
    {"DeleteRunningLine",
     {"10 DELETELINE 10", "20 PRINT 2", "RUN", "LIST"},
     "Line number 10 found\n2\n20 PRINT 2\n\n"},
    {"GosubReturn",
     {"10 GOSUB 100", "20 PRINT 2", "30 END", "100 PRINT 1", "110 RETURN", "RUN"},
     "1\n2\n"},
    {"GotoMissingLineEndsRun", {"10 PRINT 1", "20 GOTO 99", "30 PRINT 3", "RUN"}, "1\n"},
    {"GotoNeedsANumber",
     {"GOTO a%"},
     "Error: Unexpected token - expected an integer\nError: Syntax Error - Usage: GOTO <LineNumber>\n"},
    {"BreakRepeatTo",
     {"10 REPEAT", "20 a% = a% + 1", "30 IF a% == 2 THEN BREAKREPEATTO 50", "40 UNTIL 0",
      "50 PRINT a%", "60 UNTIL 1", "RUN"},
     "2\nError: UNTIL without preceeding REPEAT\n"},
    {"EndStopsTheRun", {"10 PRINT 1", "20 END", "30 PRINT 3", "RUN"}, "1\n"},
    {"IfEndStopsTheRun", {"10 IF 1 THEN END", "20 PRINT 2", "RUN"}, ""},
    {"QuitInBranchStopsTheRun", {"10 IF 1 THEN QUIT", "20 PRINT 2", "RUN"}, ""},
    {"RunAgainRestarts",
     {"10 a% = a% + 1", "20 IF a% == 3 THEN END", "30 RUN", "RUN", "PRINT a%"},
     "3\n"},
    {"RunWithoutProgram", {"RUN"}, "Error: Unsupported with current settings\n"},
    {"NewClearsTheProgram", {"10 PRINT 1", "NEW", "LIST", "RUN"},
     "\nError: Unsupported with current settings\n"},
    {"RepeatNeedsARunningProgram", {"REPEAT"}, "Error: Unsupported with current settings\n"},
    {"ForNeedsARunningProgram", {"FOR a% = 1 TO 2"}, "Error: Unsupported with current settings\n"},
    {"NextWithoutFor", {"NEXT a%"}, "Error: Syntax error - NEXT without preceding FOR\n"},
    {"UntilWithoutRepeat", {"UNTIL 1"}, "Error: UNTIL without preceeding REPEAT\n"},
    {"BreakWithoutRepeat",
     {"BREAKREPEATTO 10"},
     "Syntax error: BreakRepeatUntil without preceding REPEAT\n"},
    {"ForUsage",
     {"10 FOR a% = (1 TO 3", "RUN"},
     "Error: Syntax error\nError: Syntax Error - Usage: FOR <var>=<integer expression> \n"},
    {"RepeatOverflowIsRefused",
     {"10 a% = a% + 1", "20 REPEAT", "30 IF a% < 40 THEN GOTO 10", "40 PRINT a%", "RUN",
      "PRINT a%"},
     "Error: Exceeded 32 nested REPEAT depth\nError: Exceeded 32 nested REPEAT depth\n33\n"},
    {"GosubOverflowIsRefused",
     {"10 a% = a% + 1", "20 GOSUB 10", "RUN", "PRINT a%"},
     "Error: Exceeded 8 nested GOSUB depth\n9\n"},
    {"ForOverflowIsRefused",
     {"10 a% = a% + 1", "20 FOR b% = 1 TO 2", "30 GOTO 10", "RUN", "PRINT a%"},
     "Error: Exceeded 4 nested FOR depth\n5\n"},
    {"ReturnWithoutGosub",
     {"10 RETURN", "20 PRINT 1", "RUN"},
     "Error: RETURN without preceding GOSUB\n"},
    {"AssignmentWithoutOperator",
     {"a% 5", "LET 5"},
     "Error: No assignment operator after variable name\nError: Unexpected token 'NUMBER' (32)\n"},
    {"LetAssigns", {"LET c% = 6 * 7", "PRINT c%"}, "42\n"},
    {"NotAStatement", {"THEN", "PROBECLOSE"},
     "Error: Unexpected token 'THEN' (38)\nError: Unexpected token 'PROBECLOSE' (57)\n"},
    {"TokenizerErrorAsStatement",
     {"x"},
     "Tokenizer error - at character 'x'\nError: Unexpected token 'ERROR' (31)\n"},
    {"UnterminatedString",
     {"PRINT \"abc"},
     "Error: End of string not found\nTokenizer error - at character '\"'\n"
     "Error: PRINT - unexpected token ERROR\n"},
    {"ProbeCommandWithoutProbeLayer",
     {"PROBELIST", "LASTERROR"},
     "Error: Unsupported with current settings\n0xF0, Unsupported with current settings\n"},
    {"RemAndBlankLines", {"REM anything at all ~ !", ""}, ""},
    {"TimePrintsAtThePrompt", {"TIMEMS", "TIME"}, "0\n0\n"},
    {"TimeIsQuietInAProgram", {"10 TIME", "20 TIMEMS", "RUN"}, ""},
    {"ValueCommandInBranch", {"IF 1 THEN TIMEMS"}, "0\n"},
    {"UnknownValueCommandInExpression",
     {"a% = COREREADID 1 2"},
     "Error: Unsupported with current settings\n"},
};

INSTANTIATE_TEST_SUITE_P(Script, ProgramTable, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

using StatementTest = ScriptTest;

TEST_F(StatementTest, ForLeavesTheVariableAtTheLimit) {
  type({"10 FOR i% = 1 TO 3", "20 NEXT i%", "RUN"});
  EXPECT_EQ(var('i'), 3);
}

TEST_F(StatementTest, RepeatCountsThreeTimes) {
  type({"10 REPEAT", "20 a% = a% + 1", "30 UNTIL a% == 3", "RUN"});
  EXPECT_EQ(var('a'), 3);
  EXPECT_TRUE(interp.end_flag());
}

TEST_F(StatementTest, RenumberPastTheLastLineNumberIsRefused) {
  for (int n = 1; n <= 70; ++n) interp.execute_line(std::to_string(n) + " GOTO " + std::to_string(n));
  EXPECT_EQ(type({"RENUMBER 1000"}),
            "Error: Renumber would need line number 69100, beyond 65535\n");
  EXPECT_EQ(interp.program().lines().front().number, 1);
  EXPECT_EQ(interp.program().lines().back().number, 70);
  EXPECT_EQ(interp.program().lines().back().text, " GOTO 70");
  // 65 lines with step 1000 end exactly at 64100 and are accepted.
  for (int n = 66; n <= 70; ++n) type({"DELETELINE " + std::to_string(n)});
  EXPECT_EQ(type({"RENUMBER 1000"}), "");
  EXPECT_EQ(interp.program().lines().back().number, 64100);
  EXPECT_EQ(interp.program().lines().back().text, " GOTO 64100");
}

TEST_F(StatementTest, WaitLetsTimePassInSlices) {
  EXPECT_EQ(type({"WAIT 250"}), "");
  EXPECT_EQ(host.waited_ms, 250u);
  EXPECT_EQ(host.wait_calls, 3);
  EXPECT_EQ(interp.last_value(), 250u);
}

TEST_F(StatementTest, WaitIsBounded) {
  EXPECT_EQ(type({"WAIT 100000"}), "Warning! 100000 ms wait exceeds limit (reset to 60000)\n");
  EXPECT_EQ(host.waited_ms, 60000u);
}

TEST_F(StatementTest, WaitEndsWhenTheServerStops) {
  host.allow_wait = false;
  type({"WAIT 5000"});
  EXPECT_EQ(host.wait_calls, 1);
  EXPECT_EQ(interp.last_value(), 100u);
}

TEST_F(StatementTest, NegativeWaitReturnsAtOnce) {
  type({"WAIT 0-5"});
  EXPECT_EQ(host.wait_calls, 0);
}

TEST_F(StatementTest, WaitUsage) {
  EXPECT_EQ(type({"WAIT"}),
            "Error: Unexpected token - expected an integer expression\n"
            "Error: Syntax Error - Usage: WAIT <ms>\n");
  EXPECT_EQ(last_error(), 260);
}

TEST_F(StatementTest, VersionPrintsTheLineAndKeepsTheBuildNumber) {
  EXPECT_EQ(type({"VERSION"}), "Quellwork IDE Ostrel v11.7 (test build)\n");
  EXPECT_EQ(interp.last_value(), 13u);
}

TEST_F(StatementTest, DefaultVersionLineNamesTheProgram) {
  std::string line = default_version_line();
  EXPECT_EQ(line.rfind("Quellwork IDE Ostrel v11.7 (", 0), 0u);
  EXPECT_NE(line.find(" - probeserver_script_tests build 13)"), std::string::npos) << line;
}

TEST_F(StatementTest, Connections) {
  EXPECT_EQ(type({"CONNECTIONS"}), "Error: Couldn't report connection state\n");
  host.report =
      "1 Telnet connections created\n1 Telnet connections active\n0 RPC connections created\n"
      "0 RPC connections active";
  EXPECT_EQ(type({"CONNECTIONS"}), host.report + "\n");
  host.report = std::string(300, 'x');
  EXPECT_EQ(type({"CONNECTIONS"}), "Error: Couldn't report connection state\n");
}

TEST_F(StatementTest, ExitClosesProbesAndAsksToStop) {
  EXPECT_EQ(interp.execute_line("EXIT\n"), 1);
  EXPECT_EQ(host.probes_closed, 1);
  EXPECT_EQ(interp.execute_line("QUIT\n"), 0);
  EXPECT_EQ(interp.execute_line("IF 1 THEN QUIT\n"), 1);
  EXPECT_EQ(interp.execute_line("IF 1 THEN END\n"), 1);
  EXPECT_EQ(host.probes_closed, 1);
}

TEST_F(StatementTest, GotoTypedAtThePromptIsTakenAfterTheFirstLineOfTheNextRun) {
  type({"10 PRINT 1", "20 PRINT 2", "30 PRINT 3"});
  EXPECT_EQ(type({"GOTO 30", "RUN"}), "1\n3\n");
}

TEST_F(StatementTest, StopsWhenTheHostStops) {
  struct StoppingHost : FakeHost {
    bool keep_running() override { return --lines_left > 0; }
    int lines_left = 5;
  } stopping;
  ScriptInterpreter looping(stopping);
  looping.bind_variables(&vars);
  looping.execute_line("10 a% = a% + 1\n");
  looping.execute_line("20 GOTO 10\n");
  looping.execute_line("RUN\n");
  EXPECT_EQ(var('a'), 2);
}

}  // namespace
}  // namespace quiver::script::testing
