/*
 * Adapts the CMSIS-DAP driver to the probe manager's interface. The forwarding methods wrap one
 * call on driver_ in run, which has enter load the probe's wire fields into a driver-side record,
 * performs the call, and has leave store the results back. The driver-side record lives in a slot
 * that outlasts the call, while the HID channel under it is bound to the probe only between enter
 * and leave. Queued transfers reach the driver through a small source object that pulls entries
 * from the calling thread's queue.
 */
#include "probeserver/drivers/cmsis_dap_probe_driver.h"

namespace quiver::drivers {

using namespace probe::status;

namespace {

// The open HID device of a probe record as a packet channel.
class RecordChannel final : public PacketChannel
{
public:
    int write(std::span<const std::uint8_t> bytes) override
    {
        // With no probe bound, or no transport in its record, the result is -1 instead of a null
        // dereference; read does the same.
        return probe_ && probe_->transport ? probe_->transport->write(bytes) : -1;
    }
    int read(std::span<std::uint8_t> buffer, int milliseconds) override
    {
        return probe_ && probe_->transport ? probe_->transport->read(buffer, milliseconds) : -1;
    }
    // Takes no ownership: enter sets the pointer and leave clears it, so the record has to live at
    // least until leave.
    void bind(probes::ProbeRecord* probe) { probe_ = probe; }

private:
    probes::ProbeRecord* probe_ = nullptr;
};

// The entries of a thread's queue, taken one at a time.
class QueueSource final : public TransferSource
{
public:
    QueueSource(probes::TransferQueueArea& queues, std::thread::id thread) : queues_(queues), thread_(thread) {}
    // False stands for every result other than Ok, so the driver's loop ends the same way for an
    // error as for a queue with nothing left, and entry keeps its old contents.
    bool next(QueuedTransfer& entry) override
    {
        probes::QueueEntry queued;
        if (queues_.get(thread_, queued) != probes::TransferQueueArea::Get::Ok)
            return false;
        const auto request = static_cast<std::uint8_t>(queued.request);
        // Bit 1 of a DAP request marks a read. The queue's own write flag decides it, whatever the
        // stored request says: 0x05 queued as a read becomes 0x07, and 0x07 queued as a write
        // becomes 0x05.
        entry.request = queued.write ? static_cast<std::uint8_t>(request & ~0x02) : static_cast<std::uint8_t>(request | 0x02);
        entry.value = queued.value;
        return true;
    }

private:
    probes::TransferQueueArea& queues_;
    std::thread::id thread_;
};

} // namespace

// What is kept for one probe from call to call. It is held by pointer and must stay at one
// address, because record.io points at the hid member of the same slot.
struct CmsisDapProbeDriver::Slot
{
    Slot() : hid(channel) {}
    // Declared before hid, which is constructed from it: members are initialised in declaration
    // order.
    RecordChannel channel;
    HidReportIoPair hid;
    DriverRecord record;
};

// Constructor and destructor are defined here because destroying a unique_ptr to Slot needs the
// complete type, which the header only declares.
CmsisDapProbeDriver::CmsisDapProbeDriver() = default;
CmsisDapProbeDriver::~CmsisDapProbeDriver() = default;

DriverRecord& CmsisDapProbeDriver::enter(Record& probe)
{
    // An index outside the table falls back to slot 0. leave repeats this mapping, and the two
    // must agree or the wrong channel would be unbound.
    const std::size_t index = probe.index < slots_.size() ? probe.index : 0;
    // Created on first use and kept afterwards, so driver state that is not copied below carries
    // over to the next call.
    if (!slots_[index])
        slots_[index] = std::make_unique<Slot>();
    Slot& slot = *slots_[index];
    slot.channel.bind(&probe);
    DriverRecord& r = slot.record;
    // The probe record is the authority for these fields: they are overwritten on every entry, so
    // a change made to the probe between calls reaches the driver.
    r.index = probe.index;
    r.packetSize = probe.packetSize;
    r.isOpen = probe.isOpen != 0;
    r.hasBootCtrl = probe.hasBootCtrl != 0;
    r.wireInitialized = probe.wireInitialized;
    r.wireProtocol = static_cast<WireProtocol>(probe.wireProtocol);
    r.coresConfigured = probe.coresConfigured;
    r.tapCount = probe.tapCount;
    r.lastCoreIndex = probe.lastCoreIndex;
    r.io = &slot.hid;
    return r;
}

void CmsisDapProbeDriver::leave(Record& probe, const DriverRecord& r)
{
    // Only these five fields travel back. Index, packet size, open flag and boot control flag are
    // inputs, and a driver change to them would be lost at the next enter.
    probe.wireInitialized = r.wireInitialized;
    probe.wireProtocol = static_cast<probes::WireProtocol>(r.wireProtocol);
    probe.coresConfigured = r.coresConfigured;
    probe.tapCount = r.tapCount;
    probe.lastCoreIndex = r.lastCoreIndex;
    const std::size_t index = probe.index < slots_.size() ? probe.index : 0;
    // From here on a read or write through this slot gives -1 until the next enter, so no pointer
    // to the caller's record is left behind.
    if (slots_[index])
        slots_[index]->channel.bind(nullptr);
}

// The one place that pairs enter with leave. leave follows whatever status the operation returns,
// so fields changed by a failed operation are stored too.
template <class Operation>
probe::Status CmsisDapProbeDriver::run(Record& probe, Operation operation)
{
    DriverRecord& r = enter(probe);
    const Status status = operation(r);
    leave(probe, r);
    return status;
}

// before receives CTRL/STAT as found and after its value once sticky errors were cleared; the two
// are equal when no sticky bit was set.
Status CmsisDapProbeDriver::clearErrors(Record& p, std::uint32_t tap, std::uint32_t& before, std::uint32_t& after)
{
    return run(p, [&](DriverRecord& r) { return driver_.clearErrors(r, tap, before, after); });
}
// Only the low byte of request is passed on, here and in the next three methods; higher bits are
// dropped without an error.
Status CmsisDapProbeDriver::readDpAp(Record& p, std::uint32_t tap, std::uint32_t request, std::uint32_t& value)
{
    return run(p, [&](DriverRecord& r) { return driver_.readDpAp(r, tap, static_cast<std::uint8_t>(request), value); });
}
Status CmsisDapProbeDriver::writeDpAp(Record& p, std::uint32_t tap, std::uint32_t request, std::uint32_t value)
{
    return run(p, [&](DriverRecord& r) { return driver_.writeDpAp(r, tap, static_cast<std::uint8_t>(request), value); });
}
Status CmsisDapProbeDriver::repeatRead(Record& p, std::uint32_t tap, std::uint32_t request,
                                       std::span<std::uint32_t> words)
{
    return run(p, [&](DriverRecord& r) { return driver_.repeatRead(r, tap, static_cast<std::uint8_t>(request), words); });
}
Status CmsisDapProbeDriver::repeatWrite(Record& p, std::uint32_t tap, std::uint32_t request,
                                        std::span<const std::uint32_t> words)
{
    return run(p, [&](DriverRecord& r) { return driver_.repeatWrite(r, tap, static_cast<std::uint8_t>(request), words); });
}
Status CmsisDapProbeDriver::startTransfers(Record& p, std::uint32_t core, probes::TransferQueueArea& queues,
                                           std::thread::id thread, std::span<std::uint32_t> reads,
                                           std::uint32_t& wordsRead)
{
    // Set before the queue check, so the early return also reports zero words.
    wordsRead = 0;
    // A thread without a queue is turned away before the probe is entered. The driver uses the
    // same status for a core above the highest AP number, so the status alone does not tell the
    // two apart.
    if (queues.find(thread) == nullptr)
        return kInvalidApIndex;
    QueueSource source(queues, thread);
    return run(p, [&](DriverRecord& r) { return driver_.startTransfers(r, core, source, reads, wordsRead); });
}
Status CmsisDapProbeDriver::countTaps(Record& p, std::uint32_t& taps)
{
    return run(p, [&](DriverRecord& r) { return driver_.countTaps(r, taps); });
}
Status CmsisDapProbeDriver::scanIds(Record& p, std::uint32_t& taps, std::vector<std::uint32_t>& ids)
{
    return run(p, [&](DriverRecord& r) { return driver_.scanIds(r, taps, ids); });
}
Status CmsisDapProbeDriver::readId(Record& p, std::uint32_t tap, std::uint32_t& id)
{
    return run(p, [&](DriverRecord& r) { return driver_.readId(r, tap, id); });
}
// The driver resets protocol and initialised flag even if the disconnect command fails, and leave
// carries that into the probe.
Status CmsisDapProbeDriver::wireDisconnect(Record& p)
{
    return run(p, [&](DriverRecord& r) { return driver_.wireDisconnect(r); });
}
Status CmsisDapProbeDriver::jtagConnect(Record& p, std::uint32_t setting)
{
    return run(p, [&](DriverRecord& r) { return driver_.jtagConnect(r, setting); });
}
Status CmsisDapProbeDriver::swdConnect(Record& p, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3,
                                       std::uint32_t& dpidr)
{
    return run(p, [&](DriverRecord& r) { return driver_.swdConnect(r, s1, s2, s3, dpidr); });
}
Status CmsisDapProbeDriver::setSpeed(Record& p, std::uint32_t hz)
{
    return run(p, [&](DriverRecord& r) { return driver_.setSpeed(r, hz); });
}
Status CmsisDapProbeDriver::getSpeed(Record& p, std::uint32_t& hz)
{
    return run(p, [&](DriverRecord& r) { return driver_.getSpeed(r, hz); });
}
Status CmsisDapProbeDriver::setIdleCycles(Record& p, std::uint32_t cycles)
{
    return run(p, [&](DriverRecord& r) { return driver_.setIdleCycles(r, cycles); });
}
Status CmsisDapProbeDriver::holdReset(Record& p, std::uint32_t level, std::uint32_t& readBack)
{
    return run(p, [&](DriverRecord& r) { return driver_.holdReset(r, level, readBack); });
}
Status CmsisDapProbeDriver::timedReset(Record& p, std::uint32_t milliseconds, std::uint32_t& level)
{
    return run(p, [&](DriverRecord& r) { return driver_.timedReset(r, milliseconds, level); });
}
Status CmsisDapProbeDriver::version(Record& p, std::string& text, std::vector<std::uint32_t>& numbers)
{
    return run(p, [&](DriverRecord& r) { return driver_.version(r, text, numbers); });
}
Status CmsisDapProbeDriver::resetTarget(Record& p)
{
    return run(p, [&](DriverRecord& r) { return driver_.resetTarget(r); });
}

// This method and those after it are not overrides, so callers need this class and not the base
// interface. They still go through run, since the channel is bound only there.
Status CmsisDapProbeDriver::information(Record& p, std::uint8_t id, std::vector<std::uint8_t>& bytes)
{
    return run(p, [&](DriverRecord& r) { return driver_.information(r, id, bytes); });
}
Status CmsisDapProbeDriver::swoTransport(Record& p, std::uint8_t transport)
{
    return run(p, [&](DriverRecord& r) { return driver_.swoTransport(r, transport); });
}
Status CmsisDapProbeDriver::swoMode(Record& p, std::uint8_t mode)
{
    return run(p, [&](DriverRecord& r) { return driver_.swoMode(r, mode); });
}
Status CmsisDapProbeDriver::swoBaudrate(Record& p, std::uint32_t requested, std::uint32_t& set)
{
    return run(p, [&](DriverRecord& r) { return driver_.swoBaudrate(r, requested, set); });
}
Status CmsisDapProbeDriver::swoControl(Record& p, std::uint8_t control)
{
    return run(p, [&](DriverRecord& r) { return driver_.swoControl(r, control); });
}
Status CmsisDapProbeDriver::swoStatus(Record& p, std::uint8_t& traceStatus, std::uint32_t& waiting)
{
    return run(p, [&](DriverRecord& r) { return driver_.swoStatus(r, traceStatus, waiting); });
}
Status CmsisDapProbeDriver::swoData(Record& p, std::span<std::uint8_t> buffer, dap::SwoDataHead& head,
                                    std::uint32_t& delivered)
{
    return run(p, [&](DriverRecord& r) { return driver_.swoData(r, buffer, head, delivered); });
}
Status CmsisDapProbeDriver::bootConfig(Record& p, dap::BootOperation operation, std::uint8_t argument,
                                       std::uint8_t& value)
{
    return run(p, [&](DriverRecord& r) { return driver_.bootConfig(r, operation, argument, value); });
}

} // namespace quiver::drivers
