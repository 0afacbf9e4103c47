/*
 * Manages the slots of terminal sessions and runs their lines. A slot has to be taken before lines
 * run on it and released afterwards. Taking and releasing lock the server themselves, while
 * running a line relies on the lock its caller holds.
 */
#include "probeserver/server/terminal_session.h"

#include "probeserver/server/session_binding.h"

namespace quiver::server {

std::optional<std::size_t> TerminalSlot::take(ServerContext &server, VariableBlock *variables)
{
    std::lock_guard guard(server.lock);
    const std::optional<std::size_t> slot = server.terminalSessions.allocate();
    if (!slot)
        return std::nullopt;
    ProbeSession &session = server.terminalSessions[*slot];
    session.threadId = std::this_thread::get_id();
    // This may point into the slot itself, which works because the table's array never moves its
    // elements.
    session.variables = variables ? variables : &session.ownVariables;
    session.interpreterState = server.interpreter.createSessionState();
    return slot;
}

void TerminalSlot::release(ServerContext &server, std::size_t slot)
{
    std::lock_guard guard(server.lock);
    server.probes.sessionEnded();
    server.terminalSessions.release(slot);
}

int executeTerminalLine(ServerContext &server, std::size_t slot, const std::string &line, OutputSink &output,
                        SessionControl *control)
{
    ProbeSession &session = server.terminalSessions[slot];
    bindSession(server, session);
    ScriptSession script{*session.variables, session.interpreterState.get(), session.probeIndex, session.coreIndex,
                         control};
    const int result = server.interpreter.executeLine(line, script, output);
    // Ends what bindSession began, so the next session to get the lock does not inherit this one's
    // CSW.
    restoreSessionCsw(server, session);
    return result;
}

} // namespace quiver::server
