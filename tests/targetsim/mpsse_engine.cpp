/*
 * Turns a byte stream into pin activity and answer bytes. write() collects bytes in pending_,
 * commandLength() finds where the first command ends, and run() executes it once it is whole,
 * handing data shifts to shift(), which calls clock() for each bit. Pin levels persist in pins_
 * between commands, so a data shift uses the TMS level left by an earlier command. Answers gather
 * in held_ and move to sent_ on 0x87, or when the host reads or polls while sent_ is empty, which
 * keeps them in order.
 */
#include "tests/targetsim/mpsse_engine.h"

#include <algorithm>
#include <cstdio>

namespace TargetSim {

namespace {

// Data-shifting opcode bits, as FTDI documents them.
constexpr uint8_t kNegativeOut = 0x01, kBits = 0x02, kNegativeIn = 0x04, kLsbFirst = 0x08, kWriteTdi = 0x10,
                  kReadTdo = 0x20, kWriteTms = 0x40;

bool isShift(uint8_t op)
{
    if (op & 0x80)
        return false;
    if (op & kWriteTms) // TMS commands: bits, LSB first, no TDI data
        return (op & kBits) && (op & kLsbFirst) && !(op & kWriteTdi);
    return (op & (kWriteTdi | kReadTdo)) != 0;
}

} // namespace

void MpsseEngine::note(const char *format, unsigned a, unsigned b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    log_.emplace_back(text);
}

// Needs at least one pending byte. Returns 0 while the length bytes of a byte-wise write are still
// missing. An unknown opcode counts as one byte, so the byte after it is taken as the next opcode.
size_t MpsseEngine::commandLength() const
{
    const uint8_t op = pending_[0];
    if (isShift(op)) {
        if (op & kBits) // length byte (bits - 1), and a data byte unless only reading
            return (op & (kWriteTdi | kWriteTms)) ? 3 : 2;
        if (!(op & kWriteTdi))
            return 3;
        if (pending_.size() < 3)
            return 0;
        // The length field holds the byte count minus one: 0x19 0x01 0x00 announces two data
        // bytes, five bytes in all.
        return 3 + (static_cast<size_t>(pending_[1] | pending_[2] << 8) + 1);
    }
    switch (op) {
    case 0x80:
    case 0x82:
    case 0x86:
        return 3;
    default:
        return 1;
    }
}

void MpsseEngine::write(const uint8_t *data, size_t size)
{
    pending_.insert(pending_.end(), data, data + size);
    while (!pending_.empty()) {
        const size_t length = commandLength();
        if (length == 0 || pending_.size() < length)
            return;
        const Bytes command(pending_.begin(), pending_.begin() + static_cast<long>(length));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
        run(command);
    }
}

bool MpsseEngine::clock(bool tdi, bool tms)
{
    // TDI and TMS are stored in the pins before the wire sees them, and TDO goes into bit 2
    // afterwards, so a following 0x81 reads back the levels of the last cycle.
    pins_.lowValue = static_cast<uint8_t>((pins_.lowValue & ~0x0A) | (tdi ? 0x02 : 0) | (tms ? 0x08 : 0));
    ++clocks_;
    // With nothing attached the TDO pin floats high.
    const bool tdo = wire_ ? wire_->clock(pins_) : true;
    pins_.lowValue = static_cast<uint8_t>((pins_.lowValue & ~0x04) | (tdo ? 0x04 : 0));
    return tdo;
}

void MpsseEngine::shift(uint8_t op, const Bytes &command)
{
    const bool lsb = op & kLsbFirst;
    const bool reading = op & kReadTdo;
    if (op & kWriteTms) {
        const unsigned bits = (command[1] & 7u) + 1;
        const uint8_t data = command[2];
        // Bit 7 gives one TDI level for the whole command, while TMS takes the bits from bit 0 up.
        // TDO enters at the top, so three samples 1, 0, 1 end as 0xA0.
        const bool tdi = data & 0x80;
        uint8_t in = 0;
        for (unsigned i = 0; i < bits; ++i) {
            const bool tdo = clock(tdi, (data >> i) & 1);
            in = static_cast<uint8_t>((in >> 1) | (tdo ? 0x80 : 0));
        }
        if (reading)
            held_.push_back(in);
        return;
    }
    const bool tms = pins_.tms();
    if (op & kBits) {
        const unsigned bits = (command[1] & 7u) + 1;
        const uint8_t data = (op & kWriteTdi) ? command[2] : 0;
        uint8_t in = 0;
        for (unsigned i = 0; i < bits; ++i) {
            // A read-only shift keeps TDI at its present level.
            const bool out = (op & kWriteTdi) ? (lsb ? (data >> i) & 1 : (data >> (7 - i)) & 1) : pins_.tdi();
            const bool tdo = clock(out, tms);
            // LSB first shifts in at the top, MSB first at the bottom.
            in = lsb ? static_cast<uint8_t>((in >> 1) | (tdo ? 0x80 : 0))
                     : static_cast<uint8_t>((in << 1) | (tdo ? 1 : 0));
        }
        if (reading)
            held_.push_back(in);
        return;
    }
    const size_t bytes = static_cast<size_t>(command[1] | command[2] << 8) + 1;
    for (size_t b = 0; b < bytes; ++b) {
        const uint8_t data = (op & kWriteTdi) ? command[3 + b] : 0;
        uint8_t in = 0;
        for (unsigned i = 0; i < 8; ++i) {
            // Each sample goes to the bit position that was sent, so whole bytes come out right in
            // either bit order.
            const unsigned bit = lsb ? i : 7 - i;
            const bool out = (op & kWriteTdi) ? (data >> bit) & 1 : pins_.tdi();
            if (clock(out, tms))
                in = static_cast<uint8_t>(in | 1u << bit);
        }
        if (reading)
            held_.push_back(in);
    }
}

void MpsseEngine::run(const Bytes &command)
{
    const uint8_t op = command[0];
    if (isShift(op)) {
        shift(op, command);
        return;
    }
    switch (op) {
    case 0x80:
        pins_.lowValue = command[1];
        pins_.lowDirection = command[2];
        note("gpio low 0x%02X 0x%02X", command[1], command[2]);
        if (wire_)
            wire_->gpioChanged(pins_);
        return;
    case 0x82:
        pins_.highValue = command[1];
        pins_.highDirection = command[2];
        note("gpio high 0x%02X 0x%02X", command[1], command[2]);
        if (wire_)
            wire_->gpioChanged(pins_);
        return;
    case 0x81:
        held_.push_back(pins_.lowValue);
        return;
    case 0x83:
        held_.push_back(pins_.highValue);
        return;
    case 0x84:
    case 0x85:
        return; // loopback on and off: the pins stay as they are
    case 0x86:
        divisor_ = static_cast<uint16_t>(command[1] | command[2] << 8);
        note("divisor 0x%04X", divisor_);
        return;
    case 0x87:
        sent_.insert(sent_.end(), held_.begin(), held_.end());
        held_.clear();
        return;
    case 0x8A:
    case 0x8B:
        if (highSpeed_) {
            divideBy5_ = op == 0x8B;
            log_.emplace_back(divideBy5_ ? "divide-by-5 on" : "divide-by-5 off");
            return;
        }
        // Without highSpeed_ the divider commands get the bad-opcode answer below.
        break;
    default:
        break;
    }
    // The chip answers a command it does not know with 0xFA and the opcode.
    held_.push_back(0xFA);
    held_.push_back(op);
    note("bad opcode 0x%02X", op);
}

Bytes MpsseEngine::read(size_t max)
{
    // Held answers are newer than those in sent_, so they wait until sent_ is drained; a call may
    // return fewer than max bytes although more are held.
    if (sent_.empty()) {
        sent_.insert(sent_.end(), held_.begin(), held_.end());
        held_.clear();
    }
    const size_t n = std::min(max, sent_.size());
    Bytes out(sent_.begin(), sent_.begin() + static_cast<long>(n));
    sent_.erase(sent_.begin(), sent_.begin() + static_cast<long>(n));
    return out;
}

size_t MpsseEngine::queued()
{
    if (sent_.empty()) {
        sent_.insert(sent_.end(), held_.begin(), held_.end());
        held_.clear();
    }
    return sent_.size();
}

// Drops answers only; a half-received command in pending_ survives.
void MpsseEngine::purge()
{
    held_.clear();
    sent_.clear();
}

// The wire, the log and the clock count survive, and the wire gets no gpioChanged() call for the
// cleared pins.
void MpsseEngine::reset()
{
    purge();
    pending_.clear();
    pins_ = {};
    divisor_ = 0;
    divideBy5_ = true;
}

} // namespace TargetSim
