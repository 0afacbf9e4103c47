// Identification registers and the names of classes, architectures and device types.
#include "armdebug/debug_registers.h"
#include "gdbserver/target/chip/coresight.h"

#include <cstring>

namespace {

// The revision taken from DEVARCH lies in 0 to 15, so -1 cannot equal a real one.
constexpr int kAnyRevision = -1;

// A row with a fixed revision must stand before the kAnyRevision row of the same archid, as the
// ETMv4.x rows do before ETM; otherwise the general row would match first.
struct ArchRow {
    int revision;
    std::uint16_t archid;
    const char *name;
};

// Searched in order: the first matching row names the architecture.
const ArchRow kArchitectures[] = {
    {kAnyRevision, 0x2A03, "FPBv3"},
    {0, 0x4A13, "ETMv4.0"},
    {1, 0x4A13, "ETMv4.1"},
    {2, 0x4A13, "ETMv4.2"},
    {kAnyRevision, 0x0A00, "RAS"},
    {kAnyRevision, 0x1A01, "ITMv2"},
    {kAnyRevision, 0x1A02, "DWTv2"},
    {kAnyRevision, 0x1A03, "FPBv2"},
    {kAnyRevision, 0x2A04, "ARMv8-M"},
    {kAnyRevision, 0x6A05, "ARMv8-R"},
    {kAnyRevision, 0x0A10, "PCsampler"},
    {kAnyRevision, 0x4A13, "ETM"},
    {kAnyRevision, 0x1A14, "CTIv2"},
    {kAnyRevision, 0x6A15, "ARMv8.0-A"},
    {kAnyRevision, 0x7A15, "ARMv8.1-A"},
    {kAnyRevision, 0x8A15, "ARMv8.2-A"},
    {kAnyRevision, 0x2A16, "PMU"},
    {kAnyRevision, 0x0A17, "Memv2"},
    {kAnyRevision, 0x0A27, "JTAGv2"},
    {kAnyRevision, 0x0A31, "MTB"},
    {kAnyRevision, 0x0A37, "PowerReq"},
    {kAnyRevision, 0x0A47, "UnknownAccessPortv2"},
    {kAnyRevision, 0x0A50, "HSSTP"},
    {kAnyRevision, 0x0A63, "STM"},
    {kAnyRevision, 0x0A75, "ELA"},
    {kAnyRevision, 0x0AF7, "ROM"},
};

// Indexed by DEVTYPE bits 3:0. The bound of 7 in CoreSightTypeName must follow the length of this
// table and of kSubNames.
const char *const kMajorNames[] = {"Misc",          "Trace Sink",  "Trace Link",         "Trace Source",
                                   "Debug Control", "Debug Logic", "Performance monitor"};

// The row is the major type, the column DEVTYPE bits 7:4. Columns left out of a row are null and
// come out as "sub N".
const char *const kSubNames[7][16] = {
    {"Undefined", nullptr, nullptr, nullptr, "Validation component"},
    {"Other", "TPIU", "ETB", "Basic trace router"},
    {"Other", "Trace funnel/router", "Filter", "FIFO large buffer"},
    {"Other", "Core", "DSP", "Data engine/coprocessor", "Bus", nullptr, "Software"},
    {"Other", "Trigger, e.g. ECT", "Debug authentication", "Power requestor"},
    {"Other", "Core", "DSP", "Data engine/coprocessor", "Bus", "Memory, e.g. BIST"},
    {"Other", "Core", "DSP", "Data engine/coprocessor", "Bus", "MMU"},
};

// Null means the class has no short name; CoreSightClassName then prints its number.
const char *class_name(int cls)
{
    switch (cls) {
    case 0:
        return "Vfy";
    case 1:
        return "ROM";
    case 9:
        return "CSt";
    case 11:
        return "Tst";
    case 14:
        return "Gen";
    case 15:
        return "Sys";
    default:
        return nullptr;
    }
}

} // namespace

// Fetches the whole register block in one read and fills ids after that succeeded, so a failed
// read leaves *ids as the caller set it.
bool CoreSightReadIds(CoreSightIds *ids, CoreSightMemory &memory, std::uint32_t base)
{
    std::uint32_t w[kCoreSightIdWords];
    if (!memory.CoreSightReadWords(w, base + 0xFBC, kCoreSightIdWords))
        return false;
    // Word i is at 0xFBC + 4 * i.
    auto at = [&](std::uint32_t offset) { return w[(offset - 0xFBC) / 4]; };
    ids->DEVARCH = at(0xFBC);
    ids->DEVTYPE = at(0xFCC);
    ids->PIDR4 = at(0xFD0) & 0xFF;
    // Each of these registers carries its byte in bits 7:0, the first register lowest: words 0x11,
    // 0x22, 0x33, 0x44 give 0x44332211.
    ids->PID = (at(0xFE0) & 0xFF) | (at(0xFE4) & 0xFF) << 8 | (at(0xFE8) & 0xFF) << 16 | (at(0xFEC) & 0xFF) << 24;
    ids->CID = (at(0xFF0) & 0xFF) | (at(0xFF4) & 0xFF) << 8 | (at(0xFF8) & 0xFF) << 16 | (at(0xFFC) & 0xFF) << 24;
    return true;
}

int CoreSightClass(const CoreSightIds *ids)
{
    return static_cast<int>(armdebug::component_id::classOf(ids->CID));
}

// Class 1 is a table by its class alone. Class 9 covers other components too, so there the low
// half of DEVARCH decides.
bool CoreSightIsRomTable(const CoreSightIds *ids)
{
    const int cls = CoreSightClass(ids);
    return cls == 1 || (cls == 9 && (ids->DEVARCH & 0xFFFF) == 0x0AF7);
}

const char *CoreSightClassName(char *buffer, std::size_t size, const CoreSightIds *ids)
{
    const int cls = CoreSightClass(ids);
    if (const char *name = class_name(cls)) {
        // The terminator must fit as well: "ROM" needs a size of at least 4.
        if (std::strlen(name) >= size)
            return nullptr;
        std::memcpy(buffer, name, std::strlen(name) + 1);
        return buffer;
    }
    // A two-digit class such as "Class 10" takes eight characters plus the terminator, hence at
    // least 9 bytes.
    if (size <= 8)
        return nullptr;
    std::snprintf(buffer, size, "Class %d", cls);
    return buffer;
}

// Null means that no row matched or that size is 0; a short buffer cuts the name instead of
// failing. DEVARCH 0x00024A13 gives "ETMv4.2", while 0x00034A13 falls through to the general row
// and gives "ETMr3".
const char *CoreSightArchName(char *buffer, std::size_t size, std::uint32_t devarch)
{
    const int revision = static_cast<int>((devarch >> 16) & 0xF);
    const std::uint16_t archid = static_cast<std::uint16_t>(devarch & 0xFFFF);
    for (const ArchRow &row : kArchitectures) {
        if (row.archid != archid || (row.revision != kAnyRevision && row.revision != revision))
            continue;
        if (size == 0)
            return nullptr;
        if (size < 2) {
            buffer[0] = '\0';
            return buffer;
        }
        std::snprintf(buffer, size, "%s", row.name);
        const std::size_t length = std::strlen(buffer);
        // A fixed-revision row already has the revision in its name, so the suffix is for general
        // rows with a nonzero revision.
        if (row.revision == kAnyRevision && revision != 0 && size - length >= 3)
            std::snprintf(buffer + length, size - length, "r%d", revision);
        return buffer;
    }
    return nullptr;
}

// DEVTYPE 0x13 splits into major 3 and sub 1 and gives "Trace Source - Core". Null means the
// buffer is too small.
const char *CoreSightTypeName(char *buffer, std::size_t size, std::uint32_t devtype)
{
    const unsigned major = devtype & 0xF;
    const unsigned sub = (devtype >> 4) & 0xF;
    const char *major_name = major < 7 ? kMajorNames[major] : nullptr;
    const char *sub_name = major < 7 ? kSubNames[major][sub] : nullptr;
    // The 4 covers " - " and the terminator, the 5 stands in for "maj N" or "sub N". "Trace Source
    // - Core" needs 12 + 4 + 4 = 20 bytes.
    const std::size_t needed = (major_name ? std::strlen(major_name) : 5) + (sub_name ? std::strlen(sub_name) : 5) + 4;
    if (needed > size)
        return nullptr;
    int n = major_name ? std::snprintf(buffer, size, "%s - ", major_name)
                       : std::snprintf(buffer, size, "maj %u - ", major);
    if (n < 0 || static_cast<std::size_t>(n) >= size)
        return nullptr;
    if (sub_name)
        std::snprintf(buffer + n, size - static_cast<std::size_t>(n), "%s", sub_name);
    else
        std::snprintf(buffer + n, size - static_cast<std::size_t>(n), "sub %u", sub);
    return buffer;
}
