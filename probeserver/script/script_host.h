#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "probeserver/script/token_codes.h"

namespace quiver::script {

class ScriptInterpreter;

// What the interpreter needs from the server it runs in. The defaults let the
// interpreter run on its own (tests, start-up scripts before the server is up).
class ScriptHost
{
public:
    virtual ~ScriptHost() = default;

    // Text of a probe status byte. The default knows no probe layer and gives
    // the generic server-error text.
    virtual std::string status_text(std::uint8_t status);
    // The connection counters report; false when it cannot be produced.
    virtual bool connection_report(std::string &text);
    virtual std::string version_line();
    virtual std::uint32_t build_number();
    // EXIT: close every probe and release the driver libraries.
    virtual void close_all_probes() {}
    // Lets time pass during WAIT, at most `ms` milliseconds. A server releases
    // its lock here so that other sessions run. False stops the wait early.
    virtual bool wait(std::uint32_t ms);
    // High-resolution counter and its frequency (ticks per second).
    virtual std::uint64_t counter();
    virtual std::uint64_t counter_frequency();
    // Polled between program lines; false ends a running program (server stop).
    virtual bool keep_running() { return true; }
    // The folder that file names given by clients resolve in (LOAD, SAVE,
    // MEMLOAD, MEMSAVE, script runs); empty: the current directory.
    virtual std::filesystem::path script_folder() { return {}; }
};

// Runs the probe, wire, core and memory commands. Called with the command's
// keyword as the current token; reads its own arguments from the tokenizer.
class ProbeCommands
{
public:
    virtual ~ProbeCommands() = default;
    virtual void run(ScriptInterpreter &interpreter, Token command) = 0;
};

// The probe commands while no probe layer is plugged in: each one reports
// that it cannot run with the current settings.
class UnavailableProbeCommands : public ProbeCommands
{
public:
    void run(ScriptInterpreter &interpreter, Token command) override;
};

// True for the keywords whose statements belong to ProbeCommands.
bool is_probe_command(Token token);

// The version line the server prints: product, version, build stamp, the
// program's file name and the build number.
std::string default_version_line();
constexpr std::uint32_t kBuildNumber = 13;

} // namespace quiver::script
