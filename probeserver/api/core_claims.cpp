/*
 * Holds all claims in one vector in the order they were made and answers every query by scanning
 * it. An open reference is an ordinary entry with kOpenOnly as its core, so it counts for the
 * probe but for no real core. The table takes no lock, so callers must serialize access.
 */
#include "probeserver/api/core_claims.h"

#include <algorithm>

namespace quiver::api {

using namespace probe::status;

ProbeResult ClaimTable::claim(std::thread::id session, std::uint32_t probe, std::uint32_t core, std::uint8_t priority)
{
    // Only two claims at priority 0 conflict, even within one session; other combinations coexist
    // on a core.
    for (const Claim &c : claims_)
        if (c.probe == probe && c.core == core && c.priority == 0 && priority == 0)
            return kCorePriorityTaken;
    claims_.push_back({session, probe, core, priority});
    return kOk;
}

ProbeResult ClaimTable::release(std::thread::id session, std::uint32_t probe, std::uint32_t core)
{
    // The most recent claim goes first.
    for (auto it = claims_.rbegin(); it != claims_.rend(); ++it) {
        if (it->session == session && it->probe == probe && it->core == core) {
            // A reverse iterator's base() points one element past it, so it is advanced first to
            // erase the matched element itself.
            claims_.erase(std::next(it).base());
            return kOk;
        }
    }
    return kCoreNotConnected;
}

void ClaimTable::openReference(std::thread::id session, std::uint32_t probe)
{
    claims_.push_back({session, probe, kOpenOnly, kUnclaimedPriority});
}

bool ClaimTable::releaseOpenReference(std::thread::id session, std::uint32_t probe)
{
    return release(session, probe, kOpenOnly) == kOk;
}

// A lower number is a higher priority, hence the minimum.
std::uint8_t ClaimTable::highestPriority(std::uint32_t probe, std::uint32_t core) const
{
    std::uint8_t highest = kUnclaimedPriority;
    for (const Claim &c : claims_)
        if (c.probe == probe && c.core == core)
            highest = std::min(highest, c.priority);
    return highest;
}

std::uint32_t ClaimTable::coreReferences(std::uint32_t probe, std::uint32_t core) const
{
    return static_cast<std::uint32_t>(std::count_if(
        claims_.begin(), claims_.end(), [&](const Claim &c) { return c.probe == probe && c.core == core; }));
}

std::uint32_t ClaimTable::probeReferences(std::uint32_t probe) const
{
    return static_cast<std::uint32_t>(
        std::count_if(claims_.begin(), claims_.end(), [&](const Claim &c) { return c.probe == probe; }));
}

bool ClaimTable::sessionHoldsProbe(std::thread::id session, std::uint32_t probe) const
{
    return std::any_of(claims_.begin(), claims_.end(),
                       [&](const Claim &c) { return c.session == session && c.probe == probe; });
}

std::vector<ClaimTable::Claim> ClaimTable::dropSession(std::thread::id session)
{
    std::vector<Claim> dropped;
    // The predicate runs exactly once per element, so it can copy each claim out just before it is
    // removed.
    std::erase_if(claims_, [&](const Claim &c) {
        if (c.session != session)
            return false;
        dropped.push_back(c);
        return true;
    });
    return dropped;
}

// Removes claims and open references of every session, not just the caller's.
void ClaimTable::dropProbe(std::uint32_t probe)
{
    std::erase_if(claims_, [&](const Claim &c) { return c.probe == probe; });
}

} // namespace quiver::api
