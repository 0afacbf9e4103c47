/*
 * Supplies the answers an interpreter gets when no server overrides them, so that it can run
 * alone: generic status text, a real sleep for waiting, a steady clock for timing. It also holds
 * the stand-alone pieces around probe commands: the test that sorts keywords into that group, and
 * the handler that answers each of them with an unsupported status.
 */
#include "probeserver/script/script_host.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "probeserver/script/cli_errors.h"
#include "probeserver/script/interpreter.h"

namespace quiver::script {

std::string ScriptHost::status_text(std::uint8_t status)
{
    char text[64];
    std::snprintf(text, sizeof text, "Server error: #0x%2.2X (report to Torvane)", status);
    return text;
}

bool ScriptHost::connection_report(std::string &)
{
    return false;
}

std::string ScriptHost::version_line()
{
    return default_version_line();
}

std::uint32_t ScriptHost::build_number()
{
    return kBuildNumber;
}

bool ScriptHost::wait(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
}

std::uint64_t ScriptHost::counter()
{
    // The value is in nanoseconds, which matches the 1'000'000'000 ticks per second of
    // counter_frequency(); a host that overrides one has to override the other to keep computed
    // times right.
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

std::uint64_t ScriptHost::counter_frequency()
{
    return 1'000'000'000u;
}

void UnavailableProbeCommands::run(ScriptInterpreter &interpreter, Token)
{
    interpreter.report_status(kStatusUnsupported);
}

bool is_probe_command(Token token)
{
    int code = token_code(token);
    // Single keywords are settled before the code ranges below, so a false here holds even for a
    // code inside a range. The ranges depend on the numeric order of the token codes.
    switch (token) {
    case Token::ProbeClose:
    case Token::ProbeDiagnostics:
    case Token::CmBreakClearByIndex:
        return false;
    case Token::CoreReadId:
    case Token::This:
    case Token::MemDump:
    case Token::MemLoad:
    case Token::MemSave:
    case Token::SwoCapture:
    case Token::DebugMailboxReq:
        return true;
    default:
        break;
    }
    return (code >= token_code(Token::Peek32) && code <= token_code(Token::Poke8)) ||
           (code >= token_code(Token::ProbeList) && code <= token_code(Token::SelectProbeCore)) ||
           (code >= token_code(Token::CmInitApDp) && code <= token_code(Token::QGetNumWrites));
}

std::string default_version_line()
{
    char path[4096];
    // readlink adds no terminator, so the string is built from the returned length; on failure a
    // fixed program name is used.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "quiverserv";
    auto slash = program.find_last_of("\\/");
    if (slash != std::string::npos) {
        program.erase(0, slash + 1);
    } else if (auto colon = program.find(':'); colon != std::string::npos) {
        program.erase(0, colon + 1);
    }
    char line[512];
    std::snprintf(line, sizeof line, "Quellwork IDE Ostrel v%d.%d (%s %s - %s build %d)", 11, 7, __DATE__, __TIME__,
                  program.c_str(), static_cast<int>(kBuildNumber));
    return line;
}

} // namespace quiver::script
