/*
 * Tracks which exceptions are enabled, pending and active, and picks the one that may interrupt
 * the core. Register writes, setPending() and tick() change the state; preempting() compares
 * pending exceptions with the current execution priority, and activate() and deactivate() mark the
 * start and end of one being handled. The vectors are indexed by exception number, so external
 * interrupt n sits at 16 + n, and a lower priority value is more urgent. anyPending_ caches
 * whether an enabled exception is pending, so a change to pending_ or enabled_ has to be followed
 * by recount().
 */
#include "tests/targetsim/nvic.h"

#include <algorithm>

namespace TargetSim {

namespace {
constexpr uint8_t kPriorityMask = 0xF0; // four implemented priority bits
constexpr uint32_t kSystEnable = 1, kSystTickInt = 2, kSystClkSource = 4, kSystCountFlag = 1u << 16;
} // namespace

// count_ is declared before the vectors, so it is already set when they take their size from it.
Nvic::Nvic(unsigned externalInterrupts)
    : count_(16 + externalInterrupts), enabled_(count_), pending_(count_), active_(count_), priority_(count_)
{
    reset();
}

// Starts at 2 because 0 is no exception and 1 is reset. Masks and priorities play no part, so a
// true result does not mean that something can preempt.
void Nvic::recount()
{
    anyPending_ = false;
    for (unsigned e = 2; e < count_ && !anyPending_; ++e)
        anyPending_ = pending_[e] && enabled(e);
}

void Nvic::reset()
{
    for (unsigned i = 0; i < count_; ++i) {
        enabled_[i] = pending_[i] = active_[i] = false;
        priority_[i] = 0;
    }
    systCsr_ = kSystClkSource;
    systRvr_ = systCvr_ = 0;
    anyPending_ = false;
}

bool Nvic::enabled(unsigned e) const
{
    // System exceptions are always enabled here: their own enable bits
    // (SHCSR) only matter for the configurable faults, which escalate.
    return e < 16 ? true : enabled_[e];
}

int Nvic::priority(unsigned e) const
{
    if (e == 1)
        return -3;
    if (e == kNmi)
        return -2;
    if (e == kHardFault)
        return -1;
    return priority_[e];
}

int Nvic::executionPriority(bool primask, bool faultmask, uint32_t basepri) const
{
    // 256 is less urgent than the lowest configurable priority, 0xF0 (240), so with nothing active
    // and no mask set an enabled exception of any priority can preempt.
    int p = 256;
    for (unsigned e = 2; e < count_; ++e)
        if (active_[e] && priority(e) < p)
            p = priority(e);
    // Only the implemented bits count: BASEPRI 0x4F acts as 0x40 and holds off priorities 0x40 and
    // up, while 0x0F masks to zero and has no effect.
    if (basepri & kPriorityMask)
        p = std::min<int>(p, static_cast<int>(basepri & kPriorityMask));
    // PRIMASK leaves only NMI and HardFault able to preempt, FAULTMASK only NMI.
    if (primask)
        p = std::min(p, 0);
    if (faultmask)
        p = std::min(p, -1);
    return p;
}

std::optional<unsigned> Nvic::preempting(bool primask, bool faultmask, uint32_t basepri, bool maskInterrupts) const
{
    if (!anyPending_)
        return std::nullopt;
    const int current = executionPriority(primask, faultmask, basepri);
    std::optional<unsigned> best;
    for (unsigned e = 2; e < count_; ++e) {
        if (!pending_[e] || !enabled(e))
            continue;
        // C_MASKINTS holds off PendSV, SysTick and external interrupts.
        if (maskInterrupts && (e == kPendSv || e == kSysTick || e >= 16))
            continue;
        // Both comparisons are strict: an exception of equal priority does not preempt, and of two
        // pending ones with the same priority the lower number wins.
        if (priority(e) < current && (!best || priority(e) < priority(*best)))
            best = e;
    }
    return best;
}

bool Nvic::anyPending() const
{
    return anyPending_;
}

void Nvic::setPending(unsigned e, bool pending)
{
    if (e < count_)
        pending_[e] = pending;
    recount();
}

void Nvic::activate(unsigned e)
{
    if (e < count_) {
        // Clearing the pending bit here lets the same exception be pended again while it is
        // active.
        pending_[e] = false;
        active_[e] = true;
    }
    recount();
}

void Nvic::deactivate(unsigned e)
{
    if (e < count_)
        active_[e] = false;
}

void Nvic::tick()
{
    if (!(systCsr_ & kSystEnable))
        return;
    // Loading uses up a tick: with a reload value of 3 and a cleared counter, the first tick loads
    // 3 and the fourth reaches zero. A reload value of zero leaves the counter at zero with no
    // event.
    if (systCvr_ == 0) {
        systCvr_ = systRvr_;
        return;
    }
    if (--systCvr_ == 0) {
        systCsr_ |= kSystCountFlag;
        if (systCsr_ & kSystTickInt)
            setPending(kSysTick, true);
        systCvr_ = systRvr_; // the reload happens on the next clock in hardware
    }
}

bool Nvic::read(uint32_t offset, uint32_t &value, unsigned activeException)
{
    const unsigned external = count_ - 16;
    auto bits = [&](const std::vector<bool> &set, uint32_t base) {
        // One register word covers 32 interrupts: offset 0x104 with base 0x100 gives first = 48,
        // which is external interrupt 32. Positions past count_ read as zero.
        const unsigned first = 16 + (offset - base) * 8;
        uint32_t v = 0;
        for (unsigned i = 0; i < 32; ++i)
            if (first + i < count_ && set[first + i])
                v |= 1u << i;
        return v;
    };
    if (offset == 0x010) {
        value = systCsr_;
        systCsr_ &= ~kSystCountFlag; // COUNTFLAG clears on read
        return true;
    }
    if (offset == 0x014) {
        value = systRvr_;
        return true;
    }
    if (offset == 0x018) {
        value = systCvr_;
        return true;
    }
    if (offset >= 0x100 && offset < 0x100 + external / 8) {
        value = bits(enabled_, 0x100);
        return true;
    }
    if (offset >= 0x180 && offset < 0x180 + external / 8) {
        value = bits(enabled_, 0x180);
        return true;
    }
    if (offset >= 0x200 && offset < 0x200 + external / 8) {
        value = bits(pending_, 0x200);
        return true;
    }
    if (offset >= 0x280 && offset < 0x280 + external / 8) {
        value = bits(pending_, 0x280);
        return true;
    }
    if (offset >= 0x300 && offset < 0x300 + external / 8) {
        value = bits(active_, 0x300);
        return true;
    }
    if (offset >= 0x400 && offset < 0x400 + external) {
        const unsigned first = 16 + (offset - 0x400);
        value = 0;
        for (unsigned i = 0; i < 4; ++i)
            value |= uint32_t(priority_[first + i]) << (8 * i);
        return true;
    }
    if (offset == 0xD04) {
        unsigned pendingVector = 0;
        for (unsigned e = 2; e < count_ && pendingVector == 0; ++e)
            if (pending_[e] && enabled(e))
                pendingVector = e;
        bool externalPending = false;
        for (unsigned e = 16; e < count_; ++e)
            externalPending = externalPending || pending_[e];
        // The active number comes from the caller, since active_ may hold several nested
        // exceptions and does not say which one is running.
        value = (activeException & 0x1FF) | (pendingVector & 0x1FF) << 12 | (externalPending ? 1u << 22 : 0) |
                (pending_[kSysTick] ? 1u << 26 : 0) | (pending_[kPendSv] ? 1u << 28 : 0) |
                (pending_[kNmi] ? 1u << 31 : 0);
        return true;
    }
    if (offset >= 0xD18 && offset <= 0xD20) {
        const unsigned first = 4 + (offset - 0xD18);
        value = 0;
        for (unsigned i = 0; i < 4; ++i)
            value |= uint32_t(priority_[first + i]) << (8 * i);
        return true;
    }
    return false;
}

// Wraps writeRegister() so that its many early returns all end in one recount().
bool Nvic::write(uint32_t offset, uint32_t value)
{
    const bool mine = writeRegister(offset, value);
    recount();
    return mine;
}

bool Nvic::writeRegister(uint32_t offset, uint32_t value)
{
    const unsigned external = count_ - 16;
    // Zero bits leave their interrupt alone, so a caller can set or clear one interrupt without
    // reading the register first.
    auto apply = [&](std::vector<bool> &set, uint32_t base, bool to) {
        const unsigned first = 16 + (offset - base) * 8;
        for (unsigned i = 0; i < 32; ++i)
            if ((value & (1u << i)) && first + i < count_)
                set[first + i] = to;
    };
    if (offset == 0x010) {
        // COUNTFLAG survives the write, and the clock source bit stays set whatever is written.
        systCsr_ = (systCsr_ & kSystCountFlag) | (value & (kSystEnable | kSystTickInt)) | kSystClkSource;
        return true;
    }
    if (offset == 0x014) {
        systRvr_ = value & 0x00FFFFFF;
        return true;
    }
    if (offset == 0x018) {
        systCvr_ = 0; // any write clears the counter and COUNTFLAG
        systCsr_ &= ~kSystCountFlag;
        return true;
    }
    if (offset >= 0x100 && offset < 0x100 + external / 8) {
        apply(enabled_, 0x100, true);
        return true;
    }
    if (offset >= 0x180 && offset < 0x180 + external / 8) {
        apply(enabled_, 0x180, false);
        return true;
    }
    if (offset >= 0x200 && offset < 0x200 + external / 8) {
        apply(pending_, 0x200, true);
        return true;
    }
    if (offset >= 0x280 && offset < 0x280 + external / 8) {
        apply(pending_, 0x280, false);
        return true;
    }
    if (offset >= 0x300 && offset < 0x300 + external / 8)
        return true; // active bits are read only
    if (offset >= 0x400 && offset < 0x400 + external) {
        const unsigned first = 16 + (offset - 0x400);
        for (unsigned i = 0; i < 4; ++i)
            priority_[first + i] = static_cast<uint8_t>(value >> (8 * i)) & kPriorityMask;
        return true;
    }
    if (offset == 0xD04) {
        if (value & (1u << 31))
            pending_[kNmi] = true;
        if (value & (1u << 28))
            pending_[kPendSv] = true;
        // Clear bits are handled after the set bits, so a write with both leaves the exception not
        // pending.
        if (value & (1u << 27))
            pending_[kPendSv] = false;
        if (value & (1u << 26))
            pending_[kSysTick] = true;
        if (value & (1u << 25))
            pending_[kSysTick] = false;
        return true;
    }
    if (offset >= 0xD18 && offset <= 0xD20) {
        // Offset 0xD20 gives first = 12, so its upper two bytes are PendSV and SysTick.
        const unsigned first = 4 + (offset - 0xD18);
        for (unsigned i = 0; i < 4; ++i)
            priority_[first + i] = static_cast<uint8_t>(value >> (8 * i)) & kPriorityMask;
        return true;
    }
    if (offset == 0xF00) {
        // Writing 5 pends exception 21. A number past the last interrupt is dropped by
        // setPending(), yet the write still counts as handled.
        setPending(16 + (value & 0x1FF), true);
        return true;
    }
    return false;
}

} // namespace TargetSim
