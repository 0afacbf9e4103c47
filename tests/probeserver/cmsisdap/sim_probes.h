// A stand-in probe manager holding simulated CMSIS-DAP probes, for the
// debug-port operations and the RPC codes that reach them.
#pragma once

#include "probeserver/api/core_mapping.h"
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "tests/probeserver/cmsisdap/sim_channel.h"
#include "tests/targetsim/cmsis_dap_probe.h"
#include "tests/targetsim/target.h"

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace quiver::testing {

// The probe record as the operations see it, with both wires offered.
struct TestProbeRecord : probes::ProbeRecord {
    TestProbeRecord()
    {
        hasSwd = 1;
        hasJtag = 1;
    }
};

// One simulated probe with everything attached to it. Target, probe, channel and io are each
// constructed from the one before, so their declaration order must not change.
struct SimDevice {
    SimDevice(const TargetSim::TargetConfig &targetConfig, const TargetSim::ProbeConfig &probeConfig)
        : target(targetConfig), probe(target, probeConfig), channel(probe, true), io(channel)
    {
    }
    TargetSim::Target target;
    TargetSim::CmsisDapProbe probe;
    SimChannel channel;
    drivers::HidReportIoPair io;
    TestProbeRecord record;
    // A missing entry and an empty list differ: the service reports an error for the first and
    // accepts the second.
    std::map<std::thread::id, std::vector<drivers::QueuedTransfer>> queues;
    // Counts successful opens only; an attempt on a probe that is already open returns before the
    // increment.
    int opens = 0;
    int closes = 0;
};

class SimProbes
{
public:
    SimDevice &add(TargetSim::TargetConfig targetConfig = {})
    {
        // Indexes start at 1, so the first probe added gets index 1 and the name SIM1.
        const auto index = static_cast<std::uint32_t>(devices_.size() + 1);
        auto config = TargetSim::hidProbeConfig("SIM" + std::to_string(index));
        // Held by pointer so that growing the vector never moves a device; record.io and the
        // references returned by earlier calls point into it.
        devices_.push_back(std::make_unique<SimDevice>(targetConfig, config));
        SimDevice &device = *devices_.back();
        device.record.index = index;
        device.record.packetSize = config.packetSize;
        device.record.hasBootCtrl = config.bootControl;
        device.record.io = &device.io;
        return device;
    }
    // Throws std::out_of_range for an unknown index. Index 0 is caught too, as the unsigned
    // subtraction wraps to 0xFFFFFFFF.
    SimDevice &device(std::uint32_t index) { return *devices_.at(index - 1); }

    probe::Status checkIndex(std::uint32_t index) const
    {
        // Index 0, or any index while no probe exists, counts as not connected. With two probes,
        // index 3 is an invalid index instead.
        if (index == 0 || devices_.empty())
            return probe::status::kProbeNotConnected;
        return index <= devices_.size() ? probe::status::kOk : probe::status::kInvalidProbeIndex;
    }
    TestProbeRecord *find(std::uint32_t index)
    {
        return index >= 1 && index <= devices_.size() ? &devices_[index - 1]->record : nullptr;
    }
    void enumerate() { ++enumerations; }
    probe::Status firstProbeIndex(std::uint32_t &index)
    {
        index = devices_.empty() ? 0 : 1;
        return devices_.empty() ? probe::status::kProbeNotFound : probe::status::kOk;
    }
    probe::Status open(std::uint32_t index)
    {
        // The result of find is not tested, so callers must have validated the index, for example
        // through checkIndex.
        TestProbeRecord &record = *find(index);
        if (record.isOpen)
            return probe::status::kProbeAlreadyOpen;
        record.isOpen = true;
        record.wireProtocol = drivers::WireProtocol::None;
        ++device(index).opens;
        return probe::status::kOk;
    }
    probe::Status close(std::uint32_t index)
    {
        TestProbeRecord &record = *find(index);
        if (!record.isOpen)
            return probe::status::kProbeNotOpen;
        (void)driver.wireDisconnect(record); // closing goes on, as the manager's does
        // Reset only after the disconnect, which still works on the open record. Clearing the core
        // mapping makes the next open start without cores from the last session.
        record.isOpen = false;
        record.coresConfigured = 0;
        record.coresFound = 0;
        record.apLimit = 0;
        record.cores = {};
        // Drops the lists of all threads, not just the caller's as dropQueue does.
        device(index).queues.clear();
        ++device(index).closes;
        return probe::status::kOk;
    }
    bool createQueue(std::uint32_t index)
    {
        // The subscript inserts an empty list only when the thread has none, so repeated calls
        // lose nothing.
        device(index).queues[std::this_thread::get_id()];
        return true;
    }
    void dropQueue(std::uint32_t index) { device(index).queues.erase(std::this_thread::get_id()); }
    // All records share one driver, so a hook set on it applies to every probe.
    drivers::CmsisDapDriver *driverFor(TestProbeRecord &) { return &driver; }

    drivers::CmsisDapDriver driver;
    // Counts calls to enumerate, which has no other effect.
    int enumerations = 0;

private:
    std::vector<std::unique_ptr<SimDevice>> devices_;
};

} // namespace quiver::testing
