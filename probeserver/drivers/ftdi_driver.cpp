// The FTDI MPSSE driver's operations: SWD accesses framed bit by bit, JTAG
// connect and chain scans, clock settings and GPIO.
#include "probeserver/drivers/ftdi_driver.h"

#include "armdebug/debug_registers.h"
#include "probeserver/common/probe_status.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <thread>

namespace quiver::drivers {

using namespace probe::status;
namespace reg = armdebug;

namespace {

// The repeat calls answer this for an empty span or a request other than DRW, before the probe is
// looked up, so no wire traffic has happened when a caller sees it.
constexpr Status kBlockUnsupported = 0x40;
constexpr Status kMalformedEntry = 76;
// The least free space room() insists on, however small the access. A read asks for 24 bytes and
// still gets 64.
constexpr std::size_t kFreeBeforeAccess = 64;
// Counts empty polls over a whole collect() call, since data arriving does not reset the count.
// Polls 1 to 1250 yield the thread and polls 1251 to 2500 sleep 1 ms each, so a silent device
// fails after at least 1.25 seconds.
constexpr int kEmptyPolls = 2500;
constexpr int kYieldingPolls = 1250;
constexpr std::uint32_t kConnectHz = 3'000'000;
constexpr std::uint32_t kConnectIdleCycles = 4;
constexpr int kSwdConnectAttempts = 5;
constexpr std::uint8_t kRdBuff = reg::RdBuff::kRead;
constexpr std::uint8_t kDpidrRead = reg::Dpidr::kRead;
constexpr std::uint8_t kSelectWrite = reg::Select::kWrite;
constexpr std::uint8_t kCtrlStatRead = reg::CtrlStat::kRead;

// GPIO bits.
constexpr std::uint8_t kSwdioDrive = 0x08;     // low bit 3
// wireDisconnect sets the disconnect bits and gpioConnect clears them. The high connected bit has
// the opposite sense, so the two must change together on an FT2232H.
constexpr std::uint8_t kLowDisconnect6 = 0x40; // low bit 6
constexpr std::uint8_t kLowDisconnect7 = 0x80; // low bit 7 (FT2232H: high bit 0)
constexpr std::uint8_t kHighDisconnect = 0x01;
constexpr std::uint8_t kHighConnected = 0x02; // high bit 1, FT2232H only

// Holds references into the library's slot table and the record, so a Link is built per call and
// must not outlive either. The command buffer and the shadow copies of the pins live in the slot's
// MPSSE state and carry over between calls.
struct Link {
    DriverLibrary &library;
    DeviceSlot &slot;
    MpsseState &m;
    ProbeRecord &record;
};

// Answers nothing when the record has no library, its slot number is out of range or the slot has
// no open handle. Code holding a Link can therefore use the handle without checking it again.
std::optional<Link> linkOf(ProbeRecord &record)
{
    if (!record.library || record.deviceSlot >= kDeviceSlots || !record.library->slots[record.deviceSlot].handle)
        return std::nullopt;
    DeviceSlot &slot = record.library->slots[record.deviceSlot];
    return Link{*record.library, slot, slot.mpsse, record};
}

bool ft2232h(const Link &l)
{
    return l.slot.nodeType == FT_DEVICE_2232H;
}
bool highSpeed(const Link &l)
{
    return l.slot.nodeType == FT_DEVICE_2232H || l.slot.nodeType == FT_DEVICE_232H;
}
// Direction mask for the low byte, where a 1 makes the pin an output. Bits 2 and 4 are inputs on
// both variants. Bit 7 is an output (0xEB) except on the FT2232H (0x6B), whose second disconnect
// signal sits on the high byte.
std::uint8_t lowMask(const Link &l)
{
    return ft2232h(l) ? 0x6B : 0xEB;
}

void put(Link &l, std::initializer_list<std::uint8_t> bytes)
{
    l.m.commands.insert(l.m.commands.end(), bytes);
}

// The MPSSE command writes all eight pins at once, so callers build the value from the gpioLow
// shadow to leave the other pins alone. The change takes effect on the pins when the buffer is
// sent, in order with the clocking around it.
void setLow(Link &l, std::uint8_t value)
{
    l.m.gpioLow = value;
    put(l, {0x80, value, lowMask(l)});
}

void setHigh(Link &l, std::uint8_t value)
{
    l.m.gpioHigh = value;
    put(l, {0x82, value, 0x03});
}

// Queues a pin change only when SWDIO is not driven already, which saves three bytes when accesses
// follow a write. release() has no such test and always queues its command, so it also brings the
// pins in line with the shadow.
void drive(Link &l)
{
    if (!l.m.swdioDriven)
        setLow(l, static_cast<std::uint8_t>(l.m.gpioLow | kSwdioDrive));
    l.m.swdioDriven = true;
}

void release(Link &l)
{
    setLow(l, static_cast<std::uint8_t>(l.m.gpioLow & ~kSwdioDrive));
    l.m.swdioDriven = false;
}

// Commands and pending records go together: a record left without its command would make the next
// collect() wait for bytes that never come. Results already unpacked stay.
void dropBuffer(Link &l)
{
    l.m.commands.clear();
    l.m.pending.clear();
}

// Writes the command buffer out; nothing to read back.
ProbeResult writeOut(Link &l)
{
    // The driver may accept part of the buffer, so the rest is offered again from where it
    // stopped. A successful call that took nothing counts as a failure, because otherwise this
    // loop could spin for ever.
    std::size_t sent = 0;
    while (sent < l.m.commands.size()) {
        std::uint32_t written = 0;
        const FT_STATUS status = l.library.fn.write(l.slot.handle, l.m.commands.data() + sent,
                                                    static_cast<std::uint32_t>(l.m.commands.size() - sent), &written);
        if (status != FT_OK || written == 0) {
            dropBuffer(l);
            return kTransferError;
        }
        sent += written;
    }
    l.m.commands.clear();
    return kOk;
}

// True when the number of ones is odd, which is also the SWD parity bit that makes the total even.
// For example 0x7 has three ones and gives 1, while 0x3 gives 0.
bool oddParity(std::uint32_t value)
{
    return std::bitset<32>(value).count() & 1;
}

// Turns one response into a ReadResult and appends it, so results keep the order in which accesses
// were queued. A bad acknowledge is stored as that result's status and does not stop the
// unpacking; outcome() finds it later.
void unpack(Link &l, const PendingRead &p, const std::uint8_t *b)
{
    ReadResult r;
    switch (p.kind) {
    case PendingRead::Kind::SwdRead: {
        // Turnaround then the acknowledge, MSB first: OK (wire 1, 0, 0) reads 4.
        const std::uint8_t ack = b[0] & 7;
        // The data bytes were clocked LSB first, so b[1] is the lowest. The last byte holds two
        // bits read MSB first, which puts parity in bit 1 and the turnaround in bit 0.
        r.value = b[1] | b[2] << 8 | b[3] << 16 | static_cast<std::uint32_t>(b[4]) << 24;
        const bool parity = (b[5] >> 1) & 1;
        // A parity mismatch is reported with the same status as a missing acknowledge, so callers
        // cannot tell the two apart.
        r.status = ack == 4 && parity == oddParity(r.value) ? kOk : kWireAckFault;
        // Kept because jtagWrite merges this value into the CTRL/STAT write that stands in for an
        // ABORT. A failed read must not replace it.
        if (r.status == kOk && p.request == kCtrlStatRead)
            l.m.lastCtrlStat = r.value;
        break;
    }
    case PendingRead::Kind::SwdWrite:
        // Five bits were read MSB first: turnaround, three acknowledge bits, turnaround. OK
        // therefore arrives as x100x, and the shift drops the last turnaround before comparing
        // with 4.
        r.status = ((b[0] >> 1) & 7) == 4 ? kOk : kWireAckFault;
        break;
    default:
        r.raw.assign(b, b + p.bytes);
        break;
    }
    l.m.results.push_back(std::move(r));
}

// Reads the responses of every pending record and unpacks them in order.
ProbeResult collect(Link &l)
{
    // The responses carry no framing, so the byte counts in the pending records are the one way to
    // tell them apart. Each count must match what its commands make the chip return, or every
    // later result shifts.
    std::size_t needed = 0;
    for (const PendingRead &p : l.m.pending)
        needed += p.bytes;
    std::vector<std::uint8_t> in(needed);
    std::size_t got = 0;
    int empty = 0;
    const DriverFunctions &fn = l.library.fn;
    while (got < needed) {
        std::uint32_t waiting = 0;
        if (!fn.getQueueStatus || fn.getQueueStatus(l.slot.handle, &waiting) != FT_OK) {
            dropBuffer(l);
            return kTransferError;
        }
        if (waiting == 0) {
            if (++empty > kEmptyPolls) {
                std::uint32_t rx = 0, tx = 0, event = 0;
                if (l.library.debugTrace && fn.getStatus && fn.getStatus(l.slot.handle, &rx, &tx, &event) == FT_OK)
                    std::fprintf(stderr, "Ee(A0). Timed out waiting for device. - InRxQ: %d InTxQ: %d Event: %d\n",
                                 static_cast<int>(rx), static_cast<int>(tx), static_cast<int>(event));
                else
                    std::fprintf(stderr, "Ee(A0). Timed out waiting for device.\n");
                dropBuffer(l);
                return kTransferError;
            }
            if (empty > kYieldingPolls)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            else
                std::this_thread::yield();
            continue;
        }
        std::uint32_t n = 0;
        // Asks for no more than is already waiting, so the read need not block, and no more than
        // is still needed, so the input buffer cannot overflow.
        const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::size_t>(waiting, needed - got));
        if (fn.read(l.slot.handle, in.data() + got, want, &n) != FT_OK) {
            dropBuffer(l);
            return kTransferError;
        }
        got += n;
    }
    // A high-water mark of empty polls, updated when a collection succeeds.
    l.m.mostAttempts = std::max<std::uint32_t>(l.m.mostAttempts, static_cast<std::uint32_t>(empty));
    std::size_t at = 0;
    for (const PendingRead &p : l.m.pending) {
        unpack(l, p, in.data() + at);
        at += p.bytes;
    }
    l.m.pending.clear();
    return kOk;
}

// Sends the buffer (asking for the answers at once when reads wait) and
// collects the responses.
ProbeResult flush(Link &l)
{
    // 0x87 makes the chip send its answers at once instead of holding them until its buffer fills
    // or the latency timer runs out. It is left out when nothing is expected back or when it
    // already ends the buffer.
    if (!l.m.pending.empty() && (l.m.commands.empty() || l.m.commands.back() != 0x87))
        l.m.commands.push_back(0x87);
    if (const ProbeResult status = writeOut(l); status != kOk)
        return status;
    return l.m.pending.empty() ? ProbeResult(kOk) : collect(l);
}

// Room for an access of up to `bytes` command bytes and one more response:
// flushes first when the buffer or the pending records would run out.
ProbeResult room(Link &l, std::size_t bytes)
{
    // A flush here can happen in the middle of a run. That is harmless to callers because its
    // results are appended to those already collected, so positions counted from begin() still
    // hold.
    const std::size_t free = kCommandBufferSize - 1 - l.m.commands.size(); // one byte kept for 0x87
    if (free < std::max(bytes, kFreeBeforeAccess) || l.m.pending.size() >= kPendingReads)
        return flush(l);
    return kOk;
}

// The parity byte of a write already carries seven spare clocks, so it stands for the first idle
// unit. An idle count of 4 gives 3 extra zero bytes, and 0 or 1 gives none.
std::uint32_t idleBytes(const Link &l)
{
    return l.m.idleCycles < 2 ? 0 : l.m.idleCycles - 1;
}

// Queues one write without sending it; the acknowledge is known after a flush. The data phase is
// clocked out whatever the target answered, because the acknowledge has not been read when the
// bytes are queued.
ProbeResult swdWrite(Link &l, std::uint8_t request, std::uint32_t value)
{
    if (const ProbeResult status = room(l, 40 + idleBytes(l)); status != kOk)
        return status;
    // The line must be driven for the request, released for the target's acknowledge and driven
    // again for the data. Changing the order would have both sides driving SWDIO, or neither.
    drive(l);
    // A CTRL/STAT write gets eight idle clocks first.
    if (!reg::request::isAp(request) && reg::request::offsetOf(request) == reg::CtrlStat::kAddress)
        put(l, {0x13, 0x07, 0x00});
    put(l, {0x13, 0x07, mpsse::swdRequest(request)});
    release(l);
    put(l, {0x26, 0x04}); // turnaround, acknowledge, turnaround
    l.m.pending.push_back({PendingRead::Kind::SwdWrite, 1, request});
    drive(l);
    const std::uint32_t n = idleBytes(l);
    // The length field is the byte count less one: four data bytes, one parity byte and n idle
    // bytes make n + 5. With an idle count of 4, n is 3, the field is 7 and eight bytes follow.
    // Parity is bit 0 of the fifth byte and its other seven bits are idle zeros.
    put(l, {0x19, static_cast<std::uint8_t>(n + 4), 0x00, static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(oddParity(value) ? 1 : 0)});
    l.m.commands.insert(l.m.commands.end(), n, 0x00);
    return kOk;
}

// Queues one read and leaves SWDIO released, so the next access has to call drive() first. Its
// response is six bytes: one for the acknowledge, four of data and one for parity.
ProbeResult swdRead(Link &l, std::uint8_t request)
{
    if (const ProbeResult status = room(l, 24); status != kOk)
        return status;
    drive(l);
    put(l, {0x13, 0x07, mpsse::swdRequest(request)});
    release(l);
    put(l, {0x26, 0x03});       // turnaround and acknowledge
    put(l, {0x2C, 0x03, 0x00}); // 32 data bits
    put(l, {0x26, 0x01});       // parity and turnaround
    l.m.pending.push_back({PendingRead::Kind::SwdRead, 6, request});
    return kOk;
}

// Starts a fresh set of results, so index 0 is the first access of this call. Commands already
// queued are kept and go out with the next write.
void begin(Link &l)
{
    l.m.results.clear();
    l.m.pending.clear();
}

// The first failure among the results from `from` on, else OK.
ProbeResult outcome(const Link &l, std::size_t from = 0)
{
    for (std::size_t i = from; i < l.m.results.size(); ++i)
        if (l.m.results[i].status != kOk)
            return l.m.results[i].status;
    return kOk;
}

// Rebuilds the speed table for the chip, then picks an entry and programs it. A speed of 0
// refreshes the table and leaves the clock alone, while 1 to 999 Hz rounds down to 0 kHz and is
// refused.
ProbeResult setClock(Link &l, std::uint32_t hz)
{
    l.m.masterKHz = highSpeed(l) ? 60'000 : 12'000;
    l.m.speeds = mpsse::speedTable(l.m.masterKHz, highSpeed(l));
    if (hz == 0)
        return kOk;
    std::uint32_t kHz = hz / 1000;
    if (kHz == 0) {
        std::fprintf(stderr, "Ee(21). No compatible emulator speed found.\n");
        return kInvalidFrequency;
    }
    l.m.requestedKHz = kHz;
    const auto [slowest, fastest] = std::minmax_element(
        l.m.speeds.begin(), l.m.speeds.end(), [](const SpeedEntry &a, const SpeedEntry &b) { return a.kHz < b.kHz; });
    kHz = std::clamp(kHz, slowest->kHz, fastest->kHz);
    // The MPSSE clock is master / (2 * (divisor + 1)), solved here for the divisor. At 3,000 kHz a
    // 60,000 kHz master gives 9 and a 12,000 kHz master gives 1.
    double ideal = static_cast<double>(l.m.masterKHz) / (2.0 * kHz) - 1;
    std::uint8_t clock = 1;
    // The divisor is sent as one byte, so slow speeds need the 12 MHz base that the divide-by-five
    // prescaler makes. At 100 kHz the first result is 299, and the second is 59 with clock 5.
    if (highSpeed(l) && ideal > 256) {
        ideal = 12'000.0 / (2.0 * kHz) - 1;
        clock = 5;
    }
    // Rounding the divisor up aims at a rate no faster than asked: 7,000 kHz from 60,000 gives
    // 3.29, hence 4 and 6,000 kHz. The tiny subtraction keeps floating-point noise from turning an
    // exact 9 into 10.
    const double wanted = std::ceil(ideal - 1e-9);
    // The last entry of that clock whose divisor does not pass the ideal one.
    std::size_t index = 0;
    for (std::size_t i = 0; i < l.m.speeds.size(); ++i)
        if (l.m.speeds[i].clock == clock && l.m.speeds[i].divisor <= wanted)
            index = i;
    // Entry 0 is never chosen, even when the search above found nothing.
    index = std::clamp<std::size_t>(index, 1, l.m.speeds.size() - 1);
    const SpeedEntry &entry = l.m.speeds[index];
    // 0x8B turns the divide-by-five prescaler on and 0x8A turns it off. Chips without high speed
    // lack the prescaler, so neither command is sent to them.
    if (highSpeed(l))
        put(l, {static_cast<std::uint8_t>(entry.clock == 5 ? 0x8B : 0x8A)});
    put(l, {0x86, entry.divisor, 0x00});
    if (writeOut(l) != kOk) {
        std::fprintf(stderr, "Ee(A1). Unable to write to emulator.\n");
        return kInvalidFrequency;
    }
    // The index is recorded after the write succeeds, so getSpeed keeps reporting the previous
    // entry when programming the chip fails.
    l.m.chosenIndex = l.m.speedIndex = index;
    return kOk;
}

// Queues the pin levels that undo wireDisconnect. The second disconnect signal is high bit 0 on an
// FT2232H and low bit 7 elsewhere, hence the two branches.
void gpioConnect(Link &l)
{
    std::uint8_t low = static_cast<std::uint8_t>(l.m.gpioLow & ~kLowDisconnect6);
    if (ft2232h(l)) {
        setLow(l, low);
        setHigh(l, static_cast<std::uint8_t>((l.m.gpioHigh & ~kHighDisconnect) | kHighConnected));
    } else {
        setLow(l, static_cast<std::uint8_t>(low & ~kLowDisconnect7));
    }
}

void clearLowBit7(Link &l)
{
    if (ft2232h(l))
        setHigh(l, static_cast<std::uint8_t>(l.m.gpioHigh & ~kHighDisconnect));
    else
        setLow(l, static_cast<std::uint8_t>(l.m.gpioLow & ~kLowDisconnect7));
}

// The count must be 1 to 256, because the command carries it less one in a single byte. Opcode
// 0x19 just clocks the ones out, while 0x39 also reads back as many bytes, which the caller must
// include in its expected length.
void ones(Link &l, std::uint8_t opcode, std::size_t bytes)
{
    put(l, {opcode, static_cast<std::uint8_t>(bytes - 1), 0x00});
    l.m.commands.insert(l.m.commands.end(), bytes, 0xFF);
}

// --- JTAG: instruction and data scans on the chain (4-bit IRs assumed for
// the TAPs in BYPASS). The TAP starts and ends in Run-Test/Idle.
constexpr unsigned kIrLength = 4;
// The 4-bit JTAG-DP instructions. Their width has to agree with kIrLength, since shiftIr places
// them in the chain by that step.
constexpr std::uint32_t kIrAbort = 0x8, kIrDpacc = 0xA, kIrApacc = 0xB, kIrIdcode = 0xE;
constexpr std::uint8_t kJtagOk = 2, kJtagWait = 1;

// Shifts `bits` bits of `out` (LSB first) through Shift-xR, the last with
// the move to Exit1; reads what comes out when `reading`. Record: one
// response byte per chunk of up to 8 bits, then one for the last bit.
void shiftBits(Link &l, std::uint64_t out, unsigned bits, bool reading, std::vector<std::uint8_t> &chunks)
{
    // The bit count must be 1 to 64. A 35-bit scan gives chunks of 8, 8, 8, 8 and 2, then the
    // final single bit: six commands and, when reading, six response bytes.
    chunks.clear();
    unsigned done = 0;
    while (done + 1 < bits) {
        const unsigned n = std::min(8u, bits - 1 - done);
        put(l, {static_cast<std::uint8_t>(reading ? 0x3B : 0x1B), static_cast<std::uint8_t>(n - 1),
                static_cast<std::uint8_t>(out >> done)});
        chunks.push_back(static_cast<std::uint8_t>(n));
        done += n;
    }
    // The last bit cannot travel with the others, because TMS has to rise on the same clock to
    // leave the shift state. The TMS command carries that data bit in bit 7 and the TMS level in
    // bit 0.
    const bool last = (out >> done) & 1;
    put(l,
        {static_cast<std::uint8_t>(reading ? 0x6B : 0x4B), 0x00, static_cast<std::uint8_t>((last ? 0x80 : 0) | 0x01)});
    chunks.push_back(1);
}

// Puts the bits read by shiftBits together again, LSB first.
std::uint64_t gatherBits(const std::vector<std::uint8_t> &raw, const std::vector<std::uint8_t> &chunks)
{
    // For chunks of 8 and 2 with responses 0x34 and 0x80, the second byte shifts down to 2 and
    // lands at bit 8, giving 0x234.
    std::uint64_t value = 0;
    unsigned at = 0;
    for (std::size_t i = 0; i < chunks.size() && i < raw.size(); ++i) {
        // LSB-first bit reads arrive at the top of the byte.
        const std::uint64_t part = static_cast<std::uint8_t>(raw[i] >> (8 - chunks[i]));
        value |= part << at;
        at += chunks[i];
    }
    return value;
}

// Each step is seven clocks with TMS low, which keeps the TAP in Run-Test/Idle. An idle count of 4
// therefore adds 28 clocks, giving an access time to finish before the next scan asks for its
// result.
void idleClocks(Link &l, bool shiftDrEnd)
{
    for (std::uint32_t i = 0; i < l.m.idleCycles; ++i)
        put(l, {0x4B, 0x06, 0x00});
    if (shiftDrEnd)
        put(l, {0x4B, 0x06, 0x10});
}

// Loads `instruction` into `tap` (the others get BYPASS) unless it is there.
void shiftIr(Link &l, std::uint32_t tap, std::uint32_t instruction)
{
    if (l.m.lastIr == instruction)
        return;
    const unsigned taps = std::max<unsigned>(l.record.tapCount, 1);
    // The bits go out lowest first and the first ones travel furthest, so TAP 0 is the one nearest
    // TDO. With two TAPs and DPACC for TAP 1, the value is 0xAF: BYPASS for TAP 0 in the low
    // nibble, 0xA above it.
    std::uint64_t out = 0;
    for (unsigned t = 0; t < taps; ++t)
        out |= static_cast<std::uint64_t>(t == tap ? instruction : 0xF) << (kIrLength * t);
    put(l, {0x4B, 0x03, 0x03}); // Select-DR, Select-IR, Capture-IR, Shift-IR
    std::vector<std::uint8_t> chunks;
    shiftBits(l, out, kIrLength * taps, false, chunks);
    put(l, {0x4B, 0x01, 0x01}); // Update-IR, Run-Test/Idle
    // Anything that resets the TAPs changes their instruction behind this cache, so it must also
    // store 0xFFFFFFFF here, which matches no instruction and forces the next load.
    l.m.lastIr = instruction;
}

// A data scan put into the command buffer: how to find its bits among the
// bytes the exchange reads back.
struct QueuedScan {
    std::vector<std::uint8_t> chunks;
    unsigned before = 0; // bypass bits of the TAPs nearer TDO
    unsigned bits = 0;
};

// Puts one data scan of `bits` bits for `tap` (one bypass bit for each other
// TAP) into the command buffer without exchanging it.
void queueScanDr(Link &l, std::uint32_t tap, std::uint64_t out, unsigned bits, QueuedScan &scan)
{
    // A tap count of 0, as before the chain has been counted, is treated as a single TAP.
    const unsigned taps = std::max<unsigned>(l.record.tapCount, 1);
    scan.before = tap;
    scan.bits = bits;
    put(l, {0x4B, 0x02, 0x01}); // Select-DR, Capture-DR, Shift-DR
    // Each other TAP adds one bypass bit, and those nearer TDO come first. With three TAPs and tap
    // 1, a 35-bit scan becomes 37 bits with the value moved up by one; exchangeScans moves the
    // captured bits back down.
    shiftBits(l, out << scan.before, bits + taps - 1, true, scan.chunks);
    put(l, {0x4B, 0x01, 0x01}); // Update-DR, Run-Test/Idle
    idleClocks(l, false);
}

// Exchanges the command buffer and answers the bits each queued scan captured.
ProbeResult exchangeScans(Link &l, const std::vector<QueuedScan> &scans, std::vector<std::uint64_t> &in)
{
    // One response byte arrives per chunk, whatever its width, so the expected length is the
    // number of chunks and not the number of bits divided by eight.
    std::size_t reads = 0;
    for (const QueuedScan &scan : scans)
        reads += scan.chunks.size();
    put(l, {0x87});
    std::vector<std::uint8_t> raw;
    // The buffer is emptied before the exchange, so a failure leaves no half-used scans behind for
    // the next call. The clear() gives the moved-from vector a defined state.
    const std::vector<std::uint8_t> commands = std::move(l.m.commands);
    l.m.commands.clear();
    if (const char *error = mpsse::exchange(l.library, l.slot, commands, raw, reads)) {
        std::fprintf(stderr, "%s\n", error);
        return kTransferError;
    }
    in.clear();
    std::size_t at = 0;
    for (const QueuedScan &scan : scans) {
        const std::vector<std::uint8_t> bytes(raw.begin() + static_cast<std::ptrdiff_t>(at),
                                              raw.begin() + static_cast<std::ptrdiff_t>(at + scan.chunks.size()));
        at += scan.chunks.size();
        // Drops the bypass bits of TAPs further from TDO. A full 64-bit scan needs its own case,
        // because shifting a 64-bit value by 64 is undefined.
        const std::uint64_t mask = scan.bits >= 64 ? ~0ull : (1ull << scan.bits) - 1;
        in.push_back((gatherBits(bytes, scan.chunks) >> scan.before) & mask);
    }
    return kOk;
}

// One data scan, exchanged at once; answers the bits the TAP captured.
ProbeResult scanDr(Link &l, std::uint32_t tap, std::uint64_t out, unsigned bits, std::uint64_t &in)
{
    std::vector<QueuedScan> scans(1);
    // An instruction load queued by shiftIr just before is still in the buffer and goes out ahead
    // of this scan in the same exchange.
    queueScanDr(l, tap, out, bits, scans[0]);
    std::vector<std::uint64_t> captured;
    if (ProbeResult status = exchangeScans(l, scans, captured); status != kOk)
        return status;
    in = captured[0];
    return kOk;
}

// A DPACC/APACC scan: RnW and A[3:2], then the data; the answer's
// acknowledge (OK/FAULT counts as OK) and the data captured.
ProbeResult accessScan(Link &l, std::uint32_t tap, std::uint8_t request, std::uint32_t value, std::uint32_t &captured)
{
    shiftIr(l, tap, reg::request::isAp(request) ? kIrApacc : kIrDpacc);
    // The bit that tells AP from DP is not sent, since the instruction register makes that choice.
    // Writing 5 with request 0x04 gives 5 << 3 | 2, which is 0x2A.
    const std::uint64_t out = static_cast<std::uint64_t>(value) << 3 | ((request >> 1) & 0x7);
    std::uint64_t in = 0;
    if (ProbeResult status = scanDr(l, tap, out, 35, in); status != kOk)
        return status;
    // A scan captures the outcome of the access before it, so this value and acknowledge belong to
    // the previous scan. That is why jtagRead and jtagWrite follow each access with an RDBUFF
    // scan.
    captured = static_cast<std::uint32_t>(in >> 3);
    const std::uint8_t ack = in & 7;
    // A WAIT answer is reported as a fault like any other value; nothing is retried at this level.
    return ack == kJtagOk ? ProbeResult(kOk) : ProbeResult(kWireAckFault);
}

ProbeResult jtagRead(Link &l, std::uint32_t tap, std::uint8_t request, std::uint32_t &value)
{
    std::uint32_t ignored = 0;
    if (!reg::request::isAp(request) && (request & 0x0C) == 0) {
        // The DP's identification under JTAG is the TAP's IDCODE.
        shiftIr(l, tap, kIrIdcode);
        // An IDCODE scan is plain 32-bit data with no acknowledge in it, so the status here tells
        // of the USB exchange alone.
        std::uint64_t in = 0;
        const ProbeResult status = scanDr(l, tap, 0, 32, in);
        value = static_cast<std::uint32_t>(in);
        return status;
    }
    if (ProbeResult status = accessScan(l, tap, request, 0, ignored); status != kOk)
        return status;
    // The data comes with the next scan: RDBUFF.
    if (ProbeResult status = accessScan(l, tap, kRdBuff, 0, value); status != kOk)
        return status;
    if (request == kCtrlStatRead)
        l.m.lastCtrlStat = value;
    return kOk;
}

ProbeResult jtagWrite(Link &l, std::uint32_t tap, std::uint8_t request, std::uint32_t value)
{
    std::uint32_t ignored = 0;
    if (!reg::request::isAp(request) && (request & 0x0C) == 0) {
        // ABORT: DAPABORT through the ABORT instruction; the sticky clears
        // become a CTRL/STAT write (JTAG-DPs clear them there).
        if (value & 1) {
            // The 35-bit layout is the same as for an access, so the 1 shifted by three is data
            // bit 0 with the low three bits zero. The captured bits are not examined.
            shiftIr(l, tap, kIrAbort);
            std::uint64_t in = 0;
            return scanDr(l, tap, static_cast<std::uint64_t>(1) << 3, 35, in);
        }
        // Moves ABORT bits 1 and 2 to CTRL/STAT bits 4 and 5, and ABORT bit 4 to bit 1. A value of
        // 0x1E gives 0x32.
        const std::uint32_t flags = ((value >> 1) & 0x3) << 4 | ((value >> 4) & 1) << 1;
        request = reg::CtrlStat::kWrite;
        // The last CTRL/STAT value read is merged in so that the power-up requests stay set;
        // writing the flags alone would drop them.
        value = flags | l.m.lastCtrlStat;
    }
    if (ProbeResult status = accessScan(l, tap, request, value, ignored); status != kOk)
        return status;
    // The write's own acknowledge shows on the next scan.
    return accessScan(l, tap, kRdBuff, 0, ignored);
}

// A run of DRW accesses under JTAG: the APACC scans (and the closing RDBUFF
// scan, which brings the last read's data and the last write's acknowledge)
// go out in as few exchanges as the command buffer allows. A read's data
// arrives with the next scan. Every acknowledge must be OK, as for single
// accesses.
constexpr std::size_t kScanBatchBytes = 1024 - 128;

ProbeResult jtagRepeat(Link &l, std::uint32_t tap, std::uint8_t request, std::span<const std::uint32_t> out,
                       std::span<std::uint32_t> in)
{
    // The direction comes from the request, and the span for the other direction may be empty
    // because it is not touched.
    const bool reading = reg::request::isRead(request);
    const std::size_t count = reading ? in.size() : out.size();
    std::vector<QueuedScan> scans;
    std::vector<std::uint64_t> captured;
    std::size_t issued = 0; // scans sent so far, the RDBUFF scan last
    std::size_t collected = 0;
    // There are count + 1 scans, the extra one being RDBUFF. Three reads give four scans: the data
    // of scan 0 is ignored, scans 1 to 3 fill in[0] to in[2]. Both counters run across batches, so
    // a batch border does not disturb this pairing.
    while (issued <= count) {
        scans.clear();
        // The limit is tested before a scan is added, so the last one may pass it. The 128 bytes
        // held back cover that: with one TAP and an idle count of 4 a scan takes 36 bytes, an
        // instruction change 12 more, and 0x87 one.
        while (issued <= count && l.m.commands.size() < kScanBatchBytes) {
            const bool last = issued == count;
            const std::uint8_t scanRequest = last ? kRdBuff : request;
            shiftIr(l, tap, reg::request::isAp(scanRequest) ? kIrApacc : kIrDpacc);
            const std::uint32_t value = !last && !reading ? out[issued] : 0;
            scans.emplace_back();
            queueScanDr(l, tap, static_cast<std::uint64_t>(value) << 3 | ((scanRequest >> 1) & 0x7), 35, scans.back());
            ++issued;
        }
        if (ProbeResult status = exchangeScans(l, scans, captured); status != kOk)
            return status;
        for (std::uint64_t bits : captured) {
            // Stops at the first bad acknowledge. Words stored before that point stay in the
            // caller's span, but later scans of the same batch have already run on the target.
            if ((bits & 7) != kJtagOk)
                return kWireAckFault;
            // Scan n carries the data of read n - 1.
            if (reading && collected > 0)
                in[collected - 1] = static_cast<std::uint32_t>(bits >> 3);
            ++collected;
        }
    }
    return kOk;
}

ProbeResult noLibrary(const char *what)
{
    std::fprintf(stderr, "Ws: quiver FTDI - Fatal error - FTDI library absent when %s\n", what);
    return kZeroPacketSize;
}

} // namespace

ProbeResult FtdiDriver::setSpeed(ProbeRecord &record, std::uint32_t hz)
{
    auto l = linkOf(record);
    if (!l)
        return kProbeNotOpen;
    return setClock(*l, hz);
}

ProbeResult FtdiDriver::getSpeed(ProbeRecord &record, std::uint32_t &hz)
{
    // Reports the rate of the table entry in use, which may differ from the rate requested.
    // Without an open probe or a filled table the answer is 0, still with an OK status.
    hz = 0;
    auto l = linkOf(record);
    if (l && l->m.speedIndex < l->m.speeds.size())
        hz = l->m.speeds[l->m.speedIndex].kHz * 1000;
    return kOk;
}

// The TAP number matters under JTAG alone; SWD has a single target here. The direction bit is
// forced to read, so callers may pass either form of the request.
ProbeResult FtdiDriver::readDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t &value)
{
    auto l = linkOf(record);
    if (!l)
        return noLibrary("submitting DP/AP read");
    if (record.jtag()) {
        begin(*l);
        return jtagRead(*l, tap, reg::request::asRead(request), value);
    }
    if (!record.swd())
        return kWireNotConnected;
    begin(*l);
    request = reg::request::asRead(request);
    if (ProbeResult status = swdRead(*l, request); status != kOk)
        return status;
    // An AP read is posted: its data comes with the RDBUFF read after it.
    if (reg::request::isAp(request))
        if (ProbeResult status = swdRead(*l, kRdBuff); status != kOk)
            return status;
    if (ProbeResult status = flush(*l); status != kOk)
        return status;
    // The last result is the right one in both cases: the DP read itself, or the RDBUFF read after
    // an AP read, whose own data is that of an earlier access. The value is stored even when
    // outcome() reports a fault, so callers must check the status before using it.
    value = l->m.results.back().value;
    return outcome(*l);
}

ProbeResult FtdiDriver::writeDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t value)
{
    auto l = linkOf(record);
    if (!l)
        return kZeroPacketSize;
    if (record.jtag()) {
        begin(*l);
        return jtagWrite(*l, tap, reg::request::asWrite(request), value);
    }
    if (!record.swd())
        return kWireNotConnected;
    begin(*l);
    // Queued, then flushed at once, so the status returned covers this write's own acknowledge.
    if (ProbeResult status = swdWrite(*l, reg::request::asWrite(request), value); status != kOk)
        return status;
    if (ProbeResult status = flush(*l); status != kOk)
        return status;
    return outcome(*l);
}

ProbeResult FtdiDriver::repeatRead(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                                   std::span<std::uint32_t> words)
{
    if (words.empty() || request != reg::Drw::kRead)
        return kBlockUnsupported;
    auto l = linkOf(record);
    if (!l)
        return kZeroPacketSize;
    if (record.jtag()) {
        begin(*l);
        return jtagRepeat(*l, tap, request, {}, words);
    }
    if (!record.swd())
        return kWireNotConnected;
    begin(*l);
    // count + 1 reads: each returns the word before it, RDBUFF the last.
    for (std::size_t i = 0; i < words.size(); ++i)
        if (ProbeResult status = swdRead(*l, request); status != kOk)
            return status;
    if (ProbeResult status = swdRead(*l, kRdBuff); status != kOk)
        return status;
    if (ProbeResult status = flush(*l); status != kOk)
        return status;
    // Result 0 holds data from before the run and is skipped. For three words there are four
    // results, and words[0] to words[2] come from results 1 to 3.
    for (std::size_t i = 0; i < words.size() && i + 1 < l->m.results.size(); ++i)
        words[i] = l->m.results[i + 1].value;
    return outcome(*l);
}

ProbeResult FtdiDriver::repeatWrite(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                                    std::span<const std::uint32_t> words)
{
    if (words.empty() || request != reg::Drw::kWrite)
        return kBlockUnsupported;
    auto l = linkOf(record);
    if (!l)
        return kZeroPacketSize;
    if (record.jtag()) {
        begin(*l);
        return jtagRepeat(*l, tap, request, words, {});
    }
    if (!record.swd())
        return kWireNotConnected;
    begin(*l);
    // swdWrite flushes by itself when the buffer fills, so a run may be longer than the buffer.
    // Acknowledge faults do not stop it; the first one is reported after the last word has gone
    // out.
    for (std::uint32_t word : words)
        if (ProbeResult status = swdWrite(*l, request, word); status != kOk)
            return status;
    if (ProbeResult status = flush(*l); status != kOk)
        return status;
    return outcome(*l);
}

// Under JTAG each entry is exchanged before the next is taken from the source, so an error ends
// the run at that entry. Under SWD entries are queued and sent in bulk, so later ones may already
// have run when a fault is found.
ProbeResult FtdiDriver::startTransfers(ProbeRecord &record, std::uint32_t core, TransferSource &source,
                                       std::span<std::uint32_t> out, std::uint32_t &wordsRead)
{
    wordsRead = 0;
    auto l = linkOf(record);
    if (!l)
        return kZeroPacketSize;
    if (record.jtag()) {
        // Under JTAG a core is a TAP: SELECT keeps AP 0, each access is its own scan pair.
        begin(*l);
        QueuedTransfer entry;
        while (source.next(entry)) {
            // The mask ignores the address bits 2 and 3, so a result above 3 means something is
            // set in the high nibble. 0x0F gives 3 and passes, while 0x1B gives 0x13 and is
            // refused.
            if ((entry.request & 0xF3) > 3) {
                std::fprintf(stderr, "ProbeFTDI_CMStartTransfers: Fatal error - queued request was 0x%X\n",
                             static_cast<unsigned>(entry.request));
                return kMalformedEntry;
            }
            const std::uint8_t request = entry.request & 0x0F;
            if (reg::request::isAp(request) && record.lastCoreIndex != core) {
                if (ProbeResult status = jtagWrite(*l, core, kSelectWrite, 0); status != kOk)
                    return status;
                // Updated after the write succeeds, so a failed SELECT is tried again by the next
                // AP access.
                record.lastCoreIndex = static_cast<std::uint16_t>(core);
            }
            std::uint32_t value = 0;
            const ProbeResult status = reg::request::isRead(request) ? jtagRead(*l, core, request, value)
                                                                     : jtagWrite(*l, core, request, entry.value);
            if (status != kOk)
                return status;
            // Reads beyond the caller's span are still performed, for their effect on the target,
            // and their values dropped.
            if (reg::request::isRead(request) && wordsRead < out.size())
                out[wordsRead++] = value;
        }
        return kOk;
    }
    if (!record.swd())
        return kWireNotConnected;
    begin(*l);
    std::vector<std::size_t> readAt; // result index of each read the caller gets
    QueuedTransfer entry;
    while (source.next(entry)) {
        const std::uint8_t kind = entry.request & 0xF3;
        if (kind > 3) {
            std::fprintf(stderr, "ProbeFTDI_CMStartTransfers: Fatal error - queued request was 0x%X\n",
                         static_cast<unsigned>(entry.request));
            // Entries queued before the bad one would otherwise stay in the buffer and go out with
            // the next call. Any that an earlier flush sent have already taken effect.
            dropBuffer(*l);
            return kMalformedEntry;
        }
        const std::uint8_t request = entry.request & 0x0F;
        ProbeResult status = kOk;
        if (reg::request::isAp(request) && record.lastCoreIndex != core) {
            // Under SWD the core number goes into the SELECT value. DP accesses need no such
            // selection and skip it.
            status = swdWrite(*l, kSelectWrite, reg::Select::value(core));
            record.lastCoreIndex = static_cast<std::uint16_t>(core);
        }
        if (status == kOk && reg::request::isRead(request)) {
            status = swdRead(*l, request);
            // The caller gets each read's own word: an AP read's comes with RDBUFF.
            if (status == kOk && reg::request::isAp(request))
                status = swdRead(*l, kRdBuff);
            // The position the newest pending record will have among the results. A first AP read
            // queues two records, so its index is 0 + 2 - 1 = 1, the RDBUFF answer. A flush moves
            // records from pending to results and leaves the sum unchanged.
            readAt.push_back(l->m.results.size() + l->m.pending.size() - 1);
        } else if (status == kOk) {
            status = swdWrite(*l, request, entry.value);
        }
        if (status != kOk)
            return status;
    }
    if (ProbeResult status = flush(*l); status != kOk)
        return status;
    // Values are copied before the status is worked out, so wordsRead counts delivered words even
    // when the call then returns a fault.
    for (std::size_t i = 0; i < readAt.size() && i < out.size(); ++i) {
        out[i] = l->m.results[readAt[i]].value;
        ++wordsRead;
    }
    return outcome(*l);
}

ProbeResult FtdiDriver::clearErrors(ProbeRecord &record, std::uint32_t tap, std::uint32_t &before, std::uint32_t &after)
{
    before = after = 0;
    if (!linkOf(record))
        return kZeroPacketSize;
    std::uint32_t ctrlStat = 0;
    ProbeResult status = readDpAp(record, tap, kCtrlStatRead, ctrlStat);
    // All ones is what a data line nobody drives tends to read as, so it is treated like a failed
    // read and the wire is connected again.
    if (status != kOk || ctrlStat == 0xFFFFFFFF) {
        std::uint32_t id = 0;
        status = record.jtag() ? jtagConnect(record, 0) : swdConnect(record, 0, 0, 0, id);
        if (status == kOk && record.jtag())
            status = readId(record, tap, id);
        if (status != kOk)
            return status;
        // Back on the wire: clear, power up and check the AP answers.
        (void)writeDpAp(record, tap, reg::Abort::kWrite, reg::Abort::kAll); // the reads below tell
        (void)writeDpAp(record, tap, reg::CtrlStat::kWrite, reg::CtrlStat::kPowerUp);
        // The AP is touched only when both power domains acknowledge, since AP accesses fail while
        // the debug port is unpowered.
        if (readDpAp(record, tap, kCtrlStatRead, ctrlStat) == kOk &&
            (ctrlStat & reg::CtrlStat::kPowerCheckMask) == reg::CtrlStat::kPoweredUp) {
            // A TAP number past the core table uses the last entry instead of reading outside it.
            const std::size_t position = std::min<std::size_t>(tap, record.cores.size() - 1);
            const std::uint32_t ap = record.cores[position].apIndex;
            std::uint32_t value = 0;
            (void)writeDpAp(record, tap, kSelectWrite, reg::Select::of<reg::Idr>(ap));
            (void)readDpAp(record, tap, reg::Idr::kRead, value);
            (void)writeDpAp(record, tap, kSelectWrite, reg::Select::value(ap, 0));
            // The reconnect may have lost the transfer settings, so the core's saved CSW is
            // written back. A saved value of 0 means none is known, and a word-sized default is
            // built instead.
            const std::uint32_t csw = record.cores[position].csw != 0
                                          ? record.cores[position].csw
                                          : (reg::Csw::prot(0x23) & reg::Csw::kConfigureKeep) | reg::Csw::kSizeWord;
            (void)writeDpAp(record, tap, reg::Csw::kWrite, csw);
            (void)readDpAp(record, tap, reg::Csw::kRead, value);
        }
    }
    // Read again after any recovery, so `before` describes the state found now and not the one
    // that triggered the reconnect.
    if (ProbeResult read = readDpAp(record, tap, kCtrlStatRead, before); read != kOk)
        return read;
    after = before;
    // The SWD branch masks out ABORT bit 0, so the flags are cleared without also aborting an AP
    // transfer. The JTAG branch writes ones to the flags to clear them and repeats the power-up
    // bits it just read to keep them.
    if (before & reg::CtrlStat::kStickyErrorsAndWData) {
        // Under SWD ABORT clears the sticky flags; writing CTRL/STAT would also
        // drop the power-up requests.
        status = record.swd() ? writeDpAp(record, tap, reg::Abort::kWrite, reg::Abort::kAll & ~1u)
                              : writeDpAp(record, tap, reg::CtrlStat::kWrite,
                                          reg::CtrlStat::kStickyErrorsAndWData | (before & reg::CtrlStat::kPowerUp));
        if (status != kOk)
            return status;
        return readDpAp(record, tap, kCtrlStatRead, after);
    }
    return kOk;
}

ProbeResult FtdiDriver::countTaps(ProbeRecord &record, std::uint32_t &taps)
{
    std::vector<std::uint32_t> ids;
    const ProbeResult status = scanIds(record, taps, ids);
    // Under JTAG this is where the chain length is stored for later scans; scanIds alone leaves
    // tapCount as it was. Under SWD scanIds has already filled these fields.
    if (status == kOk && record.jtag()) {
        record.tapCount = static_cast<std::uint8_t>(taps);
        if (taps > 0)
            record.coresConfigured = 1;
    }
    return status;
}

ProbeResult FtdiDriver::scanIds(ProbeRecord &record, std::uint32_t &taps, std::vector<std::uint32_t> &ids)
{
    taps = 0;
    ids.clear();
    auto l = linkOf(record);
    if (!l)
        return noLibrary("configuring core");
    if (!record.wireInitialized)
        return kWireNotConnected;
    if (record.swd()) {
        std::uint32_t id = 0;
        const ProbeResult status = readDpAp(record, 0, kDpidrRead, id);
        // SWD cannot count a chain, so a count already in the record is kept and 0 becomes 1. Each
        // entry of the list gets the same DPIDR value.
        taps = record.tapCount ? record.tapCount : 1;
        ids.assign(taps, id);
        record.tapCount = static_cast<std::uint8_t>(taps);
        record.coresConfigured = 1;
        return status;
    }
    begin(*l);
    // Every TAP to BYPASS: 256 ones through the instruction registers.
    put(*l, {0x4B, 0x04, 0x06}); // Run-Test/Idle, Select-DR, Select-IR, Capture-IR, Shift-IR
    // Two blocks of 16 bytes make the 256 ones, enough for 64 TAPs with 4-bit instructions. This
    // opcode reads as well, so 32 bytes of no interest come back ahead of the identification data.
    for (int half = 0; half < 2; ++half)
        ones(*l, 0x39, 16);
    // Five clocks with TMS high reach Test-Logic-Reset from any TAP state, here from Shift-IR.
    put(*l, {0x4B, 0x04, 0x1F}); // Test-Logic-Reset: every TAP selects IDCODE
    put(*l, {0x4B, 0x03, 0x02}); // Run-Test/Idle, Select-DR, Capture-DR, Shift-DR
    // The ones pushed in follow the IDCODEs out again, so the first word of all ones marks the end
    // of the chain. Eight words set the longest chain that can be listed.
    ones(*l, 0x39, 32);          // eight words of the data chain
    put(*l, {0x4B, 0x02, 0x03}); // Exit1-DR, Update-DR, Run-Test/Idle
    put(*l, {0x87});
    std::vector<std::uint8_t> in;
    const std::vector<std::uint8_t> out = std::move(l->m.commands);
    l->m.commands.clear();
    if (const char *error = mpsse::exchange(l->library, l->slot, out, in, 64)) {
        std::fprintf(stderr, "%s\n", error);
        return kTransferError;
    }
    record.tapState = TapState::RunTestIdle;
    l->m.lastIr = 0xFFFFFFFF; // Test-Logic-Reset put IDCODE in every TAP
    for (std::size_t w = 0; w < 8; ++w) {
        // Skips the 32 bytes read during the instruction shift. Word w lines up with TAP w as long
        // as each TAP before it supplies a 32-bit IDCODE.
        const std::uint8_t *b = in.data() + 32 + 4 * w;
        const std::uint32_t word = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        if (word == 0xFFFFFFFF)
            break;
        ids.push_back(word);
    }
    taps = static_cast<std::uint32_t>(ids.size());
    return kOk;
}

ProbeResult FtdiDriver::readId(ProbeRecord &record, std::uint32_t tap, std::uint32_t &id)
{
    id = 0;
    if (record.jtag()) {
        std::uint32_t taps = 0;
        std::vector<std::uint32_t> ids;
        const ProbeResult status = scanIds(record, taps, ids);
        // A TAP number beyond the chain leaves the id at 0 with an OK status, so callers should
        // test the id as well.
        if (status == kOk && tap < ids.size())
            id = ids[tap];
        return status;
    }
    return readDpAp(record, tap, kDpidrRead, id);
}

ProbeResult FtdiDriver::wireDisconnect(ProbeRecord &record)
{
    auto l = linkOf(record);
    // The record is marked disconnected before the link is checked, so this holds even when the
    // probe is already gone, which counts as success.
    record.wireProtocol = WireProtocol::None;
    record.wireInitialized = 0;
    if (!l)
        return kOk;
    begin(*l);
    if (ft2232h(*l)) {
        setLow(*l, static_cast<std::uint8_t>(l->m.gpioLow | kLowDisconnect6));
        setHigh(*l, static_cast<std::uint8_t>((l->m.gpioHigh | kHighDisconnect) & ~kHighConnected));
    } else {
        setLow(*l, static_cast<std::uint8_t>(l->m.gpioLow | kLowDisconnect6 | kLowDisconnect7));
    }
    return writeOut(*l);
}

ProbeResult FtdiDriver::jtagConnect(ProbeRecord &record, std::uint32_t)
{
    auto l = linkOf(record);
    if (!l)
        return kProbeNotOpen;
    begin(*l);
    // Comes before the connect sequence is queued, because setClock sends the whole buffer and the
    // sequence should run at the new rate.
    if (ProbeResult status = setClock(*l, kConnectHz); status != kOk)
        return status;
    record.wireProtocol = WireProtocol::Jtag;
    // Stays 0 until the full sequence has been written, and scanIds refuses to work while it is.
    // Success here means the bytes went out; whether a TAP answers shows at the first scan.
    record.wireInitialized = 0;
    l->m.idleCycles = kConnectIdleCycles;
    l->m.lastIr = 0xFFFFFFFF;
    gpioConnect(*l);
    ones(*l, 0x19, 9); // line reset
    drive(*l);
    // Two bytes, sent LSB first, form the 16-bit switch sequence 0xE73C. The ones before and after
    // it put the port in a known state on either side of the switch.
    put(*l, {0x19, 0x01, 0x00, 0x3C, 0xE7}); // SWD to JTAG
    put(*l, {0x4B, 0x04, 0x1F});             // Test-Logic-Reset
    ones(*l, 0x19, 7);
    put(*l, {0x4B, 0x04, 0x1F});
    put(*l, {0x4B, 0x00, 0x00}); // Run-Test/Idle, where every scan starts
    record.tapState = TapState::RunTestIdle;
    if (writeOut(*l) != kOk)
        return kProbeFailure;
    record.wireInitialized = 1;
    return kOk;
}

ProbeResult FtdiDriver::swdConnect(ProbeRecord &record, std::uint32_t, std::uint32_t, std::uint32_t,
                                   std::uint32_t &dpidr)
{
    dpidr = 0;
    auto l = linkOf(record);
    if (!l)
        return kProbeNotOpen;
    // Has to be set before the DPIDR read below, since readDpAp chooses its protocol from the
    // record.
    record.wireProtocol = WireProtocol::Swd;
    record.wireInitialized = 0;
    l->m.idleCycles = kConnectIdleCycles;
    // Attempts 0 and 1 use the first switch sequence and attempts 2 to 4 the second. Each repeats
    // the clock, pin and reset steps from the start, because a failed try leaves the target's
    // state unknown.
    for (int attempt = 0; attempt < kSwdConnectAttempts; ++attempt) {
        begin(*l);
        if (ProbeResult status = setClock(*l, kConnectHz); status != kOk)
            return status;
        gpioConnect(*l);
        release(*l);
        ones(*l, 0x19, 9); // 72 ones: line reset
        drive(*l);
        // JTAG to SWD: the current sequence first, the older one after.
        const std::uint16_t sequence = attempt < 2 ? 0xE79E : 0xEDB6;
        put(*l, {0x19, 0x01, 0x00, static_cast<std::uint8_t>(sequence), static_cast<std::uint8_t>(sequence >> 8)});
        ones(*l, 0x19, 7);           // line reset
        put(*l, {0x13, 0x07, 0x00}); // eight idle clocks
        clearLowBit7(*l);
        // Sent separately from the DPIDR read. A write error means the probe itself has failed and
        // ends the connect, while a silent target leads to another attempt.
        if (writeOut(*l) != kOk)
            return kProbeFailure;
        std::uint32_t id = 0;
        // DPIDR is the first access because SWD requires that read after a line reset before
        // others are accepted. A valid acknowledge and parity are the proof of connection; the
        // value itself is not judged.
        if (readDpAp(record, 0, kDpidrRead, id) == kOk) {
            dpidr = id;
            record.wireInitialized = 1;
            return kOk;
        }
    }
    return kProbeFailure;
}

// Not offered by MPSSE probes.
ProbeResult FtdiDriver::setIdleCycles(ProbeRecord &, std::uint32_t)
{
    // The connect calls set the idle count themselves, so a caller's value is refused and not
    // stored.
    return kUnsupported;
}
ProbeResult FtdiDriver::holdReset(ProbeRecord &, std::uint32_t, std::uint32_t &)
{
    return kUnsupported;
}
ProbeResult FtdiDriver::timedReset(ProbeRecord &, std::uint32_t, std::uint32_t &)
{
    return kUnsupported;
}
ProbeResult FtdiDriver::version(ProbeRecord &, std::string &, std::vector<std::uint32_t> &)
{
    return kUnsupported;
}

} // namespace quiver::drivers
