#pragma once

#include "probeserver/server/rpc_dispatcher.h"
#include "probeserver/server/server_context.h"
#include "probeserver/server/session_turns.h"
#include "probeserver/server/socket_util.h"

#include <vector>

namespace quiver::server {

// One RPC connection: receives requests, runs each under the server lock (or
// under the exclusive ownership the session holds) and sends the replies.
class RpcSession
{
public:
    RpcSession(ServerContext &server, Socket connection, std::size_t slot);
    ~RpcSession();

    // The request loop; returns when the connection ends or the server stops.
    void run();

private:
    enum class Receive { Request, HeaderTooLong, Ended };

    Receive receiveRequest(RpcRequestHeader &header);
    bool sendReply(const RpcReplyHeader &reply);
    void sendBadRequestReply();
    void end();

    ServerContext &server_;
    Socket connection_;
    std::size_t slot_;
    SessionTurns turns_;
    RpcSessionState state_;
    std::vector<std::uint8_t> received_;
    std::size_t receivedBytes_ = 0;
    bool requestDone_ = false; // the buffer holds a served request
    std::vector<std::uint8_t> reply_;
};

// The thread body of one RPC connection the listener admitted: takes a
// session slot and runs the session, or closes the connection when every
// slot is taken; either way it gives the admission back at the end.
void serveRpcClient(ServerContext &server, Socket connection);

} // namespace quiver::server
