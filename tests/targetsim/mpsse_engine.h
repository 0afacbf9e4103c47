// An FTDI MPSSE command interpreter: the byte stream written to a channel in
// MPSSE mode drives TCK, TDI, TMS and the GPIO bytes; TDO comes from the
// wire attached to the pins. Answers queue until 0x87 (send immediate) or
// until the host polls an empty queue (the latency timer).
#pragma once

#include "tests/targetsim/sim_types.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace TargetSim {

// Low byte pins: bit 0 TCK, bit 1 TDI (data out), bit 2 TDO (data in), bit 3 TMS.
struct MpssePins {
    uint8_t lowValue = 0, lowDirection = 0;
    uint8_t highValue = 0, highDirection = 0;

    bool tdi() const { return lowValue & 0x02; }
    bool tms() const { return lowValue & 0x08; }
};

// What hangs on the pins. One call is one full TCK cycle with TDI and TMS
// as the pins show them; the answer is the TDO level sampled in that cycle.
class MpsseWire
{
public:
    virtual ~MpsseWire() = default;
    virtual bool clock(const MpssePins &pins) = 0;
    // A GPIO byte changed (low or high).
    virtual void gpioChanged(const MpssePins &) {}
};

class MpsseEngine
{
public:
    // highSpeed: an H chip (60 MHz master clock, divide-by-5 commands).
    explicit MpsseEngine(bool highSpeed) : highSpeed_(highSpeed) {}

    void attach(MpsseWire *wire) { wire_ = wire; }
    // Runs the bytes; a command cut short waits for the rest.
    void write(const uint8_t *data, size_t size);
    // Answer bytes the host may read now; an empty queue first takes what
    // the chip holds, as the latency timer would send it.
    Bytes read(size_t max);
    size_t queued();
    void purge();
    void reset();

    const MpssePins &pins() const { return pins_; }
    uint16_t divisor() const { return divisor_; }
    bool divideBy5() const { return divideBy5_; }
    uint64_t clocks() const { return clocks_; }

    // GPIO, divisor and clock-mode writes, bad opcodes: one text a line.
    std::vector<std::string> &log() { return log_; }

private:
    // Length of the command starting at pending_[0], 0 when it is unknown.
    size_t commandLength() const;
    void run(const Bytes &command);
    bool clock(bool tdi, bool tms);
    void shift(uint8_t opcode, const Bytes &command);
    void note(const char *format, unsigned a, unsigned b = 0);

    bool highSpeed_;
    MpsseWire *wire_ = nullptr;
    MpssePins pins_;
    uint16_t divisor_ = 0;
    bool divideBy5_ = true; // H chips start on the 12 MHz compatible clock
    uint64_t clocks_ = 0;
    Bytes pending_;            // bytes of an unfinished command
    Bytes held_;               // answers not sent yet
    std::deque<uint8_t> sent_; // answers the host may read
    std::vector<std::string> log_;
};

} // namespace TargetSim
