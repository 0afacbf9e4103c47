// The command line of the stub: the argument words (environment words first)
// and the ordered option table that fills the option records.
#pragma once

#include "gdbserver/session/main/option_records.h"

namespace gdbstub {

inline constexpr int kMaxArgumentWords = 32;

// Word 0 is argv[0], then the words of ZNQSTUB_OPTS, then argv[1..]. words must
// hold kMaxArgumentWords entries. Returns the word count, or -1 (message written)
// when there are more words than that.
int assemble_arguments(int argc, char** argv, char** words);

// Parses words[1..count). Creates the region list and the two directory lists
// when they are not there yet. On success *count and *words describe the words
// after "--" (none when there was no "--"). Errors are written to standard error.
bool parse_options(FlashOperation& operation, StubOptions& stub, SessionOptions& session, Gdb_remote& remote,
                   int* message_port, const char** server_address, int* count, char*** words);

}  // namespace gdbstub
