#pragma once

#include "probeserver/common/variable_block.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace quiver::server {

// What the script language asks of the server (VERSION, CONNECTIONS and the
// probe-selection commands). Called under the server lock.
class ScriptHost
{
public:
    virtual ~ScriptHost() = default;

    virtual std::string versionLine() const = 0;

    // The connection counters text; false when it does not fit in `capacity`
    // characters (the text is then cut to fit).
    virtual bool connectionsReport(std::string &text, std::size_t capacity) const = 0;

    // Selects probe and core for the session served by `thread` (terminal
    // sessions first, then RPC sessions). Returns its slot index or -1.
    virtual int bindSession(std::thread::id thread, std::uint32_t probe, std::uint32_t core) = 0;

    // Whether the session served by `thread` uses this variable block.
    virtual bool sessionUsesBlock(std::thread::id thread, const VariableBlock *block) const = 0;

    // The folder that holds the probe table and the files clients name;
    // empty: the current directory.
    virtual std::filesystem::path scriptFolder() const = 0;
};

} // namespace quiver::server
