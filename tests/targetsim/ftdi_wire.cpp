#include "tests/targetsim/ftdi_wire.h"

#include "tests/targetsim/target.h"

#include <bitset>
#include <cstdio>

namespace TargetSim {

namespace {
constexpr unsigned kLineResetOnes = 50;
bool oddParity(uint32_t value)
{
    return std::bitset<32>(value).count() & 1;
}
} // namespace

bool SwdJtagWire::clock(const MpssePins &pins)
{
    const bool tdi = pins.tdi();
    DebugPort &dp = target_.dp();
    if (dp.wire() == DebugPort::Wire::Jtag) {
        // The TAPs run on TMS; TDI still reaches SWDIO for the switch sequences.
        const bool tdo = target_.jtag().clock(pins.tms(), tdi);
        const uint8_t bit = tdi ? 1 : 0;
        dp.swjSequence(&bit, 1);
        phase_ = Phase::Idle;
        return tdo;
    }
    return swdClock(tdi);
}

// One SWCLK cycle under SWD; the answer is the SWDIO level.
bool SwdJtagWire::swdClock(bool hostBit)
{
    DebugPort &dp = target_.dp();
    const auto hostDrives = [&](bool bit) {
        const uint8_t b = bit ? 1 : 0;
        dp.swjSequence(&b, 1);
        return bit;
    };
    // Clocks the host drives: line resets end any lockout.
    if (phase_ == Phase::Idle || phase_ == Phase::Request || phase_ == Phase::Lockout || phase_ == Phase::LineReset) {
        onesRun_ = hostBit ? onesRun_ + 1 : 0;
        hostDrives(hostBit);
        if (phase_ == Phase::LineReset) {
            if (!hostBit)
                phase_ = Phase::Idle;
            return hostBit;
        }
        if (onesRun_ >= kLineResetOnes) {
            phase_ = Phase::LineReset;
            return hostBit;
        }
    }
    switch (phase_) {
    case Phase::Lockout:
    case Phase::LineReset:
        return hostBit;
    case Phase::Idle:
        if (hostBit) {
            phase_ = Phase::Request;
            request_ = 1;
            count_ = 1;
        }
        return hostBit;
    case Phase::Request:
        request_ = static_cast<uint8_t>(request_ | (hostBit ? 1u : 0u) << count_);
        if (++count_ == 8)
            requestDone();
        return hostBit;
    case Phase::Turnaround: {
        // Nobody drives; the target decides its answer.
        const bool read = dpRequest_ & 2;
        Ack ack = dp.acknowledge(dpRequest_);
        if (ack == Ack::Ok && read)
            ack = dp.complete(dpRequest_, data_);
        char text[48];
        std::snprintf(text, sizeof text, "swd ack %u", static_cast<unsigned>(ack));
        log_.emplace_back(text);
        if (ack == Ack::NoAck) {
            phase_ = Phase::Lockout; // silent until the next line reset
            return hostBit;
        }
        ack_ = ack == Ack::Ok ? 1 : ack == Ack::Wait ? 2 : 4;
        phase_ = Phase::Ack;
        count_ = 0;
        return hostBit;
    }
    case Phase::Ack: {
        const bool bit = (ack_ >> count_) & 1;
        if (++count_ == 3) {
            count_ = 0;
            if (ack_ != 1)
                phase_ = Phase::Skip; // no data phase follows WAIT or FAULT
            else
                phase_ = (dpRequest_ & 2) ? Phase::ReadData : Phase::WriteTurnaround;
        }
        return bit;
    }
    case Phase::ReadData: {
        const bool bit = (data_ >> count_) & 1;
        if (++count_ == 32)
            phase_ = Phase::ReadParity;
        return bit;
    }
    case Phase::ReadParity: {
        bool bit = oddParity(data_);
        if (corruptParity_ > 0) {
            --corruptParity_;
            bit = !bit;
        }
        phase_ = Phase::FinalTurnaround;
        return bit;
    }
    case Phase::FinalTurnaround:
        phase_ = Phase::Idle;
        return hostBit;
    case Phase::WriteTurnaround:
        phase_ = Phase::WriteData;
        count_ = 0;
        data_ = 0;
        return hostBit;
    case Phase::WriteData:
        if (hostBit)
            data_ |= 1u << count_;
        if (++count_ == 32)
            phase_ = Phase::WriteParity;
        return hostBit;
    case Phase::WriteParity:
        if (hostBit == oddParity(data_)) {
            (void)dp.complete(dpRequest_, data_);
        } else {
            dp.writeParityError();
            log_.emplace_back("swd write parity error");
        }
        phase_ = Phase::Idle;
        return hostBit;
    case Phase::Skip:
        // A turnaround and the 33 data and parity bits the host clocks anyway.
        if (++count_ == 34)
            phase_ = Phase::Idle;
        return hostBit;
    }
    return hostBit;
}

void SwdJtagWire::requestDone()
{
    // Wire order: start, APnDP, RnW, A2, A3, parity, stop, park.
    const bool start = request_ & 1, stop = request_ & 0x40, park = request_ & 0x80;
    const uint8_t fields = (request_ >> 1) & 0x0F;
    const bool parity = (request_ >> 5) & 1;
    uint8_t byte = 0; // as sent MSB first: start in bit 7
    for (int i = 0; i < 8; ++i)
        if ((request_ >> i) & 1)
            byte = static_cast<uint8_t>(byte | 0x80 >> i);
    char text[48];
    std::snprintf(text, sizeof text, "swd request 0x%02X", byte);
    log_.emplace_back(text);
    if (!start || stop || !park || parity != static_cast<bool>(std::bitset<4>(fields).count() & 1)) {
        // A bad request gets no answer; the target waits for a line reset.
        // (All ones are the start of one, not worth a line in the log.)
        if (request_ != 0xFF)
            log_.emplace_back("swd protocol error");
        phase_ = Phase::Lockout;
        return;
    }
    // APnDP, RnW, A2, A3 in wire order are the request byte's bits 0 to 3.
    dpRequest_ = fields;
    phase_ = Phase::Turnaround;
}

} // namespace TargetSim
