/*
 * Reads commands from standard input and runs them in a terminal slot until the input ends, a
 * command asks to stop or the server stops. The slot is taken first and given back after the loop.
 * The server lock is held only while a line is executed.
 */
#include "probeserver/server/console_session.h"

#include "probeserver/server/line_reader.h"
#include "probeserver/server/output_sinks.h"
#include "probeserver/server/session_turns.h"
#include "probeserver/server/terminal_session.h"

#include <cstdio>
#include <unistd.h>

namespace quiver::server {

namespace {
constexpr std::size_t kMaxConsoleLine = 2048;
}

void runConsole(ServerContext &server)
{
    const std::optional<std::size_t> slot = TerminalSlot::take(server, &server.defaultVariables);
    if (!slot) {
        std::fputs("telnet thread exit - Maximum sessions exceeded", stderr);
        return;
    }
    LineReader reader(STDIN_FILENO, kMaxConsoleLine);
    // recv() works only on sockets, and standard input may be a terminal, pipe or file.
    reader.useRead();
    StreamOutput output(stdout);
    SessionTurns turns(server, server.terminalSessions[*slot], -1);
    std::string line;
    while (server.running()) {
        std::fputs("quiver>", stdout);
        std::fflush(stdout);
        LineReader::Result result = reader.next(line, server.runningFlag());
        // A failed read is reported and tried again without a new prompt; the other results leave
        // this loop.
        while (result == LineReader::Result::Error) {
            std::fputs("\n*** input error - ignored\n", stdout);
            std::fflush(stdout);
            result = reader.next(line, server.runningFlag());
        }
        if (result == LineReader::Result::EndOfInput) {
            server.stop();
            break;
        }
        if (result == LineReader::Result::Stopped)
            break;
        std::lock_guard guard(server.lock);
        // The server may have stopped while this thread waited for the lock, so the state is
        // tested again before the line runs.
        if (server.running() && executeTerminalLine(server, *slot, line, output, &turns) != 0)
            server.stop();
    }
    TerminalSlot::release(server, *slot);
}

} // namespace quiver::server
