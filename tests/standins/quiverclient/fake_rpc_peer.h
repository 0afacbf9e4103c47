// A loopback TCP peer that speaks the probe server's RPC framing, records
// every request and answers from a test-given function.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quiver::test {

struct RecordedRequest {
    std::uint32_t code = 0;
    std::uint32_t probe = 0;
    std::array<std::uint32_t, 4> params{};
    std::uint32_t length = 0;
    std::vector<std::uint8_t> payload;
};

struct ScriptedReply {
    ScriptedReply() = default;
    ScriptedReply(std::uint32_t status_word, std::array<std::uint32_t, 5> result_words = {},
                  std::vector<std::uint8_t> payload_bytes = {})
        : status(status_word), results(result_words), payload(std::move(payload_bytes))
    {
    }

    std::uint32_t status = 0;
    std::array<std::uint32_t, 5> results{};
    std::vector<std::uint8_t> payload;
    // When set, the length word sent instead of 28 + payload size.
    std::uint32_t length_override = 0;
};

class FakeRpcPeer
{
public:
    using Responder = std::function<ScriptedReply(const RecordedRequest &)>;

    FakeRpcPeer();
    ~FakeRpcPeer();
    FakeRpcPeer(const FakeRpcPeer &) = delete;
    FakeRpcPeer &operator=(const FakeRpcPeer &) = delete;

    std::uint16_t port() const { return port_; }
    void respond_with(Responder responder);
    std::vector<RecordedRequest> requests();
    void clear();
    // The next `count` connections are closed at once, unanswered (-1: all
    // of them), as a full or ending server does; with `then_stop`, the port
    // stops listening after the last of them.
    void close_at_once(int count, bool then_stop = false);
    // Connections accepted so far.
    int connections();

private:
    void serve();
    void serve_connection(int fd);

    int listen_fd_ = -1; // closed by the serving thread when it stops listening
    std::uint16_t port_ = 0;
    std::mutex lock_;
    Responder responder_;
    std::vector<RecordedRequest> requests_;
    int closing_ = 0;
    bool stop_after_closing_ = false;
    int connections_ = 0;
    std::thread thread_;
};

std::vector<std::uint8_t> words_payload(std::initializer_list<std::uint32_t> words);

} // namespace quiver::test
