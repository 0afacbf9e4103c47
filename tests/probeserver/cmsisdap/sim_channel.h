// A packet channel to an in-process simulated probe.
#pragma once

#include "probeserver/drivers/report_io_pair.h"
#include "tests/targetsim/sim_probe.h"

#include <algorithm>
#include <deque>
#include <optional>

namespace quiver::testing {

class SimChannel final : public drivers::PacketChannel
{
public:
    SimChannel(TargetSim::SimProbe &probe, bool hid) : probe_(probe), hid_(hid) {}

    int write(std::span<const std::uint8_t> bytes) override
    {
        // A HID report carries its report-ID byte first.
        const auto packet = hid_ ? bytes.subspan(1) : bytes;
        if (unplugged_)
            return -1;
        if (auto answer = probe_.process(TargetSim::Bytes(packet.begin(), packet.end())))
            answers_.push_back(std::move(*answer));
        mostWaiting_ = std::max(mostWaiting_, answers_.size());
        if (++writes_ == unplugAfter_) { // the device goes with its answers unsent
            unplugged_ = true;
            answers_.clear();
        }
        return static_cast<int>(bytes.size());
    }

    int read(std::span<std::uint8_t> buffer, int) override
    {
        if (unplugged_)
            return -1;
        if (answers_.empty() || ++reads_ == slowRead_)
            return 0;
        const TargetSim::Bytes &answer = answers_.front();
        const std::size_t n = std::min(buffer.size(), answer.size());
        std::copy_n(answer.begin(), n, buffer.begin());
        answers_.pop_front();
        return static_cast<int>(n);
    }

    // Answers the probe has sent that nobody has read.
    std::size_t waiting() const { return answers_.size(); }
    // The most answers that were ever waiting at once: the packets in flight.
    std::size_t mostWaiting() const { return mostWaiting_; }
    // The device disappears once `writes` more packets went out to it;
    // plugIn() brings it back.
    void unplugAfter(std::size_t writes) { unplugAfter_ = writes_ + writes; }
    // The `reads`th read from now times out although its answer is on its
    // way: the answer stays for the read after it (a late answer).
    void answerLate(std::size_t reads) { slowRead_ = reads_ + reads; }
    void plugIn()
    {
        unplugged_ = false;
        unplugAfter_ = 0;
    }

private:
    TargetSim::SimProbe &probe_;
    bool hid_;
    std::deque<TargetSim::Bytes> answers_;
    std::size_t writes_ = 0;
    std::size_t mostWaiting_ = 0;
    std::size_t unplugAfter_ = 0;
    std::size_t reads_ = 0;
    std::size_t slowRead_ = 0;
    bool unplugged_ = false;
};

} // namespace quiver::testing
