// Finding, starting and reaping the quiverserv process that the library runs
// when no server listens on the port.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace quiverclient {

// QUIVERCLIENT_SERVER when set, else "quiverserv" beside the running program,
// else the first executable "quiverserv" on PATH; empty when none is found,
// and then `looked` (when given) says where it was looked for.
std::string find_server_program(std::string *looked = nullptr);

// The file that a started server's output goes to.
std::string server_log_path(std::uint16_t port);

// Whether the process `pid` holds the socket that listens on the TCP `port`.
bool listens_on(pid_t pid, std::uint16_t port);

// Starts the server listening on `port`: standard input from /dev/null,
// standard output and error appended to the log file, no other descriptor
// inherited, in a process group of its own (a Ctrl-C meant for the caller
// does not reach it). The child's pid, or -1.
pid_t start_server(const std::string &program, std::uint16_t port, unsigned ap_limit);

// Whether the child has ended (reaped here), waiting up to `timeout_ms`;
// `how` (when given) gets "exited with code N" or "was ended by signal N".
bool reap_within(pid_t child, int timeout_ms, std::string *how = nullptr);

} // namespace quiverclient
