// The library's exported entry points, each over one or a few RPC requests.
#include "standins/quiverclient/client_state.h"
#include "standins/quiverclient/quiverclient.h"
#include "standins/quiverclient/server_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <thread>

using namespace quiverclient;

namespace {

// Request numbers as they go out in the first field of RpcRequest. The server gives them their
// meaning, so a value here can only change together with the protocol; the gaps between them are
// harmless.
enum Code : std::uint32_t {
    kClearErrors = 1,
    kRepeatRead = 2,
    kRepeatWrite = 3,
    kQueueRead = 4,
    kQueueWrite = 5,
    kNumReads = 6,
    kNumWrites = 7,
    kCancel = 8,
    kStart = 9,
    kReadId = 12,
    kSetProbe = 14,
    kSetCore = 15,
    kGetSpeed = 16,
    kSetSpeed = 17,
    kTimedReset = 18,
    kConnectCore = 26,
    kDisconnectCore = 27,
    kDwtRequest = 28,
    kDwtRelease = 29,
    kScript = 32,
    kFindFirst = 33,
    kDiagnostics = 34,
    kDescription = 41,
    kLock = 43,
    kUnlock = 44,
    kWireProtocol = 45,
    kJtagConnect = 46,
    kSwdConnect = 47,
    kSwvTransport = 48,
    kSwvMode = 49,
    kSwvBaud = 50,
    kSwvControl = 51,
    kProbeInfo = 54,
    kEnumerate = 60,
    kFindSerial = 61,
    kMailbox = 62,
    kBootConfig = 65,
    kTerminate = 255,
};

constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kCoreTaken = 176; // connected, but another client holds priority 0
constexpr std::uint8_t kFatal = 76;
// ConnectToServer pauses 20 ms per round until 10000 ms are counted, so a started server gets at
// most 500 rounds to answer.
constexpr int kStartPatienceMs = 10000;
constexpr int kStartPollMs = 20;
constexpr int kTerminatePatienceMs = 5000;
// A server that closes a new connection at once is asked this often, this
// far apart: one that was ending has stopped listening by then.
constexpr int kJoinTries = 3;
constexpr int kJoinRetryPauseMs = 250;

// Runs an entry point under the library lock; nothing escapes into C callers.
template <class F>
unsigned char guarded(F body)
{
    // The mutex is not recursive, so a body must never call another exported function that locks.
    // Bodies that mix status bytes with QVRCLIENT_ constants spell out their return type, because
    // the two would otherwise be deduced as different types.
    try {
        ClientState &state = client_state();
        std::lock_guard guard(state.lock);
        return body(state);
    } catch (...) {
        return kFatal;
    }
}

std::uint8_t call(ClientState &state, const RpcRequest &request, RpcReply &reply)
{
    // Without a connection nothing is sent and the reply keeps its initial contents, so callers
    // look at the status before they use result words.
    if (!state.link.open())
        return QVRCLIENT_NOT_CONNECTED;
    if (!state.link.exchange(request, reply)) {
        // After a failed exchange the stream may hold half a message, so the link is dropped
        // rather than reused. Later calls then give 129 until qvrclient_ConnectToServer succeeds
        // again. The probe, core and wire values survive this.
        state.forget_connection();
        return QVRCLIENT_TRANSFER_ERROR;
    }
    return reply.status;
}

std::uint8_t call(ClientState &state, std::uint32_t code, std::uint32_t probe = 0,
                  std::array<std::uint32_t, 4> params = {})
{
    // For requests whose status is all the caller needs: the result words and payload are dropped
    // with this local reply.
    RpcReply reply;
    return call(state, RpcRequest{code, probe, params, {}}, reply);
}

// A request whose only answer is one result word.
std::uint8_t call_for(ClientState &state, std::uint32_t code, std::uint32_t probe, std::array<std::uint32_t, 4> params,
                      int result, unsigned *out)
{
    RpcReply reply;
    const std::uint8_t status = call(state, RpcRequest{code, probe, params, {}}, reply);
    // The index picks which result word holds the answer, as requests put it in different places.
    // On failure the caller's variable stays untouched, and a null pointer just skips the copy.
    if (status == kOk && out)
        *out = reply.results[result];
    return status;
}

// Copies the payload's text up to its terminator, cut to `size` - 1
// characters, always terminated.
void copy_text(char *out, std::size_t size, const std::vector<std::uint8_t> &payload)
{
    // Without a zero byte the search stops at the payload's end, so the whole payload counts as
    // text. The size must be at least 1, as size - 1 is unsigned. With size 1024 and 2000 bytes of
    // text, 1023 are copied and the terminator lands in the last place.
    const auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(end - payload.begin()), size - 1);
    std::copy_n(payload.begin(), length, out);
    out[length] = 0;
}

// Tells ConnectToServer what to do next: on its first attempts NotListening leads to starting a
// server, ClosedAtOnce to another try, and the other two end the call. While it waits for its own
// child, everything except Served means "not yet".
enum class Join {
    Served,       // the server answered on the new connection
    NotListening, // nothing accepts on the port
    ClosedAtOnce, // a server accepted, then closed the connection unanswered
    NotAnswered,  // a server accepted, then gave no usable answer in time
};

// Connects and waits for the server to answer one request that changes
// nothing (the new session's probe index is 0 already): a server whose RPC
// sessions are all taken, or that is ending, closes the connection instead.
Join join_server(ClientState &state, std::uint16_t port)
{
    if (!state.link.connect(port))
        return Join::NotListening;
    RpcReply reply;
    // Goes to the link directly instead of through call(), which would close the link on failure
    // before closed_by_peer() is asked for the reason.
    if (state.link.exchange(RpcRequest{kSetProbe, 0, {}, {}}, reply))
        return Join::Served;
    return state.link.closed_by_peer() ? Join::ClosedAtOnce : Join::NotAnswered;
}

std::string port_text(std::uint16_t port)
{
    return "the probe server on port " + std::to_string(port);
}

} // namespace

extern "C" {

unsigned char qvrclient_ConnectToServer(unsigned *pid, unsigned ap_limit, int port)
{
    return guarded([&](ClientState &state) -> unsigned char {
        // Cleared before any check, so the text left afterwards belongs to this call and not to an
        // earlier one.
        state.problem.clear();
        if (port == -1)
            port = QVRCLIENT_DEFAULT_PORT;
        // Checked before the narrowing cast below, which would turn 69026 into 3490 and join the
        // wrong port. A refused port also leaves the present connection open, since that is closed
        // only afterwards.
        if (port <= 0 || port > 0xFFFF)
            return QVRCLIENT_INVALID_PARAMETER;
        const auto tcp_port = static_cast<std::uint16_t>(port);
        // Also zeroes the core handle, so qvrclient_IsOpened answers 0 on the new connection until
        // a probe core is connected.
        state.forget_connection();
        for (int tries = 1;; ++tries) {
            const Join joined = join_server(state, tcp_port);
            if (joined == Join::Served)
                return kOk;
            if (joined == Join::NotListening)
                break; // a server of our own, below
            if (joined == Join::NotAnswered) {
                state.problem = port_text(tcp_port) + " accepted the connection but gave no usable answer";
                return QVRCLIENT_NO_SERVER;
            }
            // Tested before the pause, so three tries have two pauses between them, 500 ms in all,
            // and the last refusal is reported without delay.
            if (tries == kJoinTries) {
                state.problem = port_text(tcp_port) +
                                " closed the connection at once, probably because all its RPC sessions are taken";
                return QVRCLIENT_SERVER_REFUSED;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kJoinRetryPauseMs));
        }

        // Filled with the places that were searched, so that the problem text can name them.
        std::string looked;
        const std::string program = find_server_program(&looked);
        if (program.empty()) {
            state.problem = "the quiverserv program was not found: " + looked;
            return QVRCLIENT_NO_SERVER;
        }
        const pid_t child = start_server(program, tcp_port, ap_limit);
        if (child <= 0) {
            state.problem = "quiverserv (" + program + ") could not be started";
            return QVRCLIENT_NO_SERVER;
        }
        const std::string started = "quiverserv (" + program + ", PID " + std::to_string(child) + ")";
        const std::string output = "; its output is in " + server_log_path(tcp_port);
        std::string how;
        // Each round first tries to join, then checks whether the child has ended, then pauses.
        // The counter adds up the pauses only; time spent inside join_server comes on top.
        for (int waited = 0; waited < kStartPatienceMs; waited += kStartPollMs) {
            if (join_server(state, tcp_port) == Join::Served) {
                // An answer on the port does not prove that the child gave it, since another
                // process may have bound the port after the first attempt. Only a child that
                // itself listens is recorded as started and has its PID reported.
                if (listens_on(child, tcp_port)) {
                    state.started = child;
                    if (pid)
                        *pid = static_cast<unsigned>(child);
                    return QVRCLIENT_STARTED_SERVER;
                }
                // Another server took the port meanwhile: ours cannot listen
                // and ends; the connection is to that other server.
                if (!reap_within(child, kStartPatienceMs - waited, &how)) {
                    ::kill(child, SIGTERM);
                    reap_within(child, 1000, &how);
                }
                state.problem = started + " " + how + "; joined the server already listening on port " +
                                std::to_string(tcp_port) + output;
                return kOk;
            }
            // A wait of 0 only polls. It ends the loop early when the child has already exited,
            // instead of trying the port for the full ten seconds.
            if (reap_within(child, 0, &how)) {
                state.problem = started + " " + how + " before it listened on port " + std::to_string(tcp_port) +
                                output;
                return QVRCLIENT_NO_SERVER; // port taken, bad arguments, no probe table
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kStartPollMs));
        }
        // Our own child that never listened is of no use to anyone.
        ::kill(child, SIGTERM);
        reap_within(child, 1000);
        state.problem = started + " did not listen on port " + std::to_string(tcp_port) + " in time" + output;
        return QVRCLIENT_NO_SERVER;
    });
}

const char *qvrclient_ServerProblem(void)
{
    ClientState &state = client_state();
    std::lock_guard guard(state.lock);
    return state.problem.c_str();
}

unsigned char qvrclient_DisconnectFromServer(void)
{
    return guarded([](ClientState &state) -> unsigned char {
        state.forget_connection();
        return kOk;
    });
}

unsigned char qvrclient_TerminateServer(unsigned pid)
{
    return guarded([&](ClientState &state) -> unsigned char {
        // The server ends once its last client has gone; the request makes a
        // later probe close end it too while other clients remain.
        const std::uint8_t sent = call(state, kTerminate);
        // Has to come before the wait below: the server ends only when its last client has gone,
        // so waiting with this connection open would hold it up.
        state.forget_connection();
        // The test for a positive value matters because started is -1 when there is no child, and
        // a pid of 0xFFFFFFFF would convert to that same -1.
        if (state.started > 0 && static_cast<pid_t>(pid) == state.started) {
            // For the library's own child the result depends on whether it ended, not on whether
            // the request got through. On a timeout started is kept, so a later call with the same
            // pid can wait again.
            if (!reap_within(state.started, kTerminatePatienceMs))
                return QVRCLIENT_SERVER_STILL_RUNNING;
            state.started = -1;
            return kOk;
        }
        // For a server this library did not start, only a missing or broken connection counts as
        // failure; any other status in the reply is reported as success.
        return sent == QVRCLIENT_NOT_CONNECTED || sent == QVRCLIENT_TRANSFER_ERROR ? sent : kOk;
    });
}

unsigned char qvrclient_SetProbeIndex(unsigned probe)
{
    return guarded([&](ClientState &state) {
        const std::uint8_t status = call(state, kSetProbe, probe);
        // Remembered only once the server has accepted it, so the probe word of later requests
        // does not name an index the server refused.
        if (status == kOk)
            state.probe = probe;
        return status;
    });
}

unsigned char qvrclient_SetCoreIndex(unsigned core)
{
    return guarded([&](ClientState &state) {
        const std::uint8_t status = call(state, kSetCore, core);
        // Later requests use this value twice: StartTransfers sends it as it is, and tap() sends
        // it as the TAP word under JTAG.
        if (status == kOk)
            state.core = core;
        return status;
    });
}

unsigned char qvrclient_ProbeFindFirst(unsigned *probe)
{
    return guarded([&](ClientState &state) { return call_for(state, kFindFirst, 0, {}, 0, probe); });
}

unsigned char qvrclient_FindProbeIndexBySerial(unsigned *probe, const char *serial)
{
    return guarded([&](ClientState &state) -> unsigned char {
        if (!serial)
            return QVRCLIENT_INVALID_PARAMETER;
        // Each ASCII character takes two bytes and the terminator two more, so a serial of 12
        // characters makes a payload of 26 bytes. The limit below is on these bytes, not on
        // characters.
        const std::vector<std::uint8_t> cells = utf16_bytes(serial);
        if (cells.size() > kMaxRequestPayload)
            return QVRCLIENT_INVALID_PARAMETER;
        RpcReply reply;
        const std::uint8_t status = call(state, RpcRequest{kFindSerial, 0, {}, cells}, reply);
        if (status == kOk && probe)
            *probe = reply.results[0];
        return status;
    });
}

unsigned char qvrclient_ProbeEnumerate(unsigned char *records, unsigned capacity, unsigned *count)
{
    return guarded([&](ClientState &state) -> unsigned char {
        RpcReply reply;
        const std::uint8_t status = call(state, RpcRequest{kEnumerate, 0, {}, {}}, reply);
        if (status != kOk)
            return status;
        const std::size_t listed = reply.results[0];
        // The copy is bounded by the server's count, the caller's room and the whole records that
        // really arrived. With 2 listed and a capacity of 1, one record is copied while the count
        // still says 2, which tells the caller to come back with more room.
        const std::size_t copied = std::min(
            {listed, static_cast<std::size_t>(capacity), reply.payload.size() / QVRCLIENT_ENUM_RECORD_SIZE});
        if (records && copied)
            std::memcpy(records, reply.payload.data(), copied * QVRCLIENT_ENUM_RECORD_SIZE);
        if (count)
            *count = static_cast<unsigned>(listed);
        return status;
    });
}

unsigned char qvrclient_GetNumDevices(unsigned *count)
{
    // Uses the enumeration request for its first result word alone and ignores the records in the
    // payload.
    return guarded([&](ClientState &state) { return call_for(state, kEnumerate, 0, {}, 0, count); });
}

int qvrclient_IsOpened(unsigned handle)
{
    // Locks by hand instead of using guarded(), whose failure value 76 is non-zero and would read
    // as "opened" here.
    ClientState &state = client_state();
    std::lock_guard guard(state.lock);
    return state.link.open() && state.handle != 0 && handle == state.handle;
}

unsigned char qvrclient_ConnectProbeCore(unsigned probe, unsigned core, unsigned priority, unsigned)
{
    return guarded([&](ClientState &state) {
        std::uint8_t status = call(state, kConnectCore, probe, {core, priority & 0xFF, 0, 0});
        // The local tally of queued reads starts afresh whatever the server answers.
        state.queued_reads = 0;
        // Status 176 still means a connected core, so the state is recorded for it as for success
        // and the caller receives 176 at the end.
        if (status != kOk && status != kCoreTaken)
            return status;
        state.handle = 1;
        state.core = core;
        state.probe = probe;
        if (probe == 0) {
            // The server took its first probe: later requests need its index.
            unsigned first = 0;
            const std::uint8_t lookup = call_for(state, kFindFirst, 0, {}, 0, &first);
            if (lookup != kOk)
                return lookup;
            // Replaces the 0 stored above by the real index, which every later request with
            // state.probe then carries.
            state.probe = first;
        }
        return status;
    });
}

unsigned char qvrclient_DisconnectProbeCore(void)
{
    return guarded([](ClientState &state) {
        const std::uint8_t status = call(state, kDisconnectCore);
        // Cleared even when the request fails, so the handle is no longer valid either way. The
        // server connection itself stays open unless the exchange broke it.
        state.handle = 0;
        state.queued_reads = 0;
        return status;
    });
}

unsigned char qvrclient_GetWireProtocol(unsigned, unsigned char *type)
{
    return guarded([&](ClientState &state) {
        RpcReply reply;
        const std::uint8_t status = call(state, RpcRequest{kWireProtocol, state.probe, {}, {}}, reply);
        if (status == kOk) {
            // Refreshes the value that tap() depends on, even when the caller passes no place for
            // the answer.
            state.wire = static_cast<std::uint8_t>(reply.results[1]);
            if (type)
                *type = state.wire;
        }
        return status;
    });
}

unsigned char qvrclient_WireJTAGConnect(unsigned, unsigned setting)
{
    return guarded([&](ClientState &state) {
        const std::uint8_t status = call(state, kJtagConnect, state.probe, {setting, 0, 0, 0});
        // From here on tap() yields the core index: with core 3 selected, DP/AP requests carry TAP
        // word 3. After an SWD connect they would carry 0.
        if (status == kOk)
            state.wire = 1;
        return status;
    });
}

unsigned char qvrclient_WireSWDConnect(unsigned, unsigned setting1, unsigned setting2, unsigned setting3,
                                       unsigned *dp_id)
{
    return guarded([&](ClientState &state) {
        const std::uint8_t status = call_for(state, kSwdConnect, state.probe, {setting1, setting2, setting3, 0}, 0,
                                             dp_id);
        // Makes tap() return 0 for the requests that follow. A failed connect leaves the earlier
        // wire value in place.
        if (status == kOk)
            state.wire = 2;
        return status;
    });
}

unsigned char qvrclient_TAPReadIDCode(unsigned *id)
{
    return guarded([&](ClientState &state) {
        // The ID code comes back in result word 2, unlike the SWD connect above, which has its
        // answer in word 0.
        return call_for(state, kReadId, state.probe, {state.tap(), 0, 0, 0}, 2, id);
    });
}

unsigned char qvrclient_ClearErrors(unsigned, unsigned *before, unsigned *after)
{
    return guarded([&](ClientState &state) {
        RpcReply reply;
        const std::uint8_t status = call(state, RpcRequest{kClearErrors, state.probe, {state.tap(), 0, 0, 0}, {}},
                                         reply);
        // Both words come from one reply, and each pointer may be null independently of the other.
        if (status == kOk) {
            if (before)
                *before = reply.results[2];
            if (after)
                *after = reply.results[3];
        }
        return status;
    });
}

unsigned char qvrclient_QueueReadDPAP(unsigned, unsigned char request)
{
    return guarded([&](ClientState &state) -> unsigned char {
        // One reply carries the results of at most this many reads.
        if (state.queued_reads >= QVRCLIENT_MAX_QUEUED_READS)
            return QVRCLIENT_INVALID_BUFFER_SIZE;
        const std::uint8_t status = call(state, kQueueRead, state.probe, {state.tap(), request, 0, 0});
        // Only accepted reads count towards the limit. Writes are not tallied, since they add no
        // result words to the reply of StartTransfers.
        if (status == kOk)
            ++state.queued_reads;
        return status;
    });
}

unsigned char qvrclient_QueueWriteDPAP(unsigned, unsigned char request, unsigned value)
{
    return guarded([&](ClientState &state) {
        return call(state, kQueueWrite, state.probe, {state.tap(), request, value, 0});
    });
}

unsigned char qvrclient_GetNumReads(unsigned, unsigned *reads)
{
    return guarded([&](ClientState &state) { return call_for(state, kNumReads, state.probe, {}, 2, reads); });
}

unsigned char qvrclient_GetNumWrites(unsigned, unsigned *writes)
{
    return guarded([&](ClientState &state) { return call_for(state, kNumWrites, state.probe, {}, 2, writes); });
}

unsigned char qvrclient_CancelTransfers(unsigned)
{
    return guarded([&](ClientState &state) {
        // Reset before the request, so the tally is zero even if the server cannot be reached.
        state.queued_reads = 0;
        return call(state, kCancel, state.probe);
    });
}

unsigned char qvrclient_StartTransfers(unsigned, unsigned *results, unsigned reads, unsigned *done)
{
    return guarded([&](ClientState &state) -> unsigned char {
        // Set first, so that an early return for a missing buffer also leaves a defined count.
        if (done)
            *done = 0;
        if (!results && reads > 0)
            return QVRCLIENT_INVALID_PARAMETER;
        RpcReply reply;
        const std::uint8_t status = call(state, RpcRequest{kStart, state.probe, {state.core, 0, 0, 0}, {}}, reply);
        // The batch counts as used up whatever the outcome, and queueing can start again from
        // zero.
        state.queued_reads = 0;
        // The count in result word 4 is held against the payload's real length, four bytes per
        // word, so load32 never reads past the end of a short reply. Results are copied even with
        // a failing status, which lets the caller see the reads that came before the failure.
        const std::size_t delivered = std::min<std::size_t>(reply.results[4], reply.payload.size() / 4);
        const std::size_t copied = std::min<std::size_t>(delivered, reads);
        for (std::size_t i = 0; i < copied; ++i)
            results[i] = load32(&reply.payload[4 * i]);
        if (done)
            *done = static_cast<unsigned>(copied);
        // Happens when the caller's array is too small: with 5 words delivered and reads = 3,
        // three are stored, *done is 3 and the status is 65. A failing server status takes
        // precedence over this one.
        if (status == kOk && copied < delivered)
            return QVRCLIENT_INVALID_BUFFER_SIZE;
        return status;
    });
}

unsigned char qvrclient_RepeatReadDPAP(unsigned, unsigned count, unsigned char request, unsigned *values)
{
    return guarded([&](ClientState &state) -> unsigned char {
        if (!values && count > 0)
            return QVRCLIENT_INVALID_PARAMETER;
        unsigned offset = 0;
        do { // a count of 0 is still asked, so the server answers for it
            // A count of 10000 goes out as 4096, 4096 and 1808 words. With a count of 0 the chunk
            // is 0, so the loop below does not touch values, which may be null in that case.
            const unsigned chunk = std::min<unsigned>(count - offset, QVRCLIENT_MAX_REPEAT_WORDS);
            RpcReply reply;
            const std::uint8_t status = call(
                state, RpcRequest{kRepeatRead, state.probe, {state.tap(), chunk, request, 0}, {}}, reply);
            const unsigned got = std::min<unsigned>(chunk, static_cast<unsigned>(reply.payload.size() / 4));
            // Runs before the status is checked, so the words that did arrive reach the caller
            // even on an error, and the rest of this chunk is zeroed. Chunks that were never
            // requested leave their part of the array unchanged.
            for (unsigned i = 0; i < chunk; ++i)
                values[offset + i] = i < got ? load32(&reply.payload[4 * i]) : 0;
            if (status != kOk)
                return status;
            // A success status with too few words is treated as a broken transfer, otherwise the
            // zeros filled in above would pass for data read from the target.
            if (got < chunk)
                return QVRCLIENT_TRANSFER_ERROR;
            offset += chunk;
        } while (offset < count);
        return kOk;
    });
}

unsigned char qvrclient_RepeatWriteDPAP(unsigned, unsigned count, unsigned char request, const unsigned *values)
{
    return guarded([&](ClientState &state) -> unsigned char {
        if (!values && count > 0)
            return QVRCLIENT_INVALID_PARAMETER;
        unsigned offset = 0;
        do {
            const unsigned chunk = std::min<unsigned>(count - offset, QVRCLIENT_MAX_REPEAT_WORDS);
            // Each chunk is serialised into its own buffer through store32, four bytes per word,
            // so the payload's length always agrees with the count in the request.
            std::vector<std::uint8_t> words(4 * static_cast<std::size_t>(chunk));
            for (unsigned i = 0; i < chunk; ++i)
                store32(&words[4 * i], values[offset + i]);
            RpcReply reply;
            const std::uint8_t status = call(
                state, RpcRequest{kRepeatWrite, state.probe, {state.tap(), chunk, request, 0}, words}, reply);
            // Stops at the first failing chunk. Earlier chunks have been sent by then and are not
            // undone, and the caller is not told how many there were.
            if (status != kOk)
                return status;
            offset += chunk;
        } while (offset < count);
        return kOk;
    });
}

unsigned char qvrclient_LockServer(unsigned)
{
    return guarded([](ClientState &state) { return call(state, kLock, state.probe); });
}

unsigned char qvrclient_UnlockServer(unsigned)
{
    return guarded([](ClientState &state) { return call(state, kUnlock, state.probe); });
}

unsigned char qvrclient_WireGetSpeed(unsigned, unsigned *hz)
{
    return guarded([&](ClientState &state) { return call_for(state, kGetSpeed, state.probe, {}, 0, hz); });
}

unsigned char qvrclient_WireSetSpeed(unsigned, unsigned hz)
{
    return guarded([&](ClientState &state) { return call(state, kSetSpeed, state.probe, {hz, 0, 0, 0}); });
}

unsigned char qvrclient_WireTimedReset(unsigned, unsigned ms, unsigned char *level)
{
    return guarded([&](ClientState &state) {
        // The answer arrives as a full word while the caller supplies a single byte, so it passes
        // through this variable instead of being written straight to level.
        unsigned line = 0;
        const std::uint8_t status = call_for(state, kTimedReset, state.probe, {ms, 0, 0, 0}, 0, &line);
        if (status == kOk && level)
            *level = static_cast<unsigned char>(line);
        return status;
    });
}

unsigned char qvrclient_SetProperty(unsigned, unsigned, unsigned)
{
    // Answers without the lock or a connection, as nothing is sent.
    return QVRCLIENT_NOT_SUPPORTED;
}

unsigned char qvrclient_ScriptLoadRunWithVarsToStringBuffer(const char *input, char *output, const char *script,
                                                            unsigned *a, unsigned *b, unsigned *c, unsigned *d)
{
    return guarded([&](ClientState &state) -> unsigned char {
        // Done before the argument check, so the output is an empty string on each later error
        // return as well.
        if (output)
            output[0] = 0;
        if (!output || !script)
            return QVRCLIENT_INVALID_PARAMETER;
        const std::string input_name = input ? input : "";
        // The payload holds two zero-terminated strings in a row, input name then script name. The
        // input's terminator is sent even when the name is empty, as the server needs it to find
        // the script: "" and "a.js" give 00 61 2E 6A 73 00.
        std::vector<std::uint8_t> names(input_name.begin(), input_name.end());
        names.push_back(0);
        names.insert(names.end(), script, script + std::strlen(script));
        names.push_back(0);
        if (names.size() > kMaxRequestPayload)
            return QVRCLIENT_INVALID_PARAMETER;
        unsigned *vars[4] = {a, b, c, d};
        std::array<std::uint32_t, 4> in{};
        // A null variable goes out as 0, and its result is later left out.
        for (int i = 0; i < 4; ++i)
            in[i] = vars[i] ? *vars[i] : 0;
        RpcReply reply;
        // There are four variables but the last parameter word is fixed at 0, so the first
        // variable travels in the probe word and the other three follow in the parameters.
        const std::uint8_t status = call(state, RpcRequest{kScript, in[0], {in[1], in[2], in[3], 0}, names}, reply);
        // Only these two statuses mean that there is no usable reply. With any other one, failures
        // included, the variables and the script's text are still handed over, so the caller can
        // read what a failing script printed.
        if (status == QVRCLIENT_NOT_CONNECTED || status == QVRCLIENT_TRANSFER_ERROR)
            return status;
        for (int i = 0; i < 4; ++i)
            if (vars[i])
                *vars[i] = reply.results[i];
        copy_text(output, QVRCLIENT_SCRIPT_OUTPUT_SIZE, reply.payload);
        return status;
    });
}

unsigned char qvrclient_ProbeDescription(unsigned probe, char *text)
{
    return guarded([&](ClientState &state) -> unsigned char {
        if (!text)
            return QVRCLIENT_INVALID_PARAMETER;
        // Makes the text an empty string for every failure after this point.
        text[0] = 0;
        RpcReply reply;
        const std::uint8_t status = call(state, RpcRequest{kDescription, probe, {}, {}}, reply);
        if (status != kOk)
            return status;
        copy_text(text, QVRCLIENT_DESCRIPTION_SIZE, reply.payload);
        return status;
    });
}

unsigned char qvrclient_ProbeInfo(unsigned probe, unsigned type, unsigned char *reply_bytes)
{
    return guarded([&](ClientState &state) -> unsigned char {
        if (!reply_bytes)
            return QVRCLIENT_INVALID_PARAMETER;
        std::memset(reply_bytes, 0, QVRCLIENT_PROBE_INFO_SIZE);
        RpcReply reply;
        const std::uint8_t status = call(state, RpcRequest{kProbeInfo, probe, {type, 0, 0, 0}, {}}, reply);
        if (status != kOk)
            return status;
        // The smallest of the stated length, the received length and the caller's buffer wins: a
        // stated 300 with 280 bytes received copies 256. Bytes beyond the copy keep the zeros set
        // above.
        const std::size_t bytes = std::min<std::size_t>(
            {static_cast<std::size_t>(reply.results[2]), reply.payload.size(), QVRCLIENT_PROBE_INFO_SIZE});
        std::copy_n(reply.payload.begin(), bytes, reply_bytes);
        return status;
    });
}

unsigned char qvrclient_ProbeReadDiagnostics(unsigned probe, void *block)
{
    return guarded([&](ClientState &state) -> unsigned char {
        if (!block)
            return QVRCLIENT_INVALID_PARAMETER;
        std::memset(block, 0, QVRCLIENT_DIAGNOSTICS_SIZE);
        RpcReply reply;
        const std::uint8_t status = call(state, RpcRequest{kDiagnostics, probe, {}, {}}, reply);
        if (status != kOk)
            return status;
        // A reply shorter than the block leaves zeros in the remaining counters.
        std::copy_n(reply.payload.begin(), std::min<std::size_t>(reply.payload.size(), QVRCLIENT_DIAGNOSTICS_SIZE),
                    static_cast<std::uint8_t *>(block));
        return status;
    });
}

unsigned char qvrclient_WireBootConfig(unsigned probe, unsigned operation, unsigned char *data)
{
    return guarded([&](ClientState &state) {
        unsigned answer = 0;
        // One byte serves as input and output. Its value is sent for every operation, with 0
        // standing in for a null pointer, and it is overwritten only on success.
        const std::uint8_t status = call_for(state, kBootConfig, probe, {operation & 0xFF, data ? *data : 0u, 0, 0}, 0,
                                             &answer);
        if (status == kOk && data)
            *data = static_cast<unsigned char>(answer);
        return status;
    });
}

unsigned char qvrclient_DebugMailboxRequest(unsigned probe, unsigned request, unsigned *in, unsigned *out)
{
    return guarded([&](ClientState &state) {
        // The value from in goes first and the request number second, the reverse of this
        // function's own argument order.
        return call_for(state, kMailbox, probe, {in ? *in : 0u, request, 0, 0}, 0, out);
    });
}

unsigned char qvrclient_CMDwtRequest(unsigned probe, unsigned core, unsigned comparator)
{
    // Uses the probe index given by the caller, not the remembered one, so it works without a
    // connected core handle and leaves the stored state alone.
    return guarded([&](ClientState &state) { return call(state, kDwtRequest, probe, {core, comparator, 0, 0}); });
}

unsigned char qvrclient_CMDwtRelease(unsigned probe, unsigned core, unsigned comparator)
{
    return guarded([&](ClientState &state) { return call(state, kDwtRelease, probe, {core, comparator, 0, 0}); });
}

unsigned char qvrclient_SWV_Transport(unsigned probe, unsigned char transport)
{
    // The SWV requests carry their value in the third parameter word and leave the first two at 0.
    return guarded([&](ClientState &state) { return call(state, kSwvTransport, probe, {0, 0, transport, 0}); });
}

unsigned char qvrclient_SWV_Mode(unsigned probe, unsigned char mode)
{
    return guarded([&](ClientState &state) { return call(state, kSwvMode, probe, {0, 0, mode, 0}); });
}

unsigned char qvrclient_SWV_Control(unsigned probe, unsigned char control)
{
    return guarded([&](ClientState &state) { return call(state, kSwvControl, probe, {0, 0, control, 0}); });
}

unsigned char qvrclient_SWV_Baudrate(unsigned probe, unsigned baud, unsigned *actual)
{
    // The rate in effect comes back in result word 3, not in word 0 as for WireGetSpeed.
    return guarded([&](ClientState &state) { return call_for(state, kSwvBaud, probe, {0, 0, baud, 0}, 3, actual); });
}

} // extern "C"
