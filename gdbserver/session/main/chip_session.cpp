#include "gdbserver/session/main/chip_session.h"

#include "gdbserver/session/main/semihosting_session.h"
#include "gdbserver/session/semihosting/local_fileio.h"
#include "gdbserver/session/transport/telnet_service.h"

#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/gdb/chip_flash_target.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/main/flash_operations.h"
#include "gdbserver/session/main/rom_report.h"
#include "gdbserver/session/transport/pipe_supp.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/probe/emu_if_quiver.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace gdbstub {

namespace {

constexpr std::uint32_t kDriverBufferSize = 4096;

void print_chip_message(const char *text, int level)
{
    const std::size_t n = std::strlen(text);
    const bool prefixed = n >= 3 && text[2] == ':' && std::strchr("NPWE", text[0]) != nullptr;
    const char *newline = n != 0 && text[n - 1] == '\n' ? "" : "\n";
    if (prefixed)
        WrapperFprintf(stderr, "%s%s", text, newline);
    else if (level == 0)
        WrapperFprintf(stderr, "Wc: %s%s", text, newline);
    else if (level == 1)
        WrapperFprintf(stderr, "Nc: %s%s", text, newline);
}

int print_status(const char *text, int)
{
    WrapperFprintf(stderr, "%s\n", text);
    return 0;
}

void server_output(std::FILE *stream, const char *text)
{
    WrapperFprintf(stream, "%s", text);
}

// Part regions go behind the command-line ones unless the list was cleared.
bool collect_part_region(void *user, const char *name, std::uint32_t start, std::uint32_t size, const char *driver)
{
    auto *list = static_cast<RegionList *>(user);
    if (list->clear || list->count >= kMaxRegions)
        return true;
    RegionSpec &r = list->regions[list->count++];
    std::snprintf(r.name, sizeof r.name, "%s", name != nullptr ? name : "");
    std::snprintf(r.driver_path, sizeof r.driver_path, "%s", driver != nullptr ? driver : "");
    r.driver = r.driver_path;
    r.start = start;
    r.length = size;
    return true;
}

const char *reset_target(Chip_supp &chip, bool halt)
{
    WrapperFprintf(stderr, "Nt: Reset target (%s)\n",
                   chip.flash_reset.Name() ? chip.flash_reset.Name() : "<unknown reset type>");
    if (chip.PrcStartLoadedImage(true, halt, kNotGiven, nullptr) == nullptr)
        return nullptr;
    return chip.PrcStartExecution(false, false, kNotGiven, false);
}

} // namespace

bool register_regions(RegionList &regions, Chip_supp &chip)
{
    ProgMem_cache &areas = chip.flash_areas_registry();
    bool ok = true;
    if (regions.clear) {
        WrapperFprintf(stderr, "Ns: Clearing flash regions defined outside command line\n");
        areas.PMC_UnregisterAll();
    }
    for (int i = 0; i < regions.count; ++i) {
        RegionSpec &r = regions.regions[i];
        if (r.driver == nullptr)
            continue;
        const char *file = r.driver[0] != '\0' ? r.driver : chip.flash_driver;
        Flash_program *driver = nullptr;
        if (r.driver[0] == '\0') {
            Flash_program *existing = nullptr;
            if (areas.PMC_DefaultProgMem(&existing, nullptr, nullptr, nullptr) && existing != nullptr)
                driver = existing;
        } else if (areas.PMC_FindHandler(&driver, r.driver) && driver != nullptr) {
            // One driver object serves every region that names it.
        } else {
            driver = nullptr;
        }
        if (driver == nullptr &&
            !chip.ChipCreateFlashDriver(&driver, r.name, file, r.start, r.length, 0, kDriverBufferSize, 0, 0)) {
            WrapperFprintf(stderr, "Wc: failed to initialize flash driver %s\n", file != nullptr ? file : "<NULL>");
            ok = false;
            continue;
        }
        if (!areas.PMC_Register(driver, r.name, r.start, r.length, r.driver[0] != '\0' ? r.driver : nullptr)) {
            ok = false;
        }
    }
    return ok;
}

namespace {

const char *restart_loaded_image(void *chip)
{
    return reset_target(*static_cast<Chip_supp *>(chip), false);
}

// After a load with start: the image runs, and with local I/O its console and
// files are served here until it stops.
bool run_loaded_image(SessionRequest &request, Chip_supp &chip)
{
    Local_fileio local;
    TelnetService telnet;
    telnet_service_init(telnet);
    bool ok = true;
    if (request.stub.local_io && !prepare_local_io(local, request.stub, telnet, false))
        ok = false;
    if (ok)
        ok = local_io_session(chip, request.stub.local_io ? &local : nullptr, request.stub, telnet,
                              restart_loaded_image, &chip);
    telnet_service_release(telnet);
    return ok;
}

} // namespace

bool run_flash_operation(SessionRequest &request, Chip_supp &chip)
{
    FlashOperation &op = request.operation;
    ChipFlashTarget flash(chip);
    Gdb_sp_rem server;
    server.MsgRegisterOutput(server_output);
    server.MsgRegisterFlashTarget(&flash);
    server.logProgress = request.session.progress;
    server.MsgSetDebugLevel(request.stub.debug_level < 1 ? 1 : request.stub.debug_level);
    server.logLevelTarget = request.stub.debug_level >= 2;
    FlashOpTarget target{&chip, &server, request.session.progress};
    const bool elf = is_elf_name(op.file);
    bool ok = false;
    switch (op.operation) {
    case kOpMassErase:
    case kOpErase:
        ok = erase_flash(target, op.base, op.operation == kOpMassErase);
        break;
    case kOpLoad:
    case kOpLoadExec:
    case kOpLoadPartial:
    case kOpMassLoad:
    case kOpMassLoadExec: {
        const bool mass = op.operation == kOpMassLoad || op.operation == kOpMassLoadExec;
        ok = load_file(target, op.file, elf, op.base, op.operation != kOpLoadPartial, mass,
                       request.stub.debug_level >= 2);
        if (ok && (op.operation == kOpLoadExec || op.operation == kOpMassLoadExec))
            ok = run_loaded_image(request, chip);
        break;
    }
    case kOpBlankCheck:
        if (op.file != nullptr) {
            ok = blank_check_file(target, op.file, elf, op.base);
        } else {
            const bool all = op.size == kNotGiven;
            const char *error = all ? blank_check_all(target) : blank_check_range(target, op.base, op.size);
            if (error == nullptr)
                WrapperFprintf(stderr, "Nt: Blank check %ssuccessful\n", all ? "all " : "");
            else
                WrapperFprintf(stderr, "Nt: Blank check %sfailed - %s\n", all ? "all " : "", error);
            ok = error == nullptr;
        }
        break;
    case kOpVerify:
        ok = verify_file(target, op.file, elf, op.base);
        break;
    case kOpListRegions:
        ok = print_region_summary(stdout, "", chip);
        std::fflush(stdout);
        break;
    default:
        ok = true;
        break;
    }
    return ok;
}

int session_with_chip(SessionRequest &request)
{
    Gdb_remote &remote = request.remote;
    auto *emu = new Emu_if_quiver(&remote);
    if (!emu->initialised) {
        WrapperFprintf(stderr, "Et: Failed probe initialization - %s\n",
                       emu->last_error_text ? emu->last_error_text : "(unknown)");
        delete emu;
        return 1;
    }
    auto chip = std::make_unique<Chip_supp>(emu, &remote);
    struct ServerEnd {
        Emu_if *emu;
        ~ServerEnd() { (void)emu->EmuTerminateServer(); }
    } server_end{emu};
    chip->ChipRegisterMessageCB(print_chip_message);
    chip->PrcRegisterStatusCB(print_status);
    chip->progress = request.session.progress;
    chip->log_progress = request.session.log_progress > 0;
    if (!chip->ChipInitialize()) {
        if (remote.package != nullptr)
            WrapperFprintf(stderr, "Et:51: This MCU is not supported by the product (Failed on -p named Package "
                                   "(chip/board) lookup).\n");
        else
            WrapperFprintf(stderr, "Et:52: Fatal error: no XML chip information available, cannot continue.\n");
        return 1;
    }
    bool halted = false, was_reset = false;
    if (const char *text = chip->PrcConnect(remote.vector_catch, true, &halted, &was_reset, -1, 0)) {
        WrapperFprintf(stderr, "Ed:02: Failed on connect: %s\n", text);
        return 1;
    }
    XML_InfoListParse parse(chip->vendor, chip->chip_name(), nullptr);
    if (request.stub.list_rom_devices) {
        WrapperFprintf(stderr, "Ns: Content of CoreSight Debug ROM(s):\n");
        (void)dump_rom_tables(*chip, request.stub.list_rom_tables_full);
    }
    if (const char *text = chip->ChipSetupTarget(&parse, false)) {
        WrapperFprintf(stderr, "Ed:03: Failed on chip setup: %s\n", text);
        return 1;
    }
    RegionList &regions = *request.operation.regions;
    if (chip->ChipEnumMemoryRegions(&parse, collect_part_region, &regions) == nullptr &&
        chip->ChipTargetInit(&parse) == nullptr)
        chip->ChipGetClockFreq();
    if (!register_regions(regions, *chip))
        return 1;

    const FlashOpCode op = request.operation.operation;
    if (op != kOpGdbServer && op != kOpConnect && op != kOpListRegions && remote.attach) {
        WrapperFprintf(stderr, "Et:83: '-attach' (hot attach) is incompatible with flash operation.\n");
        return 1;
    }
    if (op == kOpGdbServer) {
        if (request.transport == nullptr) {
            WrapperFprintf(stderr, "Ec: can't run GDB server - connection not open\n");
            return 1;
        }
        ChipFlashTarget flash(*chip);
        serve_gdb(*request.transport, *chip, &flash, request.remote, request.stub, chip.get());
        (void)chip->PrcCloseDown();
        return 0;
    }
    const bool ok = run_flash_operation(request, *chip);
    return ok ? 0 : 1;
}

} // namespace gdbstub
