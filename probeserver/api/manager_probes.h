/*
 * Adapts the probe manager to the small set of calls that the debug-port templates expect. It
 * holds no state beyond a reference, so the manager must outlive it and results come straight from
 * the manager.
 */
#pragma once

#include "probeserver/probes/probe_manager.h"

#include <thread>

namespace quiver::api {

// The probe manager as the debug-port operations reach it.
class ManagerProbes
{
public:
    explicit ManagerProbes(probes::ProbeManager &manager) : manager_(manager) {}

    probe::ProbeResult checkIndex(std::uint32_t index) const { return manager_.checkIndex(index); }
    probes::ProbeRecord *find(std::uint32_t index) { return manager_.find(index); }
    // Callers look at the records enumeration left, not at its status.
    void enumerate() { (void)manager_.enumerate(); }
    probe::ProbeResult firstProbeIndex(std::uint32_t &index) { return manager_.firstProbeIndex(index); }
    probe::ProbeResult open(std::uint32_t index) { return manager_.open(index); }
    probe::ProbeResult close(std::uint32_t index) { return manager_.close(index); }
    // The queue belongs to the calling thread, so dropQueue has to run on the same thread to find
    // it.
    bool createQueue(std::uint32_t index) { return manager_.queues(index).create(std::this_thread::get_id()); }
    void dropQueue(std::uint32_t index) { manager_.queues(index).drop(std::this_thread::get_id()); }
    // DebugPortApi answers kUnsupported when this returns null.
    probes::ProbeDriver *driverFor(const probes::ProbeRecord &record) { return manager_.driverFor(record); }

private:
    probes::ProbeManager &manager_;
};

} // namespace quiver::api
