/*
 * Declares the driver that carries out wire, transfer, trace and boot-configuration operations on
 * CMSIS-DAP probes. Each operation gets the ProbeRecord of its probe, which holds state such as
 * the TAP position and count, while the driver object itself keeps only the clocks and the sleep
 * function. Values come back through reference parameters and the outcome as a ProbeResult. The
 * trace, information and boot calls are not overrides, so their callers need this concrete type.
 */
#pragma once

#include "probeserver/drivers/dap_swo.h"
#include "probeserver/drivers/dap_vendor.h"
#include "probeserver/drivers/probe_driver.h"

#include <array>
#include <chrono>
#include <functional>
#include <vector>

namespace quiver::drivers {

inline constexpr std::uint32_t kDefaultWireClockHz = 10'000'000;

// The driver of CMSIS-DAP probes (transport type 4). One instance serves
// every probe of a server; the per-probe wire clocks live here.
class CmsisDapDriver final : public ProbeDriver
{
public:
    ProbeResult clearErrors(ProbeRecord &record, std::uint32_t tap, std::uint32_t &before,
                            std::uint32_t &after) override;
    // The request is a single byte here, so the 32-bit request of ProbeService has to be narrowed
    // on the way. The tap number keeps its 32 bits, which lets readId refuse a value above 0xFF
    // before it narrows it.
    ProbeResult readDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t &value) override;
    ProbeResult writeDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t value) override;
    ProbeResult repeatRead(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                           std::span<std::uint32_t> words) override;
    ProbeResult repeatWrite(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                            std::span<const std::uint32_t> words) override;
    // Both spans are views on the caller's memory and must outlive the call; `setup` is read-only,
    // `words` can be written.
    ProbeResult repeatReadAfter(ProbeRecord &record, std::uint32_t tap, std::span<const QueuedTransfer> setup,
                                std::uint8_t request, std::span<std::uint32_t> words) override;
    ProbeResult repeatWriteAfter(ProbeRecord &record, std::uint32_t tap, std::span<const QueuedTransfer> setup,
                                 std::uint8_t request, std::span<const std::uint32_t> words) override;
    ProbeResult startTransfers(ProbeRecord &record, std::uint32_t core, TransferSource &source,
                               std::span<std::uint32_t> out, std::uint32_t &wordsRead) override;
    // Adapts a ready list to the source-based form, so both run through the same code. A function
    // of this name declared here hides any base-class overload of it from callers that use the
    // concrete type.
    ProbeResult startTransfers(ProbeRecord &record, std::uint32_t core, std::span<const QueuedTransfer> entries,
                               std::span<std::uint32_t> out, std::uint32_t &wordsRead)
    {
        // Lives on this stack frame, so the other overload must not keep the reference after it
        // returns.
        ListTransferSource source(entries);
        return startTransfers(record, core, source, out, wordsRead);
    }
    // Sets `taps` only on success; a failed count also leaves the record's tapCount as it was.
    ProbeResult countTaps(ProbeRecord &record, std::uint32_t &taps) override;
    // The list is emptied first and filled only on success. `taps` can already be set when a later
    // step fails, because the first scan of a JTAG chain counts it beforehand.
    ProbeResult scanIds(ProbeRecord &record, std::uint32_t &taps, std::vector<std::uint32_t> &ids) override;
    // Gives the TAP's IDCODE on JTAG, but the debug port's DPIDR on SWD.
    ProbeResult readId(ProbeRecord &record, std::uint32_t tap, std::uint32_t &id) override;
    ProbeResult wireDisconnect(ProbeRecord &record) override;
    ProbeResult jtagConnect(ProbeRecord &record, std::uint32_t setting) override;
    ProbeResult swdConnect(ProbeRecord &record, std::uint32_t setting1, std::uint32_t setting2, std::uint32_t setting3,
                           std::uint32_t &dpidr) override;
    ProbeResult setSpeed(ProbeRecord &record, std::uint32_t hz) override;
    ProbeResult getSpeed(ProbeRecord &record, std::uint32_t &hz) override;
    ProbeResult setIdleCycles(ProbeRecord &record, std::uint32_t cycles) override;
    ProbeResult holdReset(ProbeRecord &record, std::uint32_t level, std::uint32_t &readBack) override;
    ProbeResult timedReset(ProbeRecord &record, std::uint32_t milliseconds, std::uint32_t &level) override;
    ProbeResult version(ProbeRecord &record, std::string &text, std::vector<std::uint32_t> &numbers) override;
    ProbeResult resetTarget(ProbeRecord &record) override;

    // Trace, information and boot configuration.
    // The DAP_Info answer as the RPC passes it on: command byte, length byte
    // and data for the identifiers that carry data, nothing for the others.
    ProbeResult information(ProbeRecord &record, std::uint8_t id, std::vector<std::uint8_t> &bytes);
    ProbeResult swoTransport(ProbeRecord &record, std::uint8_t transport);
    ProbeResult swoMode(ProbeRecord &record, std::uint8_t mode);
    ProbeResult swoBaudrate(ProbeRecord &record, std::uint32_t requested, std::uint32_t &set);
    ProbeResult swoControl(ProbeRecord &record, std::uint8_t control);
    ProbeResult swoStatus(ProbeRecord &record, std::uint8_t &traceStatus, std::uint32_t &waiting);
    ProbeResult swoData(ProbeRecord &record, std::span<std::uint8_t> buffer, dap::SwoDataHead &head,
                        std::uint32_t &delivered);
    ProbeResult bootConfig(ProbeRecord &record, dap::BootOperation operation, std::uint8_t argument,
                           std::uint8_t &value);

    // The wire clock stored for a probe index; 0 when none.
    std::uint32_t storedClock(std::uint32_t index) const;
    void forgetClock(std::uint32_t index);

    // Sleeps of the timed reset; tests may replace it.
    std::function<void(std::chrono::milliseconds)> sleep;

    // Calling an empty std::function throws std::bad_function_call, so whatever replaces `sleep`
    // must be callable.
    CmsisDapDriver();

private:
    ProbeResult connectCommon(ProbeRecord &record, std::uint8_t port);
    // On success the TAPs are left in Shift-DR, so the caller has to move them on to
    // Run-Test/Idle. Entries of `ids` from `found` onwards are 0.
    ProbeResult shiftIdCodes(ProbeRecord &record, std::array<std::uint32_t, kMaxTaps> &ids, std::uint32_t &found);

    // Nine slots let the probe index be used as it is, without subtracting 1. They start at 0, the
    // value that means no stored clock.
    std::array<std::uint32_t, 9> clocks_{}; // by probe index 1 to 8
};

} // namespace quiver::drivers
