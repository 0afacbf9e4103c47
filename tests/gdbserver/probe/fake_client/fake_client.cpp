// A client library for tests: records each call, answers from the control block.
// Built twice: complete, and (FAKE_PARTIAL) without some entry points.
#include "tests/gdbserver/probe/fake_client/fake_client_control.h"

#include <algorithm>
#include <cstring>
#include <sstream>

// Exports C functions under the client library's names that log their call, answer with a scripted
// status and fill their outputs from one shared control block. A test reaches that block through
// fake_client_control() and sets it up before the code under test calls in. Reads are modelled by
// a counter: queueing raises it, GetNumReads reports it, and StartTransfers hands out values and
// resets it. Some outputs are written on success alone, others whatever the status, so check the
// function before relying on an output after a failure. Default visibility keeps the names
// exported even when a build hides symbols.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

// The one instance for the whole loaded library. It outlives a single test, so settings carry over
// until clear() puts the defaults back; the address stays the same through that.
FakeClientControl g_control;

// Appends "name arg arg" to the log and takes the next status scripted under that name, or 0 when
// none is left. The arguments are cast so that an unsigned char prints as a number and not as a
// character: record("QueueReadDPAP", h, r) with 0 and 6 logs "QueueReadDPAP 0 6".
template <class... Args>
unsigned char record(const char *name, Args... args)
{
    std::ostringstream line;
    line << name;
    ((line << ' ' << static_cast<unsigned long>(args)), ...);
    g_control.calls.push_back(line.str());
    // A name that was never scripted gets an empty queue here, which leads to the answer 0.
    std::deque<unsigned> &queue = g_control.statuses[name];
    if (queue.empty())
        return 0;
    const unsigned status = queue.front();
    queue.pop_front();
    return static_cast<unsigned char>(status);
}

} // namespace

// Hands out the library's own block, not a copy: changes take effect with the next call, and the
// caller must not delete it.
FAKE_API FakeClientControl *fake_client_control()
{
    return &g_control;
}

FAKE_API unsigned char qvrclient_ConnectToServer(unsigned *pid, unsigned ap_limit, int port)
{
    const unsigned char status = record("ConnectToServer", ap_limit, static_cast<unsigned>(port));
    // The process id is written for 0xD0 alone. With the default answer 0 the caller's variable
    // keeps its value, so a test that needs the id has to script 0xD0.
    if (status == 0xD0 && pid)
        *pid = g_control.server_pid;
    return status;
}
FAKE_API unsigned char qvrclient_DisconnectFromServer()
{
    return record("DisconnectFromServer");
}
FAKE_API unsigned char qvrclient_TerminateServer(unsigned pid)
{
    return record("TerminateServer", pid);
}
FAKE_API unsigned char qvrclient_SetProbeIndex(unsigned probe)
{
    return record("SetProbeIndex", probe);
}
FAKE_API unsigned char qvrclient_SetCoreIndex(unsigned core)
{
    return record("SetCoreIndex", core);
}
FAKE_API unsigned char qvrclient_ProbeFindFirst(unsigned *probe)
{
    const unsigned char status = record("ProbeFindFirst");
    // On failure the output stays as the caller left it, which shows whether the caller uses it
    // without looking at the status.
    if (status == 0)
        *probe = g_control.first_probe;
    return status;
}
FAKE_API unsigned char qvrclient_FindProbeIndexBySerial(unsigned *probe, const char *serial)
{
    // record() takes numbers only, so this text argument is logged by hand and the status queue is
    // handled here as well. The serial must not be null.
    g_control.calls.push_back(std::string("FindProbeIndexBySerial ") + serial);
    std::deque<unsigned> &queue = g_control.statuses["FindProbeIndexBySerial"];
    unsigned char status = 0;
    if (!queue.empty())
        status = static_cast<unsigned char>(queue.front()), queue.pop_front();
    if (status == 0)
        *probe = g_control.serial_probe;
    return status;
}
// Reports one probe whatever the status and leaves the caller's buffer untouched.
FAKE_API unsigned char qvrclient_ProbeEnumerate(unsigned char *, unsigned capacity, unsigned *count)
{
    *count = 1;
    return record("ProbeEnumerate", capacity);
}
FAKE_API int qvrclient_IsOpened(unsigned handle)
{
    // Called for the log; a status scripted for this name would be used up but not returned, since
    // the answer is the opened field.
    record("IsOpened", handle);
    return g_control.opened;
}
FAKE_API unsigned char qvrclient_ConnectProbeCore(unsigned probe, unsigned core, unsigned priority, unsigned flags)
{
    return record("ConnectProbeCore", probe, core, priority, flags);
}
FAKE_API unsigned char qvrclient_DisconnectProbeCore()
{
    return record("DisconnectProbeCore");
}
FAKE_API unsigned char qvrclient_GetWireProtocol(unsigned handle, unsigned char *type)
{
    const unsigned char status = record("GetWireProtocol", handle);
    if (status == 0)
        *type = g_control.wire;
    return status;
}
FAKE_API unsigned char qvrclient_WireJTAGConnect(unsigned handle, unsigned setting)
{
    return record("WireJTAGConnect", handle, setting);
}
FAKE_API unsigned char qvrclient_WireSWDConnect(unsigned handle, unsigned a, unsigned b, unsigned c, unsigned *dp)
{
    const unsigned char status = record("WireSWDConnect", handle, a, b, c);
    if (status == 0)
        *dp = g_control.dp_id;
    return status;
}
FAKE_API unsigned char qvrclient_TAPReadIDCode(unsigned *id)
{
    const unsigned char status = record("TAPReadIDCode");
    if (status == 0)
        *id = g_control.core_id;
    return status;
}
FAKE_API unsigned char qvrclient_ClearErrors(unsigned handle, unsigned *before, unsigned *after)
{
    *before = *after = 0;
    // A pair is used up by each call, even one that answers with a failure. With one pair and the
    // statuses 4 and 0, the first try gets the pair and the second gets zeros.
    if (!g_control.clear_answers.empty()) {
        *before = g_control.clear_answers.front().first;
        *after = g_control.clear_answers.front().second;
        g_control.clear_answers.pop_front();
    }
    return record("ClearErrors", handle);
}
FAKE_API unsigned char qvrclient_QueueReadDPAP(unsigned h, unsigned char r)
{
    const unsigned char status = record("QueueReadDPAP", h, r);
    // A refused read is not counted, so the count matches what a server would hold.
    if (status == 0)
        ++g_control.queued_reads;
    return status;
}
FAKE_API unsigned char qvrclient_QueueWriteDPAP(unsigned h, unsigned char r, unsigned v)
{
    return record("QueueWriteDPAP", h, r, v);
}
FAKE_API unsigned char qvrclient_GetNumReads(unsigned h, unsigned *n)
{
    *n = g_control.queued_reads;
    return record("GetNumReads", h);
}
// Writes are not counted; the answer is 0 however many were queued.
FAKE_API unsigned char qvrclient_GetNumWrites(unsigned h, unsigned *n)
{
    *n = 0;
    return record("GetNumWrites", h);
}
FAKE_API unsigned char qvrclient_CancelTransfers(unsigned h)
{
    return record("CancelTransfers", h);
}
FAKE_API unsigned char qvrclient_StartTransfers(unsigned h, unsigned *results, unsigned reads, unsigned *done)
{
    // A negative executed runs all reads; otherwise it is capped at the number asked for. With
    // reads = 3 and executed = 1, one result is written, results[1] and results[2] stay untouched
    // and done is 1. The setting stays in force for later starts.
    const unsigned run = g_control.executed < 0 ? reads : std::min(reads, static_cast<unsigned>(g_control.executed));
    for (unsigned i = 0; i < run; ++i) {
        results[i] = g_control.read_values.empty() ? 0 : g_control.read_values.front();
        if (!g_control.read_values.empty())
            g_control.read_values.pop_front();
    }
    *done = run;
    // The queue is empty after a start even if the scripted status is a failure.
    g_control.queued_reads = 0;
    return record("StartTransfers", h, reads);
}
FAKE_API unsigned char qvrclient_RepeatReadDPAP(unsigned h, unsigned n, unsigned char r, unsigned *values)
{
    // The values are filled in before the status is known, so a failing repeat read still changes
    // the caller's buffer.
    for (unsigned i = 0; i < n; ++i)
        values[i] = g_control.repeat_value + i;
    return record("RepeatReadDPAP", h, n, r);
}
// Logs the count and the request but not the words, so a test cannot check the written data here.
FAKE_API unsigned char qvrclient_RepeatWriteDPAP(unsigned h, unsigned n, unsigned char r, const unsigned *)
{
    return record("RepeatWriteDPAP", h, n, r);
}
FAKE_API unsigned char qvrclient_LockServer(unsigned h)
{
    // Counted even when the scripted status says the lock failed.
    ++g_control.locks;
    return record("LockServer", h);
}
FAKE_API unsigned char qvrclient_UnlockServer(unsigned h)
{
    ++g_control.unlocks;
    return record("UnlockServer", h);
}
FAKE_API unsigned char qvrclient_WireGetSpeed(unsigned h, unsigned *hz)
{
    *hz = 0;
    return record("WireGetSpeed", h);
}
FAKE_API unsigned char qvrclient_WireSetSpeed(unsigned h, unsigned hz)
{
    return record("WireSetSpeed", h, hz);
}
FAKE_API unsigned char qvrclient_WireTimedReset(unsigned h, unsigned ms, unsigned char *level)
{
    *level = 1;
    return record("WireTimedReset", h, ms);
}
FAKE_API unsigned char qvrclient_ScriptLoadRunWithVarsToStringBuffer(const char *input, char *output,
                                                                     const char *script, unsigned *a, unsigned *b,
                                                                     unsigned *c, unsigned *d)
{
    std::ostringstream line;
    // The variables are logged before they are overwritten below, so the line shows what the
    // caller passed in.
    line << "Script " << (input ? input : "(null)") << ' ' << script << ' ' << *a << ' ' << *b << ' ' << *c << ' '
         << *d;
    g_control.calls.push_back(line.str());
    // The output buffer has to hold script_output and its terminating zero; no size is passed in.
    std::strcpy(output, g_control.script_output.c_str());
    unsigned *vars[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        *vars[i] = g_control.script_vars_out[i];
    // Statuses for this entry point are looked up under "Script", not under its full name. Text
    // and variables are delivered even with a failing status.
    std::deque<unsigned> &queue = g_control.statuses["Script"];
    unsigned char status = 0;
    if (!queue.empty())
        status = static_cast<unsigned char>(queue.front()), queue.pop_front();
    return status;
}
FAKE_API unsigned char qvrclient_ProbeReadDiagnostics(unsigned probe, void *block)
{
    // The block is 40 bytes: shorter test data is padded with zeros, longer data is cut off.
    std::memset(block, 0, 40);
    std::copy_n(g_control.diagnostics.begin(), std::min<std::size_t>(40, g_control.diagnostics.size()),
                static_cast<unsigned char *>(block));
    return record("ProbeReadDiagnostics", probe);
}
FAKE_API unsigned char qvrclient_WireBootConfig(unsigned probe, unsigned operation, unsigned char *data)
{
    // The byte is input and output at once, so it is logged before boot_answer replaces it.
    const unsigned char status = record("WireBootConfig", probe, operation, *data);
    if (status == 0)
        *data = g_control.boot_answer;
    return status;
}
FAKE_API unsigned char qvrclient_CMDwtRequest(unsigned p, unsigned c, unsigned n)
{
    return record("CMDwtRequest", p, c, n);
}
FAKE_API unsigned char qvrclient_CMDwtRelease(unsigned p, unsigned c, unsigned n)
{
    return record("CMDwtRelease", p, c, n);
}
FAKE_API unsigned char qvrclient_SetProperty(unsigned h, unsigned p, unsigned v)
{
    // The return value is dropped, so a scripted status cannot change the answer.
    record("SetProperty", h, p, v);
    return 66; // as the real library: the protocol has no such request
}

#ifndef FAKE_PARTIAL
// The functions from here to the #endif are left out with FAKE_PARTIAL, so that looking them up by
// name in that build finds nothing.
FAKE_API unsigned char qvrclient_GetNumDevices(unsigned *count)
{
    *count = 1;
    return record("GetNumDevices");
}
FAKE_API unsigned char qvrclient_ProbeDescription(unsigned probe, char *text)
{
    const unsigned char status = record("ProbeDescription", probe);
    // A failure delivers an empty text instead of leaving the buffer alone.
    std::strcpy(text, status == 0 ? g_control.description.c_str() : "");
    return status;
}
FAKE_API unsigned char qvrclient_ProbeInfo(unsigned probe, unsigned type, unsigned char *reply)
{
    std::memset(reply, 0, 256);
    // Copied in full into a reply of 256 bytes, so info must not be longer than that; what it does
    // not fill stays zero.
    std::copy(g_control.info.begin(), g_control.info.end(), reply);
    return record("ProbeInfo", probe, type);
}
FAKE_API unsigned char qvrclient_DebugMailboxRequest(unsigned probe, unsigned request, unsigned *in, unsigned *out)
{
    *out = g_control.mailbox_answer;
    // A null input is allowed and logged as 0.
    return record("DebugMailboxRequest", probe, request, in ? *in : 0);
}
FAKE_API unsigned char qvrclient_SWV_Transport(unsigned p, unsigned char t)
{
    return record("SWV_Transport", p, t);
}
FAKE_API unsigned char qvrclient_SWV_Mode(unsigned p, unsigned char m)
{
    return record("SWV_Mode", p, m);
}
FAKE_API unsigned char qvrclient_SWV_Control(unsigned p, unsigned char c)
{
    return record("SWV_Control", p, c);
}
FAKE_API unsigned char qvrclient_SWV_Baudrate(unsigned p, unsigned baud, unsigned *actual)
{
    *actual = g_control.baud_actual;
    return record("SWV_Baudrate", p, baud);
}
#endif
