// PRINT and assignment.
#include "probeserver/script/interpreter.h"

namespace quiver::script {
namespace {

struct PrintFlagScope {
    explicit PrintFlagScope(bool &flag) : flag_(flag) { flag_ = true; }
    ~PrintFlagScope() { flag_ = false; }
    bool &flag_;
};

} // namespace

void ScriptInterpreter::statement_print()
{
    PrintFlagScope scope(print_flag_);
    bool hex = false;
    auto print_value = [&](std::uint32_t value) {
        if (hex) {
            print("0x%8.8X", value);
        } else {
            print("%d", static_cast<std::int32_t>(value));
        }
    };
    tokens_.next_token();
    for (;;) {
        Token token = tokens_.current();
        switch (token) {
        case Token::Eol:
        case Token::Else:
            print("\n");
            return;
        case Token::Number:
            print_value(tokens_.number());
            tokens_.next_token();
            break;
        case Token::VarName:
            print_value(variable(tokens_.variable_index()));
            tokens_.next_token();
            break;
        case Token::LeftParen:
            print_value(eval_primary());
            break;
        case Token::String:
            output_.write(tokens_.string_value());
            tokens_.next_token();
            break;
        case Token::ProbeTime:
        case Token::TimeHost:
        case Token::TimeHostMs:
            if (token == Token::ProbeTime) {
                commands_->run(*this, token);
            } else {
                statement_time(token);
            }
            print_value(last_value_);
            if (tokens_.current() == token)
                tokens_.next_token();
            break;
        case Token::Hex:
            hex = true;
            tokens_.next_token();
            break;
        case Token::Comma:
            print("\t");
            hex = false;
            tokens_.next_token();
            break;
        case Token::Semicolon:
            hex = false;
            tokens_.next_token();
            break;
        default:
            print("Error: PRINT - unexpected token %s\n", token_name(token));
            set_last_error(kCliBadPrintToken);
            return;
        }
    }
}

void ScriptInterpreter::statement_assign()
{
    if (tokens_.current() == Token::Let)
        tokens_.next_token();
    if (tokens_.current() != Token::VarName) {
        report_unexpected_token();
        return;
    }
    int index = tokens_.variable_index();
    if (tokens_.next_token() != Token::Assign) {
        print("Error: No assignment operator after variable name\n");
        return;
    }
    tokens_.next_token();
    // An incomplete expression still stores what was computed so far.
    set_variable(index, eval_expression());
}

} // namespace quiver::script
