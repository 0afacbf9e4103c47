#include "gdbserver/session/transport/socket_library.h"

#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace gdbstub {

namespace {
int g_references = 0;
}

bool socket_library_acquire(std::string* reason) {
  if (reason) reason->clear();
  if (g_references > 0) {
    ++g_references;
    return true;
  }
  std::signal(SIGPIPE, SIG_IGN);
  g_references = 1;
  return true;
}

void socket_library_release() {
  if (g_references > 0) --g_references;
}

int socket_library_references() { return g_references; }

void socket_no_delay(int fd) {
  int on = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace gdbstub
