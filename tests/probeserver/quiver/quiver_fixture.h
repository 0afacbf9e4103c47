// The Quiver-protocol driver talking to an in-process simulated probe and target.
#pragma once

#include "probeserver/drivers/quiver_driver.h"
#include "tests/probeserver/cmsisdap/sim_channel.h"
#include "tests/targetsim/quiver_probe.h"

#include <vector>

namespace quiver::testing {

struct SimulatedQuiverProbe {
    explicit SimulatedQuiverProbe(TargetSim::TargetConfig targetConfig = {},
                                  TargetSim::ProbeConfig probeConfig = TargetSim::quiverProbeConfig("QV1"))
        : target(targetConfig), probe(target, probeConfig), channel(probe, true), io(channel)
    {
        record.index = 1;
        record.packetSize = probeConfig.packetSize;
        record.isOpen = 1;
        record.transportType = probes::TransportType::Quiver;
        record.io = &io;
    }

    // Reports sent since the log was last cleared (without the report ID).
    std::vector<TargetSim::Bytes> commands()
    {
        std::vector<TargetSim::Bytes> out;
        for (const auto &p : target.log().packets)
            out.push_back(p.command);
        return out;
    }
    void clearLog() { target.log().clear(); }

    TargetSim::Target target;
    TargetSim::QuiverProbe probe;
    SimChannel channel;
    drivers::HidReportIoPair io;
    probes::ProbeRecord record;
};

} // namespace quiver::testing
