// Starting the simulated target under a chain bench's rig.
#pragma once

#include "tests/probeserver/sim_daemon.h"
#include "tests/targetsim/sim_client.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace OruBench {

// Timed: targetsim's timing mode on the HID link with four packets in flight,
// and its control connection for the modelled clock; the target has no
// firmware, since a core left running costs the mode 200 simulated
// instructions a modelled microsecond. Otherwise the counter firmware at the
// simulator's full speed.
inline void startBenchTarget(quiver::test::SimDaemon &daemon, std::optional<TargetSim::SimClient> &clock, bool timed)
{
    if (!timed) {
        daemon.startWith({std::string("hid:SIM-A:") + TARGETSIM_FIRMWARE_DIR + "/counter.bin"}, {});
        return;
    }
    daemon.startWith({"hid:SIM-A"}, {"--link-timing", "--packet-count", "4"});
    if (!clock.emplace().connect(daemon.socket()))
        throw std::runtime_error("no control connection");
}

} // namespace OruBench
