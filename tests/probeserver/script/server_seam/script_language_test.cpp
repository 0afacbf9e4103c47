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

class ScriptLanguageTest : public ::testing::Test {
 protected:
  ScriptLanguage language;
  std::unique_ptr<InterpreterSessionState> state = language.createSessionState();
  VariableBlock vars{};
  ScriptSession session{vars, state.get(), 2, 0};
  CollectingOutput output;
};

TEST_F(ScriptLanguageTest, LinesRunWithTheSessionsVariablesAndThis) {
  language.executeLine("10 a% = a% + THIS\r\n", session, output);
  language.executeLine("20 PRINT a%\r\n", session, output);
  language.executeLine("RUN\r\n", session, output);
  EXPECT_EQ(output.text_, "2\n");
  EXPECT_EQ(vars[0], 2);
  EXPECT_EQ(language.executeLine("EXIT\r\n", session, output), 1);
}

TEST_F(ScriptLanguageTest, ErrorsUseTheProbeStatusTexts) {
  language.executeLine("REPEAT\n", session, output);
  EXPECT_EQ(output.text_, "Error: Unsupported with current settings\n");
  EXPECT_EQ(vars[kLastErrorVariable], 240);
}

TEST_F(ScriptLanguageTest, ScriptFileRunReturnsValues) {
  std::string path = ::testing::TempDir() + "script_language_test.txt";
  std::ofstream(path) << "10 PRINT (b%+c%)\n20 d% = 9\n";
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

TEST_F(ScriptLanguageTest, WaitGoesThroughTheServersHook) {
  std::uint32_t asked = 0;
  language.setWaitHook([&asked](std::uint32_t ms) {
    asked += ms;
    return false;  // the server is stopping
  });
  language.executeLine("WAIT 5000\n", session, output);
  EXPECT_GT(asked, 0u);
  EXPECT_LE(asked, 100u);
}

TEST_F(ScriptLanguageTest, RunningProgramStopsWithTheServer) {
  int lines = 0;
  language.setRunningCheck([&lines] { return ++lines < 10; });
  language.executeLine("10 GOTO 10\n", session, output);
  language.executeLine("RUN\n", session, output);
  EXPECT_EQ(lines, 10);
}

}  // namespace
}  // namespace quiver::server
