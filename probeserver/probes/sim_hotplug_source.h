#pragma once

#include "probeserver/probes/hotplug_source.h"
#include "probeserver/transports/sim_socket.h"

namespace quiver::probes {

// The events of the simulated-device server: one connection that asked to
// watch, read without waiting.
class SimHotplugSource final : public HotplugSource
{
public:
    explicit SimHotplugSource(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    bool start(std::string &why) override;
    std::optional<HotplugNotice> next() override;
    void stop() override { socket_.reset(); }

private:
    std::string socketPath_;
    std::unique_ptr<transports::SimSocket> socket_;
};

} // namespace quiver::probes
