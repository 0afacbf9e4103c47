#include "gdbserver/session/transport/message_port.h"

#include <cerrno>
#include <cstdio>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gdbserver/session/main/output_routine.h"
#include "gdbserver/session/transport/socket_library.h"

namespace gdbstub {

namespace {

std::string formatted(const char* format, int code) {
  char text[128];
  std::snprintf(text, sizeof text, format, code);
  return text;
}

}  // namespace

bool connect_message_port(const char* host, int port, std::string* reason) {
  if (!socket_library_acquire(reason)) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    *reason = formatted("cannot open socket - %d", errno);
    socket_library_release();
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    char text[300];
    std::snprintf(text, sizeof text, "no such host - %s", host);
    *reason = text;
    ::close(fd);
    socket_library_release();
    return false;
  }
  sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *reason = formatted("connect failed - rc %d", errno);
    ::close(fd);
    socket_library_release();
    return false;
  }
  socket_no_delay(fd);
  stub_output().set_message_socket(fd);
  return true;
}

void close_message_port() {
  const int fd = stub_output().message_socket();
  if (fd < 0) return;
  stub_output().set_message_socket(-1);
  ::close(fd);
  socket_library_release();
}

}  // namespace gdbstub
