#include "tools/gensource/generated_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace Quiver::Generated {

namespace {

void appendOctal(std::string &out, unsigned char u)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\%03o", u);
    out += escape;
}

void appendEscaped(std::string &out, std::string_view text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            appendOctal(out, u);
        } else {
            out += c;
        }
    }
}

bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierPart(char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

// The keywords of C++20 and the alternative tokens spelled as words ("and",
// "not_eq"), in ascending order for the search.
constexpr std::array<std::string_view, 92> kReservedWords = {
    "alignas",     "alignof",  "and",        "and_eq",    "asm",       "auto",         "bitand",
    "bitor",       "bool",     "break",      "case",      "catch",     "char",         "char16_t",
    "char32_t",    "char8_t",  "class",      "co_await",  "co_return", "co_yield",     "compl",
    "concept",     "const",    "const_cast", "consteval", "constexpr", "constinit",    "continue",
    "decltype",    "default",  "delete",     "do",        "double",    "dynamic_cast", "else",
    "enum",        "explicit", "export",     "extern",    "false",     "float",        "for",
    "friend",      "goto",     "if",         "inline",    "int",       "long",         "mutable",
    "namespace",   "new",      "noexcept",   "not",       "not_eq",    "nullptr",      "operator",
    "or",          "or_eq",    "private",    "protected", "public",    "register",     "reinterpret_cast",
    "requires",    "return",   "short",      "signed",    "sizeof",    "static",       "static_assert",
    "static_cast", "struct",   "switch",     "template",  "this",      "thread_local", "throw",
    "true",        "try",      "typedef",    "typeid",    "typename",  "union",        "unsigned",
    "using",       "virtual",  "void",       "volatile",  "wchar_t",   "while",        "xor",
    "xor_eq",
};
static_assert(std::is_sorted(kReservedWords.begin(), kReservedWords.end()));

// Names the compiler and its library keep: any of them may be a keyword or a
// macro there ("_Pragma", "__FILE__"). A double underscore further on
// ("app__ui") is reserved too but taken by every compiler, and generated
// names have always allowed it.
bool isReservedForTheImplementation(std::string_view text)
{
    return text.size() > 1 && text[0] == '_' && (text[1] == '_' || (text[1] >= 'A' && text[1] <= 'Z'));
}

} // namespace

std::string stringLiteral(std::string_view text)
{
    std::string out = "\"";
    appendEscaped(out, text);
    return out + "\"";
}

std::string commentText(std::string_view text)
{
    // A backslash is written as an octal escape too: one that ended the line
    // would splice the next line into the comment.
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || u < 0x20 || u >= 0x7F)
            appendOctal(out, u);
        else
            out += c;
    }
    return out;
}

bool isIdentifier(std::string_view text)
{
    if (text.empty() || !isIdentifierStart(text[0]))
        return false;
    for (char c : text) {
        if (!isIdentifierPart(c))
            return false;
    }
    return !isReservedWord(text) && !isReservedForTheImplementation(text);
}

bool isReservedWord(std::string_view text)
{
    return std::binary_search(kReservedWords.begin(), kReservedWords.end(), text);
}

bool isQualifiedName(std::string_view text)
{
    for (;;) {
        const std::size_t separator = text.find("::");
        if (!isIdentifier(text.substr(0, separator)))
            return false;
        if (separator == std::string_view::npos)
            return true;
        text.remove_prefix(separator + 2);
    }
}

} // namespace Quiver::Generated
