/*
 * Prints two kinds of report: the components found in the CoreSight ROM tables, and the flash
 * regions written as command-line options. dump_rom_tables takes the base address from the chip,
 * and walk_rom_tables hands the printing callbacks to the walker. For a component,
 * format_rom_component builds one line, using the architecture name if there is one and otherwise
 * the part table. The region summary works in the same callback style, with its state carried in a
 * SummaryContext.
 */
#include "gdbserver/session/main/rom_report.h"

#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/coresight.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace gdbstub {

namespace {

struct PartRow {
    std::uint8_t devtype;
    std::uint32_t pid_low;
    std::uint32_t pid_high; // not compared
    const char *name;
};

// Searched from the top, and the first matching row wins. Put a more specific row before one that
// would match the same IDs.
constexpr PartRow kCoreSightPartTable[] = {
    {0x00, 0x002BB001, 4, "ITM"},       {0x00, 0x003BB001, 4, "ITM"},       {0x00, 0x002BB002, 4, "DWT"},
    {0x00, 0x003BB002, 4, "DWT"},       {0x00, 0x002BB003, 4, "FPB"},       {0x00, 0x000BB000, 4, "SCS"},
    {0x00, 0x002BB000, 4, "SCS"},       {0x00, 0x000BB00C, 4, "SCS"},       {0x00, 0x000BB925, 4, "ETM"},
    {0x00, 0x000BB9A1, 4, "TPIU"},      {0x00, 0x002BB907, 4, "ETB"},       {0x11, 0x000BB9A1, 4, "TPIU"},
    {0x11, 0x002BB923, 4, "TPIU-Lite"}, {0x11, 0x003BB923, 4, "TPIU-Lite"}, {0x11, 0x003BB912, 4, "TPIU"},
    {0x11, 0x001BB914, 4, "SWO"},       {0x12, 0x001BB908, 4, "CSTF"},      {0x13, 0x002BB924, 4, "ETM-M3"},
    {0x13, 0x003BB924, 4, "ETM-M3"},    {0x43, 0x001BB914, 4, "ITM"},       {0x00, 0x002BB003, 4, "FPB"},
    {0x00, 0x000BB008, 4, "SCS"},       {0x00, 0x000BB00A, 4, "DWT"},       {0x00, 0x000BB00B, 4, "FPB"},
    {0x00, 0x000BB9A1, 4, "TPIU"},      {0x00, 0x003BB001, 4, "ITM"},       {0x04, 0x0008E000, 0, "MTBDWT"},
    {0x13, 0x000BB925, 4, "ETM"},       {0x21, 0x003BB907, 4, "ETB"},       {0x31, 0x000BB932, 4, "MTB-M0+"},
    {0x31, 0x001BB932, 4, "MTB-M0+"},
};

constexpr int kCoreSightClass = 9;
constexpr std::uint32_t kArmArchitect = 0x23B;

// Formats into a local buffer first, so the component goes out as one line in a single call; text
// that does not fit in the 512 bytes is cut.
bool print_rom_component(CoreSightWalk *, int rom, std::uint32_t base, const CoreSightIds *ids, const char *type_text,
                         std::uint32_t, std::uint32_t, const CoreSightEntryInfo *entry)
{
    char line[512];
    format_rom_component(line, sizeof line, rom, base, *ids, type_text, entry);
    WrapperFprintf(stderr, "%s\n", line);
    return true;
}

void print_rom_end(CoreSightWalk *, int, int rom, std::uint32_t base, int cls, const CoreSightIds *,
                   const std::uint32_t *, int count)
{
    WrapperFprintf(stderr, "Nc: ROM %d %08X: ROM end (class %d, %u entries 1st ref ROM %d)\n", rom, base, cls,
                   static_cast<unsigned>(count), rom + 1);
}

void print_rom_powered_down(CoreSightWalk *, int device, int rom, std::uint32_t base, const CoreSightIds *,
                            const char *text)
{
    WrapperFprintf(stderr, "ROM %d 0x%08X: (dev #%d) %s - powered down?\n", rom, base, device, text ? text : "");
}

// Appends to the line, never past its end.
void append(char *line, std::size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Finds the end of the text with strlen, so the line must already be terminated before the first
// call. When only the terminator fits, nothing is added; otherwise vsnprintf cuts the text to the
// room left and terminates it.
void append(char *line, std::size_t size, const char *format, ...)
{
    const std::size_t used = std::strlen(line);
    if (used + 1 >= size)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, size - used, format, args);
    va_end(args);
}

} // namespace

const char *coresight_part_name(std::uint32_t pid_low, std::uint32_t, std::uint32_t devtype, bool, std::uint32_t)
{
    // Compares bits 0 to 11, bit 19 and, when that bit is set, bits 12 to 18. Bits 20 and up are
    // ignored, so 0x004BB001 with devtype 0 still finds "ITM" through the row 0x002BB001. Every
    // row has bit 19 set, so an ID with it clear gets null.
    constexpr std::uint32_t kPart = 0xFFF, kJedecUsed = 1u << 19, kIdentity = 0x7Fu << 12;
    for (const PartRow &row : kCoreSightPartTable) {
        if (row.devtype != devtype || (row.pid_low & kPart) != (pid_low & kPart) ||
            (row.pid_low & kJedecUsed) != (pid_low & kJedecUsed))
            continue;
        if ((pid_low & kJedecUsed) != 0 && (row.pid_low & kIdentity) != (pid_low & kIdentity))
            continue;
        return row.name;
    }
    return nullptr;
}

// Needs a size of at least 1, because the terminator is written before any append.
void format_rom_component(char *line, std::size_t size, int level, std::uint32_t address, const CoreSightIds &ids,
                          const char *entry_text, const CoreSightEntryInfo *entry)
{
    line[0] = '\0';
    if (level == 0)
        append(line, size, "Nc: RBASE");
    else
        append(line, size, "Nc: ROM %d", level);
    // Puts the low byte of PIDR4 above the 32 bits of PID: 4 and 0x002BB001 print as 04002BB001.
    const unsigned long long pid = (static_cast<unsigned long long>(ids.PIDR4 & 0xFF) << 32) | ids.PID;
    append(line, size, " %08X: %sCID %08X PID %010llX", address, "", ids.CID, pid);
    char name[64];
    const char *cls = CoreSightClassName(name, sizeof name, &ids);
    append(line, size, " %s", cls != nullptr ? cls : "class <fail>");
    bool named_by_architecture = false;
    const std::uint32_t devarch = ids.DEVARCH;
    // DEVARCH is used only for components of class 9 and only when its bit 20 is set; its top 11
    // bits hold the architect.
    if (CoreSightClass(&ids) == kCoreSightClass && (devarch & (1u << 20)) != 0) {
        const std::uint32_t architect = devarch >> 21;
        if (architect == kArmArchitect) {
            char arch[64];
            if (const char *text = CoreSightArchName(arch, sizeof arch, devarch)) {
                append(line, size, " ARM %s", text);
                named_by_architecture = true;
            } else {
                append(line, size, " ARCH ARM");
            }
        } else {
            append(line, size, " ARCH %X", architect);
        }
        // Example: 0x47701A02 has architect 0x23B, and without a known name prints as "ARCH
        // ARM:A02v2r0". The version digit is the field plus one, the revision is the field as it
        // is.
        if (!named_by_architecture)
            append(line, size, ":%03Xv%dr%d", devarch & 0xFFF, static_cast<int>((devarch >> 12) & 0xF) + 1,
                   static_cast<int>((devarch >> 16) & 0xF));
    }
    // The part table is only a fallback, but it also runs after an unnamed architecture, so a line
    // can show both the ARCH numbers and a part name.
    if (!named_by_architecture) {
        if (const char *part = coresight_part_name(ids.PID, ids.PIDR4, ids.DEVTYPE & 0xFF,
                                                   CoreSightClass(&ids) == kCoreSightClass, devarch))
            append(line, size, " %s", part);
    }
    append(line, size, " %s", entry_text != nullptr ? entry_text : "");
    if (entry != nullptr && entry->power_domain != 0)
        append(line, size, " power 0x%X", entry->power_domain);
}

bool walk_rom_tables(CoreSightMemory &memory, std::uint32_t rom_base, bool full)
{
    CoreSightWalk walk;
    // Without full, no end callback is given, so the ROM end lines are left out while components
    // and powered-down notes are still printed.
    CoreSightWalkInit(&walk, print_rom_component, full ? print_rom_end : nullptr, print_rom_powered_down);
    return CoreSightRomWalk(memory, 0, rom_base, 0, 0, nullptr, &walk);
}

bool dump_rom_tables(Chip_supp &chip, bool full)
{
    if (chip.ap_base == 0) {
        WrapperFprintf(stderr, "Base ROM address uknown\n");
        return false;
    }
    // Clears the two low bits, so 0xE00FF003 is walked from 0xE00FF000.
    return walk_rom_tables(chip, chip.ap_base & ~3u, full);
}

namespace {

// Passed through the enumerator's void pointer; it must outlive the enumeration, which it does as
// a local of print_region_summary.
struct SummaryContext {
    std::FILE *stream;
    const char *prefix;
    char default_name[32];
    int listed;
};

bool print_region_line(Flash_program *, const char *area_name, std::uint32_t base, std::uint32_t size,
                       const char *driver_name, bool is_default, void *user)
{
    auto *c = static_cast<SummaryContext *>(user);
    const char *name = area_name != nullptr ? area_name : "<none>";
    std::fprintf(c->stream, "%s  --region \"%s,0x%X,0x%X,%s\"\n", c->prefix, name, base, size,
                 driver_name != nullptr ? driver_name : "<none>");
    // Copied because it is printed after the enumeration has ended. The copy holds at most 31
    // characters, and if several regions are marked as default the last one stays.
    if (is_default)
        std::snprintf(c->default_name, sizeof c->default_name, "%s", name);
    ++c->listed;
    return true;
}

} // namespace

bool print_region_summary(std::FILE *stream, const char *prefix, Chip_supp &chip)
{
    SummaryContext c{stream, prefix, {}, 0};
    std::fprintf(stream, "%sFlash region summary\n", prefix);
    // Has to run before the lines below, which depend on the default name and the count that the
    // callback leaves in c.
    const bool result = chip.flash_areas_registry().PMC_ProgMemEnum(print_region_line, &c);
    if (c.default_name[0] != '\0')
        std::fprintf(stream, "%s  --region-default \"%s\"\n", prefix, c.default_name);
    if (c.listed == 0)
        std::fprintf(stream, "%s(No flash regions)\n", prefix);
    // The enumerator's own result is passed on; an empty list alone does not turn it into a
    // failure.
    return result;
}

} // namespace gdbstub
