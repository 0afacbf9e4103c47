/*
 * Turns session messages into prefixed lines on stderr, written through WrapperFprintf. A text
 * that already carries a prefix goes out whatever its level; the others are labelled by level, and
 * script output is first framed by format_script_output. An unknown level prints nothing.
 */
#include "gdbserver/session/main/session_messages.h"

#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/processor/processor_base.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace gdbstub {

namespace {

constexpr std::size_t kMaxScriptLine = 1023;

bool has_own_prefix(const char *text, const char *letters)
{
    // The tests run left to right, so a short text is not read past its null; strchr would also
    // match the null itself, hence the first test.
    return text[0] != '\0' && std::strchr(letters, text[0]) != nullptr && text[1] != '\0' && text[2] == ':';
}

} // namespace

std::string format_script_output(const char *text)
{
    const char *star = std::strchr(text, '*');
    const std::string name = star ? std::string(text, static_cast<std::size_t>(star - text)) : std::string();
    const char *body = star ? star + 1 : text;
    std::string result = "Wc: ============= SCRIPT: " + name + " =============";
    const std::size_t opening = result.size();
    result += '\n';
    // An empty line still gets its prefix, and a final newline adds no extra line: "a\n\nb\n"
    // gives three.
    for (const char *line = body; *line != '\0';) {
        const char *end = std::strchr(line, '\n');
        const std::size_t length = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
        result += "Wc: ";
        result.append(line, length);
        result += '\n';
        line += length + (end ? 1 : 0);
    }
    std::string closing = "Wc: ============= END SCRIPT ";
    // For the name init the opening has 44 characters and the closing starts with 29, so 15 equal
    // signs are added.
    if (closing.size() < opening)
        closing.append(opening - closing.size(), '=');
    if (closing.size() > kMaxScriptLine)
        closing.resize(kMaxScriptLine);
    result += closing;
    result += '\n';
    return result;
}

void print_status_message(const char *text, int level)
{
    if (text == nullptr)
        return;
    const std::size_t length = std::strlen(text);
    if (has_own_prefix(text, "NPW")) {
        WrapperFprintf(stderr, "%s%s", text, length > 0 && text[length - 1] == '\n' ? "" : "\n");
        return;
    }
    if (has_own_prefix(text, "E")) {
        WrapperFprintf(stderr, "%s\n", text);
        return;
    }
    switch (level) {
    case 0:
        WrapperFprintf(stderr, "Wc: %s\n", text);
        break;
    case 1:
        WrapperFprintf(stderr, "Nc: %s\n", text);
        break;
    case 2:
        WrapperFprintf(stderr, "%s", format_script_output(text).c_str());
        break;
    default:
        break;
    }
}

int print_status_callback(const char *text, int level)
{
    print_status_message(text, level);
    return 0;
}

void print_exec_change(int code)
{
    // Accepts 0 up to the table size minus 2; the table's last byte is never printed as a letter.
    if (code < 0 || code >= static_cast<int>(sizeof kExecChangeLetters) - 1)
        return;
    WrapperFprintf(stderr, "X%c:\n", kExecChangeLetters[code]);
}

} // namespace gdbstub
