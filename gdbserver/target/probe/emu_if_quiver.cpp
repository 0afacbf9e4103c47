// Construction, start-up and the small fixed slots of the probe interface
// over the client library.
#include "gdbserver/target/probe/emu_if_quiver.h"

#include "gdbserver/common/output_routine.h"
#include "gdbserver/common/trace_mask.h"

#include <chrono>
#include <cstdarg>
#include <new>
#include <thread>

namespace {

void sleep_for_real(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

const char *g_library_name = Client_lib::kLibraryName;

} // namespace

// Only the pointer is kept, so the string must outlive its use. The name takes effect at the next
// EInitPrivate; objects already set up are not rebound.
void Emu_if_quiver::SetLibraryName(const char *name)
{
    g_library_name = name ? name : Client_lib::kLibraryName;
}

void Emu_if_quiver::pause(unsigned milliseconds) const
{
    (sleep_ ? sleep_ : sleep_for_real)(milliseconds);
}

void Emu_if_quiver::trace(const char *format, ...)
{
    if (!(trace_mask_ & kTraceClientCalls))
        return;
    std::va_list args;
    va_start(args, format);
    gdbstub::WrapperVfprintf(stderr, format, args);
    va_end(args);
}

// The trace mask is read first because trace() tests it, and EInitPrivate must bind the library
// before its function pointers are looked at.
Emu_if_quiver::Emu_if_quiver(const Gdb_remote *config) : Emu_if(config)
{
    trace_mask_ = gdbstub::read_trace_mask();
    EInitPrivate();
    // Cleared here and not in EInitPrivate, so running the initialisation again leaves a kept
    // server's pid alone.
    kept_server_pid_ = 0;
    if (!config) {
        unsigned char type = 0;
        trace("Nc: emu GetWireProtocol %d\n", core_handle_);
        if (gdbstub::client_lib().qvrclient_GetWireProtocol)
            (void)gdbstub::client_lib().qvrclient_GetWireProtocol(core_handle_, &type);
        // type stays 0 when the library lacks the call, so the core index becomes -2 (any); only
        // an answer of 1 (JTAG) selects core 0.
        core_index = type == kWireJtag ? 0 : -2;
        probe_index = 0;
        probe_serial = nullptr;
    }
}

// Disconnecting has to happen here, while this class's override still exists; in the base
// destructor the slot is pure virtual. The in-error state also passes the test, so a failed
// session with a core handle is closed too.
Emu_if_quiver::~Emu_if_quiver()
{
    if (connection_state != kStateNotConnected && core_handle_ != 0)
        (void)EmuDisconnect(true);
}

void Emu_if_quiver::EInitPrivate()
{
    initialised = true;
    emulator_name = nullptr;
    connection_state = kStateNotConnected;
    last_error_text = nullptr;
    last_error_code = 0;
    emulator_type = "quiver";
    wire_display_name = "SWD";
    interface_version = "4.2";
    sticky_summary = 0;
    ap_index = 0;

    queued_bytes_ = 0;
    // The nothrow form yields null instead of an exception, which the check below turns into an
    // error state. On a repeated call, reset also frees the previous buffer.
    result_buffer_.reset(new (std::nothrow) unsigned[kResultWords]);
    transfer_call_failed = false;
    pending_reads_.reset(new (std::nothrow) Pending_read[kPendingReadCount]);
    results_held_ = false;
    held_count_ = 0;
    if (!result_buffer_ || !pending_reads_) {
        if (!last_error_text)
            last_error_text = "Ee(03). Not enough memory for operation.";
        initialised = false;
        connection_state = kStateInError;
    }

    core_handle_ = 0;
    // Binding is tried even after a failed allocation, but the earlier text is kept. The state is
    // set directly, not through EReturnEmuError, so the error handler is not called and
    // last_error_code stays 0.
    if (const char *text = gdbstub::client_lib().Bind(g_library_name)) {
        if (!last_error_text)
            last_error_text = text;
        client_library_missing = true;
        initialised = false;
        connection_state = kStateInError;
    }
}
