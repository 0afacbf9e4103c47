#pragma once

#include "probeserver/api/ap_power.h"
#include "probeserver/api/core_parts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

// Core configuration: TAP IDs, then per TAP the AP power-up and a scan of
// its APs that records the cores found, and the core list text.
namespace quiver::api {

inline constexpr std::uint32_t kScanCsw = reg::Csw::prot(0x63);
inline constexpr std::uint32_t kCpuidAddress = reg::Cpuid::kAddress;
inline constexpr std::uint32_t kIdPfr1Address = reg::IdPfr1::kAddress;
inline constexpr std::uint32_t kDefaultApLimit = 256;
inline constexpr std::uint8_t kApReadBase = reg::Base::kRead;
inline constexpr std::uint8_t kApReadIdr = reg::Idr::kRead;
inline constexpr int kPartNumberAttempts = 3; // the first read and two after an SWD reconnect

// APs that are known not to hold a core.
inline bool corelessAp(std::uint32_t idr)
{
    constexpr std::array<std::uint32_t, 6> kCoreless = {0x1C0000, 0x1C0020, 0x1C0030, 0x1C0040, 0x2A0000, 0x4770002};
    return std::find(kCoreless.begin(), kCoreless.end(), idr) != kCoreless.end();
}

// CSW protection bits for a core part.
inline std::uint32_t protectionForPart(std::uint32_t part, std::uint32_t idPfr1)
{
    if (part == 0xC27)
        return reg::Csw::prot(0x0F);
    if (part == 0xD20 || part == 0xD21)
        return reg::IdPfr1::security(idPfr1) == 1 ? reg::Csw::prot(0x03) : reg::Csw::prot(0x43);
    return reg::Csw::prot(0x23);
}

// AP limit of a probe: outside 1 to 256 gives 181 and counts as 256; it is
// stored only when none is stored yet.
template <class Record>
ProbeResult setApLimit(Record &record, std::uint32_t limit)
{
    ProbeResult status = probe::status::kOk;
    if (limit < 1 || limit > kDefaultApLimit) {
        status = probe::status::kInvalidApLimit;
        limit = kDefaultApLimit;
    }
    if (record.apLimit == 0)
        record.apLimit = limit;
    return status;
}

template <class Record, class Driver>
ProbeResult readMemoryWordThroughAp(ApiTarget<Record, Driver> &t, std::uint32_t tap, std::uint32_t ap,
                                    std::uint32_t address, std::uint32_t &value)
{
    using namespace probe::status;
    ProbeResult status = writeRetry(t, tap, reg::Select::kWrite, reg::Select::value(ap));
    if (status == kOk)
        status = writeRetry(t, tap, reg::Csw::kWrite, (t.env.serverCsw & kCswBaseMask) | kCswSizeWord);
    if (status == kOk)
        status = writeRetry(t, tap, reg::Tar::kWrite, address);
    if (status == kOk)
        status = readRetry(t, tap, reg::Drw::kRead, value);
    if (status == kOk)
        status = jtagStickyCheck(t, tap);
    return status;
}

template <class Record, class Driver>
std::uint32_t readPartNumber(ApiTarget<Record, Driver> &t, std::uint32_t tap, std::uint32_t ap)
{
    std::uint32_t part = 0;
    for (int attempt = 0; attempt < kPartNumberAttempts; ++attempt) {
        std::uint32_t cpuid = 0;
        if (readMemoryWordThroughAp(t, tap, ap, kCpuidAddress, cpuid) != probe::status::kOk) {
            std::uint32_t before = 0;
            std::uint32_t after = 0;
            std::uint32_t apId = 0;
            // Recovery before the next attempt; that attempt's read says whether it worked.
            (void)t.driver.clearErrors(t.record, tap, before, after);
            (void)cmInitApDp(t, underSwd(t.record) ? ap : tap, apId);
            cpuid = 0;
        }
        part = reg::Cpuid::partNumber(cpuid);
        if (part != 0 || !underSwd(t.record) || attempt + 1 == kPartNumberAttempts)
            break;
        std::uint32_t dpidr = 0;
        // A failed reconnect shows as a failed read in the next round.
        (void)t.driver.swdConnect(t.record, 0, 0, 0, dpidr);
    }
    return part;
}

template <class Record, class Driver>
ProbeResult scanAps(ApiTarget<Record, Driver> &t, std::uint32_t tap, std::uint32_t tapId)
{
    using namespace probe::status;
    const std::uint32_t savedCsw = t.env.serverCsw;
    std::uint32_t limit = t.record.apLimit != 0     ? t.record.apLimit
                          : t.env.apQueryLimit != 0 ? t.env.apQueryLimit
                                                    : kDefaultApLimit;
    // Every recorded AP needs a core record: under SWD 32, under JTAG 4 per TAP.
    const std::uint32_t records = underSwd(t.record) ? kCoreRecords : kCoresPerTap;
    limit = std::min(limit, records);
    const std::size_t first = underSwd(t.record) ? 0 : kCoresPerTap * tap;
    std::uint32_t found = 0;
    std::uint32_t named = 0;

    for (std::uint32_t n = 0; n < limit; ++n) {
        t.env.serverCsw = kScanCsw;
        std::uint32_t idr = 0;
        std::uint32_t base = 0;
        bool failed = writeRetry(t, tap, reg::Select::kWrite, reg::Select::of<reg::Idr>(n)) != kOk;
        std::uint32_t before = 0;
        std::uint32_t after = 0;
        // After a failed access the errors are cleared for the next AP; the
        // failure itself is what `failed` keeps.
        if (!failed && t.driver.readDpAp(t.record, tap, kApReadIdr, idr) != kOk) {
            failed = true;
            (void)t.driver.clearErrors(t.record, tap, before, after);
        }
        if (!failed && t.driver.readDpAp(t.record, tap, kApReadBase, base) != kOk) {
            failed = true;
            (void)t.driver.clearErrors(t.record, tap, before, after);
        }
        std::uint32_t id = tapId;
        // On failure the ID stays the one the TAP reported before the scan.
        (void)t.driver.readId(t.record, tap, id);

        auto &core = t.record.cores[first + n];
        auto recordAp = [&](std::uint32_t part, std::uint32_t csw) {
            core.apId = idr;
            core.dpId = id;
            core.corePartNo = part;
            core.apIndex = static_cast<std::uint8_t>(n);
            core.csw = csw;
            core.romTableBase = base;
            if (core.addrInc == 0)
                core.addrInc = addressWrapForPart(part);
        };
        const std::uint32_t kind = idr & reg::Idr::kRevisionIgnored;
        if (kind == 0) {
            if (n > 2)
                break;
            idr = 0;
            recordAp(0, 0);
            ++found;
        } else if (kind == reg::Idr::kRevisionIgnored) { // all ones: nothing answered
            recordAp(0, 0);
        } else if (corelessAp(kind)) {
            recordAp(0, 0);
            ++found;
        } else if (base == 0 && !failed) {
            continue;
        } else {
            const std::uint32_t part = readPartNumber(t, tap, n);
            std::uint32_t idPfr1 = 0;
            // Unreadable ID_PFR1 counts as no security extension (the 0x43 protection).
            if (part == 0xD20 || part == 0xD21)
                (void)readMemoryWordThroughAp(t, tap, n, kIdPfr1Address, idPfr1);
            recordAp(part, protectionForPart(part, idPfr1));
            ++found;
            if (corePartShortName(part) != nullptr)
                ++named;
        }
    }
    t.record.coresFound = static_cast<std::uint8_t>(std::min<std::uint32_t>(t.record.coresFound + found, 255));
    t.record.namedCores = static_cast<std::uint8_t>(std::min<std::uint32_t>(t.record.namedCores + named, 255));
    const ProbeResult status = writeRetry(t, tap, reg::Select::kWrite, reg::Select::value(0));
    t.record.lastCoreIndex = static_cast<std::uint16_t>(tap);
    t.env.serverCsw = savedCsw;
    return status;
}

// One line per AP with a named core ("*" marks a core taken at priority 0),
// and with AP listing on, one per other AP.
template <class Record>
std::string coreListText(const Record &record, const std::vector<std::uint32_t> &tapIds, bool listAll)
{
    std::string text;
    char line[128];
    const std::uint32_t taps = static_cast<std::uint32_t>(tapIds.size());
    for (std::uint32_t tap = 0; tap < taps; ++tap) {
        const std::size_t first = underSwd(record) ? 0 : kCoresPerTap * tap;
        const std::size_t count = underSwd(record) ? kCoreRecords : kCoresPerTap;
        for (std::size_t i = first; i < first + count && i < kCoreRecords; ++i) {
            const auto &core = record.cores[i];
            const char *name = corePartShortName(core.corePartNo);
            if (name == nullptr && (!listAll || (core.apId == 0 && core.romTableBase == 0)))
                continue;
            char apId[16];
            if (core.apId != 0)
                std::snprintf(apId, sizeof apId, "%08X", core.apId);
            else
                std::snprintf(apId, sizeof apId, "Unknown");
            const unsigned apNumber = underSwd(record) ? core.apIndex : 0;
            if (name != nullptr) {
                std::snprintf(line, sizeof line, "TAP%2u: %8.8X Core%2u: %-3s APID: %-8s ROM Table: %08X", tap,
                              tapIds[tap], apNumber, name, apId, core.romTableBase);
                text += line;
                text += core.highestPriority == 0 && core.coreReferenceCount != 0 ? "*\n" : "\n";
            } else {
                std::snprintf(line, sizeof line, "TAP%2u: %8.8X AP  %2u: %-3s APID: %-8s ROM Table: %08X\n", tap,
                              tapIds[tap], static_cast<unsigned>(core.apIndex), "", apId, core.romTableBase);
                text += line;
            }
        }
    }
    return text;
}

// Needs an open probe. `maxTaps` bounds the TAPs configured.
template <class Record, class Driver>
ProbeResult configureCores(ApiTarget<Record, Driver> &t, std::uint32_t maxTaps, std::uint32_t &taps, std::string &text)
{
    using namespace probe::status;
    taps = 0;
    text.clear();
    if (!t.record.wireInitialized)
        return kWireNotConnected;
    std::vector<std::uint32_t> ids;
    if (underJtag(t.record)) {
        if (!t.record.coresConfigured) {
            if (const ProbeResult status = t.driver.countTaps(t.record, taps); status != kOk)
                return status;
        }
        if (const ProbeResult status = t.driver.scanIds(t.record, taps, ids); status != kOk)
            return status;
    } else {
        std::uint32_t dpidr = 0;
        if (const ProbeResult status = t.driver.readId(t.record, 0, dpidr); status != kOk)
            return status;
        ids.push_back(dpidr);
        t.record.tapCount = 1;
        t.record.coresConfigured = 1;
    }
    taps = std::min<std::uint32_t>({static_cast<std::uint32_t>(ids.size()), maxTaps, kMaxJtagTaps});
    ids.resize(taps);

    if (t.record.coresFound == 0) {
        t.record.namedCores = 0;
        for (std::uint32_t tap = 0; tap < taps; ++tap) {
            std::uint32_t apId = 0;
            ProbeResult status = cmInitApDp(t, tap, apId);
            if (status == kOk)
                status = scanAps(t, tap, ids[tap]);
            if (status != kOk) {
                if (underJtag(t.record) && tap > 0)
                    continue; // a further TAP without a usable DP
                return status;
            }
        }
    }
    text = coreListText(t.record, ids, t.env.apListDisplay);
    return kOk;
}

} // namespace quiver::api
