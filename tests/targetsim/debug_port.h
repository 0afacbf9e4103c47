// The debug port (SW-DP / SWJ-DP) of the target: DPIDR, CTRL/STAT with the
// power-up handshake, sticky errors, SELECT, RDBUFF and ABORT, the SWJ
// line state (line reset, JTAG-to-SWD and SWD-to-JTAG switch sequences)
// and posted AP reads as a SW-DP answers them.
#pragma once

#include "tests/targetsim/access_log.h"
#include "tests/targetsim/access_port.h"
#include "tests/targetsim/fault_plan.h"
#include "tests/targetsim/sim_types.h"

#include <cstdint>
#include <vector>

namespace TargetSim {

namespace CtrlStat {
constexpr uint32_t OrunDetect = 1u << 0, StickyOrun = 1u << 1, StickyCmp = 1u << 4, StickyErr = 1u << 5,
                   ReadOk = 1u << 6, WDataErr = 1u << 7;
constexpr uint32_t CDbgRstReq = 1u << 26, CDbgRstAck = 1u << 27, CDbgPwrUpReq = 1u << 28, CDbgPwrUpAck = 1u << 29,
                   CSysPwrUpReq = 1u << 30, CSysPwrUpAck = 1u << 31;
constexpr uint32_t Sticky = StickyOrun | StickyCmp | StickyErr | WDataErr;
} // namespace CtrlStat

struct DebugPortConfig {
    uint32_t dpidr = 0x2BA01477;
    bool refusePowerUp = false;
    bool startInSwd = false;       // a SW-DP without JTAG still needs a line reset
    bool legacySwitchOnly = false; // JTAG-to-SWD only by the older 0xEDB6 sequence
};

class DebugPort
{
public:
    enum class Wire { Jtag, Swd };
    enum class LineState { Dormant, LineResetPending, AwaitingDpidr, Active };

    DebugPort(const DebugPortConfig &config, std::vector<AccessPort *> aps, AccessLog &log, FaultPlan &faults);

    // Bits on SWDIO/TMS, first bit = bit 0 of data[0].
    void swjSequence(const uint8_t *data, unsigned bits);

    // One SWD transaction. request: bit 0 APnDP, bit 1 RnW, bits 3:2
    // A[3:2]. For reads value receives the data (for AP reads: the data of
    // the previous AP read, as a SW-DP posts them).
    Ack transaction(uint8_t request, uint32_t &value);
    // The same in two steps, for a wire that answers the acknowledge before
    // a write's data arrives: the acknowledge the request gets (nothing is
    // done unless it is OK), then the access itself.
    Ack acknowledge(uint8_t request);
    Ack complete(uint8_t request, uint32_t &value);
    // A write's data arrived with a bad parity bit: WDATAERR, the write is dropped.
    void writeParityError() { sticky_ |= CtrlStat::WDataErr; }

    // JTAG-DP, driven by the TAP's DPACC/APACC/ABORT scans. Capture gives
    // the acknowledge of the scan (Wait: the update that follows is
    // ignored); update performs the access and keeps a read's data for
    // the next capture.
    Ack jtagCapture();
    void jtagUpdate(uint8_t request, uint32_t value);
    void jtagAbort(uint32_t value) { writeAbort(value); }
    uint32_t jtagReadResult() const { return jtagResult_; }

    Wire wire() const { return wire_; }
    LineState lineState() const { return line_; }
    uint32_t ctrlStat() const;
    uint32_t select() const { return select_; }
    void setRefusePowerUp(bool refuse) { config_.refusePowerUp = refuse; }
    // Power-on reset of the debug logic (plug-in).
    void powerOn();

private:
    Ack dpRead(uint8_t address, uint32_t &value, bool jtag);
    Ack dpWrite(uint8_t address, uint32_t value, bool jtag);
    Ack apAccess(bool read, uint8_t address, uint32_t &value, bool jtag);
    void writeAbort(uint32_t value);
    Ack perform(uint8_t request, uint32_t &value, bool jtag);
    void lineBit(bool bit);
    void log(bool ap, bool read, uint8_t address, uint32_t value, Ack ack);

    DebugPortConfig config_;
    std::vector<AccessPort *> aps_;
    AccessLog &log_;
    FaultPlan &faults_;

    Wire wire_ = Wire::Jtag;
    LineState line_ = LineState::Dormant;
    unsigned ones_ = 0;
    bool afterReset_ = false; // at least 50 ones came before the current bits
    unsigned bitsSinceOnes_ = 0;
    uint16_t recent_ = 0;

    uint32_t ctrl_ = 0;   // writable CTRL/STAT bits
    uint32_t sticky_ = 0; // sticky flags and READOK
    uint32_t select_ = 0;
    uint32_t rdbuff_ = 0;
    uint32_t dlcr_ = 0;
    uint32_t jtagResult_ = 0;
    bool jtagIgnoreUpdate_ = false;
};

} // namespace TargetSim
