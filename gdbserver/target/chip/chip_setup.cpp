// Chip set-up after connect: the part take-over, the memory-region list and
// one flash driver per flash region.
#include "gdbserver/target/chip/chip_lookup.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/flash/flash_torvane.h"
#include "gdbserver/target/flash/vendor_flash_init.h"
#include "gdbserver/common/output_routine.h"

#include <cstring>
#include <strings.h>
#include <thread>

namespace {

constexpr const char *kBadPart = "Ec(01). Bad flash driver initialization, Invalid part, XML, or configuration.";
constexpr const char *kNoDriverFile = "Ec(07). No flash driver provided for flash region.";
constexpr const char *kParseFailed = "Nc: Parsing XML chip information failed ";
constexpr const char *kInfoMissing = "Nc: XML Error in part information file - information missing";
constexpr const char *kEnumFailed = "Nc: enumeration of memory regions in XML informatoin failed";

// The reader's reset constants ("??" 0, none 1, real 2, fake 3) in the
// processor's encoding (none 0, unknown 1, fake 2, real 3).
int reset_kind(std::uint32_t constant)
{
    switch (constant) {
    case 1:
        return 0;
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return 1;
    }
}

// The reader's memory types in region kinds.
std::uint32_t region_kind(std::uint32_t memtype)
{
    static const std::uint32_t kinds[] = {Memory_type::kUnknown, Memory_type::kRom,        Memory_type::kFlash,
                                          Memory_type::kEeprom,  Memory_type::kExtFlash,   Memory_type::kRam,
                                          Memory_type::kExtRam,  Memory_type::kPeripheral, Memory_type::kExtPeripheral};
    // The reader's number is the index into the table, so the order of the entries matters: 2
    // gives kFlash and 5 gives kRam. A number past the end, such as 9, gives kUnknown.
    return memtype < sizeof kinds / sizeof kinds[0] ? kinds[memtype] : Memory_type::kUnknown;
}

// The result comes from new[] and belongs to the caller, who must release it with delete[]. It is
// never null: a null text gives an empty string, and a longer text is cut at limit characters.
char *copy_text(const char *text, std::size_t limit)
{
    const std::size_t n = text ? strnlen(text, limit) : 0;
    char *out = new char[n + 1];
    if (n)
        std::memcpy(out, text, n);
    out[n] = '\0';
    return out;
}

void copy_bounded(char *out, std::size_t size, const char *text)
{
    // Cuts a text that is too long and still terminates it, so the fixed name fields always hold a
    // valid string.
    std::snprintf(out, size, "%s", text ? text : "");
}

} // namespace

// Copies the part's data from the parsed file into this object. ChipSetupTarget tests only whether
// the result is null and reports kBadPart for any failure, so details must go out as messages from
// here.
const char *Chip_supp::ChipTakeOverPart(XML_InfoListParse &parse)
{
    const ChipMessageSink sink = MessageSink("Nx: %s\n");
    if (!gdbstub::XmlReadPartInfo(*part_dirs_, part_file_.c_str(), parse, sink))
        return kParseFailed;
    if (parse.HasWarning())
        ChipMessage(0, "XML Warning from file %s: %s", part_file_.c_str(), parse.WarningText());
    XML_Info *info = parse.infos();
    if (info == nullptr) {
        ChipMessage(0, "XML Error in part info file %s: no matching info '%s'", part_file_.c_str(),
                    chip_name_.empty() ? "" : chip_name_.c_str());
        return kInfoMissing;
    }
    part_id = info->match_ID[0];
    // A driver already chosen takes precedence over the one in the part information.
    if (flash_driver == nullptr || flash_driver[0] == '\0')
        flash_driver = info->flash_driver;
    copy_bounded(version, sizeof version, info->version ? info->version : "unknown");
    copy_bounded(part_name, sizeof part_name, info->name ? info->name : "????");
    std::snprintf(full_chip_name, sizeof full_chip_name, "%s %s", vendor, part_name);
    copy_bounded(family_name, sizeof family_name, info->family ? info->family : "????");
    if (vendor[0] == '\0')
        copy_bounded(vendor, sizeof vendor, info->vendor);
    system_reset_kind = reset_kind(info->sys_reset);
    // A part that says nothing about its core reset (0) leaves the present setting alone. Passing
    // 0 through reset_kind would overwrite it with 1, unknown.
    if (info->core_reset != 0)
        core_reset_kind = reset_kind(info->core_reset);
    core_reset_support = core_reset_kind;
    clock_accurate = info->clock_accurate != 0;
    clock_changeable = info->clock_changeable != 0;
    registry_.PMC_SetDefaultDriver(flash_driver);
    // One flash entry or a default driver name is enough to treat the part as having programmable
    // flash.
    if (info->flashes != nullptr || (flash_driver != nullptr && flash_driver[0] != '\0')) {
        has_flash = true;
        flash_programmable = true;
    }
    // Instances back into document order; the other lists stay newest first.
    XML_MemInst *reversed = nullptr;
    // Moves the head of one list to the head of the other: instances A, B, C arrive as C, B, A and
    // end as A, B, C. A second run over the same info would turn them round again.
    // ChipEnumMemoryRegions builds the memory map in this order.
    while (info->memory_instances != nullptr) {
        XML_MemInst *m = info->memory_instances;
        info->memory_instances = m->next;
        m->next = reversed;
        reversed = m;
    }
    info->memory_instances = reversed;
    return nullptr;
}

// Needs ChipInitialize to have settled the chip name. The plug-in gets the first say; without one,
// the core is halted unless in attach mode, and then the part information is taken over.
const char *Chip_supp::ChipSetupTarget(XML_InfoListParse *parse, bool flag)
{
    if (plugin_ && plugin_->ChipSetup) {
        const char *result = plugin_->ChipSetup(flag);
        // Only kNoPluginSupport passes the set-up on to the code below. Any other result is final,
        // and then neither the halt nor ChipTakeOverPart happens here.
        if (result != kNoPluginSupport)
            return result;
    }
    const char *error = PrcMemoryDiscoverFeatures();
    // In attach mode the running program is left undisturbed: no halt, no cache change and no
    // delay. Otherwise the core is halted even when feature discovery failed.
    if (!FlashAttachMode()) {
        bool was_halted = false;
        const char *halt_error = PrcGetExecutionState(&was_halted, nullptr, true, false);
        if (halt_error == nullptr && !was_halted)
            halt_error = PrcExecutionHalt(nullptr, nullptr, false);
        // Done only once the core is known to be halted.
        if (halt_error == nullptr)
            PrcMemoryDisableCache(6);
        if (sleep) {
            sleep(100);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The discovery error came first and is the one reported; a halt error shows only if
        // discovery succeeded.
        if (error == nullptr)
            error = halt_error;
    }
    if (error != nullptr)
        return error;
    // Cleared here so that the values of an earlier set-up don't survive if the take-over below
    // fails.
    clock_accurate = false;
    clock_changeable = false;
    if (chip_name_.empty())
        return kBadPart;
    if (parse == nullptr || ChipTakeOverPart(*parse) != nullptr) {
        WrapperFprintf(stderr, "Nc: required information about %s chip %s %sfound\n", vendor, chip_name_.c_str(),
                       "not ");
        return kBadPart;
    }
    ChipMessage(1, "Torvane: %s", part_name);
    // A crystal of 0 means none was given, and the clock is left as it is.
    if (crystal != 0)
        return ChipSetXtalPll(crystal, pll);
    return nullptr;
}

const char *Chip_supp::ChipTargetInit(XML_InfoListParse *parse)
{
    const char *error = PrcMemoryTargetInit();
    XML_Info *info = parse ? parse->infos() : nullptr;
    // Only the name is kept, and it is stored even when the memory initialization returned an
    // error.
    if (info != nullptr && info->peripheral_file != nullptr)
        peripheral_file_ = info->peripheral_file;
    return error;
}

// Turns each memory instance into a region at the end of memory_map and offers flash regions to
// the callback. A failure ends the walk, but the regions added so far stay in the map. Calling it
// again appends the same regions once more.
const char *Chip_supp::ChipEnumMemoryRegions(XML_InfoListParse *parse, ChipRegionFn callback, void *user)
{
    XML_Info *info = parse ? parse->infos() : nullptr;
    if (info == nullptr)
        return kEnumFailed;
    // tail points at the link to fill rather than at a region, so an empty map needs no special
    // case.
    Memory_type **tail = &memory_map;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    for (XML_MemInst *m = info->memory_instances; m != nullptr; m = m->next) {
        if (m->derived_from == nullptr)
            continue;
        const XML_MemDef *def = info->memories;
        // The definition is matched by its id without regard to case. An instance naming an
        // unknown definition is reported and skipped, and the others are still added.
        while (def != nullptr && (def->id == nullptr || strcasecmp(def->id, m->derived_from) != 0))
            def = def->next;
        if (def == nullptr) {
            ChipMessage(0, "Memory Instance %s: cannot find matching definition %s", m->id ? m->id : "",
                        m->derived_from);
            continue;
        }
        auto *region = new Memory_type;
        region->kind = region_kind(def->type);
        region->start = m->location;
        // A size of 0 in the instance means that the definition's size applies: 0 with a
        // definition of 0x10000 gives 0x10000, while 0x8000 overrides it.
        region->size = m->size ? m->size : def->size;
        region->read_only = def->is_ro != 0;
        region->write_only = def->is_wo != 0;
        region->is_volatile = def->is_volatile != 0;
        region->programmable = def->can_program != 0;
        region->name = copy_text(m->id, 31);
        bool refused = false;
        // A driver name of 256 characters or more is refused rather than cut, as a shortened name
        // would point at another file. The region still enters the map, with an empty driver name,
        // before the walk ends with an error.
        if (m->driver != nullptr && std::strlen(m->driver) >= 256) {
            refused = true;
            region->flash_driver = copy_text("", 0);
        } else {
            region->flash_driver = copy_text(m->driver, 255);
        }
        *tail = region;
        tail = &region->next;
        if (refused)
            return kEnumFailed;
        // A region that names a driver is offered to the callback even if its kind isn't flash. It
        // is already linked into the map by then, so the callback can find it there.
        const bool flash_kind = region->kind == Memory_type::kFlash || region->kind == Memory_type::kEeprom ||
                                region->kind == Memory_type::kExtFlash;
        if ((flash_kind || region->flash_driver[0] != '\0') && callback != nullptr &&
            !callback(user, region->name, region->start, region->size, region->flash_driver))
            return kEnumFailed;
    }
    return nullptr;
}

// Creates the driver object for one flash region and loads its driver file. On success the object
// is handed over through out; on failure it is deleted here and out is left untouched.
bool Chip_supp::ChipCreateFlashDriver(Flash_program **out, const char *region_name, const char *driver_file,
                                      std::uint32_t base, std::uint32_t size, std::uint32_t, std::uint32_t buffer_size,
                                      std::uint32_t, std::uint32_t)
{
    const char *error = nullptr;
    Flash_torvane *driver = nullptr;
    if (driver_file == nullptr || driver_file[0] == '\0') {
        error = kNoDriverFile;
    } else {
        driver = new Flash_torvane(base, size, buffer_size);
        void *user = nullptr;
        driver->message_callback = FlashMessageCallback(&user);
        driver->message_user = user;
        // A buffer size outside 1 to 4096 falls back to 4096: both 0 and 8192 give 4096, while
        // 1024 stays.
        driver->transfer_limit = buffer_size >= 1 && buffer_size <= 4096 ? buffer_size : 4096;
        driver->name = region_name;
        std::uint32_t load_base = 0, total = 0, footprint = 0;
        error = VendorFlashInit(this, driver, region_name, driver_file, 0, nullptr, &load_base, &total, &footprint);
        if (error == nullptr) {
            FlashDriverParams params;
            // A dynamic driver learns its layout only by being opened on the target. If its
            // parameters can't be read, this step is skipped without failing the creation.
            if (driver->FlashParameters(&params) == nullptr && params.dynamic) {
                if (!FlashAttachMode()) {
                    // Opened just to query the layout and closed again at once, so that no driver
                    // stays active on the target after creation.
                    error = registry_.PMC_Open(this, driver);
                    if (error == nullptr) {
                        // With more than one sector entry no single size fits the whole flash, so
                        // the uniform size is cleared.
                        if (driver->entry_count > 1)
                            driver->uniform_sector_size = 0;
                        error = registry_.PMC_CloseAll(this);
                    }
                } else {
                    const bool had_length = driver->flash_size != 0;
                    if (!had_length) {
                        driver->flash_base = base;
                        driver->flash_size = size;
                    } else {
                        // Takes the smallest range covering both the driver's and the region's. A
                        // driver at 0x40000 of length 0x60000 and a region at 0 of length 0x80000
                        // give base 0 and length 0xA0000. The ends are computed in 64 bits because
                        // a range that reaches the top of the address space ends at 0x100000000,
                        // which would wrap to 0 in 32 bits.
                        const std::uint64_t lo = driver->flash_base < base ? driver->flash_base : base;
                        const std::uint64_t hi_a = std::uint64_t{driver->flash_base} + driver->flash_size;
                        const std::uint64_t hi_b = std::uint64_t{base} + size;
                        driver->flash_base = static_cast<std::uint32_t>(lo);
                        driver->flash_size = static_cast<std::uint32_t>((hi_a > hi_b ? hi_a : hi_b) - lo);
                    }
                    // Finds the largest power of two up to 256 that divides the length, so that
                    // whole sectors fill the range: 0x80000 gives 256, while 1000 gives 8.
                    std::uint32_t sector = 256;
                    while (sector > 1 && driver->flash_size % sector != 0)
                        sector >>= 1;
                    driver->uniform_sector_size = sector;
                    WrapperFprintf(
                        stderr, "Nc: Can't query %sdynamic flash driver in attach mode - assuming base 0x%X len 0x%X\n",
                        had_length ? "" : "uninitialized ", driver->flash_base, driver->flash_size);
                }
            }
            // Set last, from the values that VendorFlashInit returned.
            driver->ram_base = load_base;
            driver->ram_footprint = footprint;
        }
    }
    if (error != nullptr) {
        WrapperFprintf(stderr, "Ec: vendor chip initialization failed - %s\n", error);
        // The registry must drop the driver before it is deleted, since PMC_Open may have run on
        // it and a pointer kept there would dangle.
        registry_.PMC_Forget(driver);
        delete driver;
        return false;
    }
    if (out)
        *out = driver;
    return true;
}
