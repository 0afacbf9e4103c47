#pragma once

#include "probeserver/server/rpc_header.h"
#include "probeserver/server/server_context.h"
#include "probeserver/server/session_turns.h"

#include <span>

namespace quiver::server {

// A request's status for counts and lengths that do not fit the request or
// reply areas, and for codes without a handler.
inline constexpr probe::Status kStatusBadRequest = probe::status::kUnsupported;

// Per-RPC-session state beside its slot.
struct RpcSessionState {
    ProbeSession &slot;
    // How long work shares the server; null: it runs to its end under the lock.
    SessionTurns *turns = nullptr;
    std::uint32_t connectedProbe = 0;
    std::uint32_t connectedCore = 0;
};

struct RpcDispatchOutcome {
    bool stopServer = false; // code 27 closed the probe: stop after the reply
};

// Runs one request: fills the reply header (status, results, length) and
// the reply payload. Codes 43 and 44 only answer here; their locking is the
// session's. Called under the server lock.
RpcDispatchOutcome dispatchRpcRequest(ServerContext &server, RpcSessionState &session, const RpcRequestHeader &request,
                                      std::span<const std::uint8_t> payload, RpcReplyHeader &reply,
                                      std::span<std::uint8_t, kRpcReplyPayloadArea> replyPayload);

} // namespace quiver::server
