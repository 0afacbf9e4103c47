/*
 * Feeds thousands of generated lines to one interpreter to show that no input crashes or hangs it.
 * Lines are put together from a list of script fragments; many start with a number and so go to
 * the program store, while others run at once. At fixed intervals the stored program is run and
 * later cleared, so it grows into odd mixtures in between. The host ends endless loops, and its
 * clock does not really wait.
 */
#include <random>

#include "script_fixture.h"

namespace quiver::script::testing {
namespace {

// A host whose programs stop after a budget of lines, so that generated
// programs with endless loops still finish.
class BudgetHost : public FakeHost
{
public:
    // Returns false on every 500th call. The count goes on from one program to the next, so a
    // program may get fewer lines: after 120 calls, the next stop comes 380 calls later.
    bool keep_running() override { return ++lines_run % 500 != 0; }
    long lines_run = 0;
};

// Random token soup, typed and run: whatever the input, the interpreter
// reports errors and never crashes (the sanitizers watch the memory side).
TEST(Robustness, RandomLinesNeverCrash)
{
    // Besides keywords and operators, the list holds awkward input: 4294967296 is one more than 32
    // bits can hold, the single quote opens a string without closing it, and "x" and "r" are loose
    // letters.
    static const char *const kPieces[] = {"PRINT",
                                          "IF",
                                          "THEN",
                                          "ELSE",
                                          "GOTO",
                                          "GOSUB",
                                          "RETURN",
                                          "FOR",
                                          "TO",
                                          "NEXT",
                                          "REPEAT",
                                          "UNTIL",
                                          "BREAKREPEATTO",
                                          "LET",
                                          "END",
                                          "RUN",
                                          "NEW",
                                          "LIST",
                                          "DELETELINE",
                                          "RENUMBER",
                                          "WAIT",
                                          "TIME",
                                          "TIMEMS",
                                          "LASTERROR",
                                          "THIS",
                                          "PEEK32",
                                          "CMWATCHSET",
                                          "REM",
                                          "QUIT",
                                          "a%",
                                          "b%",
                                          "z%",
                                          "0",
                                          "1",
                                          "7",
                                          "10",
                                          "20",
                                          "0x1F",
                                          "010",
                                          "4294967296",
                                          "65535",
                                          "+",
                                          "-",
                                          "*",
                                          "/",
                                          "%",
                                          "&&",
                                          "||",
                                          "!",
                                          "(",
                                          ")",
                                          "<",
                                          ">=",
                                          "==",
                                          "<<",
                                          ">>",
                                          "~",
                                          ",",
                                          ";",
                                          "=",
                                          "\"txt\"",
                                          "\"",
                                          "p.",
                                          "x",
                                          "\t",
                                          " ",
                                          "r",
                                          "RW"};
    // The fixed seed repeats the same lines on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(12345);
    // Both bounds are inclusive, hence the - 1.
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    // Zero pieces give an empty line or a bare line number.
    std::uniform_int_distribution<int> length(0, 9);
    // The small range makes repeated line numbers common and gives jumps to 7, 10 or 20 a chance
    // to find a line.
    std::uniform_int_distribution<int> number(0, 40);

    // The inherited wait() only advances the clock, so a generated WAIT with a large number takes
    // no real time.
    BudgetHost host;
    VariableBlock vars{};
    ScriptInterpreter interpreter(host);
    interpreter.bind_variables(&vars);
    std::size_t printed = 0;
    // Only the amount of text is kept; what it says is not checked.
    interpreter.set_standard_output([&printed](std::string_view text) { printed += text.size(); });
    interpreter.use_standard_output();

    for (int i = 0; i < 4000; ++i) {
        std::string line;
        // Two lines in three begin with a number. No blank follows it, so a first piece made of
        // digits lengthens it: 2 and "10" become 210.
        if (i % 3 != 0)
            line = std::to_string(number(random));
        // A blank follows only the pieces with an even count. With three pieces, the first two run
        // together and the third stands apart, as in "IFa% 7", which also tests tokens without
        // separators.
        for (int n = length(random); n > 0; --n) {
            line += kPieces[piece(random)];
            if (n % 2 == 0)
                line += ' ';
        }
        interpreter.execute_line(line + "\r\n");
        // Comes before NEW: 400 is a multiple of 50, so a program is run once more before it is
        // cleared.
        if (i % 50 == 0)
            interpreter.execute_line("RUN\n");
        if (i % 400 == 0)
            interpreter.execute_line("NEW\n");
    }
    // Guards against a test that passes because nothing reached the output.
    EXPECT_GT(printed, 0u);
}

} // namespace
} // namespace quiver::script::testing
