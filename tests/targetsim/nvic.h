// Exception state of the core: the NVIC (enable, pending, active and
// priority of external interrupts), the system handler priorities, ICSR
// pend bits, STIR and SysTick. The run loop asks it which pending
// exception preempts the current execution priority.
//
// Offsets are relative to the system control space (0xE000E000).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace TargetSim {

class Nvic
{
public:
    static constexpr unsigned kNmi = 2, kHardFault = 3, kSvCall = 11, kPendSv = 14, kSysTick = 15;

    explicit Nvic(unsigned externalInterrupts);

    // Registers it owns; false for offsets that are not its own.
    bool read(uint32_t offset, uint32_t &value, unsigned activeException);
    bool write(uint32_t offset, uint32_t value);
    void reset();

    // One core clock: SysTick counts down and pends its exception.
    void tick();
    // The pending exception that preempts, given the core's masks.
    std::optional<unsigned> preempting(bool primask, bool faultmask, uint32_t basepri, bool maskInterrupts) const;
    // Any enabled exception pending, whatever its priority (wakes WFI).
    bool anyPending() const;
    void setPending(unsigned exception, bool pending);
    void activate(unsigned exception);
    void deactivate(unsigned exception);
    bool active(unsigned exception) const { return active_[exception]; }

private:
    int priority(unsigned exception) const;
    int executionPriority(bool primask, bool faultmask, uint32_t basepri) const;
    bool enabled(unsigned exception) const;
    void recount();
    bool writeRegister(uint32_t offset, uint32_t value);

    unsigned count_; // exceptions including the 16 system ones
    std::vector<bool> enabled_, pending_, active_;
    std::vector<uint8_t> priority_; // by exception number
    uint32_t systCsr_ = 0, systRvr_ = 0, systCvr_ = 0;
    bool anyPending_ = false; // cached: checked before every instruction
};

} // namespace TargetSim
