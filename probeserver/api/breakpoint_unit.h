/*
 * Keeps the usage bits, comparator count and revision in the core record in step with the
 * comparator registers on the target. setBreakpoint sets the unit up on first use or when it finds
 * it disabled, and clearBreakpoint relies on the revision and count stored then. Usage bits change
 * only after the register write has succeeded, so a failed access leaves them as they were.
 * breakpointList changes neither the target nor the record.
 */
#pragma once

#include "probeserver/api/memory_access.h"

#include <cstdio>
#include <string>

// The Cortex-M flash patch and breakpoint unit (FPB) of a core: hardware
// breakpoints set, cleared and listed through single memory accesses.
namespace quiver::api {

inline constexpr std::uint32_t kFpCtrl = 0xE0002000;
inline constexpr std::uint32_t kFpRemap = 0xE0002004;
inline constexpr std::uint32_t kFpComp0 = 0xE0002008;
// FP_CTRL ignores a write unless its key bit (bit 1) is set, so enabling takes key and enable
// together.
inline constexpr std::uint32_t kFpCtrlKeyEnable = 3;
inline constexpr std::uint32_t kFpEnable = 1;
// FP_CTRL's revision field: 1 is revision 2, anything else revision 1.
inline constexpr std::uint32_t kFpRevision2 = 1;
// A revision-1 comparator holds bits 28:2 of an address below this.
inline constexpr std::uint32_t kFpRev1AddressLimit = 0x20000000;

inline std::uint32_t fpRevisionField(std::uint32_t fpCtrl)
{
    return fpCtrl >> 28;
}
// Takes bits 7:4 only, so 0x260 gives 6 and the count never exceeds 15, which keeps the 1u << n
// shifts on the usage bits in range.
inline std::uint32_t fpComparators(std::uint32_t fpCtrl)
{
    return (fpCtrl >> 4) & 0xF;
}
inline std::uint32_t fpCompAddress(std::uint32_t n)
{
    return kFpComp0 + 4 * n;
}

// Encodes an address as a comparator value with the enable bit set. In revision 1 the top two bits
// choose the halfword: 0x08000100 becomes 0x48000101 and 0x08000102 becomes 0x88000101.
inline std::uint32_t fpComparatorValue(std::uint32_t revisionField, std::uint32_t address)
{
    if (revisionField == kFpRevision2)
        return address | 1;
    // Bit 1 names the halfword through REPLACE; in COMP it is reserved and
    // reads back as 0, so it is not written.
    return (address & ~2u) | ((address & 2) ? 0x80000001u : 0x40000001u);
}

// The address a comparator value breaks at.
inline std::uint32_t fpComparatorAddress(std::uint32_t revisionField, std::uint32_t value)
{
    if (revisionField == kFpRevision2)
        return value & ~1u;
    // Top bits of 2 mean the upper halfword, so 0x88000101 gives 0x08000102. Any other setting,
    // including 3 for both halfwords, gives the word address.
    if ((value >> 30) == 2)
        return (value & 0x1FFFFFFC) | 2;
    return value & 0x1FFFFFFC;
}

template <class Record, class Driver>
ProbeResult fpRead(ApiTarget<Record, Driver> &t, std::uint32_t core, std::uint32_t address, std::uint32_t &value)
{
    return singleAccess(t, core, address, 32, false, value);
}

template <class Record, class Driver>
ProbeResult fpWrite(ApiTarget<Record, Driver> &t, std::uint32_t core, std::uint32_t address, std::uint32_t value)
{
    return singleAccess(t, core, address, 32, true, value);
}

// Sets a breakpoint in the lowest free comparator; its number in `number`.
template <class Record, class Driver>
ProbeResult setBreakpoint(ApiTarget<Record, Driver> &t, std::uint32_t core, std::uint32_t address,
                          std::uint32_t &number)
{
    using namespace probe::status;
    auto &state = t.record.cores[recordOf(t.record, core)];
    std::uint32_t fpCtrl = 0;
    ProbeResult status = fpRead(t, core, kFpCtrl, fpCtrl);
    if (status != kOk)
        return status;
    // Revision 1 matches only code below 0x20000000; higher bits would land
    // in the REPLACE field and break somewhere else. Refused before any write.
    if (fpRevisionField(fpCtrl) != kFpRevision2 && address >= kFpRev1AddressLimit)
        return kUnsupported;
    // A cleared enable bit means the recorded breakpoints are no longer active, so the unit is set
    // up again even if it is known, and the usage bits start from zero. All comparators are
    // cleared before the enable write, so old values cannot start matching when the unit comes on.
    if (!state.breakpointUnitKnown || !(fpCtrl & kFpEnable)) {
        status = fpWrite(t, core, kFpRemap, 0);
        for (std::uint32_t n = 0; status == kOk && n < fpComparators(fpCtrl); ++n)
            status = fpWrite(t, core, fpCompAddress(n), 0);
        if (status == kOk)
            status = fpWrite(t, core, kFpCtrl, kFpCtrlKeyEnable);
        if (status != kOk)
            return status;
        // Reached only when every set-up write succeeded; a failed first set-up leaves the unit
        // unknown, and the next call repeats it.
        state.breakpointUnitKnown = 1;
        state.breakpointUnitRevision = fpRevisionField(fpCtrl);
        state.comparatorCount = fpComparators(fpCtrl);
        state.comparatorsInUse = 0;
        status = fpRead(t, core, kFpCtrl, fpCtrl);
        if (status != kOk)
            return status;
    }
    // Finds the lowest clear usage bit: with 0b1011 in use, n stops at 2. A unit without
    // comparators ends in the same error as a full one.
    std::uint32_t n = 0;
    while (n < state.comparatorCount && (state.comparatorsInUse & (1u << n)))
        ++n;
    if (n >= state.comparatorCount)
        return kNoFreeComparator;
    status = fpWrite(t, core, fpCompAddress(n), fpComparatorValue(state.breakpointUnitRevision, address));
    if (status != kOk)
        return status;
    state.comparatorsInUse |= 1u << n;
    number = n;
    return kOk;
}

// The record holds no addresses, so each used comparator is read from the target and compared with
// the encoded address. An address set twice occupies two comparators, and one call frees only the
// lower. A failed read ends the search.
template <class Record, class Driver>
ProbeResult clearBreakpoint(ApiTarget<Record, Driver> &t, std::uint32_t core, std::uint32_t address)
{
    using namespace probe::status;
    auto &state = t.record.cores[recordOf(t.record, core)];
    const std::uint32_t wanted = fpComparatorValue(state.breakpointUnitRevision, address);
    for (std::uint32_t n = 0; n < state.comparatorCount; ++n) {
        if (!(state.comparatorsInUse & (1u << n)))
            continue;
        std::uint32_t value = 0;
        ProbeResult status = fpRead(t, core, fpCompAddress(n), value);
        if (status != kOk)
            return status;
        if (value != wanted)
            continue;
        status = fpWrite(t, core, fpCompAddress(n), 0);
        if (status == kOk)
            state.comparatorsInUse &= ~(1u << n);
        return status;
    }
    return kNoComparatorForAddress;
}

template <class Record, class Driver>
ProbeResult clearComparator(ApiTarget<Record, Driver> &t, std::uint32_t core, std::uint32_t number)
{
    using namespace probe::status;
    auto &state = t.record.cores[recordOf(t.record, core)];
    // The usage bits are 32 wide, and shifting by 32 or more would be undefined.
    if (number >= 32)
        return kInvalidApIndex;
    const ProbeResult status = fpWrite(t, core, fpCompAddress(number), 0);
    if (status == kOk)
        state.comparatorsInUse &= ~(1u << number);
    return status;
}

// If a read fails partway, the text keeps the lines built so far and the error is returned.
template <class Record, class Driver>
ProbeResult breakpointList(ApiTarget<Record, Driver> &t, std::uint32_t core, std::string &text)
{
    using namespace probe::status;
    text.clear();
    auto &state = t.record.cores[recordOf(t.record, core)];
    std::uint32_t revision = state.breakpointUnitRevision;
    std::uint32_t count = state.comparatorCount;
    // The values read here stay local, so the unit remains unknown and setBreakpoint still does
    // its full set-up.
    if (!state.breakpointUnitKnown) {
        std::uint32_t fpCtrl = 0;
        const ProbeResult status = fpRead(t, core, kFpCtrl, fpCtrl);
        if (status != kOk)
            return status;
        revision = fpRevisionField(fpCtrl);
        count = fpComparators(fpCtrl);
    }
    char line[96];
    std::snprintf(line, sizeof line, "\nNumber of FPBs: %d\n", static_cast<int>(count));
    text += line;
    if (revision != 0 && revision != 1)
        text += "WARNING: Unrecognized FPB version. Falling back to revision 1.\n";
    for (std::uint32_t n = 0; n < count; ++n) {
        std::uint32_t value = 0;
        const ProbeResult status = fpRead(t, core, fpCompAddress(n), value);
        if (status != kOk)
            return status;
        // Bit 0 is the enable bit in a comparator as well, so breakpoints that this record did not
        // set are listed with their address too.
        if ((state.comparatorsInUse & (1u << n)) || (value & kFpEnable))
            std::snprintf(line, sizeof line, "FPB:%d  COMP: 0x%08X  (0x%08X)\n", static_cast<int>(n), value,
                          fpComparatorAddress(revision, value));
        else
            std::snprintf(line, sizeof line, "FPB:%d  COMP: 0x%08X  (not in use)\n", static_cast<int>(n), value);
        text += line;
    }
    return kOk;
}

} // namespace quiver::api
