/*
 * Connects the target's semihosting calls to a back end, either GDB File-I/O or files and streams
 * on this host, and watches the target while it runs. In a GDB session the constructor opens the
 * local mappings, registers the back end and enables semihosting, in that order, and the
 * destructor detaches it again. Without GDB, local_io_session takes these steps itself, starts the
 * target and polls it until the wait ends. Both ways share the processor's
 * semihosting_stop_request flag, through which the console can end the run.
 */
#include "gdbserver/session/main/semihosting_session.h"

#include "gdbserver/common/output_routine.h"
#include "gdbserver/common/trace_mask.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/main/option_records.h"
#include "gdbserver/session/semihosting/gdb_fileio.h"
#include "gdbserver/session/semihosting/local_fileio.h"
#include "gdbserver/session/semihosting/semihoster.h"
#include "gdbserver/session/transport/fd_mappings.h"
#include "gdbserver/session/transport/pipe_supp.h"
#include "gdbserver/session/transport/socket_library.h"
#include "gdbserver/session/transport/telnet_service.h"
#include "gdbserver/target/processor/processor.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace gdbstub {

namespace {

constexpr std::uint32_t kTracePackets = 0x100000;
constexpr unsigned kServeBufferSize = 128 * 1024;

} // namespace

Semihoster *processor_semihoster(Processor_execution &processor)
{
    // The session builds its processor with a Semihoster (session_control).
    return static_cast<Semihoster *>(processor.semihoster());
}

bool register_semihosting(Processor_execution &processor, Semihosting_handler *handler, std::uint8_t events)
{
    Semihoster *semihoster = processor_semihoster(processor);
    const char *error = semihoster ? semihoster->SHRegister(handler) : "no semihoster for this processor";
    if (error) {
        WrapperFprintf(stderr, "Ed:07: Failed to register semihosting: %s\n", error);
        return false;
    }
    // Requests just the catches that are not active yet: events 0x05 with 0x01 already in
    // catch_mask leaves 0x04. With events 0 the processor is not called.
    const auto missing = static_cast<std::uint8_t>(events & ~processor.catch_mask);
    if (missing) {
        processor.catch_mask = static_cast<std::uint16_t>(processor.catch_mask | missing);
        if (const char *text = processor.PrcEventCatch(true, missing)) {
            WrapperFprintf(stderr, "Ed:08: Failed to set event catches: %s\n", text);
            return false;
        }
    }
    return true;
}

bool prepare_local_io(Local_fileio &local, const StubOptions &stub, TelnetService &telnet, bool gdb_on_std_streams)
{
    local.SetGdbOnStandardStreams(gdb_on_std_streams);
    return open_fd_mappings(local, stub.fd_mappings, telnet, false);
}

bool open_local_io(Local_fileio &local, const StubOptions &stub, TelnetService &telnet)
{
    std::string reason;
    // Sockets have to be up before the mappings open, since a mapping may wait for a telnet
    // client.
    if (!telnet_service_start_sockets(telnet, &reason)) {
        WrapperFprintf(stderr, "Ns: can't start networking library - %s\n", reason.c_str());
        return false;
    }
    return open_all_mappings(local, stub.fd_mappings, telnet, true);
}

// Each step can fail, and registered() tells whether they all passed; an early return leaves it
// false. The File-I/O object is created and owned here even when the local back end is the one
// registered, because fileio() hands out a reference in both cases.
GdbSessionSemihosting::GdbSessionSemihosting(Gdb_sp_rem &server, Pipe_supp &transport, Processor_execution &processor,
                                             Local_fileio *local, const StubOptions &stub, TelnetService &telnet,
                                             std::uint8_t events)
    : server_(server), transport_(transport), processor_(processor), fileio_(new Gdb_fileio(&server, &transport))
{
    Semihosting_handler *handler = fileio_;
    if (local) {
        local_ = local;
        service_ = {&server, &transport, &processor};
        // The callback runs after the constructor has returned, so its context is the member
        // service_ and not a local record.
        local->SetIdleCallback(serve_gdb_while_semihosting, &service_);
        if (!open_local_io(*local, stub, telnet))
            return;
        handler = local;
    }
    if (!register_semihosting(processor, handler, events))
        return;
    // Cortex-M cores have the BKPT built in: semihosting is on by default.
    if (Semihoster *semihoster = processor_semihoster(processor))
        (void)semihoster->SHEnable(true);
    // Reached for both back ends, so the packet server knows the File-I/O object even when the
    // console stays local.
    server.MsgRegisterGdbFileio(fileio_);
    registered_ = true;
}

GdbSessionSemihosting::~GdbSessionSemihosting()
{
    // The semihoster has to drop its handler before fileio_ is deleted, or it would be left
    // pointing at a freed object.
    if (Semihoster *semihoster = processor_semihoster(processor_))
        (void)semihoster->SHRegister(nullptr);
    delete fileio_; // unregisters itself from the packet server
    // The local back end belongs to the caller and can outlive this object, so its callback into
    // service_ is cleared here.
    if (local_)
        local_->SetIdleCallback(nullptr, nullptr);
}

bool serve_gdb_while_semihosting(void *context)
{
    auto *service = static_cast<GdbServiceContext *>(context);
    // Without a server or transport there is no GDB to serve, and true lets the wait for console
    // input go on.
    if (!service || !service->server || !service->transport)
        return true;
    Gdb_sp_rem &server = *service->server;
    Pipe_supp &transport = *service->transport;
    std::vector<char> buffer(kServeBufferSize + 1);
    unsigned held = 0;
    while (!server.commsDown && !transport.failed() && transport.PipeCheckIncomingStatus(false, false)) {
        const unsigned n = transport.PipeReadIncoming(buffer.data() + held, kServeBufferSize - held);
        if (n == 0)
            break;
        if (program_trace_mask() & kTracePackets)
            WrapperFprintf(stderr, "Ns: GDB sent (while semihosting) - \"%.*s\"\n", static_cast<int>(n),
                           buffer.data() + held);
        // An unfinished packet stays at the front of the buffer and the next read is appended to
        // it: 10 bytes held and 30 read give a length of 40. When MsgProcessCmd returns false,
        // length holds the bytes that must be kept for the next turn.
        unsigned length = held + n;
        if (server.MsgProcessCmd(buffer.data(), &length))
            break; // one packet at a time: the target is waiting
        // A buffer filled to 131072 bytes without a complete packet is discarded, because nothing
        // more could be read behind it.
        held = length < kServeBufferSize ? length : 0;
    }
    return !(service->processor && service->processor->semihosting_stop_request);
}

bool poll_target_status(Processor_execution &processor, TargetPollState &state)
{
    char text[512] = {};
    bool halted = false;
    const char *error = processor.PrcPollExecution(&halted, text, false);
    if (error) {
        // A text that differs from the stored one is printed and restarts the count. The same text
        // again is just counted, and from its 21st repeat on it is reported as Ed:16.
        if (std::strcmp(error, state.last_error) != 0) {
            WrapperFprintf(stderr, "Nd:16: Target error from status-poll: %s\n", error);
            std::snprintf(state.last_error, sizeof state.last_error, "%s", error);
            state.repeats = 0;
        } else if (++state.repeats > 20) {
            WrapperFprintf(stderr, "Ed:16: Repeated target error from status-poll: %s\n", error);
        }
    }
    // A halt reported by the poll counts even beside an error, but the processor's own halted flag
    // counts only when the poll succeeded.
    if (halted || (!error && processor.halted)) {
        state.step_polls = 0;
        char broken[600];
        if (error)
            std::snprintf(broken, sizeof broken, "Unknown/broken state: %s", error);
        else if (!text[0])
            processor.PrcExecutionStateText(text);
        WrapperFprintf(stderr, "Ns: %s: %s\n", error ? broken : text, processor.stop_text);
        // A halt without an error uses up the stop request, so the caller finds the flag clear
        // afterwards. After a halt with an error the flag keeps its value.
        if (!error && processor.semihosting_stop_request) {
            processor.semihosting_stop_request = false;
            processor.stop_code = 5;
        }
        return false;
    }
    processor.Sleep(error ? 50 : 1);
    // In execution mode 1 the target is halted once 5000 polls have passed without a stop. The
    // error test comes last, so failing polls count too, but the halt waits for a poll that works.
    // Clearing the count leaves another 5000 polls before the halt is tried again.
    if (processor.execution_mode == 1 && ++state.step_polls >= 5000 && !error) {
        state.step_polls = 0;
        (void)processor.PrcExecutionHalt(nullptr, nullptr, false);
    }
    return true;
}

bool local_io_session(Processor_execution &processor, Local_fileio *local, const StubOptions &stub,
                      TelnetService &telnet, ResetTarget reset, void *reset_context)
{
    std::string reason;
    if (!socket_library_acquire(&reason)) {
        WrapperFprintf(stderr, "Ns: can't start networking library - %s\n", reason.c_str());
        return false;
    }
    // From here on a failed step clears ok instead of returning, so that each path reaches
    // socket_library_release at the end.
    bool ok = true;
    Semihoster *semihoster = processor_semihoster(processor);
    if (local && (!open_local_io(*local, stub, telnet) || !register_semihosting(processor, local, 0)))
        ok = false;
    if (ok && reset) {
        if (const char *error = reset(reset_context)) {
            WrapperFprintf(stderr, "Nt: error on reset - %s\n", error);
            ok = false;
        }
    }
    if (ok && local && semihoster) {
        (void)semihoster->SHEnable(true);
        WrapperFprintf(stderr, "Ns: local I/O session started\n");
    }
    if (ok) {
        if (const char *error = processor.PrcStartExecution(false, false, 0xFFFFFFFF, false)) {
            WrapperFprintf(stderr, "Ns: error on restart - %s\n", error);
            ok = false;
        }
    }
    if (ok && local) {
        // An io_wait_s of -1 gives a deadline one second in the past; the test for io_wait_s >= 0
        // in the loop keeps it from ending the wait. With 0 the target is still polled once before
        // the wait expires.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(stub.io_wait_s);
        TargetPollState state;
        bool expired = false;
        while (poll_target_status(processor, state) && !processor.semihosting_stop_request) {
            if (stub.io_wait_s >= 0 && std::chrono::steady_clock::now() >= deadline) {
                expired = true;
                break;
            }
        }
        const bool stop = processor.semihosting_stop_request;
        if (semihoster)
            (void)semihoster->PSHStdoutWrite();
        WrapperFprintf(stderr, "Ns: local I/O session complete%s%s\n", stop ? " - stop requested" : "",
                       expired ? " - wait expired" : "");
        if (stop) {
            // A stop asked from the console (0x03): the target stays halted.
            bool halted = false;
            (void)processor.PrcExecutionHalt(&halted, nullptr, false);
            processor.semihosting_stop_request = false;
        }
    }
    socket_library_release();
    // An expired wait or a requested stop still returns true: ok tells whether set-up, reset and
    // start worked, not how the run ended.
    return ok;
}

} // namespace gdbstub
