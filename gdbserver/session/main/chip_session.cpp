/*
 * Carries out the one flash operation that a session request names, on a chip that is already set
 * up. run_flash_operation ties a flash target and a server to the chip, sets the logging and then
 * picks the erase, load, blank check, verify or listing routine by operation code. A load with
 * start goes on to run_loaded_image, but only after the load succeeded. Each path reduces to one
 * bool for the caller.
 */
#include "gdbserver/session/main/chip_session.h"

#include "gdbserver/session/main/semihosting_session.h"
#include "gdbserver/session/semihosting/local_fileio.h"
#include "gdbserver/session/transport/telnet_service.h"

#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/gdb/chip_flash_target.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/main/flash_operations.h"
#include "gdbserver/session/main/rom_report.h"
#include "gdbserver/session/main/session_setup.h"
#include "gdbserver/target/chip/chip_supp.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace gdbstub {

namespace {

void server_output(std::FILE *stream, const char *text)
{
    WrapperFprintf(stream, "%s", text);
}

} // namespace

namespace {

// Callback for local_io_session, which hands back the chip pointer that run_loaded_image gave it.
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
    // Without local I/O the session still runs, with a null Local_fileio. A failed preparation
    // skips it, yet the telnet service is released either way.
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
    Gdb_sp_rem server(GdbServerLinks{nullptr, nullptr, server_output});
    server.MsgRegisterFlashTarget(&flash);
    server.logging.progress = request.session.progress;
    // A requested level of 0 or less becomes 1, while target logging starts only at 2.
    server.MsgSetDebugLevel(request.stub.debug_level < 1 ? 1 : request.stub.debug_level);
    server.logging.target = request.stub.debug_level >= 2;
    FlashOpTarget target{&chip, &server, request.session.progress};
    const bool elf = is_elf_name(op.file);
    bool ok = false;
    switch (op.operation) {
    case kOpMassErase:
    case kOpErase:
        ok = erase_flash(target, op.base, op.size, op.size_given, op.operation == kOpMassErase);
        break;
    case kOpLoad:
    case kOpLoadExec:
    case kOpLoadPartial:
    case kOpMassLoad:
    case kOpMassLoadExec: {
        // The mass codes differ from the plain ones in this flag; the partial load is the one code
        // that clears erase_first.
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
            // Without a size the default flash area is checked whole and op.base is not used.
            const bool all = !op.size_given;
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
    // An operation code with no case above counts as success.
    default:
        ok = true;
        break;
    }
    return ok;
}

} // namespace gdbstub
