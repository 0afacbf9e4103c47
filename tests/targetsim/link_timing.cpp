/*
 * Computes when the answer to a probe command reaches the host, from USB frame limits and the
 * probe's own work time. Each call builds on the frames, buffers and probe time taken by earlier
 * ones, so commands must be passed in the order they are sent.
 */
#include "tests/targetsim/link_timing.h"

#include <algorithm>

namespace TargetSim {

namespace {
uint64_t frameOf(uint64_t micros)
{
    return micros / kFrameMicros;
}
uint64_t usbPackets(size_t bytes)
{
    // An empty transfer still costs one packet; 65 bytes cost two.
    return std::max<uint64_t>(1, (bytes + kUsbPacketBytes - 1) / kUsbPacketBytes);
}
} // namespace

uint64_t LinkSchedule::reserve(FrameUse &use, uint64_t earliest, uint64_t packets)
{
    // An earlier request never moves the frame back. From an unused frame 5, 25 packets put 19
    // there and 6 in the next, giving 6.
    if (earliest > use.frame) {
        use.frame = earliest;
        use.packets = 0;
    }
    while (packets > 0) {
        if (use.packets == kBulkPacketsPerFrame) {
            ++use.frame;
            use.packets = 0;
        }
        const uint64_t taken = std::min(packets, kBulkPacketsPerFrame - use.packets);
        use.packets += taken;
        packets -= taken;
    }
    return use.frame;
}

uint64_t LinkSchedule::answerAt(uint64_t sent, size_t commandBytes, size_t answerBytes)
{
    while (!answersDue_.empty() && answersDue_.front() <= sent)
        answersDue_.pop_front();
    if (answersDue_.size() >= packetCount_) { // the probe's buffers are full: the OUT waits
        sent = std::max(sent, answersDue_.front());
        answersDue_.pop_front();
    }
    uint64_t due = 0;
    if (transport_ == ProbeTransport::Hid) {
        // On a fresh link, a command sent at 2500 goes out in frame 3 and is answered in frame 4,
        // at 4000.
        lastOutFrame_ = std::max(frameOf(sent) + 1, lastOutFrame_ + 1);
        lastInFrame_ = std::max(lastOutFrame_ + 1, lastInFrame_ + 1);
        due = lastInFrame_ * kFrameMicros;
    } else {
        const uint64_t outFrame = reserve(out_, frameOf(sent), usbPackets(commandBytes));
        const uint64_t arrived = std::max(sent, outFrame * kFrameMicros);
        const uint64_t done = std::max(arrived, probeFreeAt_) + kProbeMicrosPerCommand;
        probeFreeAt_ = done;
        const uint64_t inFrame = reserve(in_, frameOf(done), usbPackets(answerBytes));
        // The last term enforces the one-frame round trip: a short command sent at 2500 on an idle
        // link is done at 2600 but due at 3000.
        due = std::max({done, inFrame * kFrameMicros, (frameOf(sent) + 1) * kFrameMicros});
    }
    answersDue_.push_back(due);
    return due;
}

} // namespace TargetSim
