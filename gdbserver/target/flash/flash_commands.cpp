// Sending commands to a running driver: the version 1 call protocol, the
// version 2 mailbox, the status decode and the timeout report.
#include "gdbserver/target/flash/flash_torvane.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr const char *kNoSupport = "Ef(37): No support for requested flash operation.";
constexpr const char *kOpError = "Ef(38): Flash operation has returned an error (see log)";
constexpr const char *kUnknownVersion = "Ef(44): Flash driver version is unknown.";
constexpr const char *kNotSupported = "Ef(48): Flash driver does not support this operation.";
constexpr const char *kDriverError = "Ef(49): Flash driver operation gave error.";
constexpr const char *kAfterFailedInit = "Ef(56): Flash Driver rejects operation called after failed initialisation";
// A marker told apart by its pointer, not its text. command_v2 turns it into null, so a caller
// sees plain success.
constexpr const char *kNothingToDo = "";
constexpr std::uint32_t kShortLimitMs = 500;
constexpr int kRegCount = 19; // R0-R12, SP, LR, PC, xPSR, MSP, PSP

} // namespace

// An installed clock hook replaces the system clock. Otherwise the steady clock is read, so a
// change of the wall clock cannot stretch or shorten a wait.
std::uint64_t Flash_torvane::NowMs()
{
    if (clock != nullptr)
        return clock(clock_user);
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void Flash_torvane::SleepMs(std::uint32_t ms)
{
    if (sleep != nullptr) {
        sleep(clock_user, ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// Sleeps between two polls, starting short and doubling up to the full interval, and returns the
// microseconds slept so that the caller can add them up. With an interval of 1 ms and a first
// pause of 100 us the sleeps are 100, 200, 400, 800, 1000 and then 1000 us each. With a pause of
// zero, or with a sleep hook installed, it sleeps the whole interval.
std::uint32_t Flash_torvane::PollSleep(std::uint32_t interval_ms)
{
    const std::uint64_t interval_us = std::uint64_t{interval_ms} * 1000;
    if (command_pause_us_ == 0 || sleep != nullptr) {
        SleepMs(interval_ms);
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(interval_us, UINT32_MAX));
    }
    const auto pause = static_cast<std::uint32_t>(std::min<std::uint64_t>(command_pause_us_, interval_us));
    command_pause_us_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{pause} * 2, interval_us));
    std::this_thread::sleep_for(std::chrono::microseconds(pause));
    return pause;
}

// Runs one command through the protocol the header names and returns null on success. The block is
// both input and output: result, status and even the command may have changed afterwards.
const char *Flash_torvane::FlashCommand(FlashChip *chip, DriverMessageBlock *block)
{
    if (block == nullptr) {
        Message(8, 1, "Nc: op with NULL message ignored\n");
        return kOpError;
    }
    // Cleared first, so that a code left by an earlier command is not taken for this one's.
    driver_result = 0;
    FlashDriverParams p;
    if (const char *error = FlashParameters(&p))
        return error;
    const unsigned protocol = header.protocol();
    if (protocol != 1 && protocol != 2)
        return kUnknownVersion;
    // The copy keeps what was asked for. command_limit_v2 may rewrite the command in the block,
    // and the closing log line should still show the original.
    const DriverMessageBlock sent = *block;
    Message(16, 1, "Nc: %08X: v.%u cmd %04X (%s) param [%08X, %08X, %08X]\n", mailbox_address(), protocol, sent.command,
            gdbstub::flash_command_name(sent.command), sent.p1, sent.p2, sent.p3);
    const char *error = protocol == 1 ? command_v1(chip, block, p) : command_v2(chip, block, p);
    Message(8, 1, "Nc: (v%u) op #0x%X %s(0x%X, 0x%X, 0x%X) %s - rc %s\n", protocol, sent.command,
            gdbstub::flash_command_name(sent.command), sent.p1, sent.p2, sent.p3, error ? "Failed" : "OK",
            error ? error : "OK");
    return error;
}

// The call a version 1 command makes: the header's entry and its arguments
// (the CMSIS interface's), and the time it may take. A zero entry: no such call.
Flash_torvane::V1Call Flash_torvane::v1_call(const DriverMessageBlock &block, const FlashDriverParams &p) const
{
    // Starts as a call with no entry, the first parameter in R0 and the short limit; each case
    // overrides only what differs. A command without a case keeps entry 0 and is refused by
    // command_v1.
    V1Call call{0, block.p1, 0, 0, kShortLimitMs};
    switch (block.command) {
    case kCmdInit:
        call.entry = header.entry;
        call.r1 = block.p2;
        call.r2 = block.p3;
        break;
    case kCmdProgramPage:
        // The size in p3 goes to R1 and p2 to R2, so the last two parameters change places on the
        // way to the registers.
        call = {header.program_page, block.p1, block.p3, block.p2, p.program_timeout_ms};
        break;
    case kCmdEraseSector:
        // A version 1 driver erases one sector per call, so a count other than 1 leaves the entry
        // at zero and the command is refused.
        call.entry = block.p3 == 1 ? header.erase_sector : 0;
        call.limit_ms = p.erase_timeout_ms;
        break;
    case kCmdEraseChip:
        call = {header.erase_chip, 0, 0, 0, p.erase_timeout_ms};
        break;
    case kCmdVerify:
        call = {header.verify, block.p1, block.p3, block.p2, p.program_timeout_ms};
        break;
    case kCmdBlankCheck:
        // The CMSIS BlankCheck(address, size, erased value); nothing else takes this command.
        call = {header.blank_check, block.p1, block.p3, p.erased_value, p.erase_timeout_ms};
        break;
    case kCmdClose:
        call.entry = header.uninit;
        call.r0 = block.p3;
        break;
    default:
        break;
    }
    return call;
}

// Version 1: the driver is called like a function and "returns" by halting at
// the header's return address; a call that does not return is tried twice.
const char *Flash_torvane::command_v1(FlashChip *chip, DriverMessageBlock *block, const FlashDriverParams &p)
{
    const V1Call call = v1_call(*block, p);
    if (call.entry == 0)
        return kNoSupport;
    // The return address carries the Thumb bit, but the PC reads back without it: 0x20000021 in
    // the header is matched as 0x20000020.
    const std::uint32_t return_pc = header.flags & ~1u;
    std::uint32_t regs[21] = {}; // room for the post-mortem's 21
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A probe or core-access error ends the command at once. Only a call that stopped
        // somewhere other than the return address, or ran out of time, gets the second attempt.
        if (const char *error = run_v1_call(chip, call, regs))
            return error;
        if (regs[15] == return_pc) {
            block->result = regs[0];
            // Verify answers address + size when everything matched, as the CMSIS
            // interface has it; any other value is the first failing address.
            const bool ok = block->command == kCmdVerify ? regs[0] == block->p1 + block->p3 : regs[0] == 0;
            if (ok)
                return nullptr;
            // Kept for timeout_report, which prints it as the return code.
            driver_result = regs[0];
            return kOpError;
        }
    }
    // Reached after two attempts. The registers are those of the second one, and the limit
    // reported is that of a single attempt.
    return timeout_report(chip, block->command, call.limit_ms, regs, true);
}

// One call: the registers set, the core run until it halts or the time is
// up (then halted), and the registers read back.
const char *Flash_torvane::run_v1_call(FlashChip *chip, const V1Call &call, std::uint32_t regs[21])
{
    // Wipes what the previous attempt read back, so both attempts start from the same registers.
    std::memset(regs, 0, 21 * sizeof regs[0]);
    regs[0] = call.r0;
    regs[1] = call.r1;
    regs[2] = call.r2;
    // SP, MSP and PSP all get the driver's stack, so the call has a valid stack whichever pointer
    // the core has selected.
    regs[13] = regs[17] = regs[18] = header.stack_pointer;
    // LR keeps the Thumb bit, since the driver's return branches to this value.
    regs[14] = header.flags;
    regs[15] = call.entry;
    regs[16] = driver_xpsr;
    if (const char *error = chip->FlashWriteCoreRegs(0, kRegCount - 1, regs))
        return error;
    if (const char *error = chip->FlashRunCore())
        return error;
    // A poll interval of zero would divide by zero below, so it counts as 1 ms.
    const std::uint32_t interval = poll_ms_v1 ? poll_ms_v1 : 1;
    // Time is counted in polls: 500 ms at an interval of 10 ms gives 51. The extra one guarantees
    // a poll even when the limit is shorter than the interval.
    const std::uint32_t polls = call.limit_ms / interval + 1;
    bool halted = false;
    bool work = true;
    for (std::uint32_t i = 0; i < polls && !halted; ++i) {
        const char *idle_error = nullptr;
        const bool did = FlashIdle(interval, work, &idle_error);
        if (work && !did)
            SleepMs(interval); // the hook sleeps only without work
        // Tells the hook next time whether the last round found work. After an empty round the
        // hook does the sleeping and the line above is skipped.
        work = did;
        if (const char *error = chip->FlashCoreHalted(&halted))
            return error;
    }
    if (!halted) {
        // Asked before the halt, whose state reads would take the reset bit.
        bool reset = false;
        (void)chip->FlashResetSeen(&reset);
        // Once seen, a reset stays noted through the second attempt, and timeout_report then names
        // it as the cause instead of a timeout.
        reset_at_failure_ = reset_at_failure_ || reset;
        (void)chip->FlashHaltCore();
    }
    // Read after a normal halt and after a forced one alike; command_v1 tells them apart by the
    // PC.
    return chip->FlashReadCoreRegs(0, kRegCount - 1, regs);
}

// The time a command may take. The refusal is null when the driver is to run
// the command, kNothingToDo when there is nothing to send, else the error.
std::uint32_t Flash_torvane::command_limit_v2(DriverMessageBlock *block, const FlashDriverParams &p,
                                              const char **refusal)
{
    *refusal = nullptr;
    switch (block->command) {
    case kCmdNoOperation:
        Message(~0u, 1, "Nc: NONE command issued - set to TERMINATE\n");
        // Changed in the caller's block, so the mailbox and the later messages carry TERMINATE.
        block->command = kCmdTerminate;
        return kShortLimitMs;
    case kCmdInit:
        *refusal = kNothingToDo; // done at start-up
        return 0;
    case kCmdProgramPage:
        return p.program_timeout_ms;
    case kCmdEraseSector:
        // Without fast erase the limit grows with the sector count: 4 sectors at 300 ms each allow
        // 1200 ms. A fast-erase driver gets one erase time for the whole request.
        return p.fast_erase ? p.erase_timeout_ms : block->p3 * p.erase_timeout_ms;
    case kCmdEraseChip:
        if (!p.chip_erase)
            *refusal = kNoSupport;
        // The member holds the count less one, so 15 stands for 16 sectors and 16 erase times.
        return p.fast_erase ? p.erase_timeout_ms : p.erase_timeout_ms * (total_sectors_minus_1 + 1);
    case kCmdVerify:
        // A driver that verifies while programming has already done this work, so the command
        // succeeds without reaching it.
        if (p.program_verifies)
            *refusal = kNothingToDo;
        else if (!p.verify)
            *refusal = kNoSupport;
        return p.program_timeout_ms;
    case kCmdClose:
        Message(~0u, 1, "Nc: CLOSE command issued - set to TERMINATE\n");
        block->command = kCmdTerminate;
        return kShortLimitMs;
    case kCmdTerminate:
        return kShortLimitMs;
    case kCmdChecksumSectors:
        // Borrows the erase time for each sector, and here fast erase does not shorten it.
        return block->p3 * p.erase_timeout_ms;
    default:
        *refusal = kNoSupport;
        return 0;
    }
}

const char *Flash_torvane::command_v2(FlashChip *chip, DriverMessageBlock *block, const FlashDriverParams &p)
{
    const char *refusal = nullptr;
    const std::uint32_t limit = command_limit_v2(block, p, &refusal);
    if (refusal != nullptr)
        return refusal == kNothingToDo ? nullptr : refusal;
    const char *name = gdbstub::flash_command_name(block->command);
    Message(32, 1, "Nc: op %s starting\n", name);
    // Result and status go out as zero, so whatever is found there later was not left by an
    // earlier command.
    block->result = 0;
    block->status = 0;
    // This is the mailbox layout: the result comes first, where status_decode reads the return
    // code, and the command comes last, behind the parameters it needs.
    const std::uint32_t words[6] = {block->result, block->p1, block->p2, block->p3, block->status, block->command};
    if (const char *error = chip->FlashWriteWords(mailbox_address(), 6, words)) {
        Message(~0u, 0, "failed to send op %s message - rc %s\n", name, error);
        return error;
    }
    std::uint32_t state[2] = {};
    const char *error = run_driver(chip, DriverWait{name, block->command, limit, false}, state);
    // Stored before the error check, so the caller's block has the last status even when the wait
    // failed.
    block->status = state[0];
    if (error != nullptr)
        return error;
    // Only the low seven bits call for decoding; a status of 0x80 counts as success.
    if ((block->status & 0x7F) == 0)
        return nullptr;
    return status_decode(chip, block, p);
}

// Turns a non-zero status into an error text. Bit 0 is a driver error, bit 6 a failed
// initialisation and bit 1 an unsupported operation; bits 0 and 6 are looked at first. Signs that
// contradict each other mark the driver as possibly corrupt, which adds a code check and a
// register report at the end.
const char *Flash_torvane::status_decode(FlashChip *chip, DriverMessageBlock *block, const FlashDriverParams &p)
{
    const char *name = gdbstub::flash_command_name(block->command);
    const std::uint32_t status = block->status;
    bool corrupt = false;
    const char *result = nullptr;
    if ((status & 0x41) != 0) {
        if (status > 0xFF) {
            Message(~0u, 0, "Ec: op %s (0x%X, 0x%X, 0x%X) status 0x%X - INVALID - driver corrupt?\n", name, block->p1,
                    block->p2, block->p3, status);
            corrupt = true;
        }
        const char *what = (status & 1) ? "reported driver error" : "reports init failure";
        std::uint32_t code = 0;
        // The return code lies in the first mailbox word. If it cannot be read, bit 0 alone is
        // enough to fail the command.
        if (chip->FlashReadWords(mailbox_address(), 1, &code) != nullptr) {
            Message(~0u, 0, "Ec: op %s  (0x%X, 0x%X, 0x%X) status 0x%X - driver %s - return code unavailable\n", name,
                    block->p1, block->p2, block->p3, status, what);
            if (status & 1)
                result = kDriverError;
        } else {
            block->result = code;
            char text[160];
            bool is_error = false;
            gdbstub::flash_return_code_text(text, sizeof text, true, p.device_type, code, &is_error);
            Message(~0u, is_error ? 0 : 1, "%s op %s (0x%X, 0x%X, 0x%X) status 0x%X - driver %s - %s\n",
                    is_error ? "Ec:" : "Wc:", name, block->p1, block->p2, block->p3, status, what, text);
            // An error status with a return code of zero contradicts itself, so the driver's code
            // in RAM is put under suspicion.
            if (code == 0) {
                Message(~0u, 0, "Ec: op failure with OK result - driver corrupt?\n");
                corrupt = true;
            }
            // An error status never stands for success, whatever the code says.
            if ((status & 1) != 0 && (is_error || code == 0)) {
                // A non-zero code that is rated a warning does not get here, so with bit 0 alone
                // the command still passes, with only the message logged.
                driver_result = code;
                result = kDriverError;
            }
        }
        // TERMINATE is exempt, because a driver has to be closed even after its Init failed. For
        // other commands this error replaces the one chosen above.
        if ((status & 0x40) != 0 && block->command != kCmdTerminate) {
            Message(~0u, 0,
                    "Ec: Driver complains because another operation was called after Init failed (status 0x%X)\n",
                    status);
            corrupt = true;
            result = kAfterFailedInit;
        }
    } else if ((status & 2) != 0) {
        Message(~0u, 1, "Wc: op %s status 0x%X - driver doesn't support this operation\n", name, status);
        result = kNotSupported;
    } else {
        Message(~0u, 1, "Wc: op %s status 0x%X - driver reported undecipherable status value\n", name, status);
        result = kOpError;
    }
    if (corrupt) {
        bool differs = false;
        (void)FlashCodeCheck(chip, "unexpected flash driver bahaviour was seen", &differs);
        bool halted = true;
        if (const char *error = chip->FlashCoreHalted(&halted))
            return error;
        // Halts only a core that is still running code that no longer matches; otherwise its state
        // is left as it is.
        if (differs && !halted) {
            Message(~0u, 1, "Wc: Driver may be corrupt - halting target for post-mortem\n");
            if (const char *error = chip->FlashHaltCore())
                return error;
        }
        std::uint32_t regs[21] = {};
        // Failing to read the registers costs only the report; the result decided above is still
        // returned.
        if (const char *error = chip->FlashReadCoreRegs(0, 20, regs)) {
            Message(~0u, 1, "Nc: failed to read registers - %s\n", error);
        } else {
            FlashPostMortem(chip, regs, true, true, 0);
        }
    }
    return result;
}

// Builds the error text, logs it and returns it. The text lives in this object, so it holds until
// the next report of the same driver. Null registers mean that none were captured, and the PC is
// then left out.
const char *Flash_torvane::timeout_report(FlashChip *chip, std::uint32_t command, std::uint32_t limit_ms,
                                          const std::uint32_t *regs, bool timed_out)
{
    const char *name = gdbstub::flash_command_name(command);
    // The failed sector is named first, before the registers.
    if (timed_out && watch_.in_run)
        announce_failure(reset_at_failure_ ? "reset seen" : "driver timeout");
    // Kept per driver: a later report of another driver cannot change it.
    if (!timed_out) {
        std::snprintf(timeout_text_, sizeof timeout_text_, "Ec: Flash driver \x22%s\x22 error '%s' return code: 0x%X",
                      name, kOpError, driver_result);
    } else if (regs == nullptr) {
        std::snprintf(timeout_text_, sizeof timeout_text_, "Ec: Flash driver \x22%s\x22 timeout (%d ms)", name,
                      static_cast<int>(limit_ms));
    } else {
        std::snprintf(timeout_text_, sizeof timeout_text_, "Ec: Flash driver \x22%s\x22 timeout (%d ms)  PC: %08X",
                      name, static_cast<int>(limit_ms), regs[15]);
    }
    Message(~0u, 0, "%s", timeout_text_);
    // With trace bit 0 set, two register sets are shown: those of the core now, then those
    // captured when the command failed.
    if ((settings.trace & 1) != 0) {
        std::uint32_t now[21] = {};
        if (const char *error = chip->FlashReadCoreRegs(0, 20, now)) {
            Message(~0u, 1, "Nc: failed to read registers - %s\n", error);
        } else {
            FlashPostMortem(chip, now, true, false, 0);
        }
        if (regs != nullptr) {
            // command_v1 captured only registers 0 to 18, so the last two of the 21 are still the
            // zeros set before the call.
            FlashPostMortem(chip, regs, false, false, 0);
        } else {
            Message(~0u, 0, "Wc: Driver Register State - unavailable\n");
        }
    }
    (void)FlashCodeCheck(chip, "a flash driver operation timed out", nullptr);
    return timeout_text_;
}
