#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quiver::transports {

// One connection to a simulated-device server: length-prefixed frames of a
// type byte and a payload over a Unix stream socket.
class SimSocket
{
public:
    enum Type : std::uint8_t {
        List = 0x01,
        Open = 0x02,
        Packet = 0x03,
        ListReply = 0x81,
        OpenReply = 0x82,
        PacketReply = 0x83
    };

    SimSocket() = default;
    ~SimSocket();
    SimSocket(const SimSocket &) = delete;
    SimSocket &operator=(const SimSocket &) = delete;

    bool connect(const std::string &path);
    bool send(std::uint8_t type, const std::vector<std::uint8_t> &payload);
    // The payload of the next frame of `type`; nullopt on time-out, a closed
    // connection or a malformed frame (which closes the connection).
    std::optional<std::vector<std::uint8_t>> receive(std::uint8_t type, int milliseconds);
    // Frames of `type` that arrive while another type is awaited are kept for
    // a later receive of their type (answers to packets still in flight);
    // other frames that nobody awaits are dropped.
    void keep(std::uint8_t type) { keptTypes_.push_back(type); }

private:
    void close();

    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> keptTypes_;
    std::deque<std::pair<std::uint8_t, std::vector<std::uint8_t>>> kept_;
};

// Texts in frames: a u16 little-endian byte count and UTF-8 bytes.
void putText(std::vector<std::uint8_t> &out, const std::string &text);
bool getText(const std::vector<std::uint8_t> &in, std::size_t &pos, std::string &text);
std::u16string utf16FromUtf8(const std::string &text);

} // namespace quiver::transports
