#pragma once

#include "probeserver/common/probe_result.h"

#include <cstdint>
#include <thread>
#include <vector>

namespace quiver::api {

using probe::ProbeResult;
using probe::Status;

inline constexpr std::uint8_t kUnclaimedPriority = 255;

// Who holds which core of which probe at what priority. Each client session
// (its thread) holds its own claims, so releasing one client's claim never
// drops another's, and a core's highest priority comes from the claims left.
class ClaimTable
{
public:
    struct Claim {
        std::thread::id session;
        std::uint32_t probe = 0;
        std::uint32_t core = 0; // core record position
        std::uint8_t priority = kUnclaimedPriority;
    };

    // 176 when the core is held at priority 0 already (nothing is claimed).
    ProbeResult claim(std::thread::id session, std::uint32_t probe, std::uint32_t core, std::uint8_t priority);
    // 177 when the session holds no claim on the core.
    ProbeResult release(std::thread::id session, std::uint32_t probe, std::uint32_t core);
    // The session's claim on the probe that does not name a core (open only).
    void openReference(std::thread::id session, std::uint32_t probe);
    bool releaseOpenReference(std::thread::id session, std::uint32_t probe);

    // Lowest priority claimed on the core, 255 when none.
    std::uint8_t highestPriority(std::uint32_t probe, std::uint32_t core) const;
    std::uint32_t coreReferences(std::uint32_t probe, std::uint32_t core) const;
    // Claims and open references on the probe, of every session.
    std::uint32_t probeReferences(std::uint32_t probe) const;
    bool sessionHoldsProbe(std::thread::id session, std::uint32_t probe) const;

    // Everything a session held; the claims are removed.
    std::vector<Claim> dropSession(std::thread::id session);
    void dropProbe(std::uint32_t probe);

    static constexpr std::uint32_t kOpenOnly = 0xFFFFFFFF;

private:
    std::vector<Claim> claims_;
};

} // namespace quiver::api
