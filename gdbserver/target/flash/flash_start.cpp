// Starting and closing a driver: the saved core state, the reset before the
// driver runs, the download (or the resident code), the protocol start-up,
// and the restore at the end.
#include "armdebug/debug_registers.h"
#include "gdbserver/target/flash/flash_torvane.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using armdebug::Aircr;
using armdebug::Demcr;
using armdebug::Dfsr;
// The core ignores a write to AIRCR without the key in its upper half, so both requests carry it.
constexpr std::uint32_t kSysResetReq = Aircr::kVectKey | Aircr::kSysResetReq | Aircr::kVectClrActive;
constexpr std::uint32_t kVectReset = Aircr::kVectKey | Aircr::kVectClrActive | Aircr::kVectReset;
constexpr const char *kNoDriverFile = "Ef(40): Flash driver file not found.";
constexpr const char *kUnknownVersion = "Ef(44): Flash driver version is unknown.";
constexpr const char *kInitFailed = "Ef(50): Flash driver failed to initialize";
constexpr const char *kDynamicNone = "Ef(55): Dynamic flash driver startup failed to provide flash parameters.";
constexpr const char *kDynamicInvalid = "Ef(53): Dynamic flash driver startup gave invalid flash parameters.";
constexpr std::uint32_t kStartupLimitMs = 1500;
// Cortex-M cores execute Thumb code only; with this bit clear the first driver instruction would
// fault.
constexpr std::uint32_t kThumbBit = 0x01000000; // xPSR's T bit

} // namespace

// Brings the core to a halt by the mildest means the reset levels allow: a plain halt, a core
// reset for level 1, or a system reset from level 2 up. Without core information it does nothing
// and reports success.
const char *Flash_torvane::reset_for_driver(FlashChip *chip)
{
    FlashCoreInfo *core = chip->FlashCore();
    if (core == nullptr)
        return nullptr;
    const int level = core->reset_level;
    if (core->soft || (core->core_level && core->armv8m)) {
        if (!core->soft)
            Message(~0u, 1, "Nc: VECTRESET requested but ARMv8 CPUs lack VCATCH. Using SOFTRESET instead\n");
        Message(~0u, 1, "Nc: Using SOFT reset to run the flash driver\n");
        if (const char *error = chip->FlashHaltCore())
            return error;
        // DFSR bits are cleared by writing a one, so this drops a breakpoint reason left over from
        // an earlier stop.
        const std::uint32_t clear_bkpt = Dfsr::kBkpt;
        return chip->FlashWriteWords(Dfsr::kAddress, 1, &clear_bkpt);
    }
    // last_reset_level holds the strongest reset already done. After a system reset (2) a request
    // for level 1 is skipped, while after a core reset (1) a request for level 2 still goes
    // through. FlashStart puts the value back to 0 for drivers that need a reset each time.
    if (level <= core->last_reset_level) {
        Message(~0u, 1, "Nc: %s reset omitted - already reset\n", level < 2 ? "VECTRESET" : "SYSRESETREQ");
        return chip->FlashHaltCore();
    }
    if (level == 1 && core->vectreset_unstable) {
        Message(~0u, 1, "Nc: VECTRESET omitted - repeating it would cause instability\n");
        return chip->FlashHaltCore();
    }
    bool system = level >= 2;
    if (system && core->armv8m && !core->secure) {
        Message(~0u, 1, "Nc: %s non-secure mode reset forced to %s\n", core->chip_name ? core->chip_name : "", "core");
        system = false;
    }
    const char *kind = system ? "SYSRESETREQ" : "VECTRESET";
    std::uint32_t demcr = 0;
    if (const char *error = chip->FlashReadWords(Demcr::kAddress, 1, &demcr))
        return error;
    // The vector catch has to be armed before the reset is requested. The core then stops at its
    // reset vector before it runs any firmware, and that is the halt FlashWaitForHalt waits for
    // below.
    const std::uint32_t catch_reset = demcr | Demcr::kVcCoreReset;
    if (const char *error = chip->FlashWriteWords(Demcr::kAddress, 1, &catch_reset)) {
        Message(~0u, 1, "Nc: DEMCR write 0x%X failed - %s\n", catch_reset, error);
        return error;
    }
    const std::uint32_t request = system ? kSysResetReq : kVectReset;
    if (const char *error = chip->FlashWriteWords(Aircr::kAddress, 1, &request)) {
        Message(~0u, 1, "Nc: failed to write %s request - %s\n", kind, error);
        return error;
    }
    Message(~0u, 1, "Nc: Sending %s to run flash driver\n", kind);
    Message(256, 1, "Nc: %sreset %s requested - %s\n", system ? "SYSRESESTREQ" : "VECTRESET", core->core_name, "");
    if (const char *error = chip->FlashWaitForHalt()) {
        Message(~0u, 1, "Nc: target failed to halt after flash driver reset - %s\n", error);
        return error;
    }
    if ((settings.trace & 0x1000) != 0) {
        std::uint32_t regs[21] = {};
        Message(0x1000, 1, "Nc: Target halted with registers:\n");
        if (chip->FlashReadCoreRegs(0, 20, regs) == nullptr)
            FlashPostMortem(chip, regs, false, false, 1);
    }
    // The catch is dropped again, or each later reset would also stop the core at its vector. The
    // value comes from the DEMCR word read earlier, so its other bits return unchanged. A failed
    // write is only logged, because the reset itself has worked.
    const std::uint32_t cleared = demcr & ~Demcr::kVcCoreReset;
    if (const char *error = chip->FlashWriteWords(Demcr::kAddress, 1, &cleared)) {
        Message(~0u, 1, "Nc: DEMCR write 0x%x (to reset processor) failed - %s\n", cleared, error);
    }
    core->last_reset_level = system ? 2 : 1;
    // A system reset lifts the bar on further core resets; a core reset leaves it as it was.
    if (system)
        core->vectreset_unstable = false;
    return nullptr;
}

// Later steps rely on the order here: registers are saved before a reset destroys them, interrupts
// are masked before the driver can run, and the code is in place before the protocol start-up
// sends Init. started_ becomes true only if the start-up succeeds, and FlashEnd uses it to decide
// whether there is a driver to close and a register set to write back.
const char *Flash_torvane::FlashStart(FlashChip *chip, bool already_resident)
{
    Message(128, 1, "Nc: FlashStart\n");
    Message(~0u, 1, "Nc: Opening flash driver %s%s\n", name ? name : "(unknown)",
            already_resident ? " (already resident)" : "");
    // Registers 0 to 20 inclusive make 21 words. Number 16 is xPSR, 17 and 18 are the two stack
    // pointers, and word 20 packs CONTROL, FAULTMASK, BASEPRI and, in its low byte, PRIMASK.
    if (const char *error = chip->FlashReadCoreRegs(0, 20, saved_regs_))
        return error;
    saved_primask_ = saved_regs_[20] & 0xFF;
    if (chip->FlashClearInterrupts() == nullptr) {
        if (const char *error = reset_for_driver(chip))
            return error;
        // A trial read of the mailbox's status and command words, at offsets 16 and 20. A failure
        // is logged and does not stop the start.
        std::uint32_t state[2] = {};
        if (const char *error = chip->FlashReadWords(mailbox_address() + 16, 2, state))
            Message(~0u, 1, "Nc: %s - mem %sworking after mailbox read%s%s\n", "Driver memory check after reset",
                    "not ", " - ", error);
    }
    std::uint32_t special = 0;
    const char *error = chip->FlashReadCoreRegs(20, 20, &special);
    if (error == nullptr) {
        // Bit 0 is PRIMASK. Setting it keeps the target's interrupt handlers from running in the
        // middle of the driver, and reading the word first preserves the other three registers
        // packed into it.
        special |= 1;
        error = chip->FlashWriteCoreRegs(20, 20, &special);
    }
    if (error != nullptr) {
        Message(~0u, 1, "Nc: flash start - disabling IRQs failed - rc %s\n", error);
        return error;
    }
    std::uint32_t xpsr = 0;
    if (const char *read_error = chip->FlashReadCoreRegs(16, 16, &xpsr))
        Message(~0u, 0, "Ec: flash start - reading XPSR register failed - rc %s\n", read_error);
    start_xpsr_ = xpsr;
    driver_xpsr = kThumbBit;
    if (flash_info_ == nullptr || !header_valid)
        return kNoDriverFile;
    if (already_resident) {
        Message(256, 1, "Nc: Flash driver using previously downloaded code\n");
    } else if (const char *download_error = download_driver(chip)) {
        return download_error;
    }
    chip_clock_khz = chip->FlashClockKHz();
    const unsigned protocol = header.protocol();
    // For version 1 header.flags is used as a code address, not as capability bits. Masking bit 0,
    // the Thumb mark, gives the address for the breakpoint, whose id FlashEnd uses to remove it.
    if (protocol == 1) {
        (void)chip->FlashSetBreakpoint(header.flags & ~1u, &breakpoint_id_);
        error = startup_v1(chip);
    } else if (protocol == 2) {
        error = startup_v2(chip);
        // This compares pointers, not texts: startup_v2 passes on the very pointer that
        // check_v2_init returned. The driver has been started by then, and since started_ stays
        // false FlashEnd would not stop it, so Terminate is sent here.
        if (error == kDynamicNone) {
            DriverMessageBlock terminate;
            terminate.command = kCmdTerminate;
            (void)FlashCommand(chip, &terminate);
        }
    } else {
        error = kUnknownVersion;
    }
    FlashDriverParams p;
    // This runs after a failed start-up too, provided the parameters can be decoded. Without
    // reset_once the recorded level returns to 0 and the next start resets again; with it the
    // level stays, and reset_for_driver can omit the reset.
    if (FlashParameters(&p) == nullptr) {
        FlashCoreInfo *core = chip->FlashCore();
        if (core != nullptr) {
            if (!p.reset_once)
                core->last_reset_level = 0;
            if (p.reset_dangerous)
                core->reset_dangerous = true;
        }
    }
    Message(256, 1, "FLASH driver v.%u initialization %s - rc %s\n", protocol, error ? "failed" : "complete",
            error ? error : "OK");
    if (error == nullptr)
        started_ = true;
    return error;
}

// The driver's code written to the target and checked there.
const char *Flash_torvane::download_driver(FlashChip *chip)
{
    // The size in the header counts only as far as the code copy reaches, so the loop never reads
    // past that copy. Sizes are cut to whole words: 1030 bytes give 257 words.
    std::uint32_t words = header.image_size / 4;
    if (words > code_copy_size / 4)
        words = code_copy_size / 4;
    std::uint32_t *code = reinterpret_cast<std::uint32_t *>(code_copy);
    if (words != 0) {
        std::uint32_t copy[256];
        // The code goes out in pieces of at most 256 words. An image of 600 words is written as
        // 256, 256 and 88 words at load_base, load_base + 0x400 and load_base + 0x800.
        for (std::uint32_t at = 0; at < words; at += 256) {
            const std::uint32_t n = words - at < 256 ? words - at : 256;
            std::memcpy(copy, code + at, n * 4);
            if (const char *write_error = chip->FlashWriteWords(header.load_base + 4 * at, n, copy))
                return write_error;
        }
    }
    // The check comes after the last write and before Init, so its error ends the start before the
    // core executes the downloaded code.
    if (const char *check = FlashCodeCheck(chip, "we succesfully downloaded flash driver code to the target", nullptr))
        return check;
    Message(256, 1, "Nc: Flash driver download complete (at 0x%08X %d bytes)\n", header.load_base,
            static_cast<int>(words * 4));
    return nullptr;
}

const char *Flash_torvane::startup_v1(FlashChip *chip)
{
    // Without an entry address there is nothing to call, and the driver counts as started.
    if (header.entry == 0) {
        Message(4, 1, "Nc:Flash Driver V.1 startup - OK\n");
        return nullptr;
    }
    // Init is sent once for each function number from 1 to 3, passed in p3, and the first error
    // ends the sequence. FlashEnd walks the same numbers when it sends Close.
    for (std::uint32_t function = 1; function <= 3; ++function) {
        DriverMessageBlock init;
        init.command = kCmdInit;
        init.p1 = flash_base;
        // The clock is kept in kHz and handed over in Hz, so 12000 becomes 12000000.
        init.p2 = chip_clock_khz * 1000;
        init.p3 = function;
        if (const char *error = FlashCommand(chip, &init)) {
            Message(~0u, 1, "Nc: Flash Driver V.1 startup failed - rc %s\n", error);
            return error;
        }
    }
    return nullptr;
}

const char *Flash_torvane::startup_v2(FlashChip *chip)
{
    const char *error = startup_v2_steps(chip);
    if (error == nullptr) {
        Message(4, 1, "Nc: Flash Driver V.2 startup - OK\n");
    } else {
        Message(~0u, 1, "Nc: Flash Driver V.2 startup failed - rc %s\n", error);
    }
    return error;
}

// A version 2 driver runs on its own and takes its commands from the mailbox. The Init message and
// the registers must therefore be in place before the core is let go: halt, seed, run, then wait
// for the answer.
const char *Flash_torvane::startup_v2_steps(FlashChip *chip)
{
    bool halted = true;
    if (const char *error = chip->FlashCoreHalted(&halted)) {
        Message(~0u, 1, "Nc: Warning - failed to determine whether running - rc %s\n", error);
    } else if (!halted) {
        // Core registers can be written only while the core is halted, and seed_v2_mailbox is
        // about to do that.
        const char *error = chip->FlashHaltCore();
        Message(128, 1, "Nc: Found running - halted (rc %s)\n", error ? error : "OK");
    }
    const FlashInfoLayout layout = info_layout();
    if (!layout.known())
        return "Ef(47): Flash information version is unknown.";
    if (const char *error = seed_v2_mailbox(chip, gdbstub::flash_read32(flash_info_ + layout.base())))
        return error;
    if (const char *error = chip->FlashRunCore()) {
        Message(~0u, 1, "Nc: Warning - failed to start flash driver (at 0x%X?) - rc %s", header.entry, error);
        return error;
    }
    Message(128, 1, "Nc: Started processor at 0x%X (stack at 0x%X mailbox at 0x%X)\n", header.entry,
            header.stack_pointer, mailbox_address());
    // The pair stands for the mailbox's status and command words. It starts out as they were just
    // seeded, and after the wait check_v2_init takes the driver's answer from state[0].
    std::uint32_t state[2] = {0, kCmdInit};
    if (const char *error = run_driver(chip, DriverWait{"Init", 0, kStartupLimitMs, true}, state))
        return error;
    return check_v2_init(chip, state[0]);
}

// The driver's registers and the Init message, read back before it runs.
const char *Flash_torvane::seed_v2_mailbox(FlashChip *chip, std::uint32_t flash_base_word)
{
    const std::uint32_t mailbox = mailbox_address();
    // The words follow the member order of DriverMessageBlock: result, p1 with the flash base, p2
    // with the clock in Hz, p3, status and command.
    const std::uint32_t block[6] = {0, flash_base_word, chip_clock_khz * 1000, 0, 0, kCmdInit};
    std::uint32_t regs[21] = {};
    // Number 13 is the current stack pointer, 17 the main one and 18 the process one. Setting all
    // three gives the driver its own stack whichever of them CONTROL selects.
    regs[13] = regs[17] = regs[18] = header.stack_pointer;
    regs[14] = regs[15] = header.entry;
    regs[16] = start_xpsr_ | kThumbBit;
    if (const char *error = chip->FlashWriteCoreRegs(13, 18, regs + 13))
        Message(~0u, 1, "Nc: Warning - failed to set flash driver PC, SP etc - rc %s", error);
    // The driver finds its mailbox through R0; the same write sets R1 to R12 to zero.
    regs[0] = mailbox & ~1u;
    if (const char *error = chip->FlashWriteCoreRegs(0, 12, regs))
        Message(~0u, 1, "Nc: Warning - failed to set flash driver mailbox registers - rc %s", error);
    if (const char *error = chip->FlashWriteWords(mailbox, 6, block)) {
        Message(~0u, 1, "Nc: Warning - failed to initialize mailbox (at 0x%X) - rc %s", mailbox, error);
        return error;
    }
    std::uint32_t back[6] = {};
    // One failed read-back is tolerated and tried again. Only a second failure ends the start, and
    // then the second error is the one returned.
    const char *first_error = chip->FlashReadWords(mailbox, 6, back);
    if (first_error != nullptr) {
        const char *second = chip->FlashReadWords(mailbox, 6, back);
        if (second != nullptr) {
            Message(~0u, 1,
                    "Nc: Warning - after successful write failed to read back mailbox (at 0x%X) twice - first rc %s, "
                    "then rc %s",
                    mailbox, first_error, second);
            return second;
        }
        Message(~0u, 1,
                "Nc: Warning - after successful write failed to read back mailbox once (at 0x%X) but then corrected - "
                "rc %s",
                mailbox, first_error);
    }
    Message(4, 1, "Nc: BEFORE execution\n");
    // All 24 bytes must match before the core runs, since a driver started on a damaged mailbox
    // could act on a wrong base, clock or command.
    if (std::memcmp(back, block, sizeof block) != 0) {
        Message(~0u, 0, "Ec:mailbox content (at 0x%X) not set as written\n", mailbox);
        Message(~0u, 1,
                "Nc: %08X: Driver Message Block\nNc: COMMAND: %08X (%08X was set)\nNc: STATUS:  %08X (%08X was "
                "set)\nNc: RESULT:  %08X (%08X was set)\n",
                mailbox, back[5], block[5], back[4], block[4], back[0], block[0]);
        return kInitFailed;
    }
    return nullptr;
}

// What Init answered: a failure, the fixed flash description or the address
// of the dynamic one; then the driver's geometry is checked.
const char *Flash_torvane::check_v2_init(FlashChip *chip, std::uint32_t status)
{
    FlashDriverParams p;
    if (const char *error = FlashParameters(&p))
        return error;
    // A status word up to 0xFF is status, never an address; bits 0 and 6 mean
    // Init failed.
    if (status <= 0xFF && (status & 0x41) != 0) {
        // Status 0x01 and 0x41 end up here and 0x02 does not. Neither does 0x20000041: its low
        // bits match, but it is above 0xFF and so counts as an address.
        DriverMessageBlock init;
        init.command = kCmdInit;
        init.status = status;
        (void)status_decode(chip, &init, p);
        return kInitFailed;
    }
    char sectors_text[kSectorTextSize];
    if (!p.dynamic) {
        SectorDescription(sectors_text, sizeof sectors_text);
        Message(~0u, 1, "Nc: Flash device supported (%s)\n", sectors_text);
    } else if (status == 0) {
        Message(~0u, 0, "Ec: Flash Driver V.2 dynamic startup failed - driver Init provided no flash parameters\n");
        return kDynamicNone;
    } else {
        // The status is the target address of four words: the address of the flash information,
        // the address of the device name, then the length and the address of the part ID.
        std::uint32_t description[4] = {};
        // A description that can't be read is only logged, and the start goes on with the flash
        // information already held. One that can be read but is invalid ends the start.
        if (const char *error = chip->FlashReadWords(status, 4, description)) {
            Message(~0u, 0, "Ec: %s 0x%X - %s\n", "Flash Driver V.2 dynamic startup ignored - can't read info at",
                    status, error);
        } else if (const char *error = load_dynamic(chip, description)) {
            return error;
        }
        // Decoded again for the printout, because load_dynamic may have replaced the flash
        // information.
        FlashDriverParams shown;
        if (FlashParameters(&shown) == nullptr)
            PrintParameterSummary(shown);
    }
    return settings.no_check == 0 ? check_driver_geometry(p) : nullptr;
}

// Tests the size relations of a driver: the buffer holds at least one page, there is at least one
// sector, and the smallest sector is not empty and holds at least one page. A page of 0x400 gives
// Ef(57) with a buffer of 0x200 and Ef(59) with a smallest sector of 0x100.
const char *Flash_torvane::check_driver_geometry(const FlashDriverParams &p)
{
    if (p.buffer_size < p.page_size)
        return "Ef(57): Flash Driver supports page size larger than working memory area";
    struct Smallest {
        std::uint32_t size = 0xFFFFFFFFu;
        bool any = false;
    } smallest;
    // The lambda captures nothing, so it can convert to a plain function pointer; its running
    // minimum travels through the user argument.
    FlashSectorEnum(
        [](void *user, std::uint32_t, std::uint32_t, std::uint32_t size, bool) {
            auto *s = static_cast<Smallest *>(user);
            if (size < s->size)
                s->size = size;
            s->any = true;
            return true;
        },
        &smallest);
    // This test has to come before those on size. With no sectors size is still 0xFFFFFFFF and
    // would pass both of them.
    if (!smallest.any)
        return "Ef(58): Flash Driver describes no sectors at its base address";
    // Zero is also below any real page size, so it is tested first to get its own message.
    if (smallest.size == 0)
        return "Ef(60): Flash Driver describes a sector with size zero";
    if (smallest.size < p.page_size)
        return "Ef(59): Flash Driver minimum sector size is smaller than a page";
    return nullptr;
}

// Swaps the driver's flash description for the one the target supplied: the name, the information
// block, the sector table, then the part ID. An error before SetFlashInfo leaves the earlier
// information in use.
const char *Flash_torvane::load_dynamic(FlashChip *chip, const std::uint32_t *description)
{
    Message(4, 1, "Nc: loading dynamic driver details\n");
    const std::uint32_t info_address = description[0];
    const std::uint32_t name_address = description[1];
    // A null name address is reported but is no error; the earlier flash information stays in use.
    if (name_address == 0) {
        Message(~0u, 1, "Nc: dynamic flash driver OPEN gives NULL instead of configuration data address\n");
        return nullptr;
    }
    std::uint32_t name_words[16] = {};
    // The read starts at the word boundary below the name, and the copy skips the bytes before it.
    // For a name at 0x20000102 it reads from 0x20000100 and takes the text from byte 2.
    if (const char *error = chip->FlashReadWords(name_address & ~3u, 16, name_words)) {
        Message(~0u, 0, "Ec: %s 0x%X - %s\n", "Flash Driver target load - can't read name at", name_address, error);
        return error;
    }
    char name_text[64];
    std::memcpy(name_text, reinterpret_cast<const char *>(name_words) + (name_address & 3), 64 - (name_address & 3));
    name_text[63] = '\0';
    std::vector<std::uint32_t> words;
    std::uint32_t entries = 0;
    FlashInfoLayout layout;
    if (const char *error = read_dynamic_info(chip, info_address, &layout, words, &entries))
        return error;
    if (entries == 0)
        Message(~0u, 1, "Nc: dynamic flash driver OPEN provides no sectors\n");
    // Covers the fixed part, the entries and the 8-byte end marker, so 2 entries need
    // sector_list() + 24 bytes. The words hold that much, because read_dynamic_info succeeds only
    // if the marker lies inside what it read.
    const std::uint32_t copy_length = layout.sector_list() + 8 * entries + 8;
    auto *info = new unsigned char[copy_length];
    std::memcpy(info, words.data(), copy_length);
    // Hands over ownership of the array and frees the previous one. It must come before
    // take_dynamic_sectors, which reads from flash_info_.
    SetFlashInfo(info, copy_length);
    Message(~0u, 1, "Nc: flash device name:\n");
    Message(~0u, 1, "Nc: flash info '%s' at 0x%X (0x%X bytes) is valid\n", name_text, info_address, copy_length);
    if (const char *error = take_dynamic_sectors(chip, layout, entries))
        return error;
    char sectors_text[kSectorTextSize];
    SectorDescription(sectors_text, sizeof sectors_text);
    Message(~0u, 1, "Nc: found %d sector rules - %s\n", static_cast<int>(entries), sectors_text);
    Message(~0u, 1, "Nc: Flash variant '%s' detected (%s)\n", name_text, sectors_text);
    std::snprintf(variant_name, sizeof variant_name, "%s", name_text);
    return read_dynamic_part_id(chip, description[2], description[3]);
}

// The dynamic flash information: the fixed part and a sector list that must
// end inside what was read, read again with more room until it does.
const char *Flash_torvane::read_dynamic_info(FlashChip *chip, std::uint32_t info_address, FlashInfoLayout *layout,
                                             std::vector<std::uint32_t> &words, std::uint32_t *entries)
{
    // The version word is read alone first, because it decides the layout and with it the size of
    // the fixed part.
    std::uint32_t version_word = 0;
    if (const char *error = chip->FlashReadWords(info_address & ~3u, 1, &version_word)) {
        Message(~0u, 0, "Ec: %s 0x%X - %s\n", "dynamic dev load - can't read flash info at", info_address, error);
        return error;
    }
    *layout = FlashInfoLayout::ForVersionWord(static_cast<std::uint16_t>(version_word));
    if (!layout->known()) {
        Message(~0u, 0, "Ec: dynamic flash data has invalid version/device name size (%d)\n",
                static_cast<int>(layout->name_length));
        return kDynamicInvalid;
    }
    const std::uint32_t fixed = layout->sector_list();
    // The first try has room for as many entries as the present sector table holds, plus the end
    // marker.
    std::uint32_t length = fixed + (entry_count + 1) * 8;
    for (;;) {
        words.assign((length + 3) / 4, 0);
        if (const char *error = chip->FlashReadWords(info_address, static_cast<std::uint32_t>(words.size()),
                                                     words.data())) {
            Message(~0u, 0, "Ec: %s 0x%X - %s\n", "dynamic dev load - can't read flash info at", info_address, error);
            return error;
        }
        const auto *bytes = reinterpret_cast<const unsigned char *>(words.data());
        // An entry takes 8 bytes, and 0xFFFFFFFF in its second word marks the end. On success
        // *entries is the number of entries before that marker, which is not counted.
        for (*entries = 0; fixed + 8 * *entries + 8 <= length; ++*entries) {
            if (gdbstub::flash_read32(bytes + fixed + 8 * *entries + 4) == 0xFFFFFFFFu)
                return nullptr;
        }
        Message(~0u, 1, "Nc: dynamic flash driver OPEN sector table (%d bytes) doesn't fit in sector (%d bytes)\n",
                static_cast<int>(length - fixed), static_cast<int>(length));
        // Growth stops at 33 slots, that is 32 entries and the marker, so a list without a marker
        // ends in an error instead of an endless loop. A first try with 40 bytes of list goes on
        // to 72, 104 and so on up to 264.
        if (length >= fixed + 33 * 8) {
            Message(~0u, 0, "Ec: dynamic flash data has invalid list of sectors\n");
            return kDynamicInvalid;
        }
        length += 32;
        if (length > fixed + 33 * 8)
            length = fixed + 33 * 8;
    }
}

// The sector table, base and size from the copied dynamic information.
const char *Flash_torvane::take_dynamic_sectors(FlashChip *chip, const FlashInfoLayout &layout, std::uint32_t entries)
{
    const unsigned char *info = flash_info_;
    const std::uint32_t fixed = layout.sector_list();
    // One more than the entries, so that the end marker goes to AppendSectors with them.
    std::vector<FlashDeviceSector> list(entries + 1);
    for (std::uint32_t i = 0; i <= entries; ++i)
        list[i] = {gdbstub::flash_read32(info + fixed + 8 * i), gdbstub::flash_read32(info + fixed + 8 * i + 4)};
    // Empties the table, so that the appended sectors replace the earlier ones and do not follow
    // them.
    entry_count = 0;
    std::uint32_t total = 0;
    const char *gap_note = nullptr;
    const std::uint32_t base = gdbstub::flash_read32(info + layout.base());
    const std::uint32_t size = gdbstub::flash_read32(info + layout.size());
    if (const char *error = AppendSectors(base, size, list.data(), entries + 1, &total, &gap_note))
        return error;
    // For a description loaded from the target, a gap note counts as an error, and base and size
    // stay as they were.
    if (gap_note != nullptr)
        return gap_note;
    flash_base = base;
    flash_size = size;
    if (base != 0)
        chip->FlashBaseKnown();
    // The test keeps a total of 0 from wrapping to 0xFFFFFFFF; 0 here can thus mean one sector or
    // none.
    total_sectors_minus_1 = total ? total - 1 : 0;
    return nullptr;
}

const char *Flash_torvane::read_dynamic_part_id(FlashChip *chip, std::uint32_t id_length, std::uint32_t id_address)
{
    // The part ID is optional: with no length or no address the fields keep their values and the
    // start goes on.
    if (id_length == 0 || id_address == 0)
        return nullptr;
    if (id_length > sizeof part_id) {
        Message(~0u, 1, "Nc: dynamic flash part ID with %d bytes is too long\n", static_cast<int>(id_length));
        return "Ef(54): Dynamic flash part ID is too long.";
    }
    // Four words are fetched whatever the length says. part_id_length records how many of those
    // bytes count, for example 6.
    std::uint32_t id_words[4] = {};
    if (const char *error = chip->FlashReadWords(id_address, 4, id_words)) {
        Message(~0u, 0, "Ec: %s 0x%X - %s\n", "Flash Driver target load - can't read part ID at", id_address, error);
        return error;
    }
    std::memcpy(part_id, id_words, sizeof part_id);
    part_id_length = id_length;
    return nullptr;
}

// Undoes a start: closes the driver by its own protocol, halts the core, writes the registers back
// and removes the breakpoint. If no start-up succeeded, started_ is false and only the two RAM
// fields are cleared.
const char *Flash_torvane::FlashEnd(FlashChip *chip)
{
    Message(128, 1, "Nc: FlashEnd\n");
    Message(~0u, 1, "Nc: Closing flash driver %s\n", name ? name : "(unknown)");
    const char *error = nullptr;
    if (started_ && flash_info_ != nullptr) {
        if (header.protocol() == 1) {
            // Mirrors the three Init calls of startup_v1. A driver without an uninit entry is sent
            // nothing, and the first error ends the loop.
            for (std::uint32_t function = 1; function <= 3 && error == nullptr && header.uninit != 0; ++function) {
                DriverMessageBlock close;
                close.command = kCmdClose;
                close.p3 = function;
                error = FlashCommand(chip, &close);
            }
        } else {
            bool halted = false;
            // Terminate goes only to a driver that is still running; a halted core could not pick
            // it up from the mailbox.
            if (chip->FlashCoreHalted(&halted) == nullptr && !halted) {
                DriverMessageBlock terminate;
                terminate.command = kCmdTerminate;
                error = FlashCommand(chip, &terminate);
            }
        }
    }
    // Cleared before the error test, so a failed close does not leave the driver's RAM range on
    // record.
    ram_base = 0;
    ram_footprint = 0;
    if (error != nullptr)
        return error;
    if (started_) {
        const char *halt_error = chip->FlashHaltCore();
        Message(128, 1, "Nc: Halted processor (rc %s)\n", halt_error ? halt_error : "OK");
        std::uint32_t restore[21];
        std::memcpy(restore, saved_regs_, sizeof restore);
        // Two words differ from what was saved: interrupts stay masked, and xPSR gets driver_xpsr,
        // which FlashStart sets to the bare Thumb bit. The changes go into a copy, so saved_regs_
        // keeps the values as read.
        restore[20] |= 1; // PRIMASK set
        restore[16] = driver_xpsr;
        if (const char *write_error = chip->FlashWriteCoreRegs(0, 20, restore))
            error = write_error;
        if (breakpoint_id_ >= 0)
            chip->FlashClearBreakpoint(breakpoint_id_);
        // A value of -1 means no breakpoint, so a later session can't clear an id that is no
        // longer its own.
        breakpoint_id_ = -1;
    }
    started_ = false;
    return error;
}
