// Semihosting in a session: the back end registered with the processor's
// semihoster, the GDB File-I/O back end's lifetime, the local I/O session
// after a load-and-start, and the polls that watch the running target.
#pragma once

#include <cstdint>

class Gdb_fileio;
class Gdb_sp_rem;
class Local_fileio;
class Pipe_supp;
class Processor_execution;
class Semihoster;
class Semihosting_handler;

namespace gdbstub {

struct StubOptions;
struct TelnetService;

// What serve_gdb_while_semihosting works with.
struct GdbServiceContext {
    Gdb_sp_rem *server = nullptr;
    Pipe_supp *transport = nullptr;
    Processor_execution *processor = nullptr;
};

// The processor's semihoster, null when the semihosting layer made none.
Semihoster *processor_semihoster(Processor_execution &processor);

// Registers `handler` ("Ed:07" on failure) and sets the requested event
// catches that are not yet active ("Ed:08"). False on either failure.
bool register_semihosting(Processor_execution &processor, Semihosting_handler *handler, std::uint8_t events);

// Prepares the local back end's descriptor mappings (standard streams,
// telnet listeners) without opening files: false when the socket library
// could not be started.
bool prepare_local_io(Local_fileio &local, const StubOptions &stub, TelnetService &telnet, bool gdb_on_std_streams);
// Opens every mapping (files, waiting telnet clients).
bool open_local_io(Local_fileio &local, const StubOptions &stub, TelnetService &telnet);

// The target's console during a GDB session: the File-I/O back end, or the
// local one with local I/O. Registered for the life of this object.
class GdbSessionSemihosting
{
public:
    // events: the event catches the session asked for (vector catch).
    GdbSessionSemihosting(Gdb_sp_rem &server, Pipe_supp &transport, Processor_execution &processor, Local_fileio *local,
                          const StubOptions &stub, TelnetService &telnet, std::uint8_t events = 0);
    ~GdbSessionSemihosting();
    GdbSessionSemihosting(const GdbSessionSemihosting &) = delete;
    GdbSessionSemihosting &operator=(const GdbSessionSemihosting &) = delete;

    bool registered() const { return registered_; }
    Gdb_fileio &fileio() { return *fileio_; }

private:
    Gdb_sp_rem &server_;
    Pipe_supp &transport_;
    Processor_execution &processor_;
    Gdb_fileio *fileio_;
    Local_fileio *local_ = nullptr; // serves GDB through service_ while it waits for input
    GdbServiceContext service_;
    bool registered_ = false;
};

// While the target waits for local console input: serves what GDB sent.
// False when the semihosting stop request is set.
bool serve_gdb_while_semihosting(void *context);

// One poll of the running target. False once it has stopped.
struct TargetPollState {
    char last_error[256] = {};
    int repeats = 0;
    int step_polls = 0;
};
bool poll_target_status(Processor_execution &processor, TargetPollState &state);

// After a load with start: registers the local back end (with local I/O),
// resets and starts the target and serves its I/O until it stops, a stop is
// requested or io_wait_s seconds pass (-1: no limit). `reset` restarts the
// loaded image without halting; it returns an error text or null.
using ResetTarget = const char *(*)(void *context);
bool local_io_session(Processor_execution &processor, Local_fileio *local, const StubOptions &stub,
                      TelnetService &telnet, ResetTarget reset, void *reset_context);

} // namespace gdbstub
