#include "probeserver/server/telnet_session.h"

#include "probeserver/server/line_reader.h"
#include "probeserver/server/output_sinks.h"
#include "probeserver/server/session_turns.h"
#include "probeserver/server/socket_util.h"
#include "probeserver/server/terminal_session.h"

#include <cerrno>
#include <cstdio>
#include <netdb.h>
#include <sys/socket.h>

namespace quiver::server {

namespace {

constexpr int kBacklog = 20;
constexpr int kAcceptPollMs = 100;
constexpr std::size_t kMaxTelnetLine = 512;
constexpr std::size_t kTelnetOutputBuffer = 32768;
constexpr std::string_view kPrompt = "quiver>";

void printSystemError(const char *what)
{
    const int error = errno;
    std::fprintf(stderr, "%s: %s\n", what, errorText(error).c_str());
}

// Opens the listening socket; an empty socket when the port cannot be served.
Socket listenOnPort(ServerContext &server, const std::string &port)
{
    AddressList addresses;
    if (const int rc = addresses.resolvePassive(server.options.listenAddress, port); rc != 0) {
        std::fprintf(stderr, "getaddrinfo: %s\n", gai_strerror(rc));
        return {};
    }
    Socket listener;
    const addrinfo *address = addresses.first();
    for (; address; address = address->ai_next) {
        listener = Socket(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
        if (listener.valid())
            break;
        printSystemError("telnet server: socket");
    }
    if (!listener.valid()) {
        std::fputs("server: failed to bind\n", stderr);
        server.stop();
        return {};
    }
    const int reuse = 1;
    if (setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
        printSystemError("telnet setsockopt");
        server.stop();
        return {};
    }
    if (::bind(listener.fd(), address->ai_addr, address->ai_addrlen) != 0) {
        const int error = errno;
        std::fprintf(stderr, "telnet server: bind to port %s - %s (rc %d)\n", port.c_str(), errorText(error).c_str(),
                     error);
        server.stop();
        return {};
    }
    if (::listen(listener.fd(), kBacklog) != 0) {
        printSystemError("listen");
        server.stop();
        return {};
    }
    return listener;
}

// Waits for one client; an empty socket when the server stops or accept
// fails. A client returned counts as arriving (ServerContext) until the caller
// settles it.
Socket acceptOne(ServerContext &server, const Socket &listener)
{
    while (server.running()) {
        const WaitResult wait = waitReadable(listener.fd(), kAcceptPollMs);
        if (wait == WaitResult::TimedOut)
            continue;
        if (!server.running())
            break; // its socket was shut down
        // Counted as arriving from here until the caller settles it.
        server.connectionArriving();
        Socket connection(wait == WaitResult::Ready ? ::accept(listener.fd(), nullptr, nullptr) : -1);
        if (!connection.valid()) {
            server.connectionSettled();
            if (server.running())
                printSystemError("accept");
        }
        return connection;
    }
    return {};
}

bool startsWithWord(const std::string &line, std::string_view word)
{
    return line.compare(0, 4, word.substr(0, 4)) == 0;
}

void serveClient(ServerContext &server, Socket &connection, std::size_t slot)
{
    LineReader reader(connection.fd(), kMaxTelnetLine);
    BufferedOutput output(kTelnetOutputBuffer, BufferedOutput::Overflow::Queue);
    SessionTurns turns(server, server.terminalSessions[slot], connection.fd(), &output);
    std::string line;
    for (;;) {
        if (!sendWithin(connection.fd(), kPrompt.data(), kPrompt.size()))
            break;
        const LineReader::Result result = reader.next(line, server.runningFlag());
        std::unique_lock guard(server.lock);
        const bool ending = result != LineReader::Result::Line || startsWithWord(line, "close") ||
                            startsWithWord(line, "quit") || startsWithWord(line, "exit");
        if (ending) {
            if (result == LineReader::Result::Line && startsWithWord(line, "exit")) {
                server.stop();
                guard.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            break;
        }
        executeTerminalLine(server, slot, line, output, &turns); // telnet ignores the result
        output.flush();
        guard.unlock();
        // Sent without the lock: a client that does not read delays only itself.
        if (!turns.sendOutgoing() || turns.clientGone())
            break;
    }
}

} // namespace

void runTelnetPort(ServerContext &server, const std::string &port, const std::function<void(bool listening)> &listened)
{
    // The port stays bound for the server's life, so no other program can
    // take it between two clients. One client at a time: while a session
    // runs, further clients wait in the listen queue unaccepted.
    Socket listener = listenOnPort(server, port);
    if (listened)
        listened(listener.valid());
    if (!listener.valid())
        return;
    const ListenerRegistration registration(server, listener.fd());
    while (server.running()) {
        Socket connection = acceptOne(server, listener);
        if (!connection.valid())
            return;

        server.clientSeen = true;
        const std::optional<std::size_t> slot = TerminalSlot::take(server, nullptr);
        server.connectionSettled(); // a session in use from here on
        if (!slot) {
            std::fputs("telnet thread exit - Maximum sessions exceeded\n", stderr);
            return;
        }
        serveClient(server, connection, *slot);
        connection.close();
        TerminalSlot::release(server, *slot);
    }
}

} // namespace quiver::server
