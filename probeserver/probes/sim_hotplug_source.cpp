/*
 * Subscribes to a simulated-device server over a socket and turns its event messages into hotplug
 * notices. start() must succeed before next() can yield any; without a socket next() returns
 * nothing at once.
 */
#include "probeserver/probes/sim_hotplug_source.h"

namespace quiver::probes {

namespace {
constexpr std::uint8_t kWatch = 0x0B;
constexpr std::uint8_t kWatchReply = 0x8B;
constexpr std::uint8_t kEvent = 0x8C;
constexpr std::uint8_t kArrival = 1;
constexpr std::uint8_t kRemoval = 2;
constexpr int kReplyTimeoutMs = 2000;
constexpr int kPollMs = 20; // long enough to take in what is waiting (whole milliseconds count)
} // namespace

bool SimHotplugSource::start(std::string &why)
{
    socket_ = std::make_unique<transports::SimSocket>();
    // The order matters: the watch request needs the connection, and its reply confirms that
    // events will follow.
    if (!socket_->connect(socketPath_) || !socket_->send(kWatch, {}) ||
        !socket_->receive(kWatchReply, kReplyTimeoutMs)) {
        socket_.reset();
        why = "the simulated-device server does not answer on " + socketPath_;
        return false;
    }
    return true;
}

std::optional<HotplugNotice> SimHotplugSource::next()
{
    while (socket_) {
        const std::optional<std::vector<std::uint8_t>> event = socket_->receive(kEvent, kPollMs);
        if (!event)
            return std::nullopt;
        std::size_t pos = 1;
        HotplugNotice notice;
        // The empty test comes first because the kind byte is read next; the name starts at offset
        // 1. Kind 3 is skipped, and the loop tries the following message.
        if (event->empty() || ((*event)[0] != kArrival && (*event)[0] != kRemoval) ||
            !transports::getText(*event, pos, notice.name))
            continue; // not a notice this server knows: skip it
        notice.arrival = (*event)[0] == kArrival;
        return notice;
    }
    return std::nullopt;
}

} // namespace quiver::probes
