/*
 * Runs the packet loop of one GDB connection: bytes from the transport are collected in a buffer
 * and given to the packet server, whose replies go back through writeToGdb. For that time
 * gdb_session lends the server its target and flash objects, and it withdraws them before they are
 * destroyed. The packet server itself belongs to ProtocolServer and can outlive a session, so the
 * execution state is reset for each new connection. While a stop reply is owed to GDB, the loop
 * polls the target between reads.
 */
#include "gdbserver/session/main/session_gdb.h"

#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/common/output_routine.h"
#include "gdbserver/common/trace_mask.h"
#include "gdbserver/session/gdb/processor_target_access.h"
#include "gdbserver/session/gdb/chip_flash_target.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/main/info_report.h"
#include "gdbserver/session/main/semihosting_session.h"
#include "gdbserver/session/semihosting/local_fileio.h"
#include "gdbserver/session/transport/telnet_service.h"
#include "gdbserver/session/main/stub_main.h"
#include "gdbserver/session/transport/pipe_supp.h"
#include "gdbserver/target/chip/chip_supp.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace gdbstub {

namespace {

constexpr unsigned kReceiveBufferSize = 131072;
constexpr std::uint32_t kTracePackets = 0x100000;
constexpr std::uint32_t kTraceConsoleEcho = 0x200000;

void to_output_routine(std::FILE *stream, const char *text)
{
    WrapperFprintf(stream, "%s", text);
}

} // namespace

// The packet server gets this object's address as its write context, so a ProtocolServer has to
// stay in place as long as its server exists.
ProtocolServer::ProtocolServer(Pipe_supp *transport)
    : transport_(transport),
      server_(std::make_unique<Gdb_sp_rem>(GdbServerLinks{&ProtocolServer::writeToGdb, this, to_output_routine}))
{
}

// Defined in this file because unique_ptr needs the complete Gdb_sp_rem type to delete the server.
ProtocolServer::~ProtocolServer() = default;

bool ProtocolServer::writeToGdb(void *context, const char *data, unsigned length)
{
    auto &self = *static_cast<ProtocolServer *>(context);
    const Gdb_sp_rem &server = *self.server_;
    if (program_trace_mask() & kTracePackets)
        WrapperFprintf(stderr, "Na: GDB told '%.*s' %s%s%s\n", static_cast<int>(length), data,
                       server.errorText ? "(had error " : "", server.errorText ? server.errorText : "",
                       server.errorText ? ")" : "");
    // An empty write succeeds even without a transport, whereas real data without one is reported
    // as a failure.
    if (length == 0)
        return true;
    return self.transport_ != nullptr && self.transport_->PipeWriteOutgoing(data, length);
}

void configure_protocol_server(Gdb_sp_rem &server, const SessionRequest &request)
{
    server.miMode = request.session.mi_mode;
    server.killServerOnQuit = request.session.kill_server;
    server.pageCacheEnabled = request.session.cache;
    server.logging.progress = request.session.progress;
    const DebugLevelFlags &flags = debug_level_flags();
    server.logging.comms = flags.comms;
    server.logging.target = flags.target;
    server.logging.parse = flags.parse_errors;
    server.logging.commands = flags.commands;
    // The trace bit can just switch the echo on; without it consoleEcho keeps the value it had.
    if (program_trace_mask() & kTraceConsoleEcho)
        server.consoleEcho = true;
}

// One step of the wait for a running target. True ends the caller's wait because the target no
// longer runs, a requested end of the stub is due, or GDB has sent something. The target is asked
// before the transport, so its stop is noticed ahead of new input.
bool wait_while_running(Gdb_sp_rem &server, Pipe_supp &transport, const Processor &processor)
{
    if (!server.execution.stopOwed || server.commsDown)
        return false;
    bool halted = false;
    if (!server.MsgCheckStillRunning(&halted))
        return true;
    if (server.killServerOnQuit && processor.semihosting_stop_request)
        return true;
    return transport.PipeCheckIncomingStatus(false, false);
}

bool gdb_session(SessionRequest &request, Chip_supp &chip, bool attached)
{
    // run_operation refuses a null transport before it calls this function, which relies on that.
    Pipe_supp &transport = *request.transport;
    Gdb_sp_rem &server = *request.protocol_server;
    ProcessorTargetAccess access(chip, info_report);
    access.setConnectReset(request.remote.vector_catch);
    ChipFlashTarget flash(chip);
    TelnetService telnet;
    telnet_service_init(telnet);
    // Releases the telnet service on each way out. It is declared before local and semihosting,
    // and locals are destroyed in reverse order, so both users of the service are gone by then.
    struct TelnetRelease {
        TelnetService &service;
        ~TelnetRelease() { telnet_service_release(service); }
    } telnet_release{telnet};
    // With local I/O the target's console stays on this host (files, streams,
    // telnet) instead of going to GDB.
    std::unique_ptr<Local_fileio> local;
    // A transport that is not a socket means that GDB occupies the standard streams, and the local
    // back end is told so.
    if (request.stub.local_io) {
        local = std::make_unique<Local_fileio>();
        (void)prepare_local_io(*local, request.stub, telnet, !transport.socket_mode());
    }
    // Without vector catch the event set is 0, and register_semihosting then leaves the event
    // catches alone.
    GdbSessionSemihosting semihosting(server, transport, chip, local.get(), request.stub, telnet,
                                      request.remote.vector_catch ? chip.catchable : 0);
    std::vector<char> buffer(kReceiveBufferSize + 1);
    unsigned count = 0;

    server.MsgRegisterChipSupp(&access);
    server.MsgRegisterFlashTarget(&flash);
    server.rtos.given = request.remote.rtos_given;
    // Awareness is on unless the option was given and switched off: not given yields true, given
    // with rtos_on false yields false.
    server.rtos.awareness = !request.remote.rtos_given || request.remote.rtos_on;
    if (request.session.progress)
        WrapperFprintf(stderr, "Pc: ( 85) Registered Semihost Handler\n");
    server.MsgConnectionOpened();
    if (request.session.progress)
        WrapperFprintf(stderr, "Pc: (100) Target Ready\n");
    (void)attached; // attach mode is the probe interface's flag, read by the handlers
    // A new connection starts from a fresh target state.
    server.execution.hasRunSinceConnect = false;
    server.execution.targetKilled = false;
    server.execution.stopOwed = false;

    bool read_failed = false;
    bool overlong_packet = false;
    bool termination = false;
    while (!server.commsDown) {
        if (transport.failed() || read_failed)
            break;
        // Buffered bytes are tried before the next read. True from MsgProcessCmd empties the
        // buffer. Otherwise length is what remains of an unfinished packet: if 40 of 100 bytes
        // remain, count becomes 40 and the next read lands behind them.
        if (count > 0) {
            unsigned length = count;
            if (server.MsgProcessCmd(buffer.data(), &length)) {
                count = 0;
                continue;
            }
            count = length;
            // This path goes on to the wait and the read without passing the loop condition, so a
            // lost connection has to be tested here.
            if (server.commsDown)
                break;
        }
        // The target is polled here instead of going straight to the read, as GDB may send nothing
        // until it has heard of the stop.
        while (server.execution.stopOwed && !transport.failed()) {
            if (wait_while_running(server, transport, chip))
                break;
        }
        // With kill-server set (by option or monitor command) GDB asked for
        // the stub's end; a stop asked by the target's console takes it now.
        if (server.killServerOnQuit && chip.semihosting_stop_request) {
            // termination takes over from the server's flag and is turned into session.kill_server
            // after the loop.
            server.killServerOnQuit = false;
            termination = true;
            break;
        }
        // With a full buffer the read below would ask for 0 bytes, and its result of 0 would be
        // taken for a read failure.
        if (count >= kReceiveBufferSize) {
            overlong_packet = true; // a packet that never ends within the buffer
            break;
        }
        const unsigned n = transport.PipeReadIncoming(buffer.data() + count, kReceiveBufferSize - count);
        if (n == 0)
            read_failed = true;
        count += n;
    }

    const char *program = request.program_name;
    if (program_trace_mask() & kTracePackets)
        WrapperFprintf(stderr, "Na: GDB quit - coms %s pipe %sclosed%s\n", server.commsDown ? "DOWN" : "OK",
                       transport.failed() ? "" : "not ", read_failed ? " after bad read from GDB pipe" : "");
    // Several causes can hold at once, and the first in this order is reported: a stop request
    // hides a lost connection, which in turn hides a failed read.
    if (termination)
        WrapperFprintf(stderr, "Wi: GDB stub (%s) terminating - suicide requested by GDB\n", program);
    else if (chip.semihosting_stop_request)
        WrapperFprintf(stderr, "Wc: GDB stub (%s) terminating - requested in semihosting session\n", program);
    else if (server.commsDown)
        WrapperFprintf(stderr, "Wc: GDB stub (%s) terminating - on loss of GDB connection: %s\n", program,
                       transport.message());
    else if (overlong_packet)
        WrapperFprintf(stderr,
                       "Wc: GDB stub (%s) terminating - GDB protocol problem: more than %u bytes without the end "
                       "of a packet\n",
                       program, kReceiveBufferSize);
    else if (read_failed)
        WrapperFprintf(stderr, "Wc: GDB stub (%s) terminating - GDB protocol problem: %s\n", program,
                       transport.message());
    else
        WrapperFprintf(stderr, "Wc: GDB stub (%s) terminating - unexpectedly\n", program);

    // GDB's request to end the stub (monitor kill_server) outlives the session:
    // a TCP server then exits instead of waiting for the next GDB.
    if (termination || server.killServerOnQuit)
        request.session.kill_server = true;

    // access and flash are locals of this function, so the server has to drop its pointers to them
    // before the return.
    server.MsgRegisterChipSupp(nullptr);
    server.MsgRegisterFlashTarget(nullptr);
    return true;
}

} // namespace gdbstub
