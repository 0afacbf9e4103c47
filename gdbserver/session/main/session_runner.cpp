#include <cstdio>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/gdb/processor_target_access.h"
#include "gdbserver/session/main/chip_session.h"
#include "gdbserver/session/main/info_report.h"
#include "gdbserver/session/main/semihosting_session.h"
#include "gdbserver/session/main/stub_main.h"
#include "gdbserver/session/semihosting/local_fileio.h"
#include "gdbserver/session/transport/pipe_supp.h"
#include "gdbserver/session/transport/telnet_service.h"
#include "gdbserver/target/probe/emu_if_quiver.h"
#include "gdbserver/target/processor/processor.h"

namespace gdbstub {

namespace {

constexpr unsigned kNoApLimit = 256;

Pipe_supp *g_gdb_pipe = nullptr;

bool send_to_gdb(const char *data, unsigned length)
{
    return g_gdb_pipe && g_gdb_pipe->PipeWriteOutgoing(data, length);
}

void server_output(std::FILE *stream, const char *text)
{
    WrapperFprintf(stream, "%s", text);
}

} // namespace

// Serves GDB over the transport until it detaches, kills or goes away:
// registers, memory and stop status of the halted core, and flash downloads
// when the session has a flash target.
void serve_gdb(Pipe_supp &transport, Processor &processor, GdbFlashTarget *flash, const Gdb_remote &remote,
               const StubOptions &stub, Chip_supp *chip)
{
    Gdb_sp_rem server;
    server.rtosGiven = remote.rtos_given;
    server.rtosAwareness = !remote.rtos_given || remote.rtos_on;
    ProcessorTargetAccess access = chip ? ProcessorTargetAccess(*chip) : ProcessorTargetAccess(processor);
    access.setConnectReset(remote.vector_catch);
    TelnetService telnet;
    telnet_service_init(telnet);
    struct TelnetRelease {
        TelnetService &service;
        ~TelnetRelease() { telnet_service_release(service); }
    } telnet_release{telnet};
    // With local I/O the target's console stays on this host (files, streams,
    // telnet) instead of going to GDB.
    std::unique_ptr<Local_fileio> local;
    if (stub.local_io) {
        local = std::make_unique<Local_fileio>();
        (void)prepare_local_io(*local, stub, telnet, !transport.socket_mode());
    }
    GdbSessionSemihosting semihosting(server, transport, processor, local.get(), stub, telnet,
                                      remote.vector_catch ? processor.catchable : 0);
    g_gdb_pipe = &transport;
    server.MsgRegisterOutput(server_output);
    server.MsgRegisterSendBack(send_to_gdb);
    server.MsgRegisterChipSupp(&access);
    server.MsgRegisterFlashTarget(flash);
    const DebugLevelFlags &levels = debug_level_flags();
    server.logLevelComms = levels.comms;
    server.logLevelTarget = levels.target;
    server.logLevelParse = levels.parse_errors;
    server.logLevelCommands = levels.commands;
    server.infoReport = info_report;
    server.infoReportContext = &processor;
    server.commsDown = false;
    std::vector<char> buffer(Gdb_sp_rem::MAX_RBUFF + 1);
    unsigned kept = 0;
    while (!transport.failed()) {
        if (server.stopOwed) {
            // The core runs: poll it, and read GDB's input (an interrupt) in between.
            if (server.MsgCheckStillRunning(nullptr) && !transport.PipeCheckIncomingStatus(false, true))
                continue;
            if (!server.stopOwed)
                continue;
        } else if (!transport.PipeCheckIncomingStatus(true, false)) {
            break;
        }
        const unsigned n = transport.PipeReadIncoming(buffer.data() + kept, Gdb_sp_rem::MAX_RBUFF - kept);
        if (n == 0)
            break;
        unsigned length = kept + n;
        if (server.MsgProcessCmd(buffer.data(), &length)) {
            kept = 0;
        } else {
            kept = length; // the start of a packet still to come
            if (kept >= Gdb_sp_rem::MAX_RBUFF)
                kept = 0;
        }
    }
    g_gdb_pipe = nullptr;
}

namespace {

int print_status(const char *text, int)
{
    WrapperFprintf(stderr, "%s\n", text);
    return 0;
}

// Until session control exists, a session connects the probe interface, the
// processor model and the core, and ends there: `--connect` succeeds with the
// core left as found (attached, not halted); other operations say what is missing.
int session_connect_only(SessionRequest &request)
{
    // A named chip is set up with its flash regions.
    if (request.remote.package != nullptr && request.remote.package[0] != '\0')
        return session_with_chip(request);
    TelnetService telnet;
    telnet_service_init(telnet);
    int code = 1;
    auto emu = std::make_unique<Emu_if_quiver>(&request.remote);
    if (!emu->initialised) {
        WrapperFprintf(stderr, "Et: Failed probe initialization - %s\n",
                       emu->last_error_text ? emu->last_error_text : "(unknown)");
    } else {
        const unsigned limit = request.remote.ap_index_limit;
        const char *text = emu->EmuConnect(0, false, request.remote.preconnect_script, request.remote.connect_script,
                                           limit >= 1 && limit <= 255 ? limit : kNoApLimit, nullptr, nullptr);
        if (text) {
            (void)emu->EmuTerminateServer(); // its failure has been printed; the session ends either way
            emu.reset();
            WrapperFprintf(stderr, "Ed:02: Failed on connect: %s\n", text);
        } else {
            Emu_if_quiver *probe = emu.get();
            if (request.remote.connect_only)
                probe->attach = true; // the core is left as it is
            Processor_plain processor(emu.release(), &request.remote);
            processor.PrcRegisterStatusCB(print_status);
            bool halted = false, was_in_reset = false;
            const char *connect = processor.PrcConnect(request.remote.vector_catch, true, &halted, &was_in_reset, -1,
                                                       0);
            if (connect) {
                WrapperFprintf(stderr, "Ed:02: Failed on connect: %s\n", connect);
            } else if (request.remote.connect_only) {
                code = 0;
            } else if (request.transport) {
                serve_gdb(*request.transport, processor, nullptr, request.remote, request.stub);
                code = 0;
            } else {
                WrapperFprintf(stderr, "Et: The GDB session is not built yet: the session ends after the connect.\n");
            }
            (void)processor.PrcCloseDown();
            (void)probe->EmuTerminateServer();
        }
    }
    telnet_service_release(telnet);
    return code;
}

SessionRunner g_runner = session_connect_only;

} // namespace

void set_session_runner(SessionRunner runner)
{
    g_runner = runner ? runner : session_connect_only;
}

int run_session(SessionRequest &request)
{
    return g_runner(request);
}

} // namespace gdbstub
