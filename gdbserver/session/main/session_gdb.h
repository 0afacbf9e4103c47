// The GDB session of one connection: the protocol server fed from the
// transport, and the poll of a running target between reads.
#pragma once

class Chip_supp;
class Gdb_sp_rem;
class Pipe_supp;
class Processor;

namespace gdbstub {

struct SessionRequest;

// The program's one protocol server; it keeps its settings across sessions.
Gdb_sp_rem &gdb_protocol_server();

// Copies MI mode, kill-server, the page cache and the debug levels into it.
void configure_protocol_server(Gdb_sp_rem &server, const SessionRequest &request);

// Serves GDB until the connection ends; false when the session could not start.
bool gdb_session(SessionRequest &request, Chip_supp &chip, bool attached);

// While the target runs: true once it stopped (and GDB was told), GDB data
// waits, or GDB asked for the end while the target's console asked to stop;
// false when nothing runs or the session has ended.
bool wait_while_running(Gdb_sp_rem &server, Pipe_supp &transport, const Processor &processor);

// The protocol server's output hook.
bool write_to_gdb(const char *data, unsigned length);

} // namespace gdbstub
