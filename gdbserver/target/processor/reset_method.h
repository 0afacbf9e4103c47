// Reset methods: how a core or system reset is done, parsed from the names of
// the command line ("core", "corevc", "system", "hard", "soft", "romstall").
#pragma once

#include <cstdint>

struct ResetMethod {
    // 0 unset, 1 soft, 2 core, 3 corevc, 4 romstall, 5 system, 6 hard.
    std::uint32_t code = 0;
    std::uint32_t spare = 0;

    static constexpr std::uint32_t kUnset = 0, kSoft = 1, kCore = 2, kCoreVc = 3, kRomStall = 4, kSystem = 5, kHard = 6;

    // Exact names; absent gives "system"; an unknown name is reported and gives "system".
    static ResetMethod Parse(const char *text);
    // "<unset reset type>" for 0, null above 6.
    const char *Name() const;
    // 0 unset, 1 core, 2 system, 3 hard.
    int Class() const;
    bool IsSoft() const { return code == kSoft; }
    bool IsCoreVc() const { return code == kCoreVc; }
    bool IsCoreLevelCatch() const { return code == kCore || code == kCoreVc; }
};
