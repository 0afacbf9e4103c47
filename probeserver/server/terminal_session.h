#pragma once

#include "probeserver/server/server_context.h"

#include <optional>

namespace quiver::server {

// A console or telnet session's slot in the terminal table, taken under the
// server lock and released when the object goes.
class TerminalSlot
{
public:
    // Takes a slot; `variables` null gives the session its own block.
    static std::optional<std::size_t> take(ServerContext &server, VariableBlock *variables);
    static void release(ServerContext &server, std::size_t slot);
};

// Runs one line for a terminal session under the server lock, already held
// by the caller; a running program shares the server through `control`.
// Returns the interpreter's result.
int executeTerminalLine(ServerContext &server, std::size_t slot, const std::string &line, OutputSink &output,
                        SessionControl *control = nullptr);

} // namespace quiver::server
