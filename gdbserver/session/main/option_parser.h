// The command line of the stub: the argument words (environment words first)
// and the ordered option table that fills the option records.
#pragma once

#include "gdbserver/session/main/option_records.h"

namespace gdbstub {

inline constexpr int kMaxArgumentWords = 32;

// Word 0 is argv[0], then the words of ZNQSTUB_OPTS, then argv[1..]. words must
// hold kMaxArgumentWords entries. Returns the word count, or -1 (message written)
// when there are more words than that. *command_line_start, when given, receives
// the index of the first word from argv.
int assemble_arguments(int argc, char **argv, char **words, int *command_line_start = nullptr);

// Parses words[1..count). Creates the region list and the two directory lists
// when they are not there yet. On success *count and *words describe the words
// after "--" (none when there was no "--"). Errors are written to standard error.
// An option word just before command_line_start (the last environment word)
// takes no value from the command line: the environment cannot change what a
// command-line word means.
bool parse_options(FlashOperation &operation, StubOptions &stub, SessionOptions &session, Gdb_remote &remote,
                   int *message_port, const char **server_address, int *count, char ***words,
                   int command_line_start = 0);

} // namespace gdbstub
