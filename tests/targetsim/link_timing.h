// The timing mode's model of a full-speed USB link and the probe behind it.
//
// HID: one OUT and one IN 64-byte report per 1 ms frame; the probe answers in
// the frame after the request, so one packet in flight costs two frames per
// exchange. Bulk: up to 19 64-byte packets per frame each way; the probe
// takes 100 us per command; a round trip costs at least one frame. Either
// way the probe holds at most its packet count of commands: a further one
// waits until the oldest answer has gone out.
//
// Times are modelled microseconds (see ModelClock).
#pragma once

#include "tests/targetsim/sim_probe.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace TargetSim {

inline constexpr uint64_t kFrameMicros = 1000;
inline constexpr uint64_t kBulkPacketsPerFrame = 19;
inline constexpr uint64_t kUsbPacketBytes = 64;
inline constexpr uint64_t kProbeMicrosPerCommand = 100;
// The core's speed in the timing mode: 200 instructions per microsecond.
inline constexpr uint64_t kInstructionsPerMicro = 200;

// Modelled time: wall time since the clock was made, less the wall time the
// simulator spent running the core faster than it can (frozen time).
class ModelClock
{
public:
    ModelClock() : origin_(std::chrono::steady_clock::now()) {}
    uint64_t now() const
    {
        const auto wall = std::chrono::steady_clock::now() - origin_;
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(wall).count()) - frozen_;
    }
    // The wall time of a modelled instant (for waiting until it comes).
    std::chrono::steady_clock::time_point wallAt(uint64_t micros) const
    {
        return origin_ + std::chrono::microseconds(micros + frozen_);
    }
    void freeze(std::chrono::steady_clock::duration wall)
    {
        frozen_ += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(wall).count());
    }

private:
    std::chrono::steady_clock::time_point origin_;
    uint64_t frozen_ = 0;
};

class LinkSchedule
{
public:
    LinkSchedule(ProbeTransport transport, unsigned packetCount)
        : transport_(transport), packetCount_(packetCount == 0 ? 1 : packetCount)
    {
    }

    // When the answer (answerBytes long) of a command (commandBytes long)
    // that the host sent at `sent` reaches the host.
    uint64_t answerAt(uint64_t sent, size_t commandBytes, size_t answerBytes);

private:
    struct FrameUse {
        uint64_t frame = 0;
        uint64_t packets = 0;
    };
    // The frame, from `earliest` on, in which the last of `packets` bulk packets goes.
    static uint64_t reserve(FrameUse &use, uint64_t earliest, uint64_t packets);

    ProbeTransport transport_;
    unsigned packetCount_;
    std::deque<uint64_t> answersDue_;             // of the commands the probe holds
    uint64_t lastOutFrame_ = 0, lastInFrame_ = 0; // HID
    FrameUse out_, in_;                           // bulk
    uint64_t probeFreeAt_ = 0;
};

} // namespace TargetSim
