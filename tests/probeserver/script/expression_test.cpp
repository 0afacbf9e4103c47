/*
 * Checks what script expressions evaluate to, which error they leave pending and what they print.
 * Each expression goes through eval(), which assigns it to z% and reads that variable back. Host
 * time is moved by hand, so the results of the time commands are exact.
 */
#include "script_fixture.h"

namespace quiver::script::testing {
namespace {

class ExpressionTest : public ScriptTest
{
protected:
    // Evaluates through an assignment so that the statement leaves the
    // pending error in place.
    std::uint32_t eval(const std::string &expression)
    {
        // Each call starts with empty output, so a test sees only the text of its latest
        // expression.
        out.clear();
        interp.execute_line("z% = " + expression + "\n");
        // Variables are signed; the cast lets a stored -1 compare equal to 0xFFFFFFFF.
        return static_cast<std::uint32_t>(var('z'));
    }
};

TEST_F(ExpressionTest, Table)
{
    // Equal operators group from the left: 3>2>1 is (1)>1, so 0. Values are unsigned, so 0-1 is
    // greater than 0 and shifts right with zeros. '!' flips bits: !1 is 0xFFFFFFFE, still true for
    // &&. Shift counts wrap at 32, so 1 << 33 gives 2.
    struct Case {
        const char *text;
        std::uint32_t value;
    } cases[] = {
        {"2+3*4", 14},
        {"1+2+3", 6},
        {"10-2-3", 5},
        {"8/2/2", 2},
        {"1<2<3", 1},
        {"3>2>1", 0},
        {"0-1 > 0", 1},
        {"(0-1) >> 28", 15},
        {"!0", 0xFFFFFFFFu},
        {"!!5", 5},
        {"!1", 0xFFFFFFFEu},
        {"1 && !1", 1},
        {"2 || 0", 1},
        {"0 || 0", 0},
        {"5", 5},
        {"5 && 7", 1},
        {"5 && 0", 0},
        {"1 << 33", 2},
        {"0x80000000 >> 31", 1},
        {"7 % 3", 1},
        {"6 & 3 | 8", 10},
        {"0-1+2", 1},
        {"0xFFFFFFFF * 2", 0xFFFFFFFEu},
        {"1 == 1 != 0", 1},
        {"(2+3)*4", 20},
        {"1 <= 1", 1},
        {"2 >= 3", 0},
        {"3 != 3", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(eval(c.text), c.value) << c.text;
        EXPECT_EQ(interp.pending_error(), 0u) << c.text;
        EXPECT_EQ(out, "") << c.text;
    }
}

TEST_F(ExpressionTest, VariablesAndThis)
{
    type({"a% = 40\n", "b% = 2\n"});
    EXPECT_EQ(eval("a% + b%"), 42u);
    interp.set_this(3, 1);
    EXPECT_EQ(eval("THIS * 2"), 6u);
}

TEST_F(ExpressionTest, DivisionByZeroReportsAndGoesOn)
{
    EXPECT_EQ(eval("7 / 0"), 0xFFFFFFFFu);
    EXPECT_EQ(out, "Error: Attempted division by zero\n");
    EXPECT_EQ(eval("7 % 0"), 0xFFFFFFFFu);
    EXPECT_EQ(out, "Error: Attempted division by zero\n");
    // The failed division counts as 0xFFFFFFFF, and adding 2 wraps to 1.
    EXPECT_EQ(eval("7 / 0 + 2"), 1u);
}

TEST_F(ExpressionTest, PendingErrors)
{
    EXPECT_EQ(eval("(1+2"), 3u);
    EXPECT_EQ(interp.pending_error(), 256u);
    // With the right operand missing, the left value 5 stands.
    EXPECT_EQ(eval("5 +"), 5u);
    EXPECT_EQ(interp.pending_error(), 260u);
    // '!' may not follow an arithmetic operator.
    EXPECT_EQ(eval("1 + !1"), 1u);
    EXPECT_EQ(interp.pending_error(), 260u);
}

TEST_F(ExpressionTest, DeepNestingIsASyntaxErrorNotACrash)
{
    std::string deep(2000, '(');
    eval(deep + "1");
    EXPECT_EQ(interp.pending_error(), 256u);
}

TEST_F(ExpressionTest, ValueCommandsYieldTheLastValue)
{
    host.now_ms = 1000;
    EXPECT_EQ(eval("TIMEMS"), 0u); // the first use sets the origin
    host.now_ms += 250;
    EXPECT_EQ(eval("TIMEMS + 1"), 251u);
    EXPECT_EQ(eval("TIME"), 25u);
    // 254 ms since the origin still round down to 25 centiseconds.
    host.now_ms += 4;
    EXPECT_EQ(eval("TIME"), 25u);
    host.now_ms += 1;
    EXPECT_EQ(eval("TIME"), 26u); // 255 ms round to 26 centiseconds
    // Typed at the prompt they also print themselves.
    EXPECT_EQ(out, "26\n");
    EXPECT_EQ(eval("WAIT 30"), 30u);
    EXPECT_EQ(eval("LASTERROR"), 0u);
}

TEST_F(ExpressionTest, ProbeValueCommandWithoutProbeLayerKeepsTheLastValue)
{
    // Leaves 7 as the last value. The failing PEEK32 below does not replace it, and the + 4 is not
    // added to it either.
    eval("WAIT 7");
    EXPECT_EQ(eval("PEEK32 THIS 0x100 + 4"), 7u);
    EXPECT_EQ(out, "Error: Unsupported with current settings\n");
    EXPECT_EQ(last_error(), 240);
}

} // namespace
} // namespace quiver::script::testing
