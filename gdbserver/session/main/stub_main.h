// The entry point of vyr_emu_cm_quiver and the seam to session control.
#pragma once

#include "gdbserver/session/main/option_records.h"

class Gdb_sp_rem;
class Pipe_supp;

namespace gdbstub {

// What one session is given by the main program.
struct SessionRequest {
    bool *reaccepted;         // set by a TCP server session that accepted the next GDB connection
    const char *program_name; // argv[0] unchanged
    FlashOperation &operation;
    StubOptions &stub;
    SessionOptions &session;
    Gdb_remote &remote;
    int message_port;
    const char *server_address;
    int count; // the words after "--"
    char **words;
    Pipe_supp *transport;        // null in one-shot mode
    Gdb_sp_rem *protocol_server; // the program's one, replying on the transport
};

// Settings the main program hands to the GDB protocol server.
struct ProtocolServerSettings {
    bool mi_mode = false;
    bool kill_server = false;
    bool cache = false;
};
ProtocolServerSettings &protocol_server_settings();

// The program-wide configuration record.
Gdb_remote &gdb_remote();

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kBuildNumber = 1;

int stub_main(int argc, char **argv);

} // namespace gdbstub
