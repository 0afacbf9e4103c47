/*
 * Models a debug port that can be reached over SWD or JTAG. Bits on the data line pass through
 * lineBit, which decides which wire protocol is active and whether a line reset was seen. An SWD
 * transaction first goes to acknowledge, which can refuse it, and then to complete; a JTAG scan is
 * a jtagCapture followed by a jtagUpdate. Both routes end in perform and share SELECT, RDBUFF and
 * the sticky flags. Call complete only after acknowledge returned Ok, because complete checks
 * neither the line state nor the sticky flags.
 */
#include "tests/targetsim/debug_port.h"

namespace TargetSim {

namespace {
constexpr uint32_t kCtrlWritable = 0x5C000F0D | CtrlStat::CDbgRstReq;
constexpr uint16_t kJtagToSwd = 0xE79E;
constexpr uint16_t kSwdToJtag = 0xE73C;
constexpr uint16_t kLegacyJtagToSwd = 0xEDB6;
} // namespace

DebugPort::DebugPort(const DebugPortConfig &config, std::vector<AccessPort *> aps, AccessLog &log, FaultPlan &faults)
    : config_(config), aps_(std::move(aps)), log_(log), faults_(faults)
{
    powerOn();
}

void DebugPort::powerOn()
{
    wire_ = config_.startInSwd ? Wire::Swd : Wire::Jtag;
    // Neither starting state answers SWD requests: LineResetPending still needs 50 ones, and
    // Dormant needs the switch sequence first.
    line_ = config_.startInSwd ? LineState::LineResetPending : LineState::Dormant;
    ones_ = 0;
    afterReset_ = false;
    bitsSinceOnes_ = 0;
    recent_ = 0;
    ctrl_ = sticky_ = select_ = rdbuff_ = dlcr_ = 0;
}

uint32_t DebugPort::ctrlStat() const
{
    using namespace CtrlStat;
    // The power-up acknowledges are worked out on each call and not stored, so they vanish with
    // their requests. A ctrl_ of 0x50000000 reads as 0xF0000000, or stays 0x50000000 when power-up
    // is refused, and apAccess then rejects every AP access.
    uint32_t v = ctrl_ | sticky_;
    if (!config_.refusePowerUp) {
        if (ctrl_ & CDbgPwrUpReq)
            v |= CDbgPwrUpAck;
        if (ctrl_ & CSysPwrUpReq)
            v |= CSysPwrUpAck;
    }
    if (ctrl_ & CDbgRstReq)
        v |= CDbgRstAck;
    return v;
}

void DebugPort::lineBit(bool bit)
{
    // The newest bit enters at the top, so after 16 bits the first one received sits in bit 0.
    // That matches codes sent lowest bit first: 0xE79E arrives as the bytes 0x9E, 0xE7.
    recent_ = static_cast<uint16_t>(recent_ >> 1 | (bit ? 0x8000 : 0));
    if (bit) {
        // Each one from the 50th on restarts the 16-bit window, so a longer run of ones works as
        // well.
        if (++ones_ >= 50) {
            afterReset_ = true;
            bitsSinceOnes_ = 0;
            if (wire_ == Wire::Swd) {
                // A line reset: the next transaction must read DPIDR.
                line_ = LineState::AwaitingDpidr;
            }
        }
    } else {
        ones_ = 0;
    }
    // The switch codes start with a 0 bit, which ends the run of ones and is counted as bit 1 of
    // the window. The code must therefore follow the ones directly: extra zeros in between shift
    // it and nothing matches. The window is judged once, then 50 new ones are needed.
    if (afterReset_ && ones_ < 50 && ++bitsSinceOnes_ == 16) {
        afterReset_ = false;
        if (recent_ == (config_.legacySwitchOnly ? kLegacyJtagToSwd : kJtagToSwd) && wire_ == Wire::Jtag) {
            wire_ = Wire::Swd;
            // The switch alone does not open the port; another run of 50 ones must follow before
            // DPIDR can be read.
            line_ = LineState::LineResetPending;
        } else if (recent_ == kSwdToJtag && wire_ == Wire::Swd) {
            wire_ = Wire::Jtag;
            line_ = LineState::Dormant;
        }
    }
}

void DebugPort::swjSequence(const uint8_t *data, unsigned bits)
{
    // The line state outlives the call, so a sequence may be split over several calls. Bit 10 is
    // bit 2 of data[1].
    for (unsigned i = 0; i < bits; ++i)
        lineBit((data[i / 8] >> (i % 8)) & 1);
}

void DebugPort::log(bool ap, bool read, uint8_t address, uint32_t value, Ack ack)
{
    // The AP number comes from SELECT as it is now. perform logs after the access, so a write to
    // SELECT is logged with the new number.
    if (log_.enabled)
        log_.accesses.push_back({ap, read, static_cast<uint8_t>(select_ >> 24), address, value, ack});
}

void DebugPort::writeAbort(uint32_t value)
{
    using namespace CtrlStat;
    // The ABORT bits do not sit where the flags do in CTRL/STAT: 0x10 clears StickyOrun, although
    // StickyCmp is the flag with that value. Writing 0x1E clears all four.
    if (value & (1u << 1))
        sticky_ &= ~StickyCmp;
    if (value & (1u << 2))
        sticky_ &= ~StickyErr;
    if (value & (1u << 3))
        sticky_ &= ~WDataErr;
    if (value & (1u << 4))
        sticky_ &= ~StickyOrun;
}

Ack DebugPort::transaction(uint8_t request, uint32_t &value)
{
    const Ack ack = acknowledge(request);
    // A refused request returns here with value untouched.
    return ack == Ack::Ok ? complete(request, value) : ack;
}

Ack DebugPort::acknowledge(uint8_t request)
{
    const bool ap = request & 1;
    const bool read = request & 2;
    const uint8_t a = request & 0x0C;

    // The SW-DP answers nothing until the wire is SWD and a line reset was
    // seen; after a line reset only a DPIDR read is answered.
    const bool dpidrRead = !ap && read && a == 0;
    if (wire_ != Wire::Swd || line_ == LineState::LineResetPending || line_ == LineState::Dormant ||
        (line_ == LineState::AwaitingDpidr && !dpidrRead)) {
        log(ap, read, a, 0, Ack::NoAck);
        return Ack::NoAck;
    }

    // Requests dropped by the line state above never reach the fault plan, so they do not use up
    // attempt numbers.
    const Ack injected = faults_.nextAttempt();
    if (injected != Ack::Ok) {
        if (injected == Ack::Fault)
            sticky_ |= CtrlStat::StickyErr;
        // With overrun detection on, an injected WAIT also leaves a sticky flag, so a plain retry
        // gets FAULT until ABORT clears it.
        if ((injected == Ack::Wait || injected == Ack::Fault) && (ctrl_ & CtrlStat::OrunDetect))
            sticky_ |= CtrlStat::StickyOrun;
        log(ap, read, a, 0, injected);
        return injected;
    }

    // With a sticky flag set only DPIDR and CTRL/STAT reads and ABORT
    // writes are answered; everything else gets FAULT.
    if (sticky_ & CtrlStat::Sticky) {
        const bool allowed = !ap && ((read && (a == 0 || a == 4)) || (!read && a == 0));
        if (!allowed) {
            log(ap, read, a, 0, Ack::Fault);
            return Ack::Fault;
        }
    }
    return Ack::Ok;
}

Ack DebugPort::complete(uint8_t request, uint32_t &value)
{
    const Ack ack = perform(request, value, false);
    // While the line is in this state acknowledge lets only a DPIDR read through, so that read is
    // what activates the port.
    if (line_ == LineState::AwaitingDpidr && ack == Ack::Ok)
        line_ = LineState::Active;
    return ack;
}

Ack DebugPort::perform(uint8_t request, uint32_t &value, bool jtag)
{
    const bool ap = request & 1;
    const bool read = request & 2;
    const uint8_t a = request & 0x0C;
    // SELECT bits 7:4 give the upper half of an AP register address. With SELECT 0x010000F0,
    // request 0x0F reads register 0xFC of AP 1.
    const uint8_t address = ap ? static_cast<uint8_t>((select_ & 0xF0) | a) : a;
    const Ack ack = ap ? apAccess(read, address, value, jtag)
                       : (read ? dpRead(a, value, jtag) : dpWrite(a, value, jtag));
    log(ap, read, address, value, ack);
    return ack;
}

Ack DebugPort::jtagCapture()
{
    const Ack injected = faults_.nextAttempt();
    // The result is kept for the update that follows, which clears it again. NoAck has no JTAG
    // answer of its own and is reported as Wait.
    jtagIgnoreUpdate_ = injected == Ack::Wait || injected == Ack::NoAck;
    if (injected == Ack::Fault)
        sticky_ |= CtrlStat::StickyErr; // JTAG-DP shows errors in CTRL/STAT only
    return jtagIgnoreUpdate_ ? Ack::Wait : Ack::Ok;
}

void DebugPort::jtagUpdate(uint8_t request, uint32_t value)
{
    if (jtagIgnoreUpdate_) {
        jtagIgnoreUpdate_ = false;
        return;
    }
    if (wire_ != Wire::Jtag)
        return;
    perform(request, value, true);
    // Writes and ignored updates leave the result of the last read in place.
    if (request & 2)
        jtagResult_ = value;
}

Ack DebugPort::dpRead(uint8_t address, uint32_t &value, bool)
{
    switch (address) {
    case 0x0:
        value = config_.dpidr;
        break;
    case 0x4:
        // The low four bits of SELECT choose which register answers at address 4.
        switch (select_ & 0xF) {
        case 0:
            value = ctrlStat();
            break;
        case 1:
            value = dlcr_;
            break;
        default:
            value = 0;
            break;
        }
        break;
    case 0x8:
        value = rdbuff_;
        break; // RESEND
    case 0xC:
        value = rdbuff_;
        break; // RDBUFF
    }
    return Ack::Ok;
}

Ack DebugPort::dpWrite(uint8_t address, uint32_t value, bool jtag)
{
    using namespace CtrlStat;
    switch (address) {
    case 0x0:
        writeAbort(value);
        break;
    case 0x4:
        if ((select_ & 0xF) == 1) {
            dlcr_ = value & 0x300;
            break;
        }
        if ((select_ & 0xF) != 0)
            break;
        ctrl_ = value & kCtrlWritable;
        // A JTAG write of 0x50000020 requests power and clears StickyErr in one go; over SWD the
        // same write leaves the flag set.
        if (jtag) // JTAG-DP clears sticky flags by writing ones to them
            sticky_ &= ~(value & Sticky);
        break;
    case 0x8:
        select_ = value;
        break;
    case 0xC:
        break; // TARGETSEL is not used by a point-to-point SW-DP
    }
    return Ack::Ok;
}

Ack DebugPort::apAccess(bool read, uint8_t address, uint32_t &value, bool jtag)
{
    using namespace CtrlStat;
    const uint32_t status = ctrlStat();
    const unsigned apsel = select_ >> 24;
    // An AP number beyond the list gives a null port: its reads return 0 and its writes are
    // dropped, both without an error.
    AccessPort *port = apsel < aps_.size() ? aps_[apsel] : nullptr;
    const bool powered = (status & CDbgPwrUpAck) && (status & CSysPwrUpAck);
    if (jtag && (sticky_ & Sticky)) {
        value = read ? 0 : value; // JTAG-DP discards AP accesses while sticky
        return Ack::Ok;
    }
    // Both power-up acknowledges are required. SWD sees the failure at once as FAULT, JTAG only
    // through the sticky flag.
    if (!powered) {
        sticky_ |= StickyErr;
        return jtag ? Ack::Ok : Ack::Fault;
    }
    if (read) {
        // Posted read: the answer carries the previous AP read's data; this
        // read's data arrives with the next AP read or with RDBUFF.
        const uint32_t previous = rdbuff_;
        uint32_t data = 0;
        bool ok = port == nullptr ? (data = 0, true) : port->read(address, data);
        if (ok) {
            rdbuff_ = data;
            sticky_ |= ReadOk;
        } else {
            // A failed read is still answered Ok and leaves RDBUFF as it was; the next SWD request
            // that is not exempt gets the FAULT.
            sticky_ = (sticky_ | StickyErr) & ~ReadOk;
        }
        value = jtag ? data : previous; // JTAG-DP posts reads in its scans
        if (jtag && !ok)
            value = 0;
        return Ack::Ok;
    }
    const uint32_t mode = (ctrl_ >> 2) & 3;
    if (mode != 0 && port != nullptr) {
        // Pushed verify (1) / compare (2): the write becomes a read that is
        // compared with the written value in the unmasked byte lanes.
        uint32_t data = 0;
        if (!port->read(address, data)) {
            sticky_ |= StickyErr;
            return Ack::Ok;
        }
        // CTRL/STAT bits 8 to 11 each enable one byte. With bits 8 and 9 set, lanes is 0x0000FFFF,
        // so 0x12345678 and 0xABCD5678 count as equal.
        uint32_t lanes = 0;
        for (unsigned i = 0; i < 4; ++i)
            if (ctrl_ & (1u << (8 + i)))
                lanes |= 0xFFu << (8 * i);
        const bool equal = ((data ^ value) & lanes) == 0;
        // Verify flags a difference and compare flags a match. The target is not written in either
        // mode.
        if ((mode == 1 && !equal) || (mode == 2 && equal))
            sticky_ |= StickyCmp;
        return Ack::Ok;
    }
    if (port != nullptr && !port->write(address, value))
        sticky_ |= StickyErr;
    return Ack::Ok;
}

} // namespace TargetSim
