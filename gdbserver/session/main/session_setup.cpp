/*
 * Takes a session from the probe to the point where flash work or execution can start. Connecting
 * goes through PrcConnect, and the probe and chip state it leaves behind feeds the report lines on
 * stderr. Regions are entered in the chip's flash area registry, and select_area looks names up in
 * that same registry, so a region from the command line has to be registered before it can be
 * selected by name. Failures come back as a bool, an error text or an exit code.
 */
#include "gdbserver/session/main/session_setup.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/flash/flash_driver_texts.h"
#include "gdbserver/target/probe/emu_if.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace gdbstub {

namespace {

constexpr int kAnyProbe = -1;

const char *sticky_name(std::uint8_t summary, std::uint8_t bit)
{
    // An empty string for a clear bit lets the caller print all six names with one fixed format.
    return (summary & bit) != 0 ? EmuStickyBitName(bit) : "";
}

void report_failure(Chip_supp &chip, const char *error)
{
    Emu_if &emu = *chip.emu();
    WrapperFprintf(stderr, "Ed:02: Failed on connect: %s\n", error);
    // Each check rules out a stage before its details are printed: without probe software or a
    // debug port, the IDs, last error and sticky bits are not reported.
    if (!emu.initialised) {
        WrapperFprintf(stderr, "Et:30: Never got probe software initialized\n");
        return;
    }
    if (emu.connection_state == kStateNotConnected) {
        WrapperFprintf(stderr, "Et:31: No connection to chip's debug port\n");
        return;
    }
    WrapperFprintf(stderr, "Et: Probe(%d): %s. Was: %s. DpID: %8.8X. CpuID: %8.8X. Info: %s\n", emu.probe_number,
                   EmuStateName(emu.connection_state), EmuStateName(emu.previous_state), emu.dp_identification,
                   chip.cpu_id, emu.probe_information ? emu.probe_information : "<None>");
    WrapperFprintf(stderr, "Nc:   Last stub error %u: %s\n", emu.last_error_code,
                   emu.last_error_text ? emu.last_error_text : "OK");
    const std::uint8_t s = emu.sticky_summary;
    WrapperFprintf(stderr, "Nc:   Last sticky error: 0x%X %s%s%s%s%s%sAIndex: %u\n", s,
                   sticky_name(s, kStickyWireError), sticky_name(s, kStickyPower), sticky_name(s, kStickyProtocol),
                   sticky_name(s, kStickyComp), sticky_name(s, kStickyFault), sticky_name(s, kStickyWait),
                   emu.ap_index);
    if (chip.mem_ap_selected)
        WrapperFprintf(stderr, "Nc:   Debug bus selected: MemAp %d\n", static_cast<int>(chip.selected_ap));
    else
        WrapperFprintf(stderr, "Nc:   No debug bus (MemAp) selected\n");
    if (chip.speed_adjustments > 0)
        WrapperFprintf(stderr, "Nc:   DAP Speed test succeeded after adjusting speed %i times\n",
                       chip.speed_adjustments);
    else
        WrapperFprintf(stderr, "Nc:   DAP Speed test unexecuted or failed\n");
    if (chip.stop_text[0] != '\0')
        WrapperFprintf(stderr, "Nc:   (Chip indicated error - %s)\n", chip.stop_text);
}

} // namespace

bool connect_with_report(Chip_supp &chip, bool vector_catch, bool *was_reset, bool *was_stopped)
{
    Emu_if &emu = *chip.emu();
    const char *error = chip.PrcConnect(vector_catch, true, was_reset, was_stopped, -1, kAnyProbe);
    if (error == nullptr) {
        WrapperFprintf(stderr, "Nc: Probe(%d): %s. DpID: %8.8X. CpuID: %8.8X. Info: %s\n", emu.probe_number,
                       EmuStateName(emu.connection_state), emu.dp_identification, chip.cpu_id,
                       emu.probe_information ? emu.probe_information : "<None>");
    } else {
        report_failure(chip, error);
    }
    // The protocol line also follows a failed connect, provided the probe software came up and the
    // state got past not connected; an earlier failure has no wire to describe.
    if (error == nullptr || (emu.initialised && emu.connection_state != kStateNotConnected))
        WrapperFprintf(stderr, "Nc: Debug protocol: %s%s. RTCK: %s. Vector catch: %s.\n",
                       emu.EmuGetWireType() == kWireJtag ? "JTAG" : "SWD", "", emu.rtck ? "Enabled" : "Disabled",
                       vector_catch ? "Enabled" : "Disabled");
    return error == nullptr;
}

bool register_regions(RegionList &regions, Chip_supp &chip)
{
    ProgMem_cache &registry = chip.flash_areas_registry();
    // Clearing comes first, or it would also drop the regions registered below.
    if (regions.clear) {
        WrapperFprintf(stderr, "Ns: Clearing flash regions defined outside command line\n");
        registry.PMC_UnregisterAll();
    }
    auto *dirs = chip.FlashDriverDirs();
    bool all = true;
    for (int i = 0; i < regions.count; ++i) {
        RegionSpec &region = regions.regions[i];
        const char *name = region.driver;
        Flash_program *driver = nullptr;
        bool have_path = false;
        // A null driver name skips the lookups and registers the region with a null driver. An
        // empty one asks the registry for its default driver, then falls back to the chip's
        // flash_driver, which is looked up like a named one.
        if (name != nullptr && name[0] == '\0') {
            const char *area_name = nullptr;
            if (registry.PMC_DefaultProgMem(&driver, nullptr, nullptr, &area_name) && driver != nullptr) {
                if (!registry.PMC_Register(driver, region.name, region.start, region.length,
                                           registry.default_driver_name()))
                    all = false;
                continue;
            }
            name = chip.flash_driver;
        }
        if (name != nullptr) {
            const unsigned found = dirs ? dirs->FindPath(region.driver_path, sizeof region.driver_path, name, "rb") : 0;
            // A result of 0 or one above the buffer size counts as not found, and a null dirs ends
            // here too. The remaining regions are still tried; only the final result turns false.
            if (found == 0 || found > sizeof region.driver_path) {
                WrapperFprintf(stderr, "Wc: can't find a flash driver called '%s'\n", name ? name : "<NULL>");
                char where[1200];
                WrapperFprintf(stderr, "%s\n", flash_driver_search_text(where, sizeof where, name, dirs));
                all = false;
                continue;
            }
            have_path = true;
        }
        // Reuses a handler the registry finds under this name and creates a driver only when there
        // is none. The pointer is set back to null first, so a creation that leaves it unset is
        // caught by the null test.
        if (have_path && !registry.PMC_FindHandler(&driver, name)) {
            driver = nullptr;
            if (!chip.ChipCreateFlashDriver(&driver, region.name, region.driver_path, region.start, region.length, 0,
                                            4096, 0, 0) ||
                driver == nullptr) {
                WrapperFprintf(stderr, "Wc: failed to initialize flash driver %s\n", name);
                all = false;
                continue;
            }
        }
        if (!registry.PMC_Register(driver, region.name, region.start, region.length, name))
            all = false;
    }
    return all;
}

bool select_area(FlashOperation &operation, Chip_supp &chip)
{
    ProgMem_cache &registry = chip.flash_areas_registry();
    std::uint32_t base = 0, size = 0;
    // Tries the name as a specific area first, then as a generic one that maps to a specific name;
    // the two messages tell which step failed.
    if (!registry.PMC_FindNamed(&base, &size, operation.area)) {
        const char *specific = nullptr;
        if (!registry.PMC_FindGenericName(&specific, operation.area)) {
            WrapperFprintf(stderr, "Ea: can't find flash area '%s' - %s\n", operation.area, "flash area unknown");
            return false;
        }
        if (!registry.PMC_FindNamed(&base, &size, specific)) {
            WrapperFprintf(stderr, "Ea: can't find flash area '%s' - %s\n", operation.area,
                           "generically named flash area has unknown specific name");
            return false;
        }
    }
    // Values from the command line win over the area's. With --size 0x800 and no --base, an area
    // at 0x10000 of 0x40000 bytes gives base 0x10000 and size 0x800.
    if (operation.base == kNotGiven)
        operation.base = base;
    if (!operation.size_given) {
        operation.size = size;
        operation.size_given = true;
    }
    WrapperFprintf(stderr, "Nc: flash area '%s' set, now --base 0x%X and --size 0x%X\n", operation.area, operation.base,
                   operation.size);
    return true;
}

const char *reset_target(Chip_supp &chip, bool halt)
{
    const char *name = chip.flash_reset.Name();
    WrapperFprintf(stderr, "Nt: Reset target (%s)\n", name ? name : "<unknown reset type>");
    // The loaded image is tried first. If that returns an error, its text is dropped and plain
    // execution is started instead, whose result is the one the caller sees.
    if (chip.PrcStartLoadedImage(true, halt, 0xFFFFFFFF, nullptr) == nullptr)
        return nullptr;
    return chip.PrcStartExecution(true, halt, 0xFFFFFFFF, false);
}

// Returns 3 when the connect fails, 1 when the reset line fails and 0 when done; the line is not
// pulsed unless the connect worked.
int hard_reset(Chip_supp &chip)
{
    if (const char *error = chip.PrcConnect(false, true, nullptr, nullptr, -1, kAnyProbe)) {
        WrapperFprintf(stderr, "Nc: Couldn't connect for hard wire reset - %s\n", error);
        return 3;
    }
    if (const char *error = chip.emu()->EmuSRSTAssert(0xFFFFFFFFu)) {
        // A reset line that could not be pulsed is a failed reset, not a done one.
        WrapperFprintf(stderr, "Et: Hard wire reset failed - %s\n", error);
        return 1;
    }
    WrapperFprintf(stderr, "Nc: Hard wire reset complete.\n");
    return 0;
}

bool is_elf_file_name(const char *name)
{
    if (name == nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    // The length test also keeps the pointer from going before the start of a short name: a.elf
    // passes, .elf alone does not.
    return length > 4 && (strcasecmp(name + length - 4, ".axf") == 0 || strcasecmp(name + length - 4, ".elf") == 0);
}

} // namespace gdbstub
