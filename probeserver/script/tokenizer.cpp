/*
 * Reads tokens at a cursor by trying spellings in a fixed order: number, operator, letter-percent
 * variable, quoted string, keyword and last the watch letters. start_line() copies the line and
 * resets the state; each later next_token() call moves cursor_ past what it matched. The value of
 * a token lies in number_, string_ or variable_ and stays until the next token of that kind
 * replaces it. At an error the cursor stays on the bad character, so another call meets the same
 * error again.
 */
#include "probeserver/script/tokenizer.h"

#include <cctype>
#include <cstring>

#include "probeserver/script/keyword_table.h"
#include "probeserver/script/number_parse.h"

namespace quiver::script {
namespace {

struct OperatorSpelling {
    const char *text;
    Token token;
};

// Two-character forms come first so that "<=" is never read as "<" "=".
constexpr OperatorSpelling kOperators[] = {
    {"&&", Token::LogicalAnd}, {"||", Token::LogicalOr}, {"!=", Token::Ne},        {"<=", Token::Lte},
    {"<<", Token::LShift},     {">=", Token::Gte},       {">>", Token::RShift},    {"==", Token::Eq},
    {"+", Token::Add},         {"-", Token::Subtract},   {"!", Token::LogicalNot}, {"&", Token::BitwiseAnd},
    {"|", Token::BitwiseOr},   {"*", Token::Multiply},   {"/", Token::Divide},     {"%", Token::Modulus},
    {"(", Token::LeftParen},   {")", Token::RightParen}, {"<", Token::Lt},         {">", Token::Gt},
    {"~", Token::Hex},         {",", Token::Comma},      {";", Token::Semicolon},  {"=", Token::Assign},
};

// The '\0' case also covers the end of the stored text, which c_str() terminates, so scans that
// test this stop inside the buffer.
bool is_line_end(char c)
{
    return c == '\0' || c == '\n' || c == '\r';
}

} // namespace

Token Tokenizer::start_line(std::string_view text)
{
    line_.assign(text.data(), text.size());
    cursor_ = 0;
    current_ = Token::NotFound;
    statement_keyword_ = Token::NotFound;
    return next_token();
}

Token Tokenizer::next_token()
{
    current_ = read_token();
    return current_;
}

// The first match in table order wins. On a match this moves the cursor and sets current_, which
// read_token() then returns; otherwise both stay as they were.
bool Tokenizer::read_operator(const char *p)
{
    for (const auto &op : kOperators) {
        std::size_t n = std::strlen(op.text);
        if (std::strncmp(p, op.text, n) == 0) {
            cursor_ += n;
            current_ = op.token;
            return true;
        }
    }
    return false;
}

bool Tokenizer::read_string(const char *p)
{
    // n is an offset from the opening quote: for "ab" it stops at 3, so two characters are stored
    // and the cursor moves by 4. A string of exactly kMaxStringLength characters still passes.
    std::size_t n = 1;
    while (n <= kMaxStringLength && !is_line_end(p[n]) && p[n] != '"')
        ++n;
    if (p[n] != '"') {
        output_.print("Error: End of string not found\n");
        return false;
    }
    string_.assign(p + 1, n - 1);
    cursor_ += n + 1;
    return true;
}

Token Tokenizer::read_token()
{
    const char *text = line_.c_str();
    while (text[cursor_] == ' ')
        ++cursor_;
    const char *p = text + cursor_;
    char c = *p;

    if (is_line_end(c))
        return Token::Eol;

    if (std::isdigit(static_cast<unsigned char>(c))) {
        cursor_ += parse_unsigned(p, number_);
        return Token::Number;
    }

    if (read_operator(p))
        return current_;

    // Tested before keywords, so a letter followed by '%' is read as a variable. Case does not
    // matter: a% and A% both give index 0, z% gives 25.
    if (std::isalpha(static_cast<unsigned char>(c)) && p[1] == '%') {
        variable_ = std::tolower(static_cast<unsigned char>(c)) - 'a';
        cursor_ += 2;
        return Token::VarName;
    }

    if (c == '"' && read_string(p))
        return Token::String;

    KeywordMatch match = keyword_lookup(p);
    if (match.token != Token::NotFound) {
        cursor_ += match.consumed;
        // Only the first keyword of a line is kept; the watch letters below depend on it.
        if (statement_keyword_ == Token::NotFound)
            statement_keyword_ = match.token;
        return match.token;
    }

    if (statement_keyword_ == Token::CmWatchSet) {
        if (c == 'R' || c == 'r') {
            cursor_ += 1;
            return p[1] == 'W' ? Token::ReadWriteWatch : Token::ReadWatch;
        }
        if (c == 'W' || c == 'w') {
            cursor_ += 1;
            return Token::WriteWatch;
        }
    }

    if (std::isprint(static_cast<unsigned char>(c))) {
        output_.print("Tokenizer error - at character '%c'\n", c);
    } else {
        output_.print("Tokenizer error - at character '\\x%X'\n", static_cast<unsigned char>(c));
    }
    return Token::Error;
}

} // namespace quiver::script
