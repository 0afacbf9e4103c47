/*
 * Gives script tests an interpreter whose host is under the test's control and whose output lands
 * in a string. The fixture binds a variable block and an output sink before the test body runs.
 * Tests then feed lines through type() and read results from the returned text or from the block.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "probeserver/script/interpreter.h"

namespace quiver::script::testing {

// A host with a manual clock: WAIT advances it instead of sleeping.
class FakeHost : public ScriptHost
{
public:
    std::string status_text(std::uint8_t status) override
    {
        switch (status) {
        case 5:
            return "Wire Ack Fault - target connected?";
        case 240:
            return "Unsupported with current settings";
        default:
            return ScriptHost::status_text(status);
        }
    }
    bool connection_report(std::string &text) override
    {
        // An empty report means there is none, and text is left untouched.
        if (report.empty())
            return false;
        text = report;
        return true;
    }
    std::string version_line() override { return "Quellwork IDE Ostrel v11.7 (test build)"; }
    void close_all_probes() override { ++probes_closed; }
    // Time moves on even when allow_wait is false and the wait reports failure.
    bool wait(std::uint32_t ms) override
    {
        now_ms += ms;
        waited_ms += ms;
        ++wait_calls;
        return allow_wait;
    }
    // Derived from the same clock: 5000 ms are 5,000,000 ticks, which at a million ticks per
    // second is 5 s.
    std::uint64_t counter() override { return now_ms * 1000; }
    std::uint64_t counter_frequency() override { return 1'000'000; }
    std::filesystem::path script_folder() override { return folder; }

    std::uint64_t now_ms = 5'000;
    std::uint64_t waited_ms = 0;
    int wait_calls = 0;
    bool allow_wait = true;
    int probes_closed = 0;
    std::string report;
    std::filesystem::path folder; // empty: the current directory
};

// An interpreter bound to its own variable block, with output captured.
class ScriptTest : public ::testing::Test
{
protected:
    ScriptTest()
    {
        interp.bind_variables(&vars);
        interp.set_standard_output([this](std::string_view text) { out.append(text); });
        interp.use_standard_output();
    }

    // Feeds lines as a console would and returns what they printed.
    std::string type(std::initializer_list<std::string_view> lines)
    {
        out.clear();
        for (auto line : lines)
            interp.execute_line(line);
        return out;
    }

    // 'a' is slot 0 and 'z' slot 25; other characters are not valid here.
    std::int32_t var(char name) const { return vars[static_cast<std::size_t>(name - 'a')]; }
    std::int32_t last_error() const { return vars[kLastErrorSlot]; }

    // host and vars stand before interp because the interpreter refers to both, so they must be
    // built first and destroyed last.
    FakeHost host;
    VariableBlock vars{};
    ScriptInterpreter interp{host};
    std::string out;
};

} // namespace quiver::script::testing
