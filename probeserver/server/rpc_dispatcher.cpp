/*
 * Carries out one RPC request: it picks the action by message code, calls the probe service and
 * fills the reply header and payload. Simple codes are handled in the switch of run(), while those
 * that check counts, carry payload or use session state have a method each. Probe failures travel
 * back in the status of the reply, and the returned outcome only tells the caller whether to stop
 * the server. Connect, disconnect and script requests are tied together by the probe and core
 * stored in the session.
 */
#include "probeserver/server/rpc_dispatcher.h"

#include "probeserver/server/output_sinks.h"
#include "armdebug/debug_registers.h"
#include "probeserver/server/rpc_codes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quiver::server {

namespace {

using namespace probe::status;

// Lives for one request and holds only references and spans, so the caller's request, reply and
// buffers must last until run() returns.
class Dispatch
{
public:
    Dispatch(ServerContext &server, RpcSessionState &session, const RpcRequestHeader &request,
             std::span<const std::uint8_t> payload, RpcReplyHeader &reply,
             std::span<std::uint8_t, kRpcReplyPayloadArea> out)
        : server_(server), probes_(server.probes), session_(session), rq_(request), in_(payload), reply_(reply),
          out_(out)
    {
    }

    RpcDispatchOutcome run();

private:
    // Sets the status alone, with no trace output.
    void setStatus(Status status) { reply_.status = status; }
    // The reply carries the status byte; with the probe-error trace bit on,
    // what failed is printed too.
    void setStatus(const ProbeResult &result)
    {
        reply_.status = result.status();
        if (!result.ok() && (server_.traceMask & kTraceProbeErrors) != 0)
            traceProbeError(rq_.code, rq_.probe, result.error());
    }
    // The length in the header counts the header too: 4 payload bytes give kRpcHeaderSize + 4.
    void setPayloadLength(std::size_t bytes) { reply_.length = static_cast<std::uint32_t>(kRpcHeaderSize + bytes); }
    void storeWord(std::size_t offset, std::uint32_t value) { storeLittleEndian32(out_.data() + offset, value); }

    void repeatRead();
    void repeatWrite();
    void startTransfers();
    void read(unsigned bits);
    void timedReset();
    void connectProbeCore();
    void disconnectProbeCore();
    void swvFileRead();
    void runScript();
    void findFirst();
    void readDiagnostics();
    void readMemoryBlock();
    void writeMemoryBlock();
    void describe();
    void jtagConnect();
    void swoData();
    void probeInfo();
    void enumerate();
    void findBySerial();
    void bootConfig();

    ServerContext &server_;
    ProbeService &probes_;
    RpcSessionState &session_;
    const RpcRequestHeader &rq_;
    std::span<const std::uint8_t> in_;
    RpcReplyHeader &reply_;
    std::span<std::uint8_t, kRpcReplyPayloadArea> out_;
    // Keeps its default unless disconnectProbeCore() asks for a stop.
    RpcDispatchOutcome outcome_;
};

// Copies a wide text into `size` 16-bit cells, terminated.
void storeWideText(std::uint8_t *cells, std::size_t size, const std::u16string &text)
{
    // Leaves the last cell unwritten, so 128 cells take at most 127 units. The terminator itself
    // is not stored: the caller must have zeroed the cells, and size must be at least 1.
    const std::size_t count = std::min(text.size(), size - 1);
    // Low byte first, whatever the byte order of the machine.
    for (std::size_t i = 0; i < count; ++i) {
        cells[2 * i] = static_cast<std::uint8_t>(text[i]);
        cells[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

// At most 127 characters; characters outside ASCII become '?'.
std::string narrowText(const std::u16string &text)
{
    std::string narrow;
    for (char16_t c : text) {
        if (narrow.size() == 127)
            break;
        // Works on 16-bit units, so a character stored as a surrogate pair becomes two question
        // marks.
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return narrow;
}

std::uint16_t loadLittleEndian16(const std::uint8_t *bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void storeLittleEndian16(std::uint8_t *bytes, std::uint16_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

RpcDispatchOutcome Dispatch::run()
{
    // Fields that a case does not set then hold the defaults of a fresh header instead of values
    // from an earlier reply.
    reply_ = RpcReplyHeader{};
    const std::uint32_t c = rq_.probe;

    // Receive values from the service calls. They are copied to the reply whatever the status, and
    // start at zero so that a call that fails without setting them yields zero.
    std::uint32_t a = 0;
    std::uint32_t b = 0;

    // The enum has a fixed underlying type, so a code without an enumerator can be cast too and
    // ends up in the default case.
    switch (static_cast<RpcCode>(rq_.code)) {
    case RpcCode::ClearErrors:
        setStatus(probes_.clearErrors(c, rq_.param1, a, b));
        reply_.result3 = a;
        reply_.result4 = b;
        break;
    case RpcCode::RepeatReadDPAP:
        repeatRead();
        break;
    case RpcCode::RepeatWriteDPAP:
        repeatWrite();
        break;
    case RpcCode::QueueReadDPAP:
        setStatus(probes_.queueRead(c, rq_.param1, rq_.param2));
        break;
    case RpcCode::QueueWriteDPAP:
        setStatus(probes_.queueWrite(c, rq_.param1, rq_.param2, rq_.param3));
        break;
    case RpcCode::GetNumReads:
        setStatus(probes_.queuedReads(c, a));
        reply_.result3 = a;
        break;
    case RpcCode::GetNumWrites:
        setStatus(probes_.queuedWrites(c, a));
        reply_.result3 = a;
        break;
    case RpcCode::CancelTransfers:
        setStatus(probes_.cancelTransfers(c));
        break;
    case RpcCode::StartTransfers:
        startTransfers();
        break;
    case RpcCode::ReadDPAP:
        // The value goes to result4 here but to result3 or result1 for other codes. Clients read
        // the field that belongs to their code, so these places are part of the protocol.
        setStatus(probes_.readDpAp(c, rq_.param1, rq_.param2, a));
        reply_.result4 = a;
        break;
    case RpcCode::WriteDPAP:
        setStatus(probes_.writeDpAp(c, rq_.param1, rq_.param2, rq_.param3));
        break;
    case RpcCode::TAPReadIDCode:
        setStatus(probes_.readIdCode(c, rq_.param1, a));
        reply_.result3 = a;
        break;
    case RpcCode::SetProbeIndex:
        // Stored without asking whether such a probe exists; findFirst() later answers with it
        // unless it is 0.
        session_.slot.probeIndex = rq_.probe;
        break;
    case RpcCode::SetCoreIndex:
        session_.slot.coreIndex = rq_.probe; // taken from the probe word
        break;
    case RpcCode::WireGetSpeed:
        setStatus(probes_.wireGetSpeed(c, a));
        reply_.result1 = a;
        break;
    case RpcCode::WireSetSpeed:
        setStatus(probes_.wireSetSpeed(c, rq_.param1));
        break;
    case RpcCode::WireTimedReset:
        timedReset();
        break;
    case RpcCode::Write32:
        // The three write codes differ only in the width in bits passed to the service.
        setStatus(probes_.write(c, rq_.param1, rq_.param2, rq_.param3, 32));
        break;
    case RpcCode::Write16:
        setStatus(probes_.write(c, rq_.param1, rq_.param2, rq_.param3, 16));
        break;
    case RpcCode::Write8:
        setStatus(probes_.write(c, rq_.param1, rq_.param2, rq_.param3, 8));
        break;
    case RpcCode::Read32:
        read(32);
        break;
    case RpcCode::Read16:
        read(16);
        break;
    case RpcCode::Read8:
        read(8);
        break;
    case RpcCode::ConnectProbeCore:
        connectProbeCore();
        break;
    case RpcCode::DisconnectProbeCore:
        disconnectProbeCore();
        break;
    case RpcCode::CMDwtRequest:
        setStatus(probes_.dwtRequest(c, rq_.param1, rq_.param2));
        break;
    case RpcCode::CMDwtRelease:
        setStatus(probes_.dwtRelease(c, rq_.param1, rq_.param2));
        break;
    case RpcCode::SWVFileRead:
        swvFileRead();
        break;
    case RpcCode::ScriptLoadRunWithVarsToStringBuffer:
        runScript();
        break;
    case RpcCode::ProbeFindFirst:
        findFirst();
        break;
    case RpcCode::ProbeReadDiagnostics:
        readDiagnostics();
        break;
    case RpcCode::ReadMemoryBlock:
        readMemoryBlock();
        break;
    case RpcCode::WriteMemoryBlock:
        writeMemoryBlock();
        break;
    case RpcCode::ProbeDescription:
        describe();
        break;
    case RpcCode::CMInitAPDP:
        setStatus(probes_.cmInitApDp(c, rq_.param1, a));
        reply_.result3 = a;
        break;
    case RpcCode::LockServer:
    case RpcCode::UnlockServer:
        break; // the session does the locking
    case RpcCode::GetWireProtocol:
        setStatus(probes_.wireProtocol(c, a));
        reply_.result2 = a;
        break;
    case RpcCode::WireJTAGConnect:
        jtagConnect();
        break;
    case RpcCode::WireSWDConnect:
        setStatus(probes_.wireSwdConnect(c, rq_.param1, rq_.param2, rq_.param3, a));
        reply_.result1 = a;
        break;
    case RpcCode::SWV_Transport:
        // The SWV settings come in param3, unlike most other codes, which start at param1.
        setStatus(probes_.swoTransport(c, rq_.param3));
        break;
    case RpcCode::SWV_Mode:
        setStatus(probes_.swoMode(c, rq_.param3));
        break;
    case RpcCode::SWV_Baudrate:
        setStatus(probes_.swoBaudrate(c, rq_.param3, a));
        reply_.result4 = a;
        break;
    case RpcCode::SWV_Control:
        setStatus(probes_.swoControl(c, rq_.param3));
        break;
    case RpcCode::SWV_Status:
        setStatus(probes_.swoStatus(c, a, b));
        reply_.result4 = a;
        reply_.result5 = b;
        break;
    case RpcCode::SWV_Data:
        swoData();
        break;
    case RpcCode::ProbeInfo:
        probeInfo();
        break;
    case RpcCode::ProbeEnumerate:
        enumerate();
        break;
    case RpcCode::FindProbeIndexBySerial:
        findBySerial();
        break;
    case RpcCode::DebugMailboxRequest:
        setStatus(probes_.debugMailboxRequest(c, rq_.param1, rq_.param2, a));
        reply_.result1 = a;
        break;
    case RpcCode::WireDisconnect:
        setStatus(probes_.wireDisconnect(c));
        break;
    case RpcCode::CMUninitAPDP:
        setStatus(probes_.cmUninitApDp(c, rq_.param1));
        break;
    case RpcCode::WireBootConfig:
        bootConfig();
        break;
    case RpcCode::TerminateServer:
        // Only a mark: the stop comes with a later disconnect that finds the probe not open, and a
        // connect in between clears the mark.
        server_.terminateRequested = true;
        break;
    default:
        setStatus(kStatusBadRequest);
        break;
    }
    return outcome_;
}

void Dispatch::repeatRead()
{
    const std::uint32_t count = rq_.param2;
    // Checked before the allocation, as the count comes from the client; 4096 words fill 16384
    // reply bytes.
    if (count > kMaxRepeatWords) {
        setStatus(kStatusBadRequest);
        return;
    }
    std::vector<std::uint32_t> words(count, 0);
    setStatus(probes_.repeatRead(rq_.probe, rq_.param1, rq_.param3, words));
    for (std::uint32_t i = 0; i < count; ++i)
        storeWord(4 * i, words[i]);
    // A failed read also sends the full length, so 3 words are 12 bytes in either case and the
    // client must look at the status.
    setPayloadLength(4 * count); // whatever the status
}

void Dispatch::repeatWrite()
{
    const std::uint32_t count = rq_.param2;
    // Each word needs four payload bytes, so 10 words need 40. A longer payload is accepted and
    // the rest ignored. The widening keeps the product from wrapping.
    if (count > kMaxRepeatWords || 4 * static_cast<std::size_t>(count) > in_.size()) {
        setStatus(kStatusBadRequest);
        return;
    }
    std::vector<std::uint32_t> words(count);
    for (std::uint32_t i = 0; i < count; ++i)
        words[i] = loadLittleEndian32(in_.data() + 4 * i);
    setStatus(probes_.repeatWrite(rq_.probe, rq_.param1, rq_.param3, words));
}

void Dispatch::startTransfers()
{
    // More queued reads than the reply can carry are refused before the
    // queue runs, so no read value is lost.
    std::uint32_t queued = 0;
    // With 4097 queued reads the request is refused and the queue left as it is. If the count
    // cannot be read, the request goes on and startTransfers reports its own status.
    if (probes_.queuedReads(rq_.probe, queued) == kOk && queued > kMaxRepeatWords) {
        setStatus(kStatusBadRequest);
        return;
    }
    // Made for the largest allowed number, since the real count is known only after the call.
    std::vector<std::uint32_t> words(kMaxRepeatWords, 0);
    std::uint32_t count = 0;
    setStatus(probes_.startTransfers(rq_.probe, rq_.param1, words, count));
    // Keeps the loop within the array whatever count the service reports.
    count = std::min(count, kMaxRepeatWords);
    for (std::uint32_t i = 0; i < count; ++i)
        storeWord(4 * i, words[i]);
    // The count is sent in words here, while the length is in bytes.
    reply_.result5 = count;
    setPayloadLength(4 * count);
}

void Dispatch::read(unsigned bits)
{
    std::uint32_t value = 0;
    setStatus(probes_.read(rq_.probe, rq_.param1, rq_.param2, value, bits));
    // Cuts the value to the width asked for: 0x12345678 becomes 0x5678 for 16 bits and 0x78 for 8.
    // 32 bits are kept apart because shifting a 32-bit value by 32 is undefined.
    reply_.result4 = bits == 32 ? value : value & ((1u << bits) - 1);
}

// The reset line is held low while other sessions are served; the probe
// stays open and claimed by this session meanwhile, and the line is released
// by index afterwards, so a probe closed in between is reported, not used.
void Dispatch::timedReset()
{
    // A longer request is shortened, not refused: 90000 ms becomes 60000.
    const std::uint32_t milliseconds = std::min(rq_.param1, kMaxTimedResetMs);
    std::uint32_t level = 0;
    ProbeResult status = probes_.wireHoldReset(rq_.probe, 0, level);
    // If the line could not be pulled low, there is neither a wait nor a release, and that first
    // status is reported.
    if (status.ok()) {
        // The sleep ends early when the server stops. Its result is ignored because the line has
        // to be released either way.
        const auto wait = [&] { server_.sleepWhileRunning(std::chrono::milliseconds(milliseconds)); };
        // A session without turns waits in place, without giving the lock up.
        if (session_.turns != nullptr)
            session_.turns->outsideLock(wait);
        else
            wait();
        // The status and level of the release replace those of the first call, so the client sees
        // the state after the pulse.
        status = probes_.wireHoldReset(rq_.probe, 1, level);
    }
    setStatus(status);
    reply_.result1 = level;
}

void Dispatch::connectProbeCore()
{
    // A new connect cancels an earlier TerminateServer, even if the connect itself then fails.
    server_.terminateRequested = false;
    ProbeResult status = probes_.connectProbeCore(rq_.probe, rq_.param1, static_cast<std::uint8_t>(rq_.param2));
    // A connection with kCorePriorityTaken counts as made, so it is remembered for the later
    // disconnect like a successful one.
    if (status == kOk || status == kCorePriorityTaken) {
        std::uint32_t probe = rq_.probe;
        // Index 0 in the request is replaced by the index of the first probe, so the session
        // remembers a real one.
        if (probe == 0) {
            const ProbeResult lookup = probes_.firstProbeIndex(probe);
            // A failed lookup replaces the status, but a good lookup must not hide
            // kCorePriorityTaken.
            if (status == kOk || lookup != kOk)
                status = lookup;
        }
        session_.connectedProbe = probe;
        session_.connectedCore = rq_.param1;
    }
    setStatus(status);
}

void Dispatch::disconnectProbeCore()
{
    // Uses the pair stored by connectProbeCore(), not the probe word of the request. The pair is
    // cleared whatever the status, so a second disconnect passes zeros.
    const ProbeResult status = probes_.disconnectProbeCore(session_.connectedProbe, session_.connectedCore);
    session_.connectedProbe = 0;
    session_.connectedCore = 0;
    setStatus(status);
    // A stop needs kProbeNotOpen and one of two reasons: TerminateServer has come since the last
    // connect, or this is the only RPC session in use and no terminal session is. With a second
    // client connected, only the first reason can apply.
    if (status == kProbeNotOpen &&
        (server_.terminateRequested || (server_.rpcSessions.inUse() == 1 && server_.terminalSessions.inUse() == 0)))
        outcome_.stopServer = true;
}

void Dispatch::swvFileRead()
{
    // The span given to the service is cut to the wanted size, and the count it returns is limited
    // again, so the length stays within what was asked for.
    const std::uint32_t wanted = std::min(rq_.param3, kSwvFileReadLimit);
    std::uint32_t bytes = 0;
    setStatus(probes_.swoFileRead(out_.first(wanted), bytes));
    bytes = std::min(bytes, wanted);
    reply_.result5 = bytes;
    setPayloadLength(bytes);
}

void Dispatch::runScript()
{
    // Payload: input file name, terminator, script file name, terminator.
    const auto firstEnd = std::find(in_.begin(), in_.end(), std::uint8_t{0});
    // The first search must have succeeded before firstEnd + 1 may be formed. Both terminators are
    // required, but empty names pass this check and bytes after the second terminator are ignored.
    const auto secondEnd = firstEnd == in_.end() ? in_.end() : std::find(firstEnd + 1, in_.end(), std::uint8_t{0});
    if (secondEnd == in_.end()) {
        setStatus(kStatusBadRequest);
        return;
    }
    // For this code the probe word is just the first of four script values. The probe and core for
    // the run come from the session's last connect.
    std::array<std::int32_t, 4> values = {static_cast<std::int32_t>(rq_.probe), static_cast<std::int32_t>(rq_.param1),
                                          static_cast<std::int32_t>(rq_.param2), static_cast<std::int32_t>(rq_.param3)};
    ScriptFileRun run;
    run.probeIndex = session_.connectedProbe;
    run.coreIndex = session_.connectedCore;
    run.inputFile.assign(in_.begin(), firstEnd);
    run.scriptFile.assign(firstEnd + 1, secondEnd);
    // The run gets a pointer, so changes made to the values by the script come back in result1 to
    // result4.
    run.values = &values;
    run.variables = session_.slot.variables;
    run.state = session_.slot.interpreterState.get();
    run.control = session_.turns;

    // Text that does not fit pushes out what was collected before it, so the client gets the
    // latest output.
    BufferedOutput output(kMaxScriptOutput);
    setStatus(server_.interpreter.runFile(run, output));

    // Copied even when the script failed, as is the output below.
    reply_.result1 = static_cast<std::uint32_t>(values[0]);
    reply_.result2 = static_cast<std::uint32_t>(values[1]);
    reply_.result3 = static_cast<std::uint32_t>(values[2]);
    reply_.result4 = static_cast<std::uint32_t>(values[3]);
    const std::string &text = output.text(); // shorter than kMaxScriptOutput
    std::memcpy(out_.data(), text.data(), text.size());
    // The text has at most 16383 bytes, so with the terminator it takes at most 16384. The length
    // counts the terminator: an empty output sends one byte.
    out_[text.size()] = 0;
    setPayloadLength(text.size() + 1);
}

void Dispatch::findFirst()
{
    // An index chosen with SetProbeIndex wins, with no look at the probes; 0 means none was
    // chosen.
    if (session_.slot.probeIndex != 0) {
        reply_.result1 = session_.slot.probeIndex;
        return;
    }
    std::uint32_t probe = 0;
    setStatus(probes_.firstProbeIndex(probe));
    reply_.result1 = probe;
}

void Dispatch::readDiagnostics()
{
    const auto block = out_.first<kDiagnosticsBlockSize>();
    // The block is sent whatever the status, so it is cleared to keep bytes of an earlier reply
    // out of it.
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    setStatus(probes_.readDiagnostics(rq_.probe, block));
    setPayloadLength(kDiagnosticsBlockSize);
}

void Dispatch::readMemoryBlock()
{
    const std::uint32_t count = rq_.param3;
    // Also bounds the part of the reply area given to the service. A count of 0 passes.
    if (count > kMaxBlockBytes) {
        setStatus(kStatusBadRequest);
        return;
    }
    const ProbeResult status = probes_.readMemoryBlock(rq_.probe, rq_.param1 & armdebug::Select::kMaxAp, rq_.param2,
                                                       out_.first(count));
    setStatus(status);
    // Unlike repeatRead(), a failure sends no data: result5 and the length keep their defaults.
    if (status == kOk) {
        reply_.result5 = count;
        setPayloadLength(count);
    }
}

void Dispatch::writeMemoryBlock()
{
    const std::uint32_t count = rq_.param3;
    // The received payload is the limit, so a count larger than the data sent is refused; extra
    // bytes are ignored.
    if (count > in_.size()) {
        setStatus(kStatusBadRequest);
        return;
    }
    setStatus(probes_.writeMemoryBlock(rq_.probe, rq_.param1, rq_.param2, in_.first(count)));
}

void Dispatch::describe()
{
    ProbeListing listing;
    const ProbeResult status = probes_.describe(rq_.probe, listing);
    setStatus(status);
    if (status != kOk) {
        // A failure sends an empty text of one zero byte, so the client still finds a terminated
        // string.
        out_[0] = 0;
        setPayloadLength(1);
        return;
    }
    char ids[32];
    std::snprintf(ids, sizeof ids, "VID:PID:  %4.4X:%4.4X\n", listing.vendorId, listing.productId);
    // The cuts to 127 characters per name and 259 for the path keep this short: with four-digit
    // ids it has at most 708 bytes.
    const std::string text = "Probe Firmware: " + narrowText(listing.product) + " " + "(" +
                             narrowText(listing.manufacturer) + ")\n" +
                             "Serial Number:  " + narrowText(listing.serialNumber) + "\n" + ids +
                             "USB Path: " + listing.devicePath.substr(0, 259) + "\n";
    std::memcpy(out_.data(), text.data(), text.size());
    out_[text.size()] = 0;
    // The text ends with two zero bytes, and the length counts both.
    out_[text.size() + 1] = 0;
    setPayloadLength(text.size() + 2);
}

void Dispatch::jtagConnect()
{
    // Each step runs only if the one before succeeded, so the status is that of the first failure.
    // The number of TAPs is not sent; only the success of counting them matters.
    ProbeResult status = probes_.wireJtagConnect(rq_.probe, rq_.param1);
    std::uint32_t taps = 0;
    if (status == kOk)
        status = probes_.countTaps(rq_.probe, taps);
    if (status == kOk)
        status = probes_.configureCores(rq_.probe, 8);
    setStatus(status);
}

void Dispatch::swoData()
{
    // Only the low half of param4 is the size: 0x00013FFC asks for 0x3FFC, or 16380 bytes, the
    // largest allowed.
    const std::uint32_t wanted = rq_.param4 & 0xFFFF;
    if (wanted > kMaxSwoDataBytes) {
        setStatus(kStatusBadRequest);
        return;
    }
    SwoDataHeader header;
    std::uint32_t bytes = 0;
    std::fill_n(out_.begin(), 4, std::uint8_t{0});
    // The data is read straight to its place behind the four header bytes, so the largest reply is
    // 4 + 16380 = 16384 bytes.
    setStatus(probes_.swoData(rq_.probe, out_.subspan(4, wanted), header, bytes));
    bytes = std::min(bytes, wanted);
    out_[0] = header.command;
    out_[1] = header.traceStatus;
    storeLittleEndian16(out_.data() + 2, header.byteCount);
    reply_.result4 = header.traceStatus;
    reply_.result5 = bytes;
    // The four header bytes are sent even when no trace data came.
    setPayloadLength(4 + bytes);
}

void Dispatch::probeInfo()
{
    // The service sees only kRpcMaxRequestPayload bytes of the reply area, and the length it
    // reports is limited to the same size below.
    const auto buffer = out_.first(kRpcMaxRequestPayload);
    std::fill_n(buffer.begin(), 12, std::uint8_t{0});
    std::uint32_t bytes = 0;
    setStatus(probes_.probeInfo(rq_.probe, rq_.param1, buffer, bytes));
    bytes = std::min<std::uint32_t>(bytes, static_cast<std::uint32_t>(buffer.size()));
    reply_.result3 = bytes;
    setPayloadLength(bytes);
}

void Dispatch::enumerate()
{
    std::vector<ProbeListing> probes;
    setStatus(probes_.enumerate(probes));
    // Probes beyond the number of whole records that fit are left out; result1 gives the number
    // sent. Three probes take 3 * 1052 = 3156 bytes.
    const std::size_t count = std::min(probes.size(), kRpcReplyPayloadArea / kProbeEnumRecordSize);
    for (std::size_t i = 0; i < count; ++i) {
        const ProbeListing &p = probes[i];
        std::uint8_t *record = out_.data() + i * kProbeEnumRecordSize;
        // Clearing the whole record supplies the terminators of the texts and fills the gaps
        // between fields with zeros.
        std::fill_n(record, kProbeEnumRecordSize, std::uint8_t{0});
        storeLittleEndian16(record + 0, p.vendorId);
        storeLittleEndian16(record + 2, p.productId);
        storeLittleEndian16(record + 4, p.usagePage);
        storeLittleEndian32(record + 8, static_cast<std::uint32_t>(p.interfaceNumber));
        // Each text has 128 cells of two bytes, so the offsets grow by 256: 12, 268, 524 and 780
        // for the path.
        storeWideText(record + 12, 128, p.manufacturer);
        storeWideText(record + 268, 128, p.product);
        storeWideText(record + 524, 128, p.serialNumber);
        // The path has 260 bytes up to offset 1040; copying at most 259 keeps the last one zero.
        std::memcpy(record + 780, p.devicePath.data(), std::min<std::size_t>(p.devicePath.size(), 259));
        storeLittleEndian32(record + 1040, p.location);
        storeLittleEndian32(record + 1044, p.index);
        storeLittleEndian32(record + 1048, p.transportType);
    }
    reply_.result1 = static_cast<std::uint32_t>(count);
    setPayloadLength(count * kProbeEnumRecordSize);
}

void Dispatch::findBySerial()
{
    std::u16string serial;
    bool terminated = false;
    // Reads whole pairs only, so an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < in_.size(); i += 2) {
        const char16_t c = loadLittleEndian16(in_.data() + i);
        if (c == 0) {
            terminated = true;
            break;
        }
        serial.push_back(c);
    }
    // The zero unit is required: 41 00 42 00 00 00 gives "AB", but without the last pair the
    // request is refused.
    if (!terminated) {
        setStatus(kStatusBadRequest);
        return;
    }
    // The status keeps its default here, so the result of the search shows only in result1.
    reply_.result1 = probes_.indexBySerial(serial);
}

void Dispatch::bootConfig()
{
    std::uint8_t byte = 0;
    const std::uint8_t value = static_cast<std::uint8_t>(rq_.param2);
    // Only the low byte selects the action, so 0x101 acts like 1. The value, too, is just the low
    // byte of param2.
    switch (rq_.param1 & 0xFF) {
    case 0:
        setStatus(probes_.bootConfigGet(rq_.probe, byte));
        break;
    case 1:
        setStatus(probes_.bootConfigSet(rq_.probe, value));
        // The reply repeats the requested value even if setting it failed; the status tells the
        // difference.
        byte = value;
        break;
    case 2:
        setStatus(probes_.bootConfigReadPins(rq_.probe, byte));
        break;
    case 3:
        setStatus(probes_.bootConfigApply(rq_.probe, true, byte));
        break;
    case 4:
        setStatus(probes_.bootConfigApply(rq_.probe, false, byte));
        break;
    default:
        setStatus(kUnsupported);
        // An unknown action also returns the value it was given.
        byte = value;
        break;
    }
    reply_.result1 = byte;
}

} // namespace

// The caller must hold the server lock if the session has turns, since a timed reset gives it up
// and takes it back through them. The Dispatch object is a temporary that lasts until run() has
// returned its outcome by value.
RpcDispatchOutcome dispatchRpcRequest(ServerContext &server, RpcSessionState &session, const RpcRequestHeader &request,
                                      std::span<const std::uint8_t> payload, RpcReplyHeader &reply,
                                      std::span<std::uint8_t, kRpcReplyPayloadArea> replyPayload)
{
    return Dispatch(server, session, request, payload, reply, replyPayload).run();
}

} // namespace quiver::server
