#pragma once

#include <cstddef>
#include <span>

#include "probeserver/script/token_codes.h"

namespace quiver::script {

// One row of the keyword table: the keyword in upper case and its token.
struct ScriptKeyword {
    const char *text;
    Token token;
};

// The keyword table in lookup order, ended by a row without text. The order
// decides ties between abbreviations, so rows must stay where they are.
constexpr std::size_t kKeywordCount = 117;
extern const ScriptKeyword KeywordTable[kKeywordCount + 1];

// The rows of KeywordTable without its end row.
std::span<const ScriptKeyword> keyword_table();

struct KeywordMatch {
    Token token = Token::NotFound;
    std::size_t consumed = 0; // characters the cursor moves past (dot included)
};

// Looks a keyword up at the start of `input` (NUL-terminated). Returns
// Token::NotFound when nothing matches.
KeywordMatch keyword_lookup(const char *input);

} // namespace quiver::script
