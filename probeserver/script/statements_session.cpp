// Timing, error and server statements: WAIT, TIME, TIMEMS, LASTERROR,
// CONNECTIONS, VERSION and HELP.
#include <algorithm>

#include "probeserver/script/help_text.h"
#include "probeserver/script/interpreter.h"

namespace quiver::script {
namespace {

constexpr std::size_t kConnectionReportLimit = 256;
constexpr std::uint32_t kWaitSliceMs = 100;

} // namespace

std::uint32_t ScriptInterpreter::elapsed_ms()
{
    std::uint64_t now = host_.counter();
    if (!timer_started_) {
        timer_started_ = true;
        timer_origin_ = now;
    }
    std::uint64_t ticks = now - timer_origin_;
    std::uint64_t frequency = std::max<std::uint64_t>(host_.counter_frequency(), 1);
    std::uint64_t ms = (ticks / frequency) * 1000 + (ticks % frequency) * 1000 / frequency;
    return static_cast<std::uint32_t>(ms);
}

void ScriptInterpreter::statement_wait()
{
    tokens_.next_token();
    auto wanted = static_cast<std::int32_t>(eval_expression());
    if (report_pending("Usage: WAIT <ms>\n"))
        return;
    if (wanted > static_cast<std::int32_t>(kMaxWaitMs)) {
        print("Warning! %d ms wait exceeds limit (reset to %u)\n", wanted, kMaxWaitMs);
        wanted = static_cast<std::int32_t>(kMaxWaitMs);
    }
    std::uint32_t start = elapsed_ms();
    std::int32_t elapsed = 0;
    for (;;) {
        elapsed = static_cast<std::int32_t>(elapsed_ms() - start);
        if (elapsed >= wanted)
            break;
        auto slice = std::min(static_cast<std::uint32_t>(wanted - elapsed), kWaitSliceMs);
        if (!host_.wait(slice)) {
            elapsed = static_cast<std::int32_t>(elapsed_ms() - start);
            break;
        }
    }
    last_value_ = static_cast<std::uint32_t>(elapsed);
}

void ScriptInterpreter::statement_time(Token which)
{
    std::uint32_t ms = elapsed_ms();
    last_value_ = which == Token::TimeHostMs ? ms : static_cast<std::uint32_t>((std::uint64_t{ms} + 5) / 10);
    if (!print_flag_ && !program_running())
        print("%d\n", static_cast<std::int32_t>(last_value_));
}

void ScriptInterpreter::statement_last_error()
{
    bool labelled = tokens_.next_token() == Token::String;
    std::uint32_t code = last_error();
    if (code != 0 || labelled) {
        print("%s%s0x%X, %s\n", labelled ? tokens_.string_value().c_str() : "", labelled ? " " : "", code,
              error_text(code).c_str());
    }
    set_last_error(kCliOk);
    last_value_ = code;
}

void ScriptInterpreter::statement_connections()
{
    std::string report;
    if (!host_.connection_report(report) || report.size() >= kConnectionReportLimit) {
        print("Error: Couldn't report connection state\n");
        return;
    }
    print("%s\n", report.c_str());
}

void ScriptInterpreter::statement_version()
{
    print("%s\n", host_.version_line().c_str());
    last_value_ = host_.build_number();
}

void ScriptInterpreter::statement_help()
{
    for (const char *line : help_lines())
        print("%s\n", line);
}

} // namespace quiver::script
