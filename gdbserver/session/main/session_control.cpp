/*
 * Runs one session from building the probe interface and the chip object to taking them down
 * again, and returns a code for its result. session_control prepares the objects and hands over to
 * hard_reset or to serve_session, which initializes the chip, connects, sets up the flash regions
 * and runs the operation. A TCP server then waits for its next GDB and sets reaccepted once that
 * one has sent something. The request and its region list belong to the caller, so the regions
 * added by the part description are cut off again at the end.
 */
#include "gdbserver/session/main/session_control.h"

#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/main/chip_session.h"
#include "gdbserver/session/main/option_values.h"
#include "gdbserver/session/main/rom_report.h"
#include "gdbserver/session/main/session_gdb.h"
#include "gdbserver/session/main/session_messages.h"
#include "gdbserver/session/main/session_setup.h"
#include "gdbserver/session/main/stub_main.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/semihosting/semihoster.h"
#include "gdbserver/session/transport/pipe_supp.h"
#include "gdbserver/session/transport/telnet_service.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/probe/emu_if_quiver.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace gdbstub {

namespace {

constexpr int kDefaultResetHoldMs = 50;

// SetupFailed is kept apart from Failed because a TCP server still waits for its next GDB after
// it, whereas Failed ends serve_session with code 1 at once.
enum class Outcome { Failed, Done, SetupFailed };

void message_from_probe(const char *text, warn_type_t kind)
{
    print_status_message(text, static_cast<int>(kind));
}

void exec_change(EXEC_CHANGE change, bool)
{
    print_exec_change(static_cast<int>(change));
}

// Enumeration callback that appends one region of the part description to the list passed as user.
// With regions->clear set it adds nothing, and it returns true in both cases. A null name is
// passed on with length 0.
bool collect_part_region(void *user, const char *name, std::uint32_t start, std::uint32_t size, const char *driver)
{
    auto *regions = static_cast<RegionList *>(user);
    if (!regions->clear)
        (void)add_region(*regions, name, name ? std::strlen(name) : 0, driver, start, size);
    return true;
}

bool init_chip(SessionRequest &request, Chip_supp &chip)
{
    // Vector catch and the flash protection settings are copied first, so that they are in place
    // when ChipInitialize runs.
    request.remote.vector_catch = request.session.vector_catch;
    for (int i = 0; i < kFlashProtectCount; ++i)
        chip.flash_protect[i] = request.session.flash_protect[i];
    if (chip.ChipInitialize()) {
        if (request.session.progress)
            WrapperFprintf(stderr, "Pc: (  5) Remote configuration complete\n");
        return true;
    }
    // The most specific cause is tested first: a plugin that was named but is not loaded, then a
    // named package whose lookup failed, and last no chip information at all.
    if (chip.plugin_name != nullptr && chip.plugin_name[0] != '\0' && chip.plugin() == nullptr)
        WrapperFprintf(stderr, "Et: no target XML files and no plugin library\n");
    else if (request.remote.package != nullptr)
        WrapperFprintf(stderr, "Et:51: This MCU is not supported by the product (Failed on -p named Package "
                               "(chip/board) lookup).\n");
    else
        WrapperFprintf(stderr, "Et:52: Fatal error: no XML chip information available, cannot continue.\n");
    if (request.session.progress)
        WrapperFprintf(stderr, "Pc: (  5) Remote configuration failed - exit code %d\n", 1);
    return false;
}

// The operation after the chip set-up; true when it succeeded.
bool run_operation(SessionRequest &request, Chip_supp &chip)
{
    FlashOperation &operation = request.operation;
    switch (operation.operation) {
    case kOpGdbServer:
        if (request.transport == nullptr) {
            WrapperFprintf(stderr, "Ec: can't run GDB server - connection not open\n");
            return false;
        }
        return gdb_session(request, chip, chip.emu()->attach);
    // Connecting and chip set-up are complete by the time this switch is reached, so a plain
    // connect has nothing left to do.
    case kOpConnect:
        return true;
    default:
        return run_flash_operation(request, chip);
    }
}

// Set-up problems are collected in flags instead of returning at once, so that the progress line
// is written and the parse object is gone before the outcome is decided. The order of the tests
// after the block then settles which outcome wins.
Outcome connect_and_operate(SessionRequest &request, Chip_supp &chip)
{
    bool was_reset = false, was_stopped = false;
    if (!connect_with_report(chip, request.remote.vector_catch, &was_reset, &was_stopped))
        return Outcome::Failed;
    const bool progress = request.session.progress;
    bool setup_failed = false;
    bool regions_ok = true;
    bool area_ok = true;
    bool no_chip_name = false;
    {
        // One parse object serves chip set-up, region enumeration and target initialization in
        // turn, and it is destroyed at the end of this block, before the operation runs.
        XML_InfoListParse parse(chip.vendor, chip.chip_name(), nullptr);
        if (request.stub.list_rom_devices) {
            WrapperFprintf(stderr, "Ns: Content of CoreSight Debug ROM(s):\n");
            (void)dump_rom_tables(chip, request.stub.list_rom_tables_full);
        }
        if (const char *setup_error = chip.ChipSetupTarget(&parse, false)) {
            WrapperFprintf(stderr, "Ed:03: Failed on chip setup: %s\n", setup_error);
            setup_failed = true;
        } else {
            RegionList &regions = *request.operation.regions;
            // The part's regions join those from the command line in one list, which has to be
            // complete before register_regions takes it. An error from the enumeration or from
            // ChipTargetInit skips the registration and the area selection.
            const char *error = chip.ChipEnumMemoryRegions(&parse, collect_part_region, &regions);
            if (error == nullptr)
                error = chip.ChipTargetInit(&parse);
            if (error == nullptr) {
                chip.ChipGetClockFreq();
                regions_ok = register_regions(regions, chip);
                if (request.operation.area != nullptr)
                    area_ok = select_area(request.operation, chip);
            }
            // A chip without a name counts as a failed set-up even when the steps above gave no
            // error. no_chip_name also holds back the "Setup Complete" line below.
            if (chip.chip_name() == nullptr) {
                if (progress)
                    WrapperFprintf(stderr, "Pc: ( 65) Chip Setup Failed - no chip name\n");
                WrapperFprintf(stderr, "Et:52: Fatal error: no XML chip information available, cannot continue.\n");
                setup_failed = no_chip_name = true;
            }
        }
        if (progress && !no_chip_name)
            WrapperFprintf(stderr, "Pc: ( 65) Chip Setup Complete\n");
    }
    if (!regions_ok)
        WrapperFprintf(stderr, "Ed:03: Failed on chip setup: %s\n",
                       "a flash region could not be set up (see above) - the session ends");
    // Tested before setup_failed, so a bad region or area gives Failed even if the chip name is
    // missing too, and a TCP server then does not wait for another GDB.
    if (!regions_ok || !area_ok)
        return Outcome::Failed;
    if (setup_failed)
        return Outcome::SetupFailed;
    if (debug_level_flags().target)
        WrapperFprintf(stderr, "Nt: Connected: was_reset=%s. was_stopped=%s\n", was_reset ? "true" : "false",
                       was_stopped ? "true" : "false");
    const FlashOpCode op = request.operation.operation;
    // With attach set, just the GDB server, connect and region listing operations pass. The test
    // stands before reset_first, so a refused request does not reset the target.
    if (op != kOpGdbServer && op != kOpConnect && op != kOpListRegions && request.remote.attach) {
        WrapperFprintf(stderr, "Et:83: '-attach' (hot attach) is incompatible with flash operation.\n");
        return Outcome::Failed;
    }
    if (request.operation.reset_first) {
        if (const char *error = reset_target(chip, true)) {
            WrapperFprintf(stderr, "Nt: error on reset - %s\n", error);
            return Outcome::Failed;
        }
    }
    const bool ok = run_operation(request, chip);
    if (op != kOpGdbServer)
        (void)chip.emu()->EmuTerminateServer();
    return ok ? Outcome::Done : Outcome::Failed;
}

int serve_session(SessionRequest &request, Chip_supp &chip)
{
    if (!init_chip(request, chip))
        return 1;
    // An unprivileged process already runs at the highest normal priority.
    const Outcome outcome = connect_and_operate(request, chip);
    if (outcome == Outcome::Failed) {
        if (request.session.progress)
            WrapperFprintf(stderr, "Pc: (100) Target Connection Failed\n");
        return 1;
    }
    (void)chip.emu()->EmuTerminateServer();
    // Worked out after the operation because gdb_session can set kill_server: a GDB that asked for
    // the stub's end turns a TCP server into one that returns here.
    const bool server_mode = request.server_address != nullptr && !request.session.kill_server;
    // A set-up that failed is a failure for GDB over a pipe and for one-shot
    // operations; a TCP server still waits for the next GDB.
    if (outcome == Outcome::SetupFailed && !server_mode)
        return 1;
    if (!server_mode || request.transport == nullptr)
        return 0;
    const char *program = request.program_name;
    WrapperFprintf(stderr, "Nc: (%s) Waiting for new GDB session to start...\n", program);
    Pipe_supp &transport = *request.transport;
    if (!transport.PipeReAccept()) {
        WrapperFprintf(stderr, "Ec: (%s) Unable to re-attach socket '%s': %s\n", program, request.server_address,
                       transport.message());
        return 1;
    }
    // A new connection counts once data has arrived on it. If it fails before that, the code is 1
    // and reaccepted stays untouched.
    if (!transport.PipeCheckIncomingStatus(true, false)) {
        WrapperFprintf(stderr, "Ec: (%s) exiting before 1st message: %s\n", program, transport.message());
        return 1;
    }
    *request.reaccepted = true;
    return 0;
}

// Where the session's parts are joined: the chip is built with its
// semihoster, and the callbacks through which the target floors report back
// to the session are registered.
std::unique_ptr<Chip_supp> build_chip(Emu_if_quiver *emu, Gdb_remote &remote)
{
    // processor_semihoster casts the chip's semihoster back to Semihoster, so an object of another
    // type must not be passed here.
    auto chip = std::make_unique<Chip_supp>(emu, &remote, std::make_unique<Semihoster>());
    chip->ChipRegisterMessageCB(print_status_message);
    chip->PrcRegisterStatusCB(print_status_callback);
    chip->PrcRegisterExecChangeCB(exec_change);
    emu->EmuRegisterWarningCB(message_from_probe);
    return chip;
}

} // namespace

int session_control(SessionRequest &request)
{
    TelnetService telnet;
    telnet_service_init(telnet);
    // Regions that the part description adds last for this session only.
    RegionList &regions = *request.operation.regions;
    // Kept to cut the list back later: with 2 regions from the command line and 3 from the part,
    // count goes from 2 to 5 and back to 2. Without that, a further session on the same list would
    // start with the old part's regions.
    const int command_line_regions = regions.count;

    // Deleted by this function just when the initialization failed; afterwards the pointer is
    // handed to the chip, and no delete follows here.
    auto *emu = new Emu_if_quiver(&request.remote);
    if (!emu->initialised) {
        WrapperFprintf(stderr, "Et: Failed probe initialization - %s\n",
                       emu->last_error_text ? emu->last_error_text : "(unknown)");
        delete emu;
        telnet_service_release(telnet);
        return 1;
    }
    std::unique_ptr<Chip_supp> chip = build_chip(emu, request.remote);
    chip->clock_freq[0] = static_cast<std::uint32_t>(request.session.clock_khz);
    chip->clock_freq[1] = static_cast<std::uint32_t>(request.session.clock2);
    chip->progress = request.session.progress;
    // A negative log_progress means no explicit choice, and logging then depends on a message port
    // being set. From 0 upwards the value decides alone: 0 is off, anything else on.
    chip->log_progress = request.session.log_progress >= 0 ? request.session.log_progress != 0
                                                           : request.message_port != 0;
    // A hold time equal to the default of 50 ms is not copied, which leaves the values already in
    // the remote record and the probe interface in force.
    if (request.session.reset_hold_ms != kDefaultResetHoldMs) {
        request.remote.reset_hold_ms = request.session.reset_hold_ms;
        emu->reset_pulse_default = static_cast<unsigned>(request.session.reset_hold_ms);
    }
    if (request.session.reset_delay_ms != 0)
        request.remote.reset_delay_ms = request.session.reset_delay_ms;

    configure_protocol_server(*request.protocol_server, request);
    const int code = request.stub.reset_hard ? hard_reset(*chip) : serve_session(request, *chip);

    // The processor is closed down while the probe interface and its server still exist; the chip
    // object goes after both steps.
    if (chip->connected_to_processor)
        (void)chip->PrcCloseDown();
    (void)emu->EmuTerminateServer(); // a server this session started ends with it
    chip.reset();
    regions.count = command_line_regions;
    telnet_service_release(telnet);
    return code;
}

} // namespace gdbstub
