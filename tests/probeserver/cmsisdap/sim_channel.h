// A packet channel to an in-process simulated probe.
#pragma once

#include "probeserver/drivers/report_io_pair.h"
#include "tests/targetsim/sim_probe.h"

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
        answer_ = probe_.process(TargetSim::Bytes(packet.begin(), packet.end()));
        return static_cast<int>(bytes.size());
    }

    int read(std::span<std::uint8_t> buffer, int) override
    {
        if (!answer_)
            return 0;
        const std::size_t n = std::min(buffer.size(), answer_->size());
        std::copy_n(answer_->begin(), n, buffer.begin());
        answer_.reset();
        return static_cast<int>(n);
    }

private:
    TargetSim::SimProbe &probe_;
    bool hid_;
    std::optional<TargetSim::Bytes> answer_;
};

} // namespace quiver::testing
