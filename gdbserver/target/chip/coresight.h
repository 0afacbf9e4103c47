// CoreSight component identification and the ROM-table walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Target memory as the walk reads it; the processor model implements it over
// the MEM-AP.
class CoreSightMemory
{
public:
    virtual ~CoreSightMemory() = default;
    // Reads count 32-bit words at address; false when the read failed.
    virtual bool CoreSightReadWords(std::uint32_t *words, std::uint32_t address, std::uint32_t count) = 0;
};

struct CoreSightIds {
    std::uint32_t DEVARCH;
    std::uint32_t DEVTYPE;
    std::uint32_t PID; // PIDR0..PIDR3, low byte of each
    std::uint32_t PIDR4;
    std::uint32_t CID; // CIDR0..CIDR3, low byte of each
};

// How a component was reached through a ROM-table entry.
struct CoreSightEntryInfo {
    int parent_class;
    std::uint32_t parent_PID;
    std::uint32_t parent_PIDR4;
    std::uint32_t parent_base;
    int entry_index;
    std::uint32_t power_domain; // entry bits 8:4 when bit 2 (power ID valid) is set, else 0
    bool format_8bit;           // entry bit 1 (format) clear
};

struct CoreSightWalk;

// false: do not descend into this component.
using CoreSightComponentFn = bool (*)(CoreSightWalk *walk, int rom, std::uint32_t base, const CoreSightIds *ids,
                                      const char *type_text, std::uint32_t parent_PID, std::uint32_t parent_PIDR4,
                                      const CoreSightEntryInfo *entry);
using CoreSightTableEndFn = void (*)(CoreSightWalk *walk, int device, int rom, std::uint32_t base, int cls,
                                     const CoreSightIds *ids, const std::uint32_t *entries, int count);
using CoreSightErrorFn = void (*)(CoreSightWalk *walk, int device, int rom, std::uint32_t base, const CoreSightIds *ids,
                                  const char *message);

struct CoreSightWalk {
    static constexpr int kVisitedSlots = 64;

    CoreSightComponentFn component;
    CoreSightTableEndFn table_end;
    CoreSightErrorFn error;
    bool all_readable;
    std::uint32_t visited[kVisitedSlots];
    int visited_count;
    void *user;        // for the callbacks
    std::FILE *stream; // where "already displayed" lines go (standard output by default)
};

inline constexpr std::uint32_t kCoreSightIdWords = 17;    // 0xFBC..0xFFC
inline constexpr std::uint32_t kRomTableMaxEntries = 960; // entries end at offset 0xF00

bool CoreSightReadIds(CoreSightIds *ids, CoreSightMemory &memory, std::uint32_t base);
int CoreSightClass(const CoreSightIds *ids);
const char *CoreSightClassName(char *buffer, std::size_t size, const CoreSightIds *ids);
const char *CoreSightArchName(char *buffer, std::size_t size, std::uint32_t devarch);
const char *CoreSightTypeName(char *buffer, std::size_t size, std::uint32_t devtype);
bool CoreSightIsRomTable(const CoreSightIds *ids);

void CoreSightWalkInit(CoreSightWalk *walk, CoreSightComponentFn component, CoreSightTableEndFn table_end,
                       CoreSightErrorFn error);
// Walks the component at base and, for ROM tables, everything they list.
// entry is null for the first table. True when base's identification could be read.
bool CoreSightRomWalk(CoreSightMemory &memory, int rom, std::uint32_t base, std::uint32_t parent_PID,
                      std::uint32_t parent_PIDR4, const CoreSightEntryInfo *entry, CoreSightWalk *walk);
