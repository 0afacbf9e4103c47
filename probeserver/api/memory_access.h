#pragma once

#include "probeserver/api/ap_power.h"
#include "probeserver/drivers/probe_driver.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

// Target memory through a core's MEM-AP: single accesses with their byte
// lanes, block reads in auto-increment runs and block writes by widest
// aligned access.
namespace quiver::api {

inline constexpr std::uint32_t kBlockRunWords = 1024;
inline constexpr std::uint32_t kDefaultWrapBytes = 1024;

// CSW size field of an access of `bits` bits.
inline std::uint32_t cswSize(unsigned bits)
{
    return bits == 32 ? reg::Csw::kSizeWord : bits == 16 ? reg::Csw::kSizeHalfword : reg::Csw::kSizeByte;
}

// The value as DRW carries it for an access of `bits` bits at `address`.
inline std::uint32_t toLanes(std::uint32_t address, std::uint32_t value, unsigned bits)
{
    if (bits == 16)
        return (value & 0xFFFF) << ((address & 2) ? 16 : 0);
    if (bits == 8)
        return (value & 0xFF) << (8 * (address & 3));
    return value;
}

inline std::uint32_t fromLanes(std::uint32_t address, std::uint32_t drw, unsigned bits)
{
    if (bits == 16)
        return (drw >> ((address & 2) ? 16 : 0)) & 0xFFFF;
    if (bits == 8)
        return (drw >> (8 * (address & 3))) & 0xFF;
    return drw;
}

// The CSW base of a core: its record's value, else the server-wide one.
template <class Record, class Driver>
std::uint32_t cswForCore(ApiTarget<Record, Driver> &t, std::uint32_t core)
{
    const std::uint32_t own = t.record.cores[recordOf(t.record, core)].csw;
    return own != 0 ? own : t.env.serverCsw & kCswBaseMask;
}

// SELECT the core's AP and write its CSW with `sizeBits` (size and increment).
template <class Record, class Driver>
ProbeResult selectCore(ApiTarget<Record, Driver> &t, std::uint32_t core, std::uint32_t sizeBits)
{
    using namespace probe::status;
    const std::uint32_t tap = tapOf(t.record, core);
    ProbeResult status = writeRetry(t, tap, reg::Select::kWrite, reg::Select::value(apOf(t.record, core)));
    if (status != kOk)
        return status;
    t.record.lastCoreIndex = static_cast<std::uint16_t>(core);
    return writeRetry(t, tap, reg::Csw::kWrite, cswForCore(t, core) | sizeBits);
}

// One read (`write` false) or write of 8, 16 or 32 bits. The caller has
// checked the core (checkCore).
template <class Record, class Driver>
ProbeResult singleAccess(ApiTarget<Record, Driver> &t, std::uint32_t core, std::uint32_t address, unsigned bits,
                         bool write, std::uint32_t &value)
{
    using namespace probe::status;
    const std::uint32_t tap = tapOf(t.record, core);
    ProbeResult status = selectCore(t, core, cswSize(bits));
    if (status == kOk)
        status = writeRetry(t, tap, reg::Tar::kWrite, bits == 16 ? address & ~1u : address);
    if (status != kOk)
        return status;
    if (write) {
        status = writeRetry(t, tap, reg::Drw::kWrite, toLanes(address, value, bits));
    } else {
        std::uint32_t drw = 0;
        status = readRetry(t, tap, reg::Drw::kRead, drw);
        if (status == kOk)
            value = fromLanes(address, drw, bits);
    }
    if (status == kOk)
        status = jtagStickyCheck(t, tap);
    return status;
}

// Words of a run that starts at `address`: at most 1,024 and never across
// the next multiple of the wrap size, where TAR's auto-increment wraps.
inline std::uint32_t runWords(std::uint32_t address, std::uint32_t remainingWords, std::uint32_t wrapBytes)
{
    std::uint32_t n = std::min(remainingWords, kBlockRunWords);
    const std::uint32_t wrap = wrapBytes != 0 ? wrapBytes : kDefaultWrapBytes;
    const std::uint64_t boundary = (static_cast<std::uint64_t>(address) / wrap + 1) * wrap;
    const std::uint64_t room = (boundary - address) / 4;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, room));
}

// Reads `bytes.size()` bytes from `address`: an unaligned head and tail by
// single word reads, the words between in auto-increment runs.
template <class Record, class Driver>
ProbeResult readBlock(ApiTarget<Record, Driver> &t, std::uint32_t core, std::uint32_t address,
                      std::span<std::uint8_t> bytes)
{
    using namespace probe::status;
    const std::uint32_t tap = tapOf(t.record, core);
    std::size_t done = 0;
    if ((address & 3) != 0 && !bytes.empty()) {
        std::uint32_t word = 0;
        ProbeResult status = singleAccess(t, core, address & ~3u, 32, false, word);
        if (status != kOk)
            return status;
        const std::size_t offset = address & 3;
        const std::size_t take = std::min<std::size_t>(4 - offset, bytes.size());
        for (std::size_t i = 0; i < take; ++i)
            bytes[i] = static_cast<std::uint8_t>(word >> (8 * (offset + i)));
        done = take;
        address = (address & ~3u) + 4;
    }
    std::uint32_t words = static_cast<std::uint32_t>((bytes.size() - done) / 4);
    if (words > 0) {
        // After a head read CSW holds the single access's setting: the runs
        // need auto-increment, so CSW is written for them in any case. SELECT
        // and CSW go ahead of the first run's TAR, each TAR ahead of its run,
        // in one queue with the run's packets.
        std::vector<drivers::QueuedTransfer> setup = {
            {reg::Select::kWrite, reg::Select::value(apOf(t.record, core))},
            {reg::Csw::kWrite, cswForCore(t, core) | reg::Csw::kSizeWord | reg::Csw::kAddrIncSingle}};
        const std::uint32_t wrap = t.record.cores[recordOf(t.record, core)].addrInc;
        std::vector<std::uint32_t> run;
        ProbeResult status = kOk;
        while (words > 0) {
            const std::uint32_t n = runWords(address, words, wrap);
            run.resize(n);
            setup.push_back({reg::Tar::kWrite, address});
            // A retried run starts again at its own address: TAR moved on.
            status = withRetry(t, tap,
                               [&] { return t.driver.repeatReadAfter(t.record, tap, setup, reg::Drw::kRead, run); });
            if (status != kOk) {
                t.record.lastCoreIndex = probes::kNoCoreSelected; // its SELECT may or may not have gone through
                return status;
            }
            if (setup.size() > 1)
                t.record.lastCoreIndex = static_cast<std::uint16_t>(core);
            setup.clear();
            for (std::uint32_t i = 0; i < n; ++i)
                for (int b = 0; b < 4; ++b)
                    bytes[done + 4 * i + b] = static_cast<std::uint8_t>(run[i] >> (8 * b));
            done += 4u * n;
            address += 4u * n;
            words -= n;
        }
        status = jtagStickyCheck(t, tap);
        if (status != kOk)
            return status;
    }
    if (done < bytes.size()) {
        std::uint32_t word = 0;
        ProbeResult status = singleAccess(t, core, address, 32, false, word);
        if (status != kOk)
            return status;
        for (std::size_t i = 0; done < bytes.size(); ++i, ++done)
            bytes[done] = static_cast<std::uint8_t>(word >> (8 * i));
    }
    return kOk;
}

// The widest access both ends of a block allow.
inline unsigned blockWriteWidth(std::uint32_t address, std::size_t count)
{
    const std::uint64_t end = static_cast<std::uint64_t>(address) + count;
    if ((address & 1) || (end & 1))
        return 1;
    if ((address & 2) || (end & 2))
        return 2;
    return 4;
}

inline constexpr std::size_t kWriteBatchAccesses = 1024;

// Writes the bytes by consecutive accesses of one width at increasing
// addresses: SELECT and CSW once, then TAR and DRW of each access, packed
// into as few probe packets as the driver can. The first failure ends it.
template <class Record, class Driver>
ProbeResult writeBlock(ApiTarget<Record, Driver> &t, std::uint32_t core, std::uint32_t address,
                       std::span<const std::uint8_t> bytes)
{
    using namespace probe::status;
    const unsigned width = blockWriteWidth(address, bytes.size());
    const std::size_t accesses = bytes.size() / width;
    if (accesses == 0)
        return kOk;
    ProbeResult status = selectCore(t, core, cswSize(width * 8));
    std::vector<drivers::QueuedTransfer> entries;
    std::vector<std::uint32_t> noReads;
    for (std::size_t first = 0; status == kOk && first < accesses; first += kWriteBatchAccesses) {
        const std::size_t last = std::min(accesses, first + kWriteBatchAccesses);
        entries.clear();
        for (std::size_t i = first; i < last; ++i) {
            std::uint32_t value = 0;
            for (unsigned b = 0; b < width; ++b)
                value |= static_cast<std::uint32_t>(bytes[i * width + b]) << (8 * b);
            const std::uint32_t at = address + static_cast<std::uint32_t>(i * width);
            entries.push_back({reg::Tar::kWrite, width == 2 ? at & ~1u : at});
            entries.push_back({reg::Drw::kWrite, toLanes(at, value, width * 8)});
        }
        drivers::ListTransferSource source(entries);
        std::uint32_t wordsRead = 0;
        status = t.driver.startTransfers(t.record, core, source, noReads, wordsRead);
    }
    if (status == kOk)
        status = jtagStickyCheck(t, tapOf(t.record, core));
    return status;
}

} // namespace quiver::api
