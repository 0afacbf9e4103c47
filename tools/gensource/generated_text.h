// Text that an asset compiler writes into generated C++: outside input (paths,
// names, file contents) only ever reaches the source escaped or checked, so it
// can never end a comment or a string early and add code of its own.
#pragma once

#include <string>
#include <string_view>

namespace Quiver::Generated {

// A C++ string literal, quotes included: quote and backslash escaped, control
// and non-ASCII bytes as three-digit octal escapes.
std::string stringLiteral(std::string_view text);

// The text for a "//" comment, on one line: backslash, control and non-ASCII
// bytes as octal escapes, so no newline or line-ending backslash can end the
// comment early or splice the next line into it.
std::string commentText(std::string_view text);

// A name generated code can declare: a letter or "_", then letters, digits
// and "_". Keywords ("class"), alternative tokens ("and", "not") and names
// that begin with "__" or with "_" and a capital letter ("__FILE__",
// "_Pragma") are refused: no compiler takes the first two as a name, and any
// may define the last. A double underscore after the first character
// ("app__ui") is a name.
bool isIdentifier(std::string_view text);

// A keyword of C++20 or an alternative token spelled as a word.
bool isReservedWord(std::string_view text);

// Identifiers joined by "::" (e.g. "demo::images"); no leading or trailing "::".
bool isQualifiedName(std::string_view text);

} // namespace Quiver::Generated
