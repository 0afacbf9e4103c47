#include "tools/gensource/generated_text.h"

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
    return true;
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
