/*
 * Carries bytes to and from GDB over either a pair of descriptors or one accepted TCP connection,
 * behind the same check, read and write calls. The object counts as failed until its set-up has
 * fully succeeded. Later a closed input or a failed read or write marks it failed again, after
 * which checks, reads and writes return at once. In TCP mode the listener stays open after the
 * first accept, so PipeReAccept can take another client and clear the failure.
 */
#include "gdbserver/session/transport/pipe_supp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gdbserver/common/number_text.h"
#include "gdbserver/session/transport/socket_library.h"

namespace {

// The answer of one poll; Closed also covers a poll that itself fails.
enum class Readiness { Data, Nothing, Closed };

// A peer that closed without leaving data counts as closed; a socket at its
// end of file reads as ready and its read of 0 bytes ends the session.
Readiness poll_input(int fd, int timeout_ms)
{
    pollfd entry{fd, POLLIN, 0};
    int n;
    // A signal restarts the wait with the full timeout. The callers pass 0 or -1, for which that
    // makes no difference.
    do {
        n = ::poll(&entry, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return Readiness::Closed;
    if (n == 0)
        return Readiness::Nothing;
    // POLLIN is tested before anything else, so a peer that sent bytes and then hung up still
    // counts as Data while those bytes are unread.
    if (entry.revents & POLLIN)
        return Readiness::Data;
    return Readiness::Closed;
}

// Pipe mode asks how many bytes are waiting: readable with none waiting is the
// end of the input (a writer that closed), not data. An input that cannot say
// (/dev/null, a directory) is no GDB either.
Readiness poll_pipe(int fd, int timeout_ms)
{
    const Readiness readiness = poll_input(fd, timeout_ms);
    if (readiness != Readiness::Data)
        return readiness;
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0)
        return Readiness::Closed;
    return Readiness::Data;
}

bool resolve_ipv4(const char *host, in_addr *address, std::string *error)
{
    if (*host == '\0') {
        address->s_addr = htonl(INADDR_LOOPBACK);
        return true;
    }
    switch (gdbstub::lookup_ipv4(host, address)) {
    case gdbstub::Ipv4Lookup::Found:
        return true;
    case gdbstub::Ipv4Lookup::UnknownHost:
        *error = "Invalid host: does not resolve to an known host\n";
        return false;
    case gdbstub::Ipv4Lookup::NoIpv4:
        break;
    }
    *error = "Invalid host: not an IP address\n";
    return false;
}

} // namespace

Pipe_supp::Pipe_supp(const char *server_address)
{
    if (server_address == nullptr) {
        input_ = STDIN_FILENO;
        output_ = STDOUT_FILENO;
        // F_GETFD fails for a descriptor that is not open, so this tests the input without reading
        // from it. The output is not tested here; trouble with it shows at the first write.
        if (::fcntl(input_, F_GETFD) < 0) {
            message_ = "Unable to get handle for stdin";
            return;
        }
        failed_ = false;
    } else {
        set_up_socket(server_address);
    }
}

Pipe_supp::Pipe_supp(int input_fd, int output_fd) : input_(input_fd), output_(output_fd)
{
    if (::fcntl(input_, F_GETFD) < 0) {
        message_ = "Unable to get handle for stdin";
        return;
    }
    failed_ = false;
}

bool Pipe_supp::fail(const std::string &text)
{
    failed_ = true;
    message_ = text;
    return false;
}

// Resolves, binds, listens and then blocks in accept. An early return leaves what was opened so
// far in the members, and the destructor releases it from there; socket_mode_ is therefore set
// before anything can fail.
void Pipe_supp::set_up_socket(const char *server_address)
{
    socket_mode_ = true;
    char text[1024];
    std::snprintf(text, sizeof text, "%s", server_address);
    // The first colon splits the text: "localhost:3333" gives host "localhost" and port 3333,
    // ":3333" gives an empty host, and "3333" alone is refused.
    char *colon = std::strchr(text, ':');
    if (text[0] == '\0' || colon == nullptr) {
        fail("Missing hostname:port for socket connection\n");
        return;
    }
    *colon = '\0';
    long long port = 0;
    if (!gdbstub::read_whole_number(colon + 1, &port) || port <= 0 || port > 65535) {
        fail("Invalid port number, must be non-0 valid value\n");
        return;
    }
    in_addr address{};
    std::string error;
    if (!resolve_ipv4(text, &address, &error)) {
        fail(error);
        return;
    }
    std::string reason;
    if (!gdbstub::socket_library_acquire(&reason)) {
        fail(gdbstub::socket_error_text("Cannot init WinSock2: %d\n", errno));
        return;
    }
    library_acquired_ = true;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) {
        fail(gdbstub::socket_error_text("Cannot open socket: %d\n", errno));
        return;
    }
    // Lets a restarted stub bind the port again while connections of the previous run are still in
    // TIME_WAIT.
    int on = 1;
    (void)::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in bind_address{};
    bind_address.sin_family = AF_INET;
    bind_address.sin_port = htons(static_cast<std::uint16_t>(port));
    bind_address.sin_addr = address;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&bind_address), sizeof bind_address) != 0) {
        fail(gdbstub::socket_error_text("Unable to bind socket: %d\n", errno));
        return;
    }
    sockaddr_in bound{};
    socklen_t bound_length = sizeof bound;
    // The port is read back from the socket; if that fails, local_port_ stays 0 and set-up goes
    // on.
    if (::getsockname(listener_, reinterpret_cast<sockaddr *>(&bound), &bound_length) == 0) {
        local_port_ = ntohs(bound.sin_port);
    }
    if (::listen(listener_, 5) != 0) {
        fail(gdbstub::socket_error_text("Unable to listen with socket: %d\n", errno));
        return;
    }
    do {
        connection_ = ::accept(listener_, nullptr, nullptr);
    } while (connection_ < 0 && errno == EINTR);
    if (connection_ < 0) {
        fail(gdbstub::socket_error_text("Failed on accept of socket: %d\n", errno));
        return;
    }
    gdbstub::socket_no_delay(connection_);
    failed_ = false;
}

Pipe_supp::~Pipe_supp()
{
    // Pipe descriptors were not opened by this class, so they are left open.
    if (!socket_mode_)
        return;
    if (connection_ >= 0) {
        ::shutdown(connection_, SHUT_WR);
        ::close(connection_);
    }
    if (listener_ >= 0)
        ::close(listener_);
    if (library_acquired_)
        gdbstub::socket_library_release();
}

// A false answer means either that nothing is waiting or that the connection is gone; failed()
// tells the two apart.
bool Pipe_supp::PipeCheckIncomingStatus(bool wait, bool short_wait)
{
    if (failed_)
        return false;
    const int fd = read_fd();
    if (socket_mode_) {
        // A short wait of one microsecond rounds to an immediate answer here.
        switch (poll_input(fd, wait ? -1 : 0)) {
        case Readiness::Data:
            return true;
        case Readiness::Nothing:
            return false;
        case Readiness::Closed:
            return fail_closed();
        }
        return false;
    }
    // Each round first looks without blocking. With neither flag set, the first empty look is the
    // answer; short_wait adds one yield before the same answer; wait goes on to a blocking poll
    // and repeats the loop if that reports nothing.
    for (;;) {
        switch (poll_pipe(fd, 0)) {
        case Readiness::Data:
            return true;
        case Readiness::Closed:
            return fail_closed();
        case Readiness::Nothing:
            break;
        }
        if (!wait && !short_wait)
            return false;
        ::sched_yield();
        if (!wait)
            return false;
        // Block in poll rather than spin until GDB sends or goes away.
        switch (poll_pipe(fd, -1)) {
        case Readiness::Data:
            return true;
        case Readiness::Closed:
            return fail_closed();
        case Readiness::Nothing:
            break;
        }
    }
}

bool Pipe_supp::PipeReAccept()
{
    if (listener_ < 0)
        return fail(gdbstub::socket_error_text("Failed on accept of socket: %d\n", EBADF));
    if (connection_ >= 0) {
        ::close(connection_);
        connection_ = -1;
    }
    // The new descriptor stays in a local until accept has succeeded, so after a failure
    // connection_ is still -1 and the destructor closes nothing twice.
    int connection;
    do {
        connection = ::accept(listener_, nullptr, nullptr);
    } while (connection < 0 && errno == EINTR);
    if (connection < 0)
        return fail(gdbstub::socket_error_text("Failed on accept of socket: %d\n", errno));
    connection_ = connection;
    gdbstub::socket_no_delay(connection_);
    failed_ = false;
    message_.clear();
    return true;
}

unsigned Pipe_supp::PipeReadIncoming(char *buffer, unsigned size)
{
    // A size of 0 is answered before the read, because reading 0 bytes returns 0 and would be
    // taken for a closed connection.
    if (failed_ || size == 0)
        return 0;
    ssize_t n;
    do {
        n = ::read(read_fd(), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        fail_closed();
        return 0;
    }
    return static_cast<unsigned>(n);
}

bool Pipe_supp::PipeWriteOutgoing(const char *data, unsigned length)
{
    if (failed_)
        return false;
    unsigned written = 0;
    // One call may take only part of the data. With length 10 and 6 bytes accepted, the next round
    // sends the remaining 4 from data + 6.
    while (written < length) {
        ssize_t n;
        do {
            // MSG_NOSIGNAL makes a send to a closed peer return an error, which then ends the
            // session through fail_closed.
            n = socket_mode_ ? ::send(write_fd(), data + written, length - written, MSG_NOSIGNAL)
                             : ::write(write_fd(), data + written, length - written);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return fail_closed();
        written += static_cast<unsigned>(n);
    }
    return true;
}
