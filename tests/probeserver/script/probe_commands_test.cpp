/*
 * Checks that the interpreter hands probe keywords to its command layer and uses the value that
 * comes back. A recorder stands in for that layer: it notes each token and, for PEEK32, takes the
 * arguments from the interpreter's own token stream. The value it sets as the last value becomes
 * the value of the expression. The tests compare the recorded tokens, the printed text and the
 * variables.
 */
#include <vector>

#include "probeserver/script/keyword_table.h"
#include "script_fixture.h"

namespace quiver::script::testing {
namespace {

// Records the commands it is given; PEEK32 reads its arguments the way the
// probe layer will (THIS or probe and core, then an address) and "reads"
// address + 1.
class RecordingCommands : public ProbeCommands
{
public:
    void run(ScriptInterpreter &interpreter, Token command) override
    {
        seen.push_back(command);
        // Other commands are only noted; their arguments stay unread.
        if (command != Token::Peek32)
            return;
        Tokenizer &tokens = interpreter.tokens();
        // eval_expression() starts at the token already fetched. THIS must therefore be stepped
        // over, while a number is already the start of the probe expression.
        if (tokens.next_token() == Token::This) {
            tokens.next_token();
        } else {
            interpreter.eval_expression();
            interpreter.eval_expression();
        }
        std::uint32_t address = interpreter.eval_expression();
        // Errors in the expressions above stay pending until this point. On an error the last
        // value is left as it was.
        if (interpreter.report_pending("Usage: PEEK32 {[THIS] | [<ProbeIndex> <CoreIndex>]} <WordAddress>\n")) {
            return;
        }
        interpreter.set_last_value(address + 1);
        // Prints only for a command typed at the prompt. Inside PRINT the value would otherwise
        // appear twice.
        if (!interpreter.program_running() && !interpreter.print_flag()) {
            interpreter.print("%8.8X\n", address + 1);
        }
    }
    std::vector<Token> seen;
};

class ProbeCommandsTest : public ScriptTest
{
protected:
    // The members are built before this body runs, so the address handed over is that of a
    // finished object.
    ProbeCommandsTest() { interp.set_probe_commands(&commands); }
    RecordingCommands commands;
};

TEST_F(ProbeCommandsTest, EveryProbeKeywordReachesTheCommandLayer)
{
    // The fixed total at the end makes a keyword that is added to or dropped from the routed set
    // show up here.
    int routed = 0;
    for (const auto &row : keyword_table()) {
        if (!is_probe_command(row.token))
            continue;
        commands.seen.clear();
        type({std::string(row.text) + "\n"});
        // An assertion that stops the test, because front() needs an element.
        ASSERT_EQ(commands.seen.size(), 1u) << row.text;
        EXPECT_EQ(commands.seen.front(), row.token) << row.text;
        ++routed;
    }
    // The keywords of the probe, wire, core and memory commands.
    EXPECT_EQ(routed, 81);
}

TEST_F(ProbeCommandsTest, KeywordsWithoutAStatementAreNotCommands)
{
    for (Token token : {Token::NumCores, Token::ProbeClose, Token::ProbeDiagnostics, Token::BreakTo, Token::Then,
                        Token::Else, Token::To}) {
        EXPECT_FALSE(is_probe_command(token)) << token_name(token);
    }
    EXPECT_EQ(type({"NUMCORES\n", "BREAKTO\n"}),
              "Error: Unexpected token 'NUMCORES' (49)\nError: Unexpected token 'BREAKTO' (135)\n");
    EXPECT_TRUE(commands.seen.empty());
}

TEST_F(ProbeCommandsTest, ValueCommandTakesItsArgumentsAsWholeExpressions)
{
    // The + 4 belongs to the address: 0x104 is read and gives 0x105.
    EXPECT_EQ(type({"a% = PEEK32 THIS 0x100 + 4\n"}), "00000105\n");
    EXPECT_EQ(var('a'), 0x105);
    // Three expressions follow each other without separators: probe 1, core 0 and address 8 * 2 =
    // 16, which reads as 0x11.
    EXPECT_EQ(type({"b% = PEEK32 1 0 8 * 2\n"}), "00000011\n");
    EXPECT_EQ(var('b'), 0x11);
}

TEST_F(ProbeCommandsTest, ValueCommandInPrintDoesNotPrintItself)
{
    EXPECT_EQ(type({"PRINT ~(PEEK32 THIS 4)\n"}), "0x00000005\n");
}

TEST_F(ProbeCommandsTest, BranchRunsTheCommand)
{
    EXPECT_EQ(type({"IF 1 THEN PEEK32 THIS 0x10\n"}), "00000011\n");
    EXPECT_EQ(commands.seen.back(), Token::Peek32);
}

// PEEK16 and PEEK8 are branch statements without an action; as value
// commands in an expression they still read.
TEST_F(ProbeCommandsTest, BranchPeek16AndPeek8DoNothing)
{
    commands.seen.clear();
    EXPECT_EQ(type({"IF 1 THEN PEEK16 THIS 0x10\n", "IF 0 THEN PRINT 1 ELSE PEEK8 1 0 4\n"}), "");
    EXPECT_TRUE(commands.seen.empty());
    // Each command is recorded once and in the order typed.
    type({"a% = PEEK16 THIS 2\n", "b% = PEEK8 THIS 2\n"});
    EXPECT_EQ(commands.seen, (std::vector<Token>{Token::Peek16, Token::Peek8}));
}

TEST_F(ProbeCommandsTest, ValueCommandInAConditionPassesOverThen)
{
    // Typed at the prompt the value command also prints what it read.
    EXPECT_EQ(type({"IF PEEK32 THIS 4 THEN PRINT \"yes\" ELSE PRINT \"no\"\n"}), "00000005\nyes\n");
    // The recorder's sum wraps from 0xFFFFFFFF to 0, which makes the condition false.
    EXPECT_EQ(type({"IF (PEEK32 THIS 0xFFFFFFFF) THEN PRINT \"yes\" ELSE PRINT \"no\"\n"}), "00000000\nno\n");
}

TEST_F(ProbeCommandsTest, CommandReportsItsUsage)
{
    // The missing address gives two messages, one from the expression and one with the usage, and
    // leaves 260 as the last error.
    EXPECT_EQ(type({"PEEK32 THIS\n"}), "Error: Unexpected token - expected an integer expression\n"
                                       "Error: Syntax Error - Usage: PEEK32 {[THIS] | [<ProbeIndex> <CoreIndex>]} "
                                       "<WordAddress>\n");
    EXPECT_EQ(last_error(), 260);
}

} // namespace
} // namespace quiver::script::testing
