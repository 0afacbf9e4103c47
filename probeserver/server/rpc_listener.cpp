/*
 * Opens the listening socket for RPC clients and hands each accepted connection to its own thread.
 * It binds the first resolved address that works, then polls so that a server stop ends the loop.
 * Each connection is counted as arriving, then as admitted, and that admission must be given back
 * exactly once: by the client's thread, or here if the thread cannot start.
 */
#include "probeserver/server/rpc_listener.h"

#include "probeserver/server/rpc_session.h"
#include "probeserver/server/socket_util.h"

#include <cerrno>
#include <cstdio>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace quiver::server {

namespace {

constexpr int kBacklog = 20;
// Bounds how long a stop can go unnoticed while no client connects.
constexpr int kAcceptPollMs = 100;

void printSocketError(const char *what)
{
    // Saved first, because the calls below may change errno.
    const int error = errno;
    std::fprintf(stderr, "Ws: server - %s - %s (rc %d)\n", what, errorText(error).c_str(), error);
}

} // namespace

bool runRpcListener(ServerContext &server, ClientThreads &clients)
{
    const bool traceErrors = (server.traceMask & kTraceRpcSocketErrors) != 0;
    const std::string &service = server.options.rpcPort;

    AddressList addresses;
    if (const int rc = addresses.resolvePassive(server.options.listenAddress, service); rc != 0) {
        std::fprintf(stderr, "Ws: server - getaddrinfo error - %s\n", gai_strerror(rc));
        return false;
    }

    Socket listener;
    // Addresses are tried in the resolver's order. A failed socket or bind moves on to the next
    // address, while a failed setsockopt gives up altogether.
    for (const addrinfo *address = addresses.first(); address; address = address->ai_next) {
        Socket candidate(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
        if (!candidate.valid()) {
            if (traceErrors)
                printSocketError("error opening socket");
            continue;
        }
        const int reuse = 1;
        // Lets a restarted server bind its port while connections of the previous run are still in
        // TIME_WAIT.
        if (setsockopt(candidate.fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
            printSocketError("error setting setsockopt");
            return false;
        }
        if (::bind(candidate.fd(), address->ai_addr, address->ai_addrlen) != 0) {
            if (traceErrors)
                printSocketError("error binding to client");
            continue;
        }
        listener = std::move(candidate);
        break;
    }
    if (!listener.valid()) {
        std::fprintf(stderr, "Ws: server - failed to bind to '%s'\n", service.c_str());
        return false;
    }
    if (::listen(listener.fd(), kBacklog) != 0) {
        printSocketError("error listening for request");
        return false;
    }
    const ListenerRegistration registration(server, listener.fd());

    while (server.running()) {
        const WaitResult wait = waitReadable(listener.fd(), kAcceptPollMs);
        if (wait == WaitResult::TimedOut)
            continue;
        // Checked again after the wait, since a stop may have come during it and wakes the wait by
        // itself.
        if (!server.running())
            break; // its socket was shut down
        if (wait == WaitResult::Failed) {
            if (traceErrors)
                printSocketError("error waiting for data (select)");
            continue;
        }
        // From the listen queue to its session the connection counts as a
        // client, so the idle watchdog cannot stop the server under it.
        server.connectionArriving();
        Socket connection(::accept(listener.fd(), nullptr, nullptr));
        if (!connection.valid()) {
            server.connectionSettled();
            if (traceErrors)
                printSocketError("error accepting connection");
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // e.g. out of descriptors
            continue;
        }
        // A refused connection must still be settled, or it would go on counting as arriving.
        if (!server.admitRpcConnection()) {
            server.connectionSettled();
            std::printf("server: Cannot accept connection from %s\n", peerName(connection.fd()).c_str());
            std::fflush(stdout);
            continue; // the connection closes here
        }
        server.clientSeen = true;
        // Settled only after admission, so the two counts overlap and there is no moment at which
        // this client is counted by neither.
        server.connectionSettled(); // counted as admitted until its session ends
        // A socket can only be moved, which would make the lambda uncopyable; the shared pointer
        // keeps it copyable. The thread then moves the socket out of it.
        auto shared = std::make_shared<Socket>(std::move(connection));
        try {
            clients.start([&server, shared] { serveRpcClient(server, std::move(*shared)); });
        } catch (const std::system_error &) {
            // serveRpcClient never ran, so it cannot give the admission back.
            server.releaseRpcConnection(); // no thread: the connection closes
        }
    }
    return true;
}

} // namespace quiver::server
