/*
 * Serves one RPC client on its own thread: takes a session slot, then repeats receive, dispatch
 * and reply until the client leaves, a send fails or the server stops. Dispatch runs under the
 * server lock, which is normally taken and released for each request. After code 43 the session
 * keeps the lock across requests until code 44 or its end. The request and reply buffers are
 * reused, so one request must be finished before the next is read.
 */
#include "probeserver/server/rpc_session.h"

#include "probeserver/server/rpc_codes.h"
#include "probeserver/server/session_binding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>

namespace quiver::server {

namespace {
constexpr int kPollMs = 100;
}

void serveRpcClient(ServerContext &server, Socket connection)
{
    std::optional<std::size_t> slot;
    {
        // Held only for the allocation, since the RpcSession constructor takes the lock again.
        std::lock_guard guard(server.lock);
        slot = server.rpcSessions.allocate();
    }
    if (!slot) {
        std::fputs("Ws: server - client thread exit - Maximum sessions exceeded", stderr);
        // The listener admitted this connection, so every way out of this function gives that
        // admission back.
        server.releaseRpcConnection();
        return;
    }
    if (server.ensureWatchdog)
        server.ensureWatchdog();
    // The temporary is destroyed at the end of this statement, so the slot is free before the
    // admission is given back.
    RpcSession(server, std::move(connection), *slot).run();
    server.releaseRpcConnection();
}

RpcSession::RpcSession(ServerContext &server, Socket connection, std::size_t slot)
    : server_(server), connection_(std::move(connection)), slot_(slot),
      turns_(server, server.rpcSessions[slot], connection_.fd()), state_{server.rpcSessions[slot], &turns_},
      received_(kRpcMaxRequestSize), reply_(kRpcMaxReplySize)
{
    std::lock_guard guard(server_.lock);
    ProbeSession &session = server_.rpcSessions[slot_];
    session.threadId = std::this_thread::get_id();
    session.ownVariables = {};
    session.variables = &session.ownVariables;
    session.interpreterState = server_.interpreter.createSessionState();
}

RpcSession::~RpcSession()
{
    end();
}

// Runs at the end of run() and again from the destructor. The closed connection marks the work as
// done, so the slot is released only once.
void RpcSession::end()
{
    if (!connection_.valid())
        return;
    // A client may leave between codes 43 and 44. The lock it still holds is given up first,
    // because it is taken afresh below.
    if (server_.exclusiveOwner.load() == std::this_thread::get_id()) {
        server_.exclusiveOwner = std::thread::id{};
        server_.lock.unlock();
    }
    connection_.close();
    std::lock_guard guard(server_.lock);
    server_.probes.sessionEnded();
    server_.rpcSessions.release(slot_);
}

// Gathers bytes until the header and the length it names are complete; a request may arrive in
// several pieces.
RpcSession::Receive RpcSession::receiveRequest(RpcRequestHeader &header)
{
    // A client sends its next request only after the reply to the last, so
    // bytes that came beyond the previous request's length are not a request:
    // they are dropped.
    if (requestDone_) {
        receivedBytes_ = 0;
        requestDone_ = false;
    }
    for (;;) {
        if (receivedBytes_ >= kRpcHeaderSize) {
            header = decodeRequestHeader(
                std::span<const std::uint8_t, kRpcHeaderSize>(received_.data(), kRpcHeaderSize));
            if (header.length > kRpcMaxRequestSize)
                return Receive::HeaderTooLong;
            // A length below 28 still waits for the whole header, then goes to run(), which
            // rejects it.
            const std::size_t wanted = std::max<std::size_t>(header.length, kRpcHeaderSize);
            if (receivedBytes_ >= wanted) {
                requestDone_ = true;
                return Receive::Request;
            }
        }
        if (!server_.running())
            return Receive::Ended;
        const WaitResult wait = waitReadable(connection_.fd(), kPollMs);
        if (wait == WaitResult::TimedOut)
            continue;
        if (wait == WaitResult::Failed)
            return Receive::Ended;
        // There is always room left here: a full buffer holds 16,412 bytes, the longest accepted
        // request, and would have returned above.
        const ssize_t got = ::recv(connection_.fd(), received_.data() + receivedBytes_,
                                   received_.size() - receivedBytes_, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that the client closed its side; a partly received request is dropped.
        if (got <= 0)
            return Receive::Ended;
        receivedBytes_ += static_cast<std::size_t>(got);
    }
}

bool RpcSession::sendReply(const RpcReplyHeader &reply)
{
    // The dispatcher has already put the payload behind the header's place in the same buffer, so
    // one send covers both.
    encodeReplyHeader(reply, std::span<std::uint8_t, kRpcHeaderSize>(reply_.data(), kRpcHeaderSize));
    const std::size_t length = std::min<std::size_t>(reply.length, reply_.size());
    if (sendWithin(connection_.fd(), reply_.data(), length))
        return true;
    const int error = errno;
    std::fprintf(stderr, "Ws: server - %s - %s (rc %d)\n", "error sending result", errorText(error).c_str(), error);
    return false;
}

void RpcSession::sendBadRequestReply()
{
    RpcReplyHeader reply;
    // The length keeps its default, so only the 28-byte header goes out.
    reply.status = kStatusBadRequest;
    sendReply(reply);
}

void RpcSession::run()
{
    const std::thread::id self = std::this_thread::get_id();
    for (;;) {
        RpcRequestHeader request;
        const Receive received = receiveRequest(request);
        if (received == Receive::Ended)
            break;
        if (received == Receive::HeaderTooLong) {
            // The rest of such a message cannot be told from the next one.
            sendBadRequestReply();
            break;
        }
        if (request.length < kRpcHeaderSize) {
            sendBadRequestReply();
            continue;
        }

        // An owner has held the lock since its code 43 and must not take it again.
        const bool owner = server_.exclusiveOwner.load() == self;
        if (!owner)
            server_.lock.lock();
        bool holdLock = !owner; // released after the reply
        bool releaseOwnership = false;

        ProbeSession &session = server_.rpcSessions[slot_];
        bindSession(server_, session);
        RpcReplyHeader reply;
        // The length is known to be 28 to 16,412 here, so the subtraction cannot wrap: a length of
        // 40 gives 12 payload bytes.
        const auto payload = std::span<const std::uint8_t>(received_).subspan(kRpcHeaderSize,
                                                                              request.length - kRpcHeaderSize);
        const auto replyPayload = std::span<std::uint8_t, kRpcReplyPayloadArea>(reply_.data() + kRpcHeaderSize,
                                                                                kRpcReplyPayloadArea);
        const RpcDispatchOutcome outcome = dispatchRpcRequest(server_, state_, request, payload, reply, replyPayload);

        // Code 43 from the owner, or code 44 from another session, changes no ownership; the lock
        // is then handled as for any other request.
        if (request.code == static_cast<std::uint32_t>(RpcCode::LockServer) && !owner) {
            server_.exclusiveOwner = self;
            holdLock = false; // kept across requests until code 44
        } else if (request.code == static_cast<std::uint32_t>(RpcCode::UnlockServer) && owner) {
            // Cleared while the lock is still held, so the next holder cannot have its own entry
            // overwritten.
            server_.exclusiveOwner = std::thread::id{};
            releaseOwnership = true;
        }
        // Must come before the unlock, as it works on shared server state.
        restoreSessionCsw(server_, session);

        // The reply is complete: send it after giving the lock up, so a client
        // that does not read its replies delays only itself.
        if (holdLock || releaseOwnership)
            server_.lock.unlock();
        const bool sent = !turns_.clientGone() && sendReply(reply);
        if (outcome.stopServer) {
            // Stops only after the send attempt, so the client that asked for it can still get its
            // answer.
            server_.stop();
            break;
        }
        if (!sent)
            break;
    }
    end();
}

} // namespace quiver::server
