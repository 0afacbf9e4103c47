/*
 * Answers console lines and script runs without executing any statement. A line is trimmed and
 * then ends as nothing, as a stop request or as an error; a script run checks that its files open
 * and then reports that it is unsupported. Failures are written to the output sink and, where a
 * variable block is at hand, stored as a code in its last-error variable.
 */
#include "probeserver/common/line_interpreter.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace quiver::server {

namespace {

constexpr std::int32_t kTokenNotACommand = 272;

// The result is a view into the caller's text, not a copy: "  exit \r\n" becomes "exit".
std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\0'))
        line.remove_suffix(1);
    return line;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // toupper is undefined for negative values, so the characters go through unsigned char
        // first.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

int UnknownCommandInterpreter::executeLine(std::string_view line, ScriptSession &session, OutputSink &output)
{
    const std::string_view statement = trimmed(line);
    // Leaves before the last-error variable is touched, so a blank line keeps an earlier code.
    if (statement.empty())
        return 0;
    if (equalsIgnoringCase(statement, "EXIT"))
        return 1;
    output.write("Error: Token was not a command name\n");
    session.variables[kLastErrorVariable] = kTokenNotACommand;
    return 0;
}

probe::Status UnknownCommandInterpreter::runFile(ScriptFileRun &run, OutputSink &output)
{
    // Checked before the script file, so when neither opens only this one is reported.
    if (!run.inputFile.empty() && !std::ifstream(run.inputFile)) {
        output.write("Error: Could not open script input file '" + run.inputFile + "'\n");
        if (run.variables)
            (*run.variables)[kLastErrorVariable] = probe::status::kScriptFileNotOpened;
        return probe::status::kScriptFileNotOpened;
    }
    if (!std::ifstream(run.scriptFile)) {
        output.write("Error: Could not open script file ('" + run.scriptFile + "')\n");
        if (run.variables)
            (*run.variables)[kLastErrorVariable] = probe::status::kScriptFileNotOpened;
        return probe::status::kScriptFileNotOpened;
    }
    output.write("Error: " + std::string(probe::statusText(probe::status::kUnsupported)) + "\n");
    if (run.variables)
        (*run.variables)[kLastErrorVariable] = probe::status::kUnsupported;
    return probe::status::kUnsupported;
}

} // namespace quiver::server
