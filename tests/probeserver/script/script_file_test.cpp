/*
 * Checks scripts that live in files: runs asked for over RPC, LOAD and SAVE, the file parser and
 * the output buffer behind RPC replies. The rpc() helper writes a script into a temporary folder,
 * fills in the four values and runs it on the fixture's interpreter. The reply carries the status,
 * the text and the changed values. The tests also look at the console text, the last error and the
 * stored program.
 */
#include "script_fixture.h"
#include "temp_dir.h"

#include "probeserver/script/program_file.h"
#include "probeserver/script/session_entry.h"

namespace quiver::script::testing {
namespace {

class ScriptFileTest : public ScriptTest
{
protected:
    RpcScriptReply rpc(const std::string &script, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0,
                       std::int32_t d = 0)
    {
        RpcScriptRequest request;
        // Scripts run through this helper read THIS as 2.
        request.probe = 2;
        request.core = 1;
        request.script_file = dir.write("script.txt", script);
        request.values[0] = a;
        request.values[1] = b;
        request.values[2] = c;
        request.values[3] = d;
        return run_rpc_script(interp, request);
    }

    // The script folder and the test's own files share one directory, so the absolute names given
    // to LOAD and SAVE lie inside the script folder.
    void SetUp() override { host.folder = dir.path(); }

    TempDir dir;
};

TEST_F(ScriptFileTest, RpcScriptReturnsVariablesAndOutput)
{
    RpcScriptReply reply = rpc("10 PRINT \"in \";a%;\" \";b%;\" \";c%;\" \";d%\n"
                               "20 a% = a% + b%\n"
                               "30 d% = THIS * 10\n"
                               "40 PRINT \"done\"\n",
                               1, 2, 3, 4);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.output, "in 1 2 3 4\ndone\n");
    EXPECT_EQ(reply.values[0], 3);
    EXPECT_EQ(reply.values[1], 2);
    EXPECT_EQ(reply.values[2], 3);
    EXPECT_EQ(reply.values[3], 20);
    // Console output is not disturbed, and the program stays stored.
    EXPECT_EQ(out, "");
    EXPECT_EQ(interp.program().size(), 4u);
    EXPECT_FALSE(interp.output().buffer_mode());
}

TEST_F(ScriptFileTest, UnnumberedScriptRunsItsFirstLineOnly)
{
    RpcScriptReply reply = rpc("PRINT \"first\"\nPRINT \"second\"\n");
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.output, "Error: Line number 0 already exists\nfirst\n");
}

TEST_F(ScriptFileTest, UnnumberedRepeatIsNotARunningProgram)
{
    RpcScriptReply reply = rpc("REPEAT\n");
    EXPECT_EQ(reply.output, "Error: Unsupported with current settings\n");
    EXPECT_EQ(last_error(), 240);
}

TEST_F(ScriptFileTest, BufferKeepsOnlyTextAfterTheLastFlush)
{
    // 200 lines of 100 characters: the buffer is emptied after 163 lines.
    std::string line(99, 'x');
    RpcScriptReply reply = rpc("10 FOR i% = 1 TO 200\n20 PRINT \"" + line + "\"\n30 NEXT i%\n");
    // The 37 lines after the last flush are left: 37 * 100 = 3700 characters.
    EXPECT_EQ(reply.output.size(), 3700u);
    // The kept text starts at the beginning of a line, so the flush did not split one.
    EXPECT_EQ(reply.output.substr(0, 100), line + "\n");
}

TEST_F(ScriptFileTest, MessageLongerThanTheBufferIsCut)
{
    ScriptOutput output;
    std::string sent;
    // A size of 16 leaves room for 15 characters.
    output.set_buffer(16, [&sent](std::string_view text) {
        sent.append(text);
        return true;
    });
    output.write("abc");
    // The 40 characters do not fit behind "abc", so "abc" is sent first and the new text is then
    // cut to 15.
    output.write(std::string(40, 'y'));
    EXPECT_EQ(sent, "abc");
    EXPECT_EQ(output.buffered(), std::string(15, 'y'));
    // The buffer is full with 15 characters, so one more sends them and starts again.
    output.write("z");
    EXPECT_EQ(sent, "abc" + std::string(15, 'y'));
    EXPECT_EQ(output.buffered(), "z");
}

TEST_F(ScriptFileTest, MissingScriptFileIs144)
{
    RpcScriptRequest request;
    // The failure is reported on the console, while the reply carries only the status.
    request.script_file = dir.file("absent.txt");
    RpcScriptReply reply = run_rpc_script(interp, request);
    EXPECT_EQ(reply.status, 144);
    EXPECT_EQ(reply.output, "");
    EXPECT_EQ(out, "Error: Could not open script file ('" + request.script_file + "')\n");
    EXPECT_EQ(last_error(), 144);
}

TEST_F(ScriptFileTest, MissingInputFileIs144)
{
    RpcScriptRequest request;
    request.input_file = dir.file("absent-input.txt");
    // The script itself is good, but the missing input file ends the request before any line is
    // stored.
    request.script_file = dir.write("s.txt", "10 PRINT 1\n");
    RpcScriptReply reply = run_rpc_script(interp, request);
    EXPECT_EQ(reply.status, 144);
    EXPECT_EQ(out, "Error: Could not open script input file '" + request.input_file + "'\n");
    EXPECT_TRUE(interp.program().empty());
}

TEST_F(ScriptFileTest, PayloadHoldsTwoTerminatedNames)
{
    // The input file name comes first and the script name second, each ended by a zero byte.
    const std::uint8_t payload[] = {'i', 'n', 0, 's', '.', 't', 'x', 't', 0};
    RpcScriptRequest request;
    ASSERT_TRUE(parse_rpc_script_payload(payload, request));
    EXPECT_EQ(request.input_file, "in");
    EXPECT_EQ(request.script_file, "s.txt");
    // An empty input name is followed by a script name without its zero byte, which is refused.
    const std::uint8_t unterminated[] = {0, 's'};
    EXPECT_FALSE(parse_rpc_script_payload(unterminated, request));
    EXPECT_FALSE(parse_rpc_script_payload({}, request));
}

TEST_F(ScriptFileTest, SaveThenLoadGivesTheSameProgram)
{
    // The typed lines end in a carriage return or in nothing; the saved file has one newline after
    // each, in number order.
    type({"10 PRINT \"a\"\r", "20 GOTO 10", "5 REM first"});
    std::string path = dir.file("saved.bas");
    EXPECT_EQ(type({"SAVE \"" + path + "\""}), "Saving \"" + path + "\"\n");
    EXPECT_EQ(TempDir::read(path), "5 REM first\n10 PRINT \"a\"\n20 GOTO 10\n");
    // The listing from before NEW is the yardstick for the loaded program.
    std::string listed = type({"LIST"});
    type({"NEW"});
    EXPECT_EQ(type({"LOAD \"" + path + "\""}), "Loading \"saved.bas\"\n");
    EXPECT_EQ(type({"LIST"}), listed);
}

TEST_F(ScriptFileTest, LoadAddsAndReportsDuplicates)
{
    std::string path = dir.write("prog.bas", "\n  10 PRINT 1\n"
                                             "continued without number\n"
                                             "20 PRINT 2");
    // LOAD adds to the stored program, so this line must survive it.
    type({"30 PRINT 3"});
    EXPECT_EQ(type({"LOAD \"" + path + "\""}), "Loading \"prog.bas\"\nError: Line number 10 already exists\n");
    EXPECT_EQ(type({"LIST"}), "10 PRINT 1\n20 PRINT 2\n30 PRINT 3\n\n");
    EXPECT_EQ(type({"RUN"}), "1\n2\n3\n");
}

TEST_F(ScriptFileTest, LoadAndSaveErrors)
{
    EXPECT_EQ(type({"LOAD"}), "Error: LOAD <\"FILENAME\">: Loads a script from the script folder\n");
    EXPECT_EQ(last_error(), 514);
    EXPECT_EQ(type({"LOAD \"" + dir.file("none.bas") + "\""}),
              "Loading \"none.bas\"\nError: Bad file given to LOAD command\n");
    EXPECT_EQ(last_error(), 514);
    EXPECT_EQ(type({"SAVE \"\""}), "Error: SAVE <\"FILENAME\">: Saves a script to the script folder\n");
    EXPECT_EQ(last_error(), 515);
    std::string bad = dir.file("no/such/dir/x.bas");
    EXPECT_EQ(type({"SAVE \"" + bad + "\""}),
              "Saving \"" + bad + "\"\nError: Could not open file '" + bad + "' to write\n");
    EXPECT_EQ(last_error(), 515);
}

TEST(ProgramFile, ReadsNumbersTheWayTheLoaderDoes)
{
    // Blank lines are skipped and a minus sign is read as part of the number. A line that holds
    // only a number gets empty text.
    auto lines = parse_program_file("10 A\n\n  -3 B\nC\n  20", 1023);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].has_number);
    EXPECT_EQ(lines[0].number, 10);
    EXPECT_EQ(lines[0].text, " A\n");
    EXPECT_EQ(lines[1].number, -3);
    EXPECT_EQ(lines[1].text, " B\n");
    EXPECT_FALSE(lines[2].has_number);
    EXPECT_EQ(lines[2].text, "C\n");
    EXPECT_EQ(lines[3].number, 20);
    EXPECT_EQ(lines[3].text, "");
}

TEST(ProgramFile, LongLineContinuesAsTheNextOne)
{
    // The limit of 4 counts the text after the number, so the ten x are split 3, 4 and 3. The
    // pieces after the first have no number.
    auto lines = parse_program_file("1 " + std::string(10, 'x') + "\n", 4);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, " xxx");
    EXPECT_FALSE(lines[1].has_number);
    EXPECT_EQ(lines[1].text, "xxxx");
    EXPECT_EQ(lines[2].text, "xxx\n");
}

// A slash, a backslash and a drive colon each end the folder part.
TEST(ProgramFile, LastPathComponent)
{
    EXPECT_EQ(last_path_component("a/b/c.bas"), "c.bas");
    EXPECT_EQ(last_path_component("a\\b\\c.bas"), "c.bas");
    EXPECT_EQ(last_path_component("C:c.bas"), "c.bas");
    EXPECT_EQ(last_path_component("c.bas"), "c.bas");
}

} // namespace
} // namespace quiver::script::testing
