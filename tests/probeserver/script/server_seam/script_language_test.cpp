/*
 * Scripts are fed to ScriptLanguage in two ways here: line by line through executeLine, and as a
 * whole file through runFile. The fixture ties one interpreter to a host, a variable block and a
 * session, and collects what is printed so a test can compare it as text. Variables live in the
 * caller's block, so results are also read from there. Two tests replace the session's control,
 * which decides between statements and during waits whether the script may go on.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "probeserver/script/server_seam/script_language.h"

namespace quiver::server {
namespace {

struct CollectingOutput final : OutputSink {
    void write(std::string_view text) override { text_.append(text); }
    std::string text_;
};

// A server whose script folder is the test's scratch folder.
struct FolderHost final : ScriptHost {
    std::string versionLine() const override { return "test"; }
    bool connectionsReport(std::string &, std::size_t) const override { return false; }
    int bindSession(std::thread::id, std::uint32_t, std::uint32_t) override { return -1; }
    bool sessionUsesBlock(std::thread::id, const VariableBlock *) const override { return false; }
    std::filesystem::path scriptFolder() const override { return ::testing::TempDir(); }
};

class ScriptLanguageTest : public ::testing::Test
{
protected:
    // The members are already built when this body runs, so the host is attached after the session
    // state was created but before the first line is executed.
    ScriptLanguageTest() { language.attachHost(host); }

    FolderHost host;
    ScriptLanguage language;
    std::unique_ptr<InterpreterSessionState> state = language.createSessionState();
    VariableBlock vars{};
    // Declared after vars and state because it is initialised from both. The third value, 2, is
    // what THIS yields in the script.
    ScriptSession session{vars, state.get(), 2, 0};
    CollectingOutput output;
};

TEST_F(ScriptLanguageTest, LinesRunWithTheSessionsVariablesAndThis)
{
    language.executeLine("10 a% = a% + THIS\r\n", session, output);
    language.executeLine("20 PRINT a%\r\n", session, output);
    language.executeLine("RUN\r\n", session, output);
    EXPECT_EQ(output.text_, "2\n");
    EXPECT_EQ(vars[0], 2);
    EXPECT_EQ(language.executeLine("EXIT\r\n", session, output), 1);
}

TEST_F(ScriptLanguageTest, ErrorsUseTheProbeStatusTexts)
{
    // Without a line number REPEAT is tried at once and refused. The error is printed and its code
    // also lands in the session's variable block.
    language.executeLine("REPEAT\n", session, output);
    EXPECT_EQ(output.text_, "Error: Unsupported with current settings\n");
    EXPECT_EQ(vars[kLastErrorVariable], 240);
}

TEST_F(ScriptLanguageTest, ScriptFileRunReturnsValues)
{
    std::string path = ::testing::TempDir() + "script_language_test.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before runFile opens it.
    std::ofstream(path) << "10 PRINT (b%+c%)\n20 d% = 9\n";
    // The values map to a%, b%, c% and d% in order, so b%+c% is 2+3 and prints 5. The assignment
    // to d% comes back in values[3].
    std::array<std::int32_t, 4> values{1, 2, 3, 4};
    ScriptFileRun run;
    run.scriptFile = path;
    run.values = &values;
    run.variables = &vars;
    run.state = state.get();
    EXPECT_EQ(language.runFile(run, output), 0);
    EXPECT_EQ(output.text_, "5\n");
    EXPECT_EQ(values[3], 9);
    std::remove(path.c_str());
}

// A session's control as the server gives it: counts the calls and stops
// the program or the wait when told to.
struct CountingControl final : SessionControl {
    // The count goes up before the comparison, so with a limit of 10 the tenth call is the first
    // to return false and the counter stops at exactly 10.
    bool betweenStatements() override { return ++statements < statementLimit; }
    bool pause(std::uint32_t ms) override
    {
        paused += ms;
        return false; // the server is stopping
    }
    int statements = 0;
    int statementLimit = 10;
    std::uint32_t paused = 0;
};

TEST_F(ScriptLanguageTest, WaitGoesThroughTheSessionsControl)
{
    CountingControl control;
    session.control = &control;
    language.executeLine("WAIT 5000\n", session, output);
    // The long wait is cut into slices of at most 100 ms. The first pause returns false, so no
    // second slice is asked for and the sum stays within one slice.
    EXPECT_GT(control.paused, 0u);
    EXPECT_LE(control.paused, 100u);
}

TEST_F(ScriptLanguageTest, RunningProgramAsksItsSessionBetweenStatements)
{
    CountingControl control;
    session.control = &control;
    // This program has no end of its own; if the control were not asked between statements, RUN
    // would loop forever.
    language.executeLine("10 GOTO 10\n", session, output);
    language.executeLine("RUN\n", session, output);
    EXPECT_EQ(control.statements, 10);

    // Each session's program asks its own control, also in a script file run.
    auto other = language.createSessionState();
    CountingControl otherControl;
    otherControl.statementLimit = 3;
    std::string path = ::testing::TempDir() + "script_language_loop.txt";
    std::ofstream(path) << "10 GOTO 10\n";
    ScriptFileRun run;
    run.scriptFile = path;
    run.variables = &vars;
    run.state = other.get();
    run.control = &otherControl;
    EXPECT_EQ(language.runFile(run, output), 0);
    EXPECT_EQ(otherControl.statements, 3);
    // Still 10 after the file run: its statements were charged to otherControl alone.
    EXPECT_EQ(control.statements, 10);
    std::remove(path.c_str());
}

} // namespace
} // namespace quiver::server
