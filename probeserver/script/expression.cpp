// Integer expressions: unsigned 32-bit words that wrap, six precedence levels.
#include "probeserver/script/interpreter.h"

namespace quiver::script {
namespace {

// Deep parenthesis nesting would otherwise recurse without bound.
constexpr int kMaxEvalDepth = 64;

// Counts one level of nesting for as long as it lives. The destructor lowers the counter on each
// way out, including the early return for excessive depth, so a failed expression does not leave
// the count raised for the next one.
struct DepthGuard {
    explicit DepthGuard(int &depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    int &depth_;
};

} // namespace

// Does not clear pending_error_, and a failed evaluation returns 0 just like a real zero, so the
// caller has to look at the pending error to tell the two apart.
std::uint32_t ScriptInterpreter::eval_expression()
{
    return eval_or();
}

std::uint32_t ScriptInterpreter::eval_or()
{
    // Parentheses come back through this level, so counting here bounds the whole recursive chain.
    // The outermost call takes the count to 1, so 63 nested parentheses still pass and the 64th
    // reaches 65 and fails.
    DepthGuard guard(eval_depth_);
    if (eval_depth_ > kMaxEvalDepth) {
        pending_error_ = kCliSyntaxError;
        return 0;
    }
    std::uint32_t value = eval_and();
    while (tokens_.current() == Token::LogicalOr) {
        tokens_.next_token();
        // The right side is evaluated before the test and even when the left is already non-zero,
        // since evaluating it is what moves the tokenizer past it. Any command in it therefore
        // runs as well. 5 OR 0 gives 1, while a lone 5 passes through as 5.
        std::uint32_t rhs = eval_and();
        value = (value != 0 || rhs != 0) ? 1 : 0;
    }
    return value;
}

std::uint32_t ScriptInterpreter::eval_and()
{
    std::uint32_t value = eval_not_operand();
    while (tokens_.current() == Token::LogicalAnd) {
        tokens_.next_token();
        // No short circuit here either: with a left side of 0 the right operand must still be
        // consumed, or its tokens would be left for the caller.
        std::uint32_t rhs = eval_not_operand();
        value = (value != 0 && rhs != 0) ? 1 : 0;
    }
    return value;
}

// '!' complements every bit, so !1 is non-zero; only this level takes it.
std::uint32_t ScriptInterpreter::eval_not_operand()
{
    // Only the parity of the operators matters, so !!5 is 5. The operand is a whole relation: !1
    // == 2 first compares 1 with 2, gets 0, and then yields 0xFFFFFFFF.
    bool invert = false;
    while (tokens_.current() == Token::LogicalNot) {
        invert = !invert;
        tokens_.next_token();
    }
    std::uint32_t value = eval_relation();
    return invert ? ~value : value;
}

std::uint32_t ScriptInterpreter::eval_relation()
{
    std::uint32_t value = eval_additive();
    // Comparisons chain from left to right on the 0 or 1 of the previous one: 3 > 2 > 1 becomes 1
    // > 1, which is 0.
    for (;;) {
        Token op = tokens_.current();
        if (op != Token::Lt && op != Token::Lte && op != Token::Gt && op != Token::Gte && op != Token::Eq &&
            op != Token::Ne) {
            return value;
        }
        tokens_.next_token();
        std::uint32_t rhs = eval_additive();
        bool result = false;
        switch (op) {
        // Operands are unsigned, so 0 - 1 < 1 is false: the left side has wrapped to 0xFFFFFFFF.
        case Token::Lt:
            result = value < rhs;
            break;
        case Token::Lte:
            result = value <= rhs;
            break;
        case Token::Gt:
            result = value > rhs;
            break;
        case Token::Gte:
            result = value >= rhs;
            break;
        case Token::Eq:
            result = value == rhs;
            break;
        default:
            result = value != rhs;
            break;
        }
        value = result ? 1 : 0;
    }
}

std::uint32_t ScriptInterpreter::eval_additive()
{
    std::uint32_t value = eval_multiplicative();
    // Bitwise operators and shifts share this level with plus and minus and are applied strictly
    // left to right, unlike in C: 1 | 2 + 1 is (1 | 2) + 1 = 4.
    for (;;) {
        Token op = tokens_.current();
        if (op != Token::Add && op != Token::Subtract && op != Token::BitwiseAnd && op != Token::BitwiseOr &&
            op != Token::LShift && op != Token::RShift) {
            return value;
        }
        tokens_.next_token();
        std::uint32_t rhs = eval_multiplicative();
        switch (op) {
        case Token::Add:
            value += rhs;
            break;
        case Token::Subtract:
            value -= rhs;
            break;
        case Token::BitwiseAnd:
            value &= rhs;
            break;
        case Token::BitwiseOr:
            value |= rhs;
            break;
        case Token::LShift:
            // The mask keeps the count in 0 to 31, because C++ leaves shifts by the full width or
            // more undefined. A count of 32 leaves the value unchanged and 33 shifts by one.
            value <<= (rhs & 31u);
            break;
        default:
            value >>= (rhs & 31u);
            break;
        }
    }
}

std::uint32_t ScriptInterpreter::eval_multiplicative()
{
    std::uint32_t value = eval_primary();
    for (;;) {
        Token op = tokens_.current();
        if (op != Token::Multiply && op != Token::Divide && op != Token::Modulus)
            return value;
        tokens_.next_token();
        std::uint32_t rhs = eval_primary();
        // Multiplication is handled first so that the zero test below applies only to division and
        // modulus.
        if (op == Token::Multiply) {
            value *= rhs;
        } else if (rhs == 0) {
            // Not a pending error: the message is printed, the result becomes all ones and
            // evaluation carries on with the next operator.
            print("Error: Attempted division by zero\n");
            value = 0xFFFFFFFFu;
        } else if (op == Token::Divide) {
            value /= rhs;
        } else {
            value %= rhs;
        }
    }
}

// Each token here must also be handled by run_value_command. Apart from the three it sends
// straight to the probe commands, that means a case in dispatch_branch; without one the token
// would be reported as an unexpected statement.
bool ScriptInterpreter::is_value_command(Token token)
{
    switch (token) {
    case Token::Peek32:
    case Token::Peek16:
    case Token::Peek8:
    case Token::CoreReadId:
    case Token::ProbeOpenByIndex:
    case Token::ProbeNum:
    case Token::ProbeTime:
    case Token::ProbeOpenBySerial:
    case Token::ProbeStatus:
    case Token::ProbeIsOpen:
    case Token::ProbeFirstFound:
    case Token::ProbeHasJtag:
    case Token::ProbeHasSwd:
    case Token::ProbeHasSwv:
    case Token::ProbeHasEtm:
    case Token::CoresConfigured:
    case Token::WireSwdConnect:
    case Token::WireJtagConnect:
    case Token::WireDisconnect:
    case Token::WireGetSpeed:
    case Token::WireIsConnected:
    case Token::CmInitApDp:
    case Token::CmReadDp:
    case Token::CmReadAp:
    case Token::CmClearErrors:
    case Token::CmReadReg:
    case Token::QGetNumWrites:
    case Token::TimeHostMs:
    case Token::TimeHost:
    case Token::Wait:
    case Token::LastError:
        return true;
    default:
        return false;
    }
}

std::uint32_t ScriptInterpreter::eval_primary()
{
    Token token = tokens_.current();
    switch (token) {
    case Token::Number: {
        std::uint32_t value = tokens_.number();
        tokens_.next_token();
        return value;
    }
    case Token::VarName: {
        std::uint32_t value = variable(tokens_.variable_index());
        tokens_.next_token();
        return value;
    }
    case Token::This:
        tokens_.next_token();
        return this_probe_;
    case Token::LeftParen: {
        tokens_.next_token();
        // Re-enters at the lowest precedence, so a parenthesis can hold a full expression, and
        // passes the depth check again.
        std::uint32_t value = eval_or();
        if (tokens_.current() != Token::RightParen)
            pending_error_ = kCliSyntaxError;
        tokens_.next_token();
        return value;
    }
    default:
        break;
    }
    if (is_value_command(token)) {
        run_value_command(token);
        // A command without arguments is still on its keyword; one with
        // arguments is on the token after them, which this read passes over.
        tokens_.next_token();
        return last_value_;
    }
    // The offending token is not consumed, so the caller still finds it as the current one.
    pending_error_ = kCliExpectedExpression;
    return 0;
}

} // namespace quiver::script
