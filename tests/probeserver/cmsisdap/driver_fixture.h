// A CMSIS-DAP driver talking to an in-process simulated probe and target.
#pragma once

#include "probeserver/drivers/cmsis_dap_driver.h"
#include "tests/probeserver/cmsisdap/sim_channel.h"
#include "tests/targetsim/cmsis_dap_probe.h"
#include "tests/targetsim/target.h"

#include <gtest/gtest.h>

#include <memory>

namespace quiver::testing {

// Members are built in declaration order, each on the one before: probe on target, channel on
// probe. record.io only borrows what io owns, so the record must not be used after this object is
// gone.
struct SimulatedProbe {
    explicit SimulatedProbe(TargetSim::TargetConfig targetConfig = {},
                            TargetSim::ProbeConfig probeConfig = TargetSim::hidProbeConfig("SIM1"))
        : target(targetConfig), probe(target, probeConfig),
          channel(probe, probeConfig.transport == TargetSim::ProbeTransport::Hid)
    {
        // The I/O pair has to match the flag given to the channel, or the two would frame reports
        // differently.
        if (probeConfig.transport == TargetSim::ProbeTransport::Hid)
            io = std::make_unique<drivers::HidReportIoPair>(channel);
        else
            io = std::make_unique<drivers::BulkReportIoPair>(channel);
        // Filling the record by hand replaces discovery and opening, so a test can call the driver
        // straight away.
        record.index = 1;
        record.packetSize = probeConfig.packetSize;
        record.isOpen = true;
        record.hasBootCtrl = probeConfig.bootControl;
        record.io = io.get();
    }

    // Commands sent since the log was last cleared, without the packet-count
    // question the driver asks once per connection.
    std::vector<TargetSim::Bytes> commands()
    {
        std::vector<TargetSim::Bytes> out;
        for (const auto &p : target.log().packets)
            if (!isPacketCountQuestion(p.command))
                out.push_back(p.command);
        return out;
    }
    static bool isPacketCountQuestion(const TargetSim::Bytes &command)
    {
        // 0x00 is DAP_Info and 0xFE its packet count item. The size is tested first because a
        // logged command may be shorter than two bytes.
        return command.size() >= 2 && command[0] == 0x00 && command[1] == 0xFE;
    }

    TargetSim::Target target;
    TargetSim::CmsisDapProbe probe;
    SimChannel channel;
    std::unique_ptr<drivers::ReportIoPair> io;
    probes::ProbeRecord record;
};

} // namespace quiver::testing
