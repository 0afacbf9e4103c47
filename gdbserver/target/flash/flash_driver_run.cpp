// Running a version 2 driver until it answers in its mailbox: the one wait
// that start-up and the commands share, with its two pacing rules, and the
// one path a driver that never answers takes (the halt and the post-mortem).
#include "gdbserver/target/flash/flash_torvane.h"

namespace {

constexpr const char *kInitTimeout = "Ef(34): Timed-out initializing flash.";
constexpr std::uint32_t kFirstCommandPauseUs = 200;

} // namespace

const char *Flash_torvane::run_driver(FlashChip *chip, const DriverWait &wait, std::uint32_t state[2])
{
    bool answered = false;
    std::uint32_t polls = 0;
    const char *error = wait.startup ? poll_startup(chip, wait, state, &answered, &polls)
                                     : poll_command(chip, wait, state, &answered);
    if (error != nullptr)
        return error;
    return answered ? nullptr : driver_timeout(chip, wait, polls);
}

// Start-up: the first read at once, then a wait between reads, for a number
// of polls; a read that fails twice halts the core for a post-mortem.
const char *Flash_torvane::poll_startup(FlashChip *chip, const DriverWait &wait, std::uint32_t state[2], bool *answered,
                                        std::uint32_t *polls_out)
{
    const std::uint32_t interval = poll_ms_v2 ? poll_ms_v2 : 1;
    const std::uint32_t polls = wait.limit_ms / interval + 1;
    *polls_out = polls;
    bool work = true;
    for (std::uint32_t poll = 0; poll < polls; ++poll) {
        if (const char *error = read_startup_state(chip, state, poll, polls))
            return error;
        if (state[1] == wait.awaited) {
            *answered = true;
            return nullptr;
        }
        Message(32, 1, "Nc: starting - command 0x%x wait %d/%d\n", state[1], static_cast<int>(poll),
                static_cast<int>(polls));
        const char *idle_error = nullptr;
        const bool did = FlashIdle(interval, work, &idle_error);
        if (work && !did)
            SleepMs(interval);
        work = did;
    }
    return nullptr;
}

const char *Flash_torvane::read_startup_state(FlashChip *chip, std::uint32_t state[2], std::uint32_t poll,
                                              std::uint32_t polls)
{
    const std::uint32_t at = mailbox_address() + 16;
    const char *error = chip->FlashReadWords(at, 2, state);
    if (error == nullptr)
        return nullptr;
    Message(~0u, 1,
            "flash driver polled mailbox (%d bytes at 0x%X) read failed (on poll %d/%d) - retrying after 1ms - "
            "rc %s\n",
            8, at, static_cast<int>(poll), static_cast<int>(polls), error);
    SleepMs(1);
    error = chip->FlashReadWords(at, 2, state);
    if (error == nullptr)
        return nullptr;
    Message(~0u, 1,
            "flash driver polled mailbox (%d bytes at 0x%X) read failed (on poll %d/%d) - halting for "
            "postmortem - rc %s\n",
            8, at, static_cast<int>(poll), static_cast<int>(polls), error);
    if (const char *halt_error = chip->FlashHaltCore())
        Message(~0u, 1, "failed to halt target for postmortem - rc %s\n", halt_error);
    std::uint32_t now[21] = {};
    if (chip->FlashReadCoreRegs(0, 20, now) == nullptr)
        FlashPostMortem(chip, now, true, true, 0);
    return error;
}

// A command: a wait (or a background send) before each read, until the
// driver has taken the command or the time limit has passed.
const char *Flash_torvane::poll_command(FlashChip *chip, const DriverWait &wait, std::uint32_t state[2], bool *answered)
{
    const std::uint32_t mailbox = mailbox_address();
    const std::uint64_t start = NowMs();
    std::uint64_t elapsed = 0;
    bool work = true;
    const char *error = nullptr;
    command_pause_us_ = kFirstCommandPauseUs;
    bool first = true;
    do {
        const char *idle_error = nullptr;
        // With pages to send, the first read of STATUS and COMMAND goes out
        // with them, ahead of their data: a driver that answers within a few
        // exchanges of the command is seen without an exchange of its own.
        // Otherwise it is read after the send, as every later poll: a read
        // ahead of each send would see the driver's answer a send late.
        const bool early = first && work && active_channel_ != nullptr && active_channel_->CanSend();
        first = false;
        bool answered_early = false;
        if (early) {
            error = chip->FlashQueueReadWords(mailbox + 16, 2, state);
            if (error != nullptr)
                Message(~0u, 0, "failed read %s message readyness - rc %s\n", wait.name, error);
        }
        const bool did = FlashIdle(poll_ms_v2, work, &idle_error);
        if (early && error == nullptr) {
            error = chip->FlashCompleteReads();
            if (error != nullptr)
                Message(~0u, 0, "failed read %s message readyness - rc %s\n", wait.name, error);
            answered_early = error == nullptr && state[1] != wait.awaited;
        }
        if (work && !did && !answered_early)
            PollSleep(poll_ms_v2); // the hook sleeps only without work
        work = did;
        if (idle_error != nullptr)
            error = idle_error;
        if (error == nullptr && !answered_early) {
            error = chip->FlashReadWords(mailbox + 16, 2, state);
            if (error != nullptr)
                Message(~0u, 0, "failed read %s message readyness - rc %s\n", wait.name, error);
        }
        if (error == nullptr)
            *answered = state[1] != wait.awaited;
        elapsed = NowMs() - start;
        Message(32, 1, "Nc: op %s cmd 0x%X status 0x%x wait %d/%d ms\n", wait.name, state[1], state[0],
                static_cast<int>(elapsed), static_cast<int>(wait.limit_ms));
    } while (error == nullptr && !*answered && elapsed <= wait.limit_ms);
    command_pause_us_ = 0;
    Message(32, 1, "Nc: op %s total wait was %d ms\n", wait.name, static_cast<int>(elapsed));
    return error;
}

// The driver never answered: halt it and show where it is.
const char *Flash_torvane::driver_timeout(FlashChip *chip, const DriverWait &wait, std::uint32_t polls)
{
    if (!wait.startup) {
        // Asked before the halt, whose state reads would take the reset bit.
        bool reset = false;
        (void)chip->FlashResetSeen(&reset);
        reset_at_failure_ = reset_at_failure_ || reset;
    }
    const char *halt_error = chip->FlashHaltCore();
    std::uint32_t regs[21] = {};
    if (wait.startup) {
        if (halt_error != nullptr) {
            Message(~0u, 1, "warning - failed to halt processor on startup timeout - rc %s\n", halt_error);
        } else {
            Message(~0u, 1, "Nc: halted processor on startup timeout\n");
            Message(~0u, 1, "Nc: AFTER driver startup timeout (%d %dms retries)\n", static_cast<int>(polls),
                    static_cast<int>(poll_ms_v2 ? poll_ms_v2 : 1));
            if (chip->FlashReadCoreRegs(0, 20, regs) == nullptr)
                FlashPostMortem(chip, regs, true, true, 0);
        }
        return kInitTimeout;
    }
    if (halt_error == nullptr) {
        Message(128, 1, "Nc: Halted processor on op %s timeout\n", wait.name);
    } else {
        Message(~0u, 0, "warning - failed to halt processor on op %s timeout - rc %s\n", wait.name, halt_error);
    }
    const bool have_regs = chip->FlashReadCoreRegs(0, 20, regs) == nullptr;
    return timeout_report(chip, wait.awaited, wait.limit_ms, have_regs ? regs : nullptr, true);
}
