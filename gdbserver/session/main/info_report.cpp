/*
 * Builds the target information report, as plain text or XML, in a buffer of the caller's.
 * info_report wraps the buffer in a Report, picks the not-connected text or the parts named by the
 * flags, and passes the same Report to each part in document order. Report holds the fill level
 * and a full mark that is never cleared, so once a text does not fit, later appends do nothing and
 * the parts need not pass errors back. Flash areas arrive by callback: the registry is given
 * info_flash_area, which records the area in a FlashContext and hands the driver a sector
 * callback.
 */
#include "gdbserver/session/main/info_report.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/main/escape_text.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/flash/flash_program.h"
#include "gdbserver/target/processor/memory_type.h"
#include "gdbserver/target/probe/emu_if.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

// Least room left before each part; a part that does not get it ends the report.
constexpr unsigned kRoomChip = 512, kRoomMemory = 128, kRoomFlash = 256, kRoomPeripheral = 256, kRoomLink = 1024,
                   kRoomProbe = 1024, kRoomProcessor = 256, kRoomProbeList = 80;
// EmuFindAvailableEmu is given a buffer of this length without being told its size, so the value
// must cover the longest probe list it can write.
constexpr unsigned kProbeListSize = 4096;

// Indexed by reset kind 0 to 3 in resetKindName; chipPart also tests for 3, the "real" kind, by
// number.
const char *const kResetKindNames[] = {"none", "unknown", "fake", "real"};
const char *const kConnectionStateNames[] = {"NotConnected", "InError", "Connected", "ConnAndReset"};

// Appends to a fixed buffer; every append is bounded by what is left, and a
// line that does not fit is dropped whole and ends the report.
class Report
{
public:
    // Needs a size of at least 1, because the terminator is stored at once; info_report turns away
    // a size of 0 first.
    Report(char *out, unsigned size) : out_(out), size_(size) { out_[0] = '\0'; }
    bool add(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        if (full_)
            return false;
        va_list args;
        va_start(args, fmt);
        const int n = std::vsnprintf(out_ + used_, size_ - used_, fmt, args);
        va_end(args);
        // vsnprintf returns the length the whole text needs, without the terminator, so a result
        // equal to the space left is already too long. With 10 bytes left, 9 characters fit and 10
        // do not. The partial text is cut off again by putting the terminator back at used_.
        if (n < 0 || static_cast<unsigned>(n) >= size_ - used_) {
            out_[used_] = '\0';
            full_ = true;
            return false;
        }
        used_ += static_cast<unsigned>(n);
        return true;
    }
    // A text through escape_text.
    bool addEscaped(const char *text)
    {
        // The first call, with no buffer, measures the escaped length; the text is written only if
        // it and its terminator fit.
        const size_t need = escape_text(nullptr, 0, text);
        if (full_ || need >= size_ - used_) {
            full_ = true;
            return false;
        }
        escape_text(out_ + used_, size_ - used_, text);
        used_ += static_cast<unsigned>(need);
        return true;
    }
    // Whether at least `need` bytes are left; when not the report ends here.
    bool room(unsigned need)
    {
        // Marking the report full here keeps a later, shorter text from being added after a part
        // that was left out.
        if (!full_ && size_ - used_ < need)
            full_ = true;
        return !full_;
    }
    unsigned used() const { return used_; }
    bool full() const { return full_; }

private:
    char *out_;
    unsigned size_;
    // Length without the terminator. It stays below size_, so size_ - used_ is at least 1 and
    // cannot wrap.
    unsigned used_ = 0;
    bool full_ = false;
};

const char *truth(bool value)
{
    return value ? "true" : "false";
}

const char *endianName(int endianness)
{
    return endianness == 1 ? "Big" : endianness == 2 ? "Little" : "Unknown";
}

const char *resetKindName(int kind)
{
    return kind >= 0 && kind <= 3 ? kResetKindNames[kind] : "unknown";
}

const char *orText(const char *text, const char *fallback)
{
    return text && *text ? text : fallback;
}

// The flash areas of the report: one context for the registry's enumeration
// and the sector enumeration of each area's driver.
struct FlashContext {
    Report *report;
    bool xml;
    std::uint32_t area_start;
    std::uint64_t area_end; // one past the area
    const Flash_program *driver;
    // Runs on from area to area, because chipPart sets it to 0 once for the whole enumeration.
    int number;
};

// Clips a sector group to the area; false when nothing is left.
bool clip(const FlashContext &c, std::uint32_t *start, std::uint32_t *length)
{
    // The sums are 64-bit so that an area or group ending at the top of the address space does not
    // wrap to 0. For an area from 0x08000000 up to 0x08020000, a group at 0x0801C000 of 0x10000
    // bytes is cut to 0x4000 bytes; one starting at 0x08020000 is dropped.
    const std::uint64_t from = std::max<std::uint64_t>(*start, c.area_start);
    const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{*start} + *length, c.area_end);
    if (to <= from)
        return false;
    *start = static_cast<std::uint32_t>(from);
    *length = static_cast<std::uint32_t>(to - from);
    return true;
}

} // namespace

bool info_sector_text(void *context, std::uint32_t start, std::uint32_t length, std::uint32_t sector_size, bool locked)
{
    auto &c = *static_cast<FlashContext *>(context);
    // A group outside the area is no error: true lets the enumeration go on, while false is kept
    // for a full report.
    if (!clip(c, &start, &length))
        return true;
    if (!c.report->room(kRoomFlash))
        return false;
    // A sector size of 0 gives 0 pages instead of a division by zero. 0x4000 bytes in sectors of
    // 2048 print as 8 pages of 2K; sector sizes under 1024 are printed in bytes, such as 512B.
    const std::uint32_t pages = sector_size ? length / sector_size : 0;
    const bool bytes = sector_size < 1024;
    return c.report->add("PrgFlash from %04X to %04X (%d bytes), %d pages of %d%c%s\n", start, start + length - 1,
                         static_cast<int>(length), static_cast<int>(pages),
                         static_cast<int>(bytes ? sector_size : sector_size / 1024), bytes ? 'B' : 'K',
                         locked ? " (locked)" : "");
}

bool info_sector_xml(void *context, std::uint32_t start, std::uint32_t length, std::uint32_t sector_size, bool locked)
{
    auto &c = *static_cast<FlashContext *>(context);
    if (!clip(c, &start, &length))
        return true;
    if (!c.report->room(kRoomFlash))
        return false;
    const Flash_program &d = *c.driver;
    return c.report->add("  <prog_flash location=\"0x%04X\" size=\"%u\" blocksz=\"%u\" wordsz=\"%u\"\n"
                         "   selferase=\"%s\" readwhileprog=\"%s\" progwithcode=\"%s\"%s>Flash_%d</prog_flash>\n",
                         start, length, sector_size, d.program_word_width, truth(d.self_erase),
                         truth(!d.cannot_read_while_programming), truth(d.programs_with_code),
                         locked ? " locked=\"true\"" : "", c.number++);
}

bool info_flash_area(Flash_program *driver, const char *, std::uint32_t base, std::uint32_t size, const char *, bool,
                     void *context)
{
    auto &c = *static_cast<FlashContext *>(context);
    if (!c.report->room(kRoomFlash))
        return false;
    // An area without a driver has no sectors to list, so it is passed over without ending the
    // enumeration.
    if (driver == nullptr)
        return true;
    // Bounds and driver must be set before FlashSectorEnum, because the sector callbacks clip to
    // them and the XML one reads the driver's properties.
    c.area_start = base;
    c.area_end = std::uint64_t{base} + size;
    c.driver = driver;
    (void)driver->FlashSectorEnum(c.xml ? info_sector_xml : info_sector_text, &c);
    // The enumeration's own result is dropped; the full mark tells whether a sector line failed to
    // fit.
    if (c.report->full())
        return false;
    if (!c.xml)
        return c.report->add("  'Word' width: %d. Can%s read after programming starts\n",
                             static_cast<int>(driver->program_word_width),
                             driver->cannot_read_while_programming ? "not" : " still");
    return true;
}

namespace gdbstub {

// Kinds are 0-4, 8, 9, 16 and 17, not positions in the name list.
const char *memory_kind_name(unsigned kind)
{
    switch (kind) {
    case Memory_type::kRom:
        return "ROM";
    case Memory_type::kFlash:
        return "Flash";
    case Memory_type::kEeprom:
        return "EEPROM";
    case Memory_type::kExtFlash:
        return "ExtFlash";
    case Memory_type::kRam:
        return "RAM";
    case Memory_type::kExtRam:
        return "ExtRAM";
    case Memory_type::kPeripheral:
        return "Peripheral";
    case Memory_type::kExtPeripheral:
        return "ExtPeriphal";
    default:
        return "Unknown";
    }
}

} // namespace gdbstub

namespace {

void notConnected(Report &report, Chip_supp *chip)
{
    report.add("Et: Not connected, SoC defined as '%s' - no state\n", chip ? orText(chip->chip_name(), "") : "");
    Emu_if *emu = chip ? chip->emu() : nullptr;
    int count = 0;
    std::vector<char> list(kProbeListSize, '\0');
    // Without a probe, count stays 0 and the zeroed list stays empty, so the last line then reads
    // "0 Emulators available".
    if (emu == nullptr) {
        report.add("Et: No probe (emu) connected\n");
    } else if (const char *error = emu->EmuFindAvailableEmu(&count, nullptr, list.data(), false, false)) {
        report.add("Et: Failed getting probe (emu) info: %s\n", error);
    }
    report.add("%d Emulators available:\n%s\n", count, list.data());
}

void xmlHeader(Report &report, Chip_supp &chip)
{
    constexpr const char *kDtd = "vyr_infolist.dtd";
    char path[512] = {};
    if (DirPath_Impl *dirs = chip.part_dirs()) {
        if (dirs->IsEmpty())
            (void)dirs->Add(".");
        const unsigned n = dirs->FindPath(path, sizeof path, kDtd, "r");
        // A result of 0 counts as not found and one of sizeof path or more as cut off; in both
        // cases the bare DTD name is written instead.
        if (n == 0 || n >= sizeof path)
            path[0] = '\0';
    }
    report.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?vyr-stub-info version=\"1.0\"?>\n"
               "<?xml-stylesheet type=\"text/xsl\" href=\"vyr_infolist.xslt\"?>\n"
               "<!DOCTYPE infoList SYSTEM \"file:/");
    report.addEscaped(path[0] ? path : kDtd);
    // The precision limits this attribute to the first three characters of the vendor; the vendor
    // element in chipPart has the full text.
    report.add("\">\n<infoList vendor=\"%.3s\">\n", chip.vendor);
}

void memories(Report &report, Chip_supp &chip, bool xml)
{
    unsigned number = 0;
    for (const Memory_type *m = chip.memory_map; m; m = m->next) {
        if (!report.room(kRoomMemory))
            return;
        // Counted once per region so that both XML elements agree: if the second region is of type
        // Flash, it is defined as Flash_mem_2 and its memoryInstance derives from Flash_mem_2.
        ++number;
        const char *type = gdbstub::memory_kind_name(m->kind);
        const char *id = orText(m->name, "");
        if (!xml) {
            report.add("Mem %s of type %s from %04x for %d bytes. %s%s%s\n", id, type, m->start,
                       static_cast<int>(m->size), m->read_only ? "RO " : "", m->write_only ? "WO " : "",
                       m->is_volatile ? "Volatile" : "");
            continue;
        }
        report.add("  <memory type=\"%s\" id=\"%s_mem_%u\" size=\"%u\" is_ro=\"%s\" is_wo=\"%s\"\n"
                   "   is_volatile=\"%s\" can_program=\"%s\">%s</memory>\n",
                   type, type, number, m->size, truth(m->read_only), truth(m->write_only), truth(m->is_volatile),
                   truth(m->programmable), type);
        report.add("  <memoryInstance id=\"%s\" derived_from=\"%s_mem_%u\" location=\"0x%04X\" />\n", id, type, number,
                   m->start);
    }
}

void chipPart(Report &report, Chip_supp &chip, bool xml)
{
    if (!report.room(kRoomChip))
        return;
    const char *name = chip.chip_name();
    if (!xml) {
        report.add("Chip=%s, from %s, in family %s, version=%s\n", orText(name, ""), chip.vendor, chip.family_name,
                   chip.version);
        if (!chip.description.empty())
            report.add("Chip Description: %s\n", chip.description.c_str());
    } else {
        // The info and chip elements opened here are still open when this function returns;
        // info_report closes them after the parts nested inside.
        report.add("<info name=\"%s\" chip=\"%s\" match_ID=\"0x%04X\">\n <chip determined=\"%s\">\n"
                   "  <vendor>%s</vendor>\n  <name ver=\"%s\">%s</name>\n  <family>%s</family>\n",
                   orText(PathFileName(chip.part_file().c_str()), "minimal"), orText(name, "Unknown"), chip.part_id,
                   chip.chip_specified() ? "specified" : "detected", chip.vendor, chip.version, orText(name, ""),
                   chip.family_name);
    }
    chip.ChipGetClockFreq();
    if (!xml) {
        char cause[256] = {};
        // Without a plugin, or without this entry in it, the call is skipped, cause stays empty
        // and the report says CannotGetCause.
        if (chip.plugin() && chip.plugin()->PrcStateGetResetCause)
            chip.PrcStateGetResetCause(cause, false);
        report.add("System reset %s power cycle. Last reset cause(s): %s\n",
                   chip.system_reset_kind == 3 ? "causes" : "doesn't cause", orText(cause, "CannotGetCause"));
        report.add("Does%s have Flash and is%s programmable. 128M pop\n", chip.has_flash ? "" : " not",
                   chip.flash_programmable ? "" : " not");
    } else {
        const unsigned khz = chip.clock_freq[0] / 1000;
        report.add("  <reset board=\"none\" sys=\"%s\" core=\"%s\" />\n"
                   "  <clock freq=\"%d.%dMHz\" is_accurate=\"%s\" changeable=\"%s\" />\n",
                   resetKindName(chip.system_reset_kind), resetKindName(chip.core_reset_kind),
                   static_cast<int>(khz / 1000), static_cast<int>(khz % 1000), truth(chip.clock_accurate),
                   truth(chip.clock_changeable));
    }
    memories(report, chip, xml);
    // Area bounds and driver start empty because info_flash_area fills them in for each area that
    // has a driver.
    FlashContext flash{&report, xml, 0, 0, nullptr, 0};
    (void)chip.flash_areas_registry().PMC_ProgMemEnum(info_flash_area, &flash);
}

// The location of a block: relative to a pointer register, or its address.
std::string location(Chip_supp &chip, const Proc_peripheral_spec &block, bool xml)
{
    char text[160];
    if (const char *reg = block.LocationRegister()) {
        int number = -1, size = 0;
        const char *group = nullptr;
        // The lookup only tells whether the register exists; its number, group and size go unused.
        // A missing one still gets a location, marked with a leading ! in XML and with words in
        // text.
        const bool found = chip.PrcLookupRegByName(reg, &number, &group, &size, nullptr);
        if (xml)
            std::snprintf(text, sizeof text, "%s%s+0x%X", found ? "" : "!", reg, block.BaseAddress());
        else
            std::snprintf(text, sizeof text, "%s+0x%X%s", reg, block.BaseAddress(),
                          found ? "" : " (pointer reg not found)");
    } else {
        std::snprintf(text, sizeof text, xml ? "0x%04X" : "0x%08X", block.BaseAddress());
    }
    return text;
}

void peripherals(Report &report, Chip_supp &chip, bool xml)
{
    (void)chip.ChipLoadPeripherals();
    for (const Proc_peripheral_spec *b = chip.peripherals(); b; b = b->next) {
        if (!report.room(kRoomPeripheral))
            return;
        const std::string where = location(chip, *b, xml);
        const char *enable = b->EnableCondition();
        if (!xml) {
            report.add("Peripheral %s at %s, size=%u. Is part of %s\n  %s\n", b->GroupName(), where.c_str(), b->Size(),
                       strcasecmp(b->PartOf(), "Core") == 0 ? "Core" : "Chip", b->Description());
            if (enable && *enable)
                report.add("  Enabled by %s\n", enable);
            continue;
        }
        report.add("  <peripheralInstance id=\"%s\" derived_from=\"%s\" ", b->GroupName(), b->DerivedFrom());
        if (enable && *enable) {
            std::string escaped;
            // A bare ampersand would start an entity inside the attribute value, so in a condition
            // such as A&B it is written as its five-character entity.
            for (const char *p = enable; *p; ++p)
                escaped += *p == '&' ? std::string("&amp;") : std::string(1, *p);
            report.add("enable=\"%s\" ", escaped.c_str());
        }
        static const char *const kDetermined[] = {"defFile", "infoFile", "dynamic"};
        // origin is the index into kDetermined, so it must stay within 0 to 2, and a new origin
        // needs a name added above.
        report.add("determined=\"%s\" ", kDetermined[b->origin]);
        report.add("\n   location=\"%s\">%s</peripheralInstance>\n", where.c_str(), b->Description());
    }
}

void link(Report &report, Chip_supp &chip)
{
    const std::string &file = chip.peripheral_file();
    if (file.empty() || !report.room(kRoomLink))
        return;
    char found[1024] = {};
    std::string path = file;
    if (DirPath_Impl *dirs = chip.part_dirs()) {
        const unsigned n = dirs->FindPath(found, sizeof found, file.c_str(), "r");
        if (n > 0 && n < sizeof found)
            path = found;
    }
    // A relative path is made absolute with the working directory, since the href is a file URL.
    // If getcwd fails, the path stays relative.
    if (path[0] != '/' && path[0] != '\\') {
        char cwd[1024];
        if (getcwd(cwd, sizeof cwd))
            path = std::string(cwd) + "/" + path;
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    // "file:///" already holds the root's slash.
    const std::size_t lead = path.find_first_not_of('/');
    report.add(" <link href=\"file:///");
    // Leading slashes are skipped, so /opt/parts/a.xml adds opt/parts/a.xml. A path made of
    // slashes alone adds nothing.
    report.addEscaped(path.c_str() + (lead == std::string::npos ? path.size() : lead));
    report.add("\" type=\"simple\" show=\"embed\" />\n");
}

void processorPart(Report &report, Chip_supp &chip, bool xml)
{
    if (!report.room(kRoomProcessor))
        return;
    const char *core = Processor::CoreTypeText(chip.part_number);
    if (xml) {
        report.add(
            " <processor determined=\"detected\">\n  <name rev=\"r%dp%d\" ID=\"%04X\" gcc_name=\"%s\">%s</name>\n"
            "  <family>%s</family>\n",
            chip.variant, chip.revision, chip.part_number, chip.compiler_name, core, chip.family);
        // A null line ends the list. Each line goes through %s so that a percent sign in it is not
        // taken as a format.
        for (int i = 0; const char *line = chip.PrcRegFormatXml(i); ++i)
            report.add("%s", line);
        report.add(" </processor>\n");
        return;
    }
    report.add("CPUID=0x%04X, %s-Endian. Name=%s, Chip=%s,\nCpuNum=%d, Rev=%d.%d, MaxInts=%d, SysTickCal=%04X\n",
               chip.part_number, endianName(chip.endianness), core, orText(chip.chip_name(), "<Unknown>"),
               static_cast<int>(chip.core_number), chip.variant, chip.revision, static_cast<int>(chip.interrupt_lines),
               chip.systick_calibration);
    char state[Processor::kStopTextSize + 64] = {};
    chip.PrcExecutionStateText(state);
    // Both formats take the same two arguments, so they can share one call; the wording shows
    // whether state_known is set.
    report.add(chip.state_known ? "State is: %s (stop cause: %s)\n" : "State may be: %s (stop cause: %s)\n", state,
               orText(chip.stop_text, "none"));
}

void probePart(Report &report, Chip_supp &chip, bool xml)
{
    Emu_if *emu = chip.emu();
    if (!emu || !report.room(kRoomProbe))
        return;
    // The XML form returns before the retry count below is touched, so only a text report starts a
    // new "since last Info request" period.
    if (xml) {
        std::string description;
        if (!chip.description.empty())
            description = "  <description>" + chip.description + "</description>\n";
        report.add(" <emulator type=\"%s\">\n  <vendor>%s</vendor>\n  <name>%s</name>\n%s"
                   "  <instance index=\"%d\">%s</instance>\n"
                   "  <speed fastestKHz=\"%u\" slowestKHz=\"%u\" step=\"%s\" speed=\"%u\" delay=\"%u\" "
                   "determined=\"%s\">%dKHz</speed>\n </emulator>\n",
                   orText(emu->emulator_type, ""), "", "", description.c_str(), static_cast<int>(emu->probe_number), "",
                   0u, 0u, "", 0u, 0u, "stored", 0);
        return;
    }
    const int state = emu->connection_state;
    report.add("Emulator support: '%s', version: %s\n", orText(emu->emulator_name, "(noname)"),
               orText(emu->interface_version, "(noversion)"));
    report.add("Connected to emu%d: '%s'\n", static_cast<int>(emu->probe_number),
               orText(emu->probe_information, "(noinfo)"));
    report.add("Connection state: %s. DP ID=%04X. Sticky=%02X\n",
               state >= 0 && state <= 3 ? kConnectionStateNames[state] : "NotConnected", emu->dp_identification,
               static_cast<unsigned>(emu->sticky_summary));
    // Must come before the stored count is moved up: with 12 retries now and 9 at the last report
    // this prints 12 and 3, and the next report counts from 12.
    report.add("Retries=%u. Since last Info request: %u\n", chip.transfer_retries,
               chip.transfer_retries - chip.transfer_retries_reported);
    chip.transfer_retries_reported = chip.transfer_retries;
    report.add("AP is_sel=%s. AP rel idx=%d for ID=%04X\n", chip.mem_ap_selected ? "SEL" : "NOT SEL",
               static_cast<int>(chip.selected_ap), chip.ap_idr);
    report.add("ROM table @%04X. Debug is %s. ", chip.ap_base, chip.device_enabled ? "OK" : "NotOK");
    report.add("Bank=%d, CtrlBase=%04X\n", static_cast<int>(chip.current_bank), chip.csw_value);
    int count = 0;
    std::vector<char> list(kProbeListSize, '\0');
    if (const char *error = emu->EmuFindAvailableEmu(&count, nullptr, list.data(), false, false)) {
        report.add("Error on Find: %s\n", error);
        return;
    }
    // The list length is known only now, so the room is worked out here: the list itself plus 80
    // bytes for the count line and the line ends.
    if (report.room(static_cast<unsigned>(std::strlen(list.data())) + kRoomProbeList))
        report.add("%d devices:\n%s\n", count, list.data());
}

} // namespace

unsigned info_report(void *context, bool mi, char *out, unsigned size, unsigned flags)
{
    if (!out || size == 0)
        return 0;
    auto *chip = static_cast<Chip_supp *>(context);
    Report report(out, size);
    if (!chip || !chip->connected_to_processor) {
        // The Report constructor has already stored the terminator, so the caller still gets an
        // empty text here.
        if (size < 100)
            return 0;
        notConnected(report, chip);
        return report.used();
    }
    const bool xml = mi;
    const bool chip_on = (flags & Gdb_sp_rem::INFO_CHIP) != 0;
    const bool periph_on = (flags & Gdb_sp_rem::INFO_PERIPHERALS) != 0;
    if (xml)
        xmlHeader(report, *chip);
    if (chip_on)
        chipPart(report, *chip, xml);
    // In XML the peripheral instances belong inside the chip element, so without the chip part
    // they are left out; text has no such nesting.
    if (periph_on && (chip_on || !xml))
        peripherals(report, *chip, xml);
    if (xml && chip_on)
        report.add(" </chip>\n");
    if (periph_on)
        link(report, *chip);
    if (flags & Gdb_sp_rem::INFO_PROCESSOR)
        processorPart(report, *chip, xml);
    if (flags & Gdb_sp_rem::INFO_PROBE)
        probePart(report, *chip, xml);
    // The info element exists only if chipPart was asked to open it, so the closing text depends
    // on the same flag.
    if (xml)
        report.add(chip_on ? "</info>\n</infoList>\n" : "</infoList>\n");
    return report.used();
}
