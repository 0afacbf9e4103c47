// The effective options written back as one command line (--args).
#pragma once

#include <cstddef>

#include "gdbserver/session/main/option_records.h"

namespace gdbstub {

inline constexpr std::size_t kEchoTextSize = 1000; // 999 characters and the NUL

// Writes only what differs from the defaults; the text is cut at size - 1.
void echo_options(char *text, std::size_t size, const FlashOperation &operation, const StubOptions &stub,
                  const SessionOptions &session, const Gdb_remote &remote, int message_port, int count,
                  char *const *words);
void echo_fd_mappings(char *text, std::size_t size, const StubOptions &stub);
void echo_regions(char *text, std::size_t size, const RegionList *regions);

} // namespace gdbstub
