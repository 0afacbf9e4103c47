// libFuzzer entry: the input is the byte stream of one RPC connection. A real
// session (receive framing, dispatcher, script runs, replies) serves it over
// a socket pair; the replies must come back as whole messages within the
// protocol's sizes, and the session must end when the stream does.
#include "probeserver/common/no_probe_service.h"
#include "probeserver/script/server_seam/script_language.h"
#include "probeserver/server/rpc_header.h"
#include "probeserver/server/rpc_session.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quiver::server;

namespace {

// Checks the reply stream: a sequence of whole replies of legal length.
void checkReplies(const std::string &bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < kRpcHeaderSize) {
            std::fprintf(stderr, "reply cut inside its header\n");
            std::abort();
        }
        const auto *header = reinterpret_cast<const std::uint8_t *>(bytes.data() + at);
        const std::uint32_t status = loadLittleEndian32(header);
        const std::uint32_t length = loadLittleEndian32(header + 24);
        if (status > 0xFF || length < kRpcHeaderSize || length > kRpcMaxReplySize || length > bytes.size() - at) {
            std::fprintf(stderr, "bad reply: status %u length %u at %zu of %zu\n", status, length, at, bytes.size());
            std::abort();
        }
        at += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static NoProbeService probes;
    static ScriptLanguage language;
    ServerContext server(ServerOptions{}, 0, "quiverserv", probes, language);
    language.attachHost(server);

    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    std::string replies;
    std::thread reader([&] {
        char chunk[65536];
        ssize_t n;
        while ((n = ::read(ends[1], chunk, sizeof chunk)) > 0)
            replies.append(chunk, static_cast<std::size_t>(n));
    });
    std::thread writer([&] {
        std::size_t at = 0;
        while (at < size) {
            const ssize_t n = ::send(ends[1], data + at, size - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        ::shutdown(ends[1], SHUT_WR);
    });

    std::optional<std::size_t> slot;
    {
        std::lock_guard guard(server.lock);
        slot = server.rpcSessions.allocate();
    }
    RpcSession(server, Socket(ends[0]), *slot).run(); // closes its end
    writer.join();
    reader.join();
    ::close(ends[1]);
    checkReplies(replies);
    return 0;
}
