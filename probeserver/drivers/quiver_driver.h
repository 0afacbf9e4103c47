#pragma once

#include "probeserver/drivers/probe_driver.h"
#include "probeserver/drivers/quiver_report.h"

#include <array>
#include <span>
#include <string>

namespace quiver::drivers {

// What a Quiver-protocol probe says about its firmware: a version text, or
// a version number when the probe reports one; build time and date.
struct QuiverVersion {
    std::string text; // at most 9 characters
    std::uint32_t number = 0;
    std::string time; // at most 16 characters each
    std::string date;
};

// Reads the version reply (the bytes after the report ID): a text form when
// the first word has bits outside 19..16, else the number form. Texts stop
// at their first 0 and at their field's length.
QuiverVersion parseQuiverVersion(std::span<const std::uint8_t> reply);

// The driver of Quiver-protocol probes (transport type 5): one command
// report and one reply per operation, several for the block transfers and
// the batch. One instance serves every probe; the wire speeds live here.
class QuiverDriver final : public ProbeDriver
{
public:
    ProbeResult clearErrors(ProbeRecord &record, std::uint32_t tap, std::uint32_t &before,
                            std::uint32_t &after) override;
    ProbeResult readDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t &value) override;
    ProbeResult writeDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t value) override;
    ProbeResult repeatRead(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                           std::span<std::uint32_t> words) override;
    ProbeResult repeatWrite(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                            std::span<const std::uint32_t> words) override;
    ProbeResult startTransfers(ProbeRecord &record, std::uint32_t core, TransferSource &source,
                               std::span<std::uint32_t> out, std::uint32_t &wordsRead) override;
    ProbeResult countTaps(ProbeRecord &record, std::uint32_t &taps) override;
    // Under JTAG the ID of each TAP the probe counted; under SWD the DPIDR.
    ProbeResult scanIds(ProbeRecord &record, std::uint32_t &taps, std::vector<std::uint32_t> &ids) override;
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
    // The text, or the number when there is no text.
    ProbeResult version(ProbeRecord &record, std::string &text, std::vector<std::uint32_t> &numbers) override;

    // Beyond the common set.
    ProbeResult versionDetails(ProbeRecord &record, QuiverVersion &version);
    ProbeResult diagnostics(ProbeRecord &record, std::span<std::uint8_t, qv::kDiagnosticsBytes> block);
    ProbeResult probeTime(ProbeRecord &record, std::uint32_t &time);
    ProbeResult getIdleCycles(ProbeRecord &record, std::uint32_t &cycles);

    // The wire speed last set or read for a probe index; 0 when none.
    std::uint32_t storedSpeed(std::uint32_t index) const;

private:
    // A raw read (0x12) or a read with the posting hidden (0x03).
    ProbeResult read(ProbeRecord &record, std::uint8_t code, std::uint32_t tap, std::uint8_t request,
                     std::uint32_t &value);
    void remember(const ProbeRecord &record, std::uint32_t hz);

    std::array<std::uint32_t, 9> speeds_{}; // by probe index 1 to 8
};

} // namespace quiver::drivers
