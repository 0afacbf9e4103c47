// The GDB session of one connection: the protocol server fed from the
// transport, and the poll of a running target between reads.
#pragma once

#include <memory>

class Chip_supp;
class Gdb_sp_rem;
class Pipe_supp;
class Processor;

namespace gdbstub {

struct SessionRequest;

// The program's protocol server and the connection its replies go out on
// (none in one-shot mode); it keeps its settings across sessions.
class ProtocolServer
{
public:
    explicit ProtocolServer(Pipe_supp *transport);
    ~ProtocolServer();
    ProtocolServer(const ProtocolServer &) = delete;
    ProtocolServer &operator=(const ProtocolServer &) = delete;

    Gdb_sp_rem &server() { return *server_; }

private:
    // The server's send-back: the packet trace, then the transport.
    static bool writeToGdb(void *context, const char *data, unsigned length);

    Pipe_supp *transport_;
    std::unique_ptr<Gdb_sp_rem> server_;
};

// Copies MI mode, kill-server, the page cache and the debug levels into it.
void configure_protocol_server(Gdb_sp_rem &server, const SessionRequest &request);

// Serves GDB until the connection ends; false when the session could not start.
bool gdb_session(SessionRequest &request, Chip_supp &chip, bool attached);

// While the target runs: true once it stopped (and GDB was told), GDB data
// waits, or GDB asked for the end while the target's console asked to stop;
// false when nothing runs or the session has ended.
bool wait_while_running(Gdb_sp_rem &server, Pipe_supp &transport, const Processor &processor);

} // namespace gdbstub
