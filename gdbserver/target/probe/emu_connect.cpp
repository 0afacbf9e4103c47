// The connection sequence over the client library: server process, probe and
// core with retries, wire reset, preconnect and connect scripts, probe
// description; reset scripts, disconnection and server termination.
#include "gdbserver/common/output_routine.h"
#include "gdbserver/common/trace_mask.h"
#include "gdbserver/target/probe/emu_if_quiver.h"
#include "standins/quiverclient/quiverclient.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Start value of the pid in EmuConnect. If it is still there after the server connection, the
// library stored no process id, and EmuConnect then skips the wire reset unless forced.
constexpr unsigned kNoPid = 0xFFFFFFFF;
constexpr unsigned char kMissingEntry = 0x42; // "Ee(42). Not Supported"
// Attempts on the first pass; the second pass makes one more. try_probe_core also compares its
// countdown with this value to recognise the very first attempt.
constexpr int kFirstPassTries = 3;
constexpr unsigned kRetryPauseMs = 500;
constexpr unsigned kDisconnectPauseMs = 1000;
// run_connect_scripts recognises this answer by comparing pointers, not text, so
// EmuConnectProbeCore must return this very constant and not an equal literal.
constexpr const char *kCoreTaken = "Ee(37). Priority 0 connection to this core already taken.";
// The probe server's answers for a probe it does not see.
constexpr unsigned char kProbeNotFound = 160;
constexpr unsigned char kNoProbeKnown = 174;

const char *core_suffix(int core_index)
{
    return core_index == -2 ? "(ANY)" : core_index == -1 ? "(UNSET)" : "";
}

// Empty when getcwd fails, for example when the path and its terminator do not fit in 1024 bytes.
std::string current_directory()
{
    char path[1024];
    return ::getcwd(path, sizeof path) ? std::string(path) : std::string();
}

// Directory of the running executable, without a trailing slash: "/opt/tool/server" gives
// "/opt/tool". Empty when the link cannot be read.
std::string program_directory()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    // readlink does not terminate its result, so the string is built from the returned length.
    const std::string text(path, static_cast<std::size_t>(length));
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

// True for whatever stat can reach, directories included; a symbolic link counts by its target.
bool file_exists(const std::string &path)
{
    struct stat info {
    };
    return ::stat(path.c_str(), &info) == 0;
}

bool has_directory(const char *name)
{
    return std::strchr(name, '/') != nullptr;
}

// A connect-time script: a bare name from the current directory, else from the
// program's `folder`; a name with a directory as given, else below the current directory.
std::string resolve_connect_script(const char *name, const char *folder)
{
    const std::string here = current_directory() + "/" + name;
    if (!has_directory(name))
        return file_exists(here) ? here : program_directory() + "/" + folder + "/" + name;
    // The fallback is returned without a check, so a script found in neither place still yields a
    // path, and the failure shows up only when the script is run.
    return file_exists(name) ? std::string(name) : here;
}

// A reset script: a bare name from the current directory, else from the
// program's Scripts folder; "./x" and "../x" below the current directory; any
// other name unchanged.
std::string resolve_reset_script(const char *name)
{
    const std::string here = current_directory() + "/" + name;
    if (!has_directory(name))
        return file_exists(here) ? here : program_directory() + "/Scripts/" + name;
    // Only names containing a slash get here, and the first character decides: from /work, "./a"
    // becomes "/work/./a", while "sub/a" and "/sub/a" stay as given.
    return name[0] == '.' ? here : std::string(name);
}

} // namespace

// Returns null both for a server that was already running and for one just started.
// server_started_here tells the two apart for EmuConnect; after a failure it keeps its old value.
const char *Emu_if_quiver::EmuConnectToQuiverServer(unsigned *pid, unsigned ap_limit)
{
    // Read again at each server connection, ahead of the first trace call, so a changed mask takes
    // effect on reconnecting.
    trace_mask_ = gdbstub::read_trace_mask();
    trace("Nc: emu ConnectToServer\n");
    Client_lib &lib = gdbstub::client_lib();
    const unsigned char status = lib.qvrclient_ConnectToServer
                                     ? lib.qvrclient_ConnectToServer(pid, ap_limit, server_port)
                                     : kMissingEntry;
    // The library's own account of the server it looked for or started.
    const char *problem = lib.qvrclient_ServerProblem ? lib.qvrclient_ServerProblem() : nullptr;
    if (status == 0 || status == QVRCLIENT_STARTED_SERVER) {
        server_started_here = status == QVRCLIENT_STARTED_SERVER;
        // The library's account is printed after a success too, where it is only a note and does
        // not change the result.
        if (problem && *problem)
            WrapperFprintf(stderr, "Nc: %s\n", problem);
        return nullptr;
    }
    WrapperFprintf(stderr, "Nc: Could not connect to Ostrel - status %d\n", status);
    if (problem && *problem)
        WrapperFprintf(stderr, "Nc: %s\n", problem);
    else if (status == QVRCLIENT_SERVER_REFUSED)
        WrapperFprintf(stderr, "Nc: the probe server closed the connection at once, probably because all its RPC "
                               "sessions are taken\n");
    return "Ee(D0). Could not connect to server";
}

// Connects one core and turns the status into a message. A negative core goes to the library as
// its unsigned pattern, so -1 arrives as 0xFFFFFFFF.
const char *Emu_if_quiver::EmuConnectProbeCore(unsigned probe, int core)
{
    trace("Nc: emu ConnectProbeCore %d %d %d 0x%x\n", probe, core, 0, 0x8000);
    Client_lib &lib = gdbstub::client_lib();
    const unsigned char status = lib.qvrclient_ConnectProbeCore
                                     ? lib.qvrclient_ConnectProbeCore(probe, static_cast<unsigned>(core), 0, 0x8000)
                                     : kMissingEntry;
    // Set whatever the status was. EmuDisconnect tests this handle, so a failed connection still
    // gets the full teardown, and EmuResetWire passes it on to the library.
    core_handle_ = 1;
    // Kept because the returned text loses detail: statuses 160 and 174 both fall to the default
    // case below, yet EmuConnect needs them to report that no probe was found.
    last_core_status_ = status;
    switch (status) {
    case 0:
        return nullptr;
    case 163:
        trace("Nc: emu ProbeCore given bad index (%d)\n", probe);
        return "Ee(38). Invalid probe index.";
    case 176:
        trace("Nc: emu ProbeCore used core reserved by another (%d)\n", core);
        return kCoreTaken;
    case 178:
        trace("Nc: emu ProbeCore used invalid core index (%d)\n", core);
        return "Ee(45). Invalid coreindex.";
    default:
        trace("Nc: emu ProbeCore failed 0x%X\n", status);
        return "Ee(42). Could not connect to core.";
    }
}

// Gets a server, then the core, then resets the wire, runs the scripts and fetches the
// description. Until the scripts are done, text carries the latest failure; null means success so
// far. A failed server connection returns at once, without the second pass.
const char *Emu_if_quiver::EmuConnect(int, bool force, const char *preconnect_script, const char *connect_script,
                                      unsigned ap_limit, AfterScript after_connect, void *context)
{
    unsigned pid = kNoPid;
    bool second_pass = false;
    const char *text = nullptr;
    for (;;) {
        text = EmuConnectToQuiverServer(&pid, ap_limit);
        if (text) {
            WrapperFprintf(stderr, "Nc: Failed to connect a Ostrel process.\n");
            return text;
        }
        if (!server_started_here) {
            WrapperFprintf(stderr, "Nc: Reconnected to existing Ostrel process.\n");
        } else {
            // Marks the server as ours to end in EmuTerminateServer. The branch for an existing
            // server leaves this value alone, so a server started on the first pass stays ours
            // when the second pass merely reconnects to it.
            kept_server_pid_ = pid;
            WrapperFprintf(stderr, "Nc: Restarted Ostrel process (PID %u).\n", pid);
        }
        // Must precede the attempts: it replaces a core index of -2, which try_probe_core would
        // turn into core 0, whereas -1 is passed on as it is.
        if (force)
            core_index = -1;
        // Three attempts, then one after reconnecting to the server. Each failed attempt is
        // followed by a 500 ms pause, so a complete failure spends 4 x 500 ms = 2 s in pauses.
        text = try_probe_core(second_pass ? 1 : kFirstPassTries, pid);
        if (!text)
            break;
        if (!second_pass) {
            second_pass = true; // a fresh server connection, then one more attempt
            continue;
        }
        WrapperFprintf(stderr, "Nc: Server OK but no connection to probe %d core %d%s (after %d attempts) - %s\n",
                       probe_index, core_index, core_suffix(core_index), kFirstPassTries, text);
        if (probe_index == 0 && (last_core_status_ == kProbeNotFound || last_core_status_ == kNoProbeKnown))
            WrapperFprintf(stderr, "Nc: no probe was found: the probe server sees none\n");
        else if (last_core_status_ == kProbeNotFound)
            WrapperFprintf(stderr, "Nc: probe %d was not found by the probe server\n", probe_index);
        // Going on without a core needs a nonzero probe index and at least one script. A failed
        // serial search leaves the index at 0 and therefore ends here.
        if (probe_index == 0 || (!preconnect_script && !connect_script))
            return text;
        // text still holds the failure. It skips the wire reset below and is returned after the
        // scripts, unless a successful connect script replaces it.
        break; // the scripts may still bring the probe up
    }

    // Reached with index 0 only after a successful connection, since the failure path has already
    // returned for that index; no earlier failure text is overwritten.
    if (probe_index == 0)
        text = EmuProbeFindFirst(&probe_index);
    if (!text && (pid != kNoPid || force)) {
        // Has to be set before EmuResetWire, which refuses to work in any lower state.
        connection_state = kStateConnected;
        if (wire_type == kWireUnset)
            wire_type = kWireSwd;
        // A failed reset does not return yet: the connect script still runs, and if it succeeds,
        // the result of its new core connection takes the place of this text.
        text = EmuResetWire(true, true, false, nullptr, nullptr);
    }
    if (const char *failed = run_connect_scripts(preconnect_script, connect_script, after_connect, context, &text))
        return failed;
    if (text)
        return text;
    return take_probe_description();
}

// Up to `tries` attempts at the probe (found by its serial when one is
// given) and the core; null once connected, else the last failure.
const char *Emu_if_quiver::try_probe_core(int tries, unsigned pid)
{
    const char *text = nullptr;
    for (int left = tries; left > 0; --left) {
        // -2 means any core and is connected as core 0; -1 goes through unchanged.
        const int core = core_index == -2 ? 0 : core_index;
        text = nullptr;
        if (probe_serial) {
            // Cleared before the search so that a failure leaves 0 and not the index of an earlier
            // attempt.
            probe_index = 0;
            unsigned found = 0;
            text = EmuProbeFindSerial(&found, probe_serial);
            // A search that succeeds but yields index 0 counts as not found.
            if (!text && found == 0)
                text = "Ee(E1). Probe serial number not found";
            if (text)
                WrapperFprintf(stderr, "Nc: Connecting to probe serial '%s' core %d%s - %s\n", probe_serial, core,
                               core_index == -1 ? "(UNSET)" : "", text);
            else
                probe_index = found;
        }
        if (!text)
            text = EmuConnectProbeCore(probe_index, core);
        if (!text)
            return nullptr;
        // Printed at most once per EmuConnect: left is 3 only on the first attempt of the first
        // pass, and the second pass starts at 1.
        if (pid == kNoPid && left >= kFirstPassTries) {
            WrapperFprintf(
                stderr, "Nc: Connecting to probe %d core %d%s (using server started externally) reports:\n    '%s'\n",
                probe_index, core, core_index == -1 ? "(UNSET)" : "", text);
            WrapperFprintf(stderr, "Nc: Retrying...\n");
        }
        // Also runs after the last failed attempt, which puts a pause between the first pass and
        // the new server connection.
        pause(kRetryPauseMs);
    }
    return text;
}

// The pre-connect and connect scripts (not in attach mode unless allowed); a
// connect script that succeeds connects the core again, whose result
// replaces *text. A non-null return ends the connection at once.
const char *Emu_if_quiver::run_connect_scripts(const char *preconnect_script, const char *connect_script,
                                               AfterScript after_connect, void *context, const char **text)
{
    const bool scripts_allowed = !attach || scripts_in_attach;
    if (preconnect_script && scripts_allowed) {
        // A local copy: the script gets the probe index, and whatever is written back to these
        // variables is dropped.
        unsigned vars[4] = {probe_index, 0, 0, 0};
        (void)run_script(preconnect_script, resolve_connect_script(preconnect_script, "ToolScripts").c_str(),
                         kConnectScriptBuffer, vars, nullptr, nullptr); // its status leaves the connection as it is
    }
    if (!connect_script)
        return nullptr;
    if (!scripts_allowed) {
        WrapperFprintf(stderr, "Nc: not running connect script in attach mode\n");
        return nullptr;
    }
    // The core index goes in unmapped, so -2 reaches the script as 0xFFFFFFFE and not as the core
    // 0 used for connecting.
    unsigned vars[4] = {probe_index, static_cast<unsigned>(core_index), 0, 0};
    const unsigned char status = run_script(connect_script, resolve_connect_script(connect_script, "Scripts").c_str(),
                                            kConnectScriptBuffer, vars, nullptr, nullptr);
    // Called whether or not the script succeeded, and before its status is examined.
    if (after_connect)
        (void)after_connect(context); // its answer is the processor's own business
    // A failed script leaves *text alone: an earlier success still stands, and an earlier failure
    // is what EmuConnect returns.
    if (status != 0)
        return nullptr;
    if (const char *found = EmuProbeFindFirst(&probe_index))
        return found;
    *text = EmuConnectProbeCore(probe_index, core_index == -2 ? 0 : core_index);
    // A core that is already taken counts as connected here, since the attempts before the script
    // may have connected it.
    if (*text == kCoreTaken)
        *text = nullptr;
    return nullptr;
}

// The probe's description kept, and its lines given to the warning callback.
const char *Emu_if_quiver::take_probe_description()
{
    char description[kDescriptionSize];
    if (const char *failed = EmuProbeDescription(probe_index, description))
        return failed;
    probe_number = probe_index;
    std::free(probe_information);
    // The copy must be made before the loop below, which cuts description apart in place. It comes
    // from strdup, so it is released with free, here on the next connection or in EmuDisconnect.
    probe_information = strdup(description);
    if (warning_callback) {
        char *line = description;
        // "A\n\nB" gives two callbacks, "A" and "B"; the empty line is skipped. The pointers lead
        // into a local array and are valid only during the callback.
        while (line && *line) {
            char *end = std::strchr(line, '\n');
            if (end)
                *end = 0;
            if (*line)
                warning_callback(line, kWarnDescription);
            line = end ? end + 1 : nullptr;
        }
    }
    return nullptr;
}

unsigned char Emu_if_quiver::EmuScriptLoadRunWithVarsToStringBuffer(const char *input, char *output, const char *path,
                                                                    unsigned *a, unsigned *b, unsigned *c, unsigned *d)
{
    trace("Nc: emu ScriptLoadRunWithVarsToStringBuffer \"%s\" \"%s\"\n", input ? input : "(null)", path);
    Client_lib &lib = gdbstub::client_lib();
    if (!lib.qvrclient_ScriptLoadRunWithVarsToStringBuffer)
        return kMissingEntry;
    return lib.qvrclient_ScriptLoadRunWithVarsToStringBuffer(input, output, path, a, b, c, d);
}

// Runs a script and reports its output to the warning callback as one text, "name*output", cut to
// size bytes including the terminator. size must be at least 1. vars are passed by address, so the
// library can change them; the library's status is returned unchanged.
unsigned char Emu_if_quiver::run_script(const char *name, const char *path, unsigned size, unsigned vars[4],
                                        AfterScript after, void *context)
{
    std::vector<char> buffer(size, 0);
    const int prefix = std::snprintf(buffer.data(), size, "%s*", name);
    // snprintf returns the length it wanted, not what it wrote. With size 10 and a 12-character
    // name it returns 13; used becomes 9, room 0, and the terminator lands on the last byte.
    const std::size_t used = std::min<std::size_t>(static_cast<std::size_t>(prefix < 0 ? 0 : prefix), size - 1);
    // The library writes up to its own capacity; the output is cut to the room
    // behind the name prefix.
    std::vector<char> output(QVRCLIENT_SCRIPT_OUTPUT_SIZE, 0);
    const unsigned char status = EmuScriptLoadRunWithVarsToStringBuffer(nullptr, output.data(), path, &vars[0],
                                                                        &vars[1], &vars[2], &vars[3]);
    // Guarantees an end for strlen even when the library fills the whole buffer.
    output.back() = 0;
    const std::size_t room = size - 1 - used;
    const std::size_t length = std::min(std::strlen(output.data()), room);
    std::memcpy(buffer.data() + used, output.data(), length);
    buffer[used + length] = 0;
    if (warning_callback)
        warning_callback(buffer.data(), kWarnScript);
    if (after) {
        const char *answer = after(context);
        if (answer && warning_callback && (trace_mask_ & kTraceScripts))
            warning_callback(buffer.data(), kWarnError);
    }
    if (status != 0 && (trace_mask_ & kTraceScripts) && warning_callback) {
        // Reuses the buffer, so this must stay behind the callbacks that still hand out the script
        // output.
        std::snprintf(buffer.data(), size, "EmuScriptLoadRunWithVarsToStringBuffer Error: 0x%2X", status);
        warning_callback(buffer.data(), kWarnError);
    }
    return status;
}

// Runs a reset script with up to four in/out values. A null pointer passes 0 in and discards what
// comes back. A null script returns kMissingEntry without calling after.
int Emu_if_quiver::EmuResetScript(const char *script, AfterScript after, void *context, unsigned *a, unsigned *b,
                                  unsigned *c, unsigned *d)
{
    if (!script)
        return kMissingEntry;
    unsigned *given[4] = {a, b, c, d};
    unsigned vars[4];
    for (int i = 0; i < 4; ++i)
        vars[i] = given[i] ? *given[i] : 0;
    const unsigned char status = run_script(script, resolve_reset_script(script).c_str(), kResetScriptBuffer, vars,
                                            after, context);
    // Copied back whatever the status, so the caller's values may change even when the script
    // fails.
    for (int i = 0; i < 4; ++i)
        if (given[i])
            *given[i] = vars[i];
    return status;
}

const char *Emu_if_quiver::EmuResetWire(bool a, bool b, bool, unsigned *, unsigned char *)
{
    // Counts repeats after the first attempt: both flags set, as in EmuConnect, allow two attempts
    // in total, any other combination three.
    int retries = a && b ? 1 : 2;
    if (connection_state < kStateConnected)
        return "Ee(02). Not connected to emulator.";
    Client_lib &lib = gdbstub::client_lib();
    for (;;) {
        // Starts at 0, so when the library lacks the connect entry point for this wire, the switch
        // takes the success path.
        unsigned char status = 0;
        if (wire_type == kWireJtag) {
            if (lib.qvrclient_WireJTAGConnect) {
                trace("Nc: emu ConnectJTAG %d %sable\n", core_handle_, "en");
                status = lib.qvrclient_WireJTAGConnect(core_handle_, 1);
            }
        } else if (lib.qvrclient_WireSWDConnect) {
            trace("Nc: emu ConnectSwd %d %sableSWJ %sableSWV %d\n", core_handle_, "en", "dis", 0);
            status = lib.qvrclient_WireSWDConnect(core_handle_, 1, 0, 0, &dp_identification);
        }
        switch (status) {
        case 0:
            connection_state = kStateConnectedReset;
            return nullptr;
        case 4:
        case 5:
        case 7:
        case 131:
        case 192: {
            // Errors are cleared after each of these statuses, the last attempt included, so no
            // retry starts with old errors pending. The continue below repeats the outer loop,
            // without a pause.
            trace("Nc: emu ClearErrors %d\n", core_handle_);
            unsigned before = 0, after = 0;
            if (lib.qvrclient_ClearErrors)
                (void)lib.qvrclient_ClearErrors(core_handle_, &before, &after);
            if (retries > 0) {
                --retries;
                continue;
            }
            return "Ee(20). No response from Line reset - target may be unpowered.";
        }
        case 64:
        case 65:
        case 69:
        case 75:
        case 128:
        case 129:
        case 173:
            // These statuses are not retried; the caller gets the message from the status table at
            // once.
            return Client_lib::StatusText(status);
        default:
            // Returns null like a success, but connection_state does not advance to
            // kStateConnectedReset.
            return nullptr; // the wire may still answer: the caller's transfers will tell
        }
    }
}

const char *Emu_if_quiver::EmuDisconnectProbeCore()
{
    trace("Nc: emu DisconnectProbeCore\n");
    Client_lib &lib = gdbstub::client_lib();
    const unsigned char status = lib.qvrclient_DisconnectProbeCore ? lib.qvrclient_DisconnectProbeCore()
                                                                   : kMissingEntry;
    // Cleared even when the library reports a failure, and the one-second pause follows in either
    // case.
    core_handle_ = 0;
    pause(kDisconnectPauseMs);
    return status ? "Ee(42). Could not connect to core." : nullptr;
}

// Does nothing once the handle is 0, so a repeated call is harmless and skips the one-second
// pause. Its result is null in all cases.
const char *Emu_if_quiver::EmuDisconnect(bool)
{
    if (core_handle_ == 0)
        return nullptr;
    (void)EmuDisconnectProbeCore(); // the connection is given up whatever the server says
    core_handle_ = 0;
    connection_state = kStateNotConnected;
    probe_number = 0;
    std::free(probe_information);
    // Must be null after the free, because take_probe_description frees this pointer again on the
    // next connection.
    probe_information = nullptr;
    last_error_text = nullptr;
    last_error_code = 0;
    overrun_detection_ = false;
    return nullptr;
}

const char *Emu_if_quiver::EmuTerminateQuiverServer(unsigned pid)
{
    trace("Nc: emu TerminateServer\n");
    Client_lib &lib = gdbstub::client_lib();
    const unsigned char status = lib.qvrclient_TerminateServer ? lib.qvrclient_TerminateServer(pid) : kMissingEntry;
    if (status == 0)
        return nullptr;
    WrapperFprintf(stderr, "Nc: Could not shutdown server - status %d\n", status);
    return "Ee(D2). Ostrel process could not shutdown";
}

const char *Emu_if_quiver::EmuTerminateServer()
{
    if (kept_server_pid_ == 0)
        return nullptr; // a server that was already running is never ended
    const char *text = EmuTerminateQuiverServer(kept_server_pid_);
    // Forgotten even when the termination failed, so a second call returns null and does not try
    // again.
    kept_server_pid_ = 0;
    return text;
}
