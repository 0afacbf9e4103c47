#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "probeserver/script/script_output.h"
#include "probeserver/script/token_codes.h"

namespace quiver::script {

// Cuts one line into tokens. The tokenizer keeps its own copy of the line, so
// a statement may change the program (and free the line it came from) while
// its tokens are still being read.
class Tokenizer
{
public:
    static constexpr std::size_t kMaxStringLength = 1025;

    explicit Tokenizer(ScriptOutput &output) : output_(output) {}

    // Starts a new line: clears the current token and the statement keyword,
    // puts the cursor at the start and reads the first token.
    Token start_line(std::string_view text);
    // Reads the next token at the cursor and makes it current.
    Token next_token();

    Token current() const { return current_; }
    std::uint32_t number() const { return number_; }
    const std::string &string_value() const { return string_; }
    int variable_index() const { return variable_; }
    Token statement_keyword() const { return statement_keyword_; }

private:
    Token read_token();
    bool read_operator(const char *p);
    bool read_string(const char *p);

    ScriptOutput &output_;
    std::string line_;
    std::size_t cursor_ = 0;
    Token current_ = Token::NotFound;
    std::uint32_t number_ = 0;
    std::string string_;
    int variable_ = 0;
    Token statement_keyword_ = Token::NotFound;
};

} // namespace quiver::script
