// Programming flash: the sector-checksum path that skips unchanged sectors,
// ranges through the transfer channel, and the progress lines.
#include "gdbserver/target/flash/flash_channel.h"
#include "gdbserver/target/flash/flash_checksums.h"
#include "gdbserver/target/flash/flash_torvane.h"
#include "gdbserver/target/flash/flash_transfer_trace.h"
#include "gdbserver/target/flash/host_buffer.h"
#include "gdbserver/common/output_routine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char *kBadAddress = "Ef(8). Invalid address for flash operation - not in defined flash.";
constexpr const char *kNullBuffer = "Ef(51): Flash object programming of NULL buffer";
constexpr const char *kAlignment = "Ef(6). Flash write - incorrect size or alignment.";
// Largest write to the target in one call. It is a multiple of 4, so each piece starts on a word
// of the buffer.
constexpr std::uint32_t kPiece = 16384;
// Means that a failed verify gave no exact address.
constexpr std::uint32_t kUnknownAddress = 0xFFFFFFFF;
using gdbstub::kOutOfMemory;

} // namespace

// Kind 'P' adds to the bytes done, and other kinds only report. Without a total or a chip nothing
// is printed, but the count still advances.
void FlashProgress::Step(char kind, std::uint32_t address, std::uint32_t bytes)
{
    if (kind == 'P')
        done += bytes;
    if (total == 0 || chip == nullptr)
        return;
    // The product needs 64 bits, since 64 MiB times 100 no longer fits in 32. The cap at 100
    // matters because bytes written back behind the data in its last sector count as done but are
    // not in the total.
    const unsigned percent = static_cast<unsigned>(std::min<std::uint64_t>(100, std::uint64_t{done} * 100 / total));
    if (chip->FlashPercentLines() && kind != 'P') {
        // Prints after more than a fiftieth of the total, that is two percent, since the last
        // line. With 100000 bytes in all, the next line needs over 2000 new ones.
        if (std::uint64_t{done - done_at_last_line} * 50 > total) {
            WrapperFprintf(stdout, "%c%c: %08X done %3d%% (%u out of %u)\n", kind, 'c', address + bytes,
                           static_cast<int>(percent), done, total);
            done_at_last_line = done;
        }
    } else if (chip->FlashProgressLines() && kind == 'P') {
        WrapperFprintf(stdout, "%c%c: (%3d) at %08X: %u %s - %u/%u\n", kind, letter, static_cast<int>(percent), address,
                       bytes, unit, done, total);
    }
}

// Prepares the ring of page slots in the target's buffer, through which the data passes. The
// channel borrows the data, which must outlive it. A failure to get the parameters is stored, not
// returned, so users test params_error before anything else.
FlashChannel::FlashChannel(FlashChip *c, Flash_torvane *d, std::uint32_t b, const void *bytes, std::uint32_t length,
                           bool all_erased)
    : chip(c), driver(d), base(b), data(static_cast<const unsigned char *>(bytes)), total(length), left(length)
{
    params_error = d->FlashParameters(&params);
    if (params_error != nullptr)
        return;
    // A page size of zero becomes 1 so that the divisions below are defined.
    page = params.page_size ? params.page_size : 1;
    slots = params.buffer_size / page;
    // Rounds up, so 1000 bytes in pages of 256 are 4 pages, the last one partly filled.
    pages_total = (length + page - 1) / page;
    // Sending several pages at once splits the buffer into two parts, so that one can be filled
    // while the other is programmed; this mode needs at least three slots.
    multi_page = params.multi_page && slots > 2;
    // -1 means that the whole range is erased before programming starts, which FlashProgramRange
    // does.
    quantum = multi_page ? -1 : params.erase_quantum;
    // Counting all pages as erased keeps NextFlashable from erasing during the run. Otherwise
    // erasing advances with the programming.
    pages_erased = all_erased || quantum == -1 ? pages_total : 0;
}

bool FlashChannel::CanSend() const
{
    // Pages sent may lead pages flashed by at most the number of slots, or a page not yet
    // programmed would be overwritten. With 4 slots and 2 pages flashed, sending stops at 6.
    return params_error == nullptr && pages_sent < pages_total && pages_sent < pages_flashed + slots && left != 0;
}

// Copies the next page or group of pages into free slots. A null return with did false means that
// there was no room or nothing left, which is not an error.
const char *FlashChannel::Send(bool *did)
{
    *did = false;
    if (params_error != nullptr)
        return params_error;
    if (!CanSend())
        return nullptr;
    std::uint32_t pages = 1;
    if (multi_page) {
        const std::uint32_t half = slots / 2;
        // With 5 slots the two parts are 2 and 3 pages: the send starting at slot 0 takes 2 and
        // the one after it takes 3. NextFlashable splits the same way.
        pages = pages_sent % slots == 0 ? half : slots - half;
    }
    pages = std::min(pages, pages_total - pages_sent);
    // Limits the group to free slots; the step above limits it to the pages left.
    pages = std::min(pages, pages_flashed + slots - pages_sent);
    const std::uint32_t slot = pages_sent % slots;
    // A group must lie in one piece in the target's buffer, so it ends at the last slot instead of
    // wrapping to the first.
    if (slot + pages > slots)
        pages = slots - slot;
    // Fewer than padded only when the data ends inside the last page.
    std::uint32_t bytes = std::min(pages * page, left);
    const std::uint32_t padded = pages * page;
    // Sizes come from the driver's description: a refused allocation is an error, not the end.
    const std::size_t words = (std::size_t{padded} + 3) / 4;
    const auto buffer = gdbstub::try_allocate<std::uint32_t>(words);
    if (buffer == nullptr) {
        driver->Message(~0u, 1, "Nc:out of memory allocating %d bytes\n", static_cast<int>(padded));
        return kOutOfMemory;
    }
    auto *out = reinterpret_cast<unsigned char *>(buffer.get());
    // The buffer is rounded up to whole words, so up to three bytes behind the padded length are
    // sent too; this gives them a defined value.
    std::memset(out, 0, words * 4);
    // The rest of a short last page is filled with the erased value, so programming the full page
    // leaves those bytes as erased flash would read.
    std::memset(out, params.erased_value, padded);
    std::memcpy(out, data + cursor, bytes);
    const std::uint32_t address = params.buffer_address + slot * page;
    char numbers[32];
    if (pages > 1)
        std::snprintf(numbers, sizeof numbers, "#%d-#%d", static_cast<int>(pages_sent),
                      static_cast<int>(pages_sent + pages - 1));
    else
        std::snprintf(numbers, sizeof numbers, "#%d", static_cast<int>(pages_sent));
    // Each piece is written and traced on its own, and the first error ends the send.
    for (std::uint32_t at = 0; at < padded; at += kPiece) {
        const std::uint32_t n = std::min(kPiece, padded - at);
        const std::uint64_t started = driver->NowMs();
        const char *error = chip->FlashWriteWords(address + at, (n + 3) / 4, buffer.get() + at / 4);
        gdbstub::trace_transfer(*driver, 0x40, "written", address + at, n, buffer.get() + at / 4, started, error);
        if (bytes < padded && pages == 1)
            driver->Message(0x200, 1, "Nc: %08X[0x%X] chan sending (whole 0x%X page) #%d written #%d/%d - rc %s\n",
                            address + at, bytes, page, static_cast<int>(pages_sent), static_cast<int>(pages_flashed),
                            static_cast<int>(pages_total), error ? error : "OK");
        else
            driver->Message(0x200, 1, "Nc: %08X[0x%X] chan sending %s written #%d/%d - rc %s\n", address + at, n,
                            numbers, static_cast<int>(pages_flashed), static_cast<int>(pages_total),
                            error ? error : "OK");
        if (error != nullptr)
            return error;
    }
    // The counters move only after all pieces are written. A failed send therefore leaves the
    // channel's position where it was.
    pages_sent += pages;
    cursor += bytes;
    left -= bytes;
    *did = true;
    return nullptr;
}

// Picks the next block ready for programming, erasing and sending first where needed. The caller
// programs it and then raises pages_flashed; until then the slots stay occupied. A null return
// with length 0 means that there is nothing to program.
const char *FlashChannel::NextFlashable(std::uint32_t *offset, std::uint32_t *slot_address, std::uint32_t *length)
{
    *length = 0;
    if (slots == 0 || pages_flashed >= pages_total)
        return nullptr;
    driver->Message(0x200, 1, "Nc: Chan flashable buf [0x%X] flashed #%d, sent #%d, erased #%d/%d\n", left,
                    static_cast<int>(pages_flashed), static_cast<int>(pages_sent), static_cast<int>(pages_erased),
                    static_cast<int>(pages_total));
    // Programming has caught up with the erased part, so the next sectors must be erased before
    // another page is written.
    if (pages_flashed >= pages_erased && pages_erased < pages_total) {
        const std::uint32_t from = base + pages_erased * page;
        // Erases as many sectors at a time as the driver's quantum asks for, or one if it is not
        // positive. The count is passed by address and tested again after the call.
        std::uint32_t count = static_cast<std::uint32_t>(quantum > 0 ? quantum : 1);
        const std::uint32_t run_end = base + pages_total * page;
        const std::uint32_t end = driver->AdvanceSectors(from, run_end, &count);
        if (count >= 1) {
            std::uint32_t sector_start = from;
            (void)driver->FlashSectorOf(from, nullptr, &sector_start, nullptr, nullptr, nullptr);
            driver->Message(0x200, 1, "Nc: %08X[%d sect] chan erase #%d - #%d\n", sector_start, static_cast<int>(count),
                            static_cast<int>(pages_erased), static_cast<int>((end - base + page - 1) / page));
            if (const char *error = driver->BlankCheckOrErase(chip, sector_start, count, false))
                return error;
        }
        // Turns the end of the erased sectors into a page count, rounded up and capped at the
        // total. With base 0x10000, end 0x11000 and pages of 0x100 it is 16.
        pages_erased = std::min(pages_total, (end - base + page - 1) / page);
    }
    // Sends here only when the target holds no page waiting to be programmed. FlashIdle may
    // already have sent some in the background.
    if (pages_sent <= pages_flashed) {
        bool did = false;
        if (const char *error = Send(&did))
            return error;
        if (!did)
            return nullptr;
    }
    std::uint32_t pages = 1;
    // Uses the same two parts as Send, so a block starts at slot 0 or at the middle and does not
    // wrap round the end of the buffer.
    if (multi_page) {
        const std::uint32_t half = slots / 2;
        pages = pages_flashed % slots == 0 ? half : slots - half;
    }
    // A block can cover only pages that have arrived in the buffer, and the next line limits it to
    // erased ones.
    pages = std::min(pages, pages_sent - pages_flashed);
    pages = std::min(pages, pages_erased - pages_flashed);
    if (pages == 0)
        pages = 1;
    *offset = pages_flashed * page;
    *slot_address = params.buffer_address + (pages_flashed % slots) * page;
    *length = std::min(pages * page, total - *offset);
    driver->Message(0x200, 1, "Nc: %08X[0x%X] chan target has flashable buf (+0x%X)\n", base + *offset, *length,
                    *offset);
    return nullptr;
}

// Reports what was left unsent and the idle time. It changes no state.
void FlashChannel::End()
{
    driver->Message(0x200, 1, "Nc: Chan end 0x%x bytes left\n", left);
    driver->Message(0x200, 1, "Nc: Chan after 0x%X bytes %d ms unused transfer time\n", cursor,
                    static_cast<int>(idle_ms));
}

// With work set, uses the waiting time for one send on the active channel and returns whether data
// moved. Without it, sleeps and books the time as unused by the channel, returning false.
bool Flash_torvane::FlashIdle(std::uint32_t interval_ms, bool work, const char **error)
{
    if (error)
        *error = nullptr;
    if (work) {
        // No channel is registered outside a range, or when the driver does not allow background
        // transfers.
        if (active_channel_ == nullptr)
            return false;
        bool did = false;
        const char *send_error = active_channel_->Send(&did);
        if (error)
            *error = send_error;
        return did;
    }
    const std::uint32_t waited_us = PollSleep(interval_ms);
    if (active_channel_ != nullptr) {
        // Whole milliseconds move to idle_ms and the remainder is carried on, so short sleeps are
        // not lost: 700 and then 600 microseconds give 1 ms with 300 left over.
        active_channel_->idle_us += waited_us;
        active_channel_->idle_ms += active_channel_->idle_us / 1000;
        active_channel_->idle_us %= 1000;
    }
    return false;
}

// Programs and verifies the channel's data block by block. The address must be the start of a
// sector, because erasing affects whole sectors.
const char *Flash_torvane::aligned_program(FlashChip *chip, std::uint32_t address, FlashChannel &channel,
                                           FlashProgress *progress)
{
    Message(0x80, 1, "Nc: Aligned FlashProgram at 0x%X[0x%X]\n", address, channel.total);
    if (channel.params_error != nullptr)
        return channel.params_error;
    // With no slots NextFlashable reports length 0, which the loop below would take for a
    // completed job. The error has to come first.
    if (channel.slots == 0)
        return "Ec: not enough space on target to hold page to program";
    std::uint32_t sector_start = 0;
    if (!FlashSectorOf(address, nullptr, &sector_start, nullptr, nullptr, nullptr))
        return kBadAddress;
    if (address != sector_start) {
        Message(0x40, 1, "Nc: aligned FlashProgram at 0x%X when sector starts at 0x%X\n", address, sector_start);
        return "Ec: non aligned address given to program when aligned required";
    }
    for (;;) {
        std::uint32_t offset = 0, slot = 0, length = 0;
        if (const char *error = channel.NextFlashable(&offset, &slot, &length))
            return error;
        // All pages are flashed, or nothing more can be sent.
        if (length == 0)
            return nullptr;
        DriverMessageBlock program;
        program.command = kCmdProgramPage;
        // The command carries the flash address, the address of the data in the target's buffer
        // and the byte count.
        program.p1 = address + offset;
        program.p2 = slot;
        program.p3 = length;
        if (const char *error = FlashCommand(chip, &program))
            return error;
        if (progress)
            progress->Step('P', address + offset, length);
        // When the driver verifies as it programs, success of the command covers both steps, and
        // the block is reported as verified at once.
        if (channel.params.program_verifies) {
            if (progress)
                progress->Step('N', address + offset, length);
        } else {
            Message(~0u, 1, "Nc:verify offset 0x%X/0x%X[0x%X/0x%X]\n", offset, channel.total, length, channel.total);
            std::uint32_t failing = kUnknownAddress;
            // Runs before the slots are released, since the driver's verify may compare the flash
            // with the data still in the buffer.
            if (const char *error = verify_sent(chip, channel.params, address + offset, channel.data + offset, length,
                                                slot, &failing)) {
                const void *host = channel.data;
                if (failing != kUnknownAddress)
                    Message(2, 1, "Nc: Host memory for failed verify in %p+0x%X[0x%X] at 0x%X\n", host, offset, length,
                            failing);
                else
                    Message(2, 1, "Nc: Host memory for failed verify in %p+0x%X[0x%X]\n", host, offset, length);
                return error;
            }
            if (progress)
                progress->Step('N', address + offset, length);
        }
        // Moves on only after the verify, so a block that was programmed but failed its check does
        // not count as completed in note_completed.
        if (watch_.active)
            watch_.programmed_end = address + offset + length;
        // Releases the block's slots so that Send can fill them again. Rounding up makes a short
        // last block free its whole page.
        const std::uint32_t pages = (length + channel.page - 1) / channel.page;
        channel.pages_flashed += pages;
        Message(0x200, 1, "Nc: Chan release flashable [0x%X] sent #%d written #%d/%d\n", length,
                static_cast<int>(channel.pages_sent), static_cast<int>(channel.pages_flashed),
                static_cast<int>(channel.pages_total));
    }
}

// Uses the driver's verify command if it has one; otherwise the host compares, which needs flash
// that can be read. failing is set only when the host comparison reports a mismatch, so the caller
// presets a marker value.
const char *Flash_torvane::verify_sent(FlashChip *chip, const FlashDriverParams &p, std::uint32_t address,
                                       const unsigned char *data, std::uint32_t length, std::uint32_t slot,
                                       std::uint32_t *failing)
{
    if (!p.verify) {
        if (!p.readable)
            return "Ef: flash memory can not be read directly for verification";
        bool failed = false;
        std::uint32_t at = 0;
        const char *error = ManualVerify(chip, flash_base, address, data, length, &failed, &at);
        if (error && failed)
            *failing = at;
        return error;
    }
    DriverMessageBlock verify;
    verify.command = kCmdVerify;
    verify.p1 = address;
    verify.p2 = slot;
    verify.p3 = length;
    return FlashCommand(chip, &verify);
}

const char *Flash_torvane::FlashProgramRange(FlashChip *chip, std::uint32_t address, std::uint32_t length,
                                             const void *data, FlashProgress *progress, bool verify, int, bool no_erase)
{
    Message(0x80, 1, "Nc: FlashProgramRange at 0x%X[0x%X] %sverify %s\n", address, length, verify ? "" : "no ",
            no_erase ? "no erase" : "erasing");
    if (data == nullptr)
        return kNullBuffer;
    if ((address & 3) != 0 || (length & 3) != 0)
        return kAlignment;
    // Must come before the lookup of the last byte, where address + length - 1 would point in
    // front of the range.
    if (length == 0)
        return nullptr;
    std::uint32_t first_start = 0, first_size = 0, last_start = 0, last_size = 0;
    if (!FlashSectorOf(address, &first_size, &first_start, nullptr, nullptr, nullptr) ||
        !FlashSectorOf(address + length - 1, &last_size, &last_start, nullptr, nullptr, nullptr))
        return kBadAddress;
    Message(0x40, 1, "Nc: %X[0x%X] flashing block\n", address, length);
    FlashDriverParams p;
    if (const char *error = FlashParameters(&p))
        return error;
    // A range that starts or ends inside a sector is programmed as whole
    // sectors: the bytes around it are read from the flash and written back, so
    // erasing those sectors loses nothing.
    const std::uint32_t start = first_start;
    // For 0x1000 sectors, 0x1000 bytes at 0x10800 end at 0x117FF, so the range grows to 0x10000 up
    // to 0x12000, with 0x800 bytes kept on each side.
    const std::uint32_t end = last_start + last_size;
    std::unique_ptr<unsigned char[]> merged;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    if (start != address || end != address + length) {
        // The buffer starts uninitialized. The front part, the tail and the new data together fill
        // all of it.
        merged = gdbstub::try_allocate<unsigned char>(std::size_t{end} - start);
        if (merged == nullptr)
            return kOutOfMemory;
        if (address > start) {
            if (const char *error = FlashRead(chip, start, address - start, merged.get())) {
                Message(~0u, 1, "Nc: Flash part-sector read at %08X[0x%X] failed - rc %s\n", start, address - start,
                        error);
                return error;
            }
            // The first field: how many of the new bytes land in the first sector.
            const std::uint32_t placed = std::min(length, first_size - (address - first_start));
            Message(~0u, 1, "Nc: partial block [0x%X] - replace 0x%X[0x%X] with sector [0x%X] at 0x%X[0x%X]\n", placed,
                    address, length, first_size, first_start, length + (address - start));
        }
        const std::uint32_t tail = address + length;
        if (end > tail) {
            if (const char *error = FlashRead(chip, tail, end - tail, merged.get() + (tail - start))) {
                Message(~0u, 1, "Nc: Flash part-sector read at %08X[0x%X] failed - rc %s\n", tail, end - tail, error);
                return error;
            }
        }
        // From here on bytes points into merged, which is declared before the channel and so
        // outlives it.
        std::memcpy(merged.get() + (address - start), bytes, length);
        bytes = merged.get();
    }
    FlashChannel channel(chip, this, start, bytes, end - start, no_erase);
    if (channel.params_error != nullptr)
        return channel.params_error;
    // The watch is set to the enlarged range, since the sectors are rewritten from their start and
    // not from the requested address.
    if (watch_.active) {
        watch_.run_start = start;
        watch_.programmed_end = start;
        watch_.in_run = true;
    }
    // Lets FlashIdle send pages during waits. The pointer refers to a local object, so it must be
    // cleared before this function returns.
    if (channel.params.background_transfers)
        active_channel_ = &channel;
    const char *error = nullptr;
    if (!no_erase) {
        // Either the whole range is erased now, or just the first sector; NextFlashable erases the
        // following ones when programming reaches them.
        if (channel.quantum == -1) {
            error = EraseRange(chip, start, end - start);
        } else {
            std::uint32_t one = 0, sector_end = 0, count = 0;
            if (CountSectors(start, 1, &one, &sector_end, &count))
                error = BlankCheckOrErase(chip, one, 1, false);
            // Tells the channel how many pages the first sector covers, so that it does not erase
            // that sector again.
            if (error == nullptr)
                channel.pages_erased = std::min(channel.pages_total, (sector_end - start) / channel.page);
        }
        if (error != nullptr && start != address)
            Message(~0u, 1, "Nc: flash part sector erase at %08X failed - rc %s\n", start, error);
    }
    if (error == nullptr)
        error = aligned_program(chip, start, channel, progress);
    // Reached after failures as well as success, because the steps above store their error instead
    // of returning.
    active_channel_ = nullptr;
    watch_.in_run = false;
    channel.End();
    return error;
}

// Entry for a download. It compares sector checksums where the driver supports them and programs
// only the sectors that differ; otherwise it programs the whole range. The watch records progress
// for the duration of the call, so that a failure can name its sector and the finished ones.
const char *Flash_torvane::FlashProgram(FlashChip *chip, std::uint32_t address, std::uint32_t length, const void *data,
                                        bool verify, int, bool no_erase)
{
    Message(0x80, 1, "Nc: FlashProgram at 0x%X[0x%X] %sverify %s\n", address, length, verify ? "" : "no ",
            no_erase ? "no erase" : "erasing");
    sectors_written = -1;
    sectors_unchanged = -1;
    // Used when the caller supplies no log. It is declared before watch_end, so the watch drops
    // its pointer before the log is destroyed.
    FlashProgramLog own_log;
    watch_ = ProgramWatch{};
    watch_.log = program_log != nullptr ? program_log : &own_log;
    // Over on every return: a later failure outside a FlashProgram names no sector.
    struct WatchEnd {
        ProgramWatch &watch;
        ~WatchEnd() { watch = ProgramWatch{}; }
    } watch_end{watch_};
    if (data == nullptr) {
        Message(~0u, 1, "Nc: FlashProgram called for NULL data\n");
        return kNullBuffer;
    }
    FlashDriverParams p;
    if (const char *error = FlashParameters(&p))
        return error;
    if ((address & 3) != 0 || (length & 3) != 0)
        return kAlignment;
    std::uint32_t sector_start = 0;
    if (!FlashSectorOf(address, nullptr, &sector_start, nullptr, nullptr, nullptr))
        return kBadAddress;
    // A reset from before this call is not this call's failure.
    bool earlier_reset = false;
    (void)chip->FlashResetSeen(&earlier_reset);
    reset_at_failure_ = false;
    watch_.active = true;
    watch_.run_start = sector_start;
    watch_.programmed_end = sector_start;
    FlashProgress progress;
    progress.chip = chip;
    progress.driver = this;
    // The bytes between the sector start and the address count too, as they are written back along
    // with the new data.
    progress.total = length + (address - sector_start);
    // Zero bytes add nothing; this announces the start at 0 percent.
    progress.Step('P', sector_start, 0);
    bool chip_erased = false;
    if (!programmed_since_start) {
        if (const char *error = erase_chip_before_first_program(chip, p, &no_erase, &chip_erased))
            return error;
        programmed_since_start = true;
        const auto *bytes = static_cast<const unsigned char *>(data);
        // Keeps the first two words of the data. The length is a multiple of 4 here, and a word
        // the data does not reach keeps its old value.
        std::memcpy(&first_words[0], bytes, length >= 4 ? 4 : 0);
        std::memcpy(&first_words[1], bytes + 4, length >= 8 ? 4 : 0);
    }
    std::uint32_t first = 0, end = 0, n = 0;
    std::vector<std::uint32_t> sums;
    // Comparing is skipped when the chip was just erased, since its old contents are gone. The
    // buffer must hold one word per sector plus the algorithm id: 8 sectors need 36 bytes.
    // CountSectors has to run before that test because it supplies n, and the target is asked
    // last, once the cheaper tests pass.
    if (chip_erased || !p.sector_checksums || length == 0 || !CountSectors(address, length, &first, &end, &n) ||
        p.buffer_size < 4 * n + 4 || !target_sector_sums(chip, p, first, n, sums))
        return program_whole(chip, address, length, data, &progress, verify, no_erase);

    const ProgramRequest request{address, length, static_cast<const unsigned char *>(data), verify, no_erase};
    std::vector<SectorCheck> sectors;
    if (const char *error = check_sectors(chip, p, request, sums, first, sectors))
        return error;
    int unchanged = 0;
    // Counted before programming, so the number holds even if a run fails.
    for (const SectorCheck &s : sectors)
        unchanged += s.changed ? 0 : 1;
    std::uint32_t failed_at = 0;
    const char *first_error = program_changed_runs(chip, request, sectors, progress, &failed_at);
    // Only sectors that completed count as written.
    const int written = watch_.completed;
    if (first_error == nullptr) {
        Message(~0u, 1, "Sectors written: %d, unchanged: %d, total: %d", written, unchanged, written + unchanged);
    } else {
        std::uint32_t failed_index = 0;
        (void)FlashSectorOf(failed_at, nullptr, nullptr, &failed_index, nullptr, nullptr);
        // The total is n here: after a failure, changed sectors were left untried, and written
        // plus unchanged would fall short.
        Message(~0u, 1, "Sectors written: %d, unchanged: %d, total: %d - sector %u failed", written, unchanged,
                static_cast<int>(n), failed_index);
    }
    sectors_written = written;
    sectors_unchanged = unchanged;
    return first_error;
}

// A driver that erases only the whole chip does so before the first program.
const char *Flash_torvane::erase_chip_before_first_program(FlashChip *chip, const FlashDriverParams &p, bool *no_erase,
                                                           bool *chip_erased)
{
    // Does nothing if erasing is forbidden, or if the driver can erase single sectors and the
    // ranges can do it themselves. After a chip erase no_erase is set, so that later steps do not
    // erase again, and chip_erased turns the checksum comparison off.
    if (*no_erase || !p.chip_erase || p.sector_erase)
        return nullptr;
    DriverMessageBlock erase;
    erase.command = kCmdEraseChip;
    if (const char *error = FlashCommand(chip, &erase))
        return program_failed(chip, error);
    *no_erase = true;
    *chip_erased = true;
    return nullptr;
}

// The driver's sums of the sectors now in the flash: the algorithm's id,
// then one per sector. False when the driver cannot give them.
bool Flash_torvane::target_sector_sums(FlashChip *chip, const FlashDriverParams &p, std::uint32_t first,
                                       std::uint32_t n, std::vector<std::uint32_t> &sums)
{
    // One extra word in front holds the algorithm id.
    sums.assign(n + 1, 0);
    DriverMessageBlock request;
    request.command = kCmdChecksumSectors;
    request.p1 = first;
    request.p2 = p.buffer_address;
    request.p3 = n;
    // The order matters: the command makes the driver place its sums in the buffer, which is then
    // read. An unknown algorithm also gives false, because the host could not compute matching
    // sums.
    return FlashCommand(chip, &request) == nullptr &&
           chip->FlashReadWords(p.buffer_address, n + 1, sums.data()) == nullptr &&
           gdbstub::flash_checksum_known(sums[0]);
}

// The same sums on the host over what the sectors will hold: the new data,
// with the bytes around it kept from the flash. A sector changes when the
// sums differ (or, where erased flash cannot be read, when it would be blank).
const char *Flash_torvane::check_sectors(FlashChip *chip, const FlashDriverParams &p, const ProgramRequest &request,
                                         const std::vector<std::uint32_t> &sums, std::uint32_t first,
                                         std::vector<SectorCheck> &sectors)
{
    const std::uint32_t algorithm = sums[0];
    const std::size_t n = sums.size() - 1;
    std::uint32_t at = first;
    std::uint32_t erased_sum = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        SectorCheck sector{0, 0, false};
        if (!FlashSectorOf(at, &sector.size, &sector.start, nullptr, nullptr, nullptr))
            return kBadAddress;
        // Starts as an erased sector; a partly covered one is then overwritten with the flash
        // contents before the new data goes in.
        std::vector<unsigned char> image(sector.size, p.erased_value);
        // lo and hi bound the part of the sector that the request covers. For a sector of 0x1000
        // at 0x10000 and 0x1000 bytes at 0x10800 they are 0x10800 and 0x11000, in 64 bits so that
        // the top of the address space does not wrap.
        const std::uint64_t lo = std::max<std::uint64_t>(sector.start, request.address);
        const std::uint64_t hi = std::min<std::uint64_t>(std::uint64_t{sector.start} + sector.size,
                                                         std::uint64_t{request.address} + request.length);
        // A sector covered completely needs no read, since none of its old bytes survive.
        if (lo > sector.start || hi < std::uint64_t{sector.start} + sector.size) {
            if (const char *error = FlashRead(chip, sector.start, sector.size, image.data()))
                return error;
        }
        std::memcpy(image.data() + (lo - sector.start), request.bytes + (lo - request.address),
                    static_cast<std::size_t>(hi - lo));
        const std::uint32_t host = host_sector_sum(algorithm, i, sector, request, image, sums[1 + i]);
        if (p.erased_unreadable && erased_sum == 0) {
            std::vector<unsigned char> erased(sector.size, p.erased_value);
            erased_sum = gdbstub::flash_checksum(algorithm, erased.data(), sector.size);
        }
        sector.changed = host != sums[1 + i] || (p.erased_unreadable && host == erased_sum);
        sectors.push_back(sector);
        // The next lookup starts directly behind this sector, in step with the sums, which are in
        // sector order.
        at = sector.start + sector.size;
    }
    return nullptr;
}

// The host's sum of one sector's new image. The first sector of the flash,
// programmed from its start, may match once the boot checksum word (the
// eighth) is patched as the part's boot ROM wants it.
std::uint32_t Flash_torvane::host_sector_sum(std::uint32_t algorithm, std::uint32_t index, const SectorCheck &sector,
                                             const ProgramRequest &request, std::vector<unsigned char> &image,
                                             std::uint32_t target_sum)
{
    std::uint32_t host = gdbstub::flash_checksum(algorithm, image.data(), sector.size);
    Message(0x40, 1, "Nc:Checksum sect #%d: %08x vs %08x\n", static_cast<int>(index), host, target_sum);
    // Tried only for a mismatch in the first sector when the request starts at the flash base and
    // the sector holds the eight words needed.
    if (index == 0 && sector.start == flash_base && request.address == sector.start && host != target_sum &&
        sector.size >= 32) {
        std::uint32_t words[8];
        std::memcpy(words, image.data(), sizeof words);
        std::uint32_t sum = 0;
        for (int w = 0; w < 7; ++w)
            sum += words[w];
        // Makes the eight words add up to zero modulo 2^32: if the first seven sum to 0x10, the
        // eighth becomes 0xFFFFFFF0.
        words[7] = 0u - sum;
        // The patch goes into a copy, so the caller's image stays as the download supplied it.
        std::vector<unsigned char> patched(image);
        std::memcpy(patched.data(), words, sizeof words);
        const std::uint32_t again = gdbstub::flash_checksum(algorithm, patched.data(), sector.size);
        if (again == target_sum) {
            Message(~0u, 1, "Nc:(pathcing boot sector matches %08x)\n", again);
            // Returning the matching sum makes check_sectors treat the sector as unchanged, so a
            // difference in the checksum word alone does not cause a rewrite.
            host = again;
        }
    }
    return host;
}

// The runs of changed sectors, in order; the unchanged ones between them
// count as progress. Programming stops at the first failing run: the sectors
// after it keep what they held.
const char *Flash_torvane::program_changed_runs(FlashChip *chip, const ProgramRequest &request,
                                                const std::vector<SectorCheck> &sectors, FlashProgress &progress,
                                                std::uint32_t *failed_at)
{
    const std::uint64_t request_end = std::uint64_t{request.address} + request.length;
    const char *first_error = nullptr;
    std::uint32_t unchanged_bytes = 0, unchanged_at = 0;
    // The loop has no step of its own: an unchanged sector advances i by one, a run moves it
    // behind its last sector. The error test stops it after a failure.
    for (std::size_t i = 0; i < sectors.size() && first_error == nullptr;) {
        if (!sectors[i].changed) {
            // Remembers where a stretch of unchanged sectors begins, so that it is reported as one
            // step.
            if (unchanged_bytes == 0)
                unchanged_at = std::max(sectors[i].start, request.address);
            const std::uint64_t lo = std::max<std::uint64_t>(sectors[i].start, request.address);
            const std::uint64_t hi = std::min<std::uint64_t>(std::uint64_t{sectors[i].start} + sectors[i].size,
                                                             request_end);
            unchanged_bytes += static_cast<std::uint32_t>(hi - lo);
            ++i;
            continue;
        }
        // Reported before the next run starts, which keeps the progress addresses in ascending
        // order.
        if (unchanged_bytes != 0) {
            progress.Step('P', unchanged_at, unchanged_bytes);
            unchanged_bytes = 0;
        }
        // Gathers neighbouring changed sectors into one call. Flags changed, changed, unchanged,
        // changed give two runs, sectors 0 to 1 and sector 3.
        std::size_t j = i;
        while (j < sectors.size() && sectors[j].changed)
            ++j;
        // Clips the run to the request, as its first or last sector may be covered only in part;
        // FlashProgramRange fills in the rest.
        const std::uint32_t run_start = std::max(sectors[i].start, request.address);
        const std::uint64_t run_end = std::min<std::uint64_t>(std::uint64_t{sectors[j - 1].start} + sectors[j - 1].size,
                                                              request_end);
        // Set before the call because FlashProgramRange can return an error before it sets the
        // watch itself. Such a failure is then placed at this run's first sector.
        watch_.run_start = sectors[i].start;
        watch_.programmed_end = sectors[i].start;
        const char *error = FlashProgramRange(chip, run_start, static_cast<std::uint32_t>(run_end - run_start),
                                              request.bytes + (run_start - request.address), &progress, request.verify,
                                              0, request.no_erase);
        // Comes before program_failed, so that the failure message lists the sectors this run did
        // finish.
        note_completed(watch_.programmed_end);
        if (error != nullptr) {
            *failed_at = watch_.programmed_end;
            first_error = program_failed(chip, error);
        }
        i = j;
    }
    // Accounts for unchanged sectors at the end, which no later run would report. After a failure
    // they are left out.
    if (unchanged_bytes != 0 && first_error == nullptr)
        progress.Step('P', unchanged_at, unchanged_bytes);
    return first_error;
}

// Programs the range without comparing. Completed sectors are noted on success and on failure
// alike, and before the failure is announced.
const char *Flash_torvane::program_whole(FlashChip *chip, std::uint32_t address, std::uint32_t length, const void *data,
                                         FlashProgress *progress, bool verify, bool no_erase)
{
    const char *error = FlashProgramRange(chip, address, length, data, progress, verify, 0, no_erase);
    note_completed(watch_.programmed_end);
    return error != nullptr ? program_failed(chip, error) : nullptr;
}

// Announces a failure unless that has already happened in this call, and hands back the same
// error, so callers can return its result directly.
const char *Flash_torvane::program_failed(FlashChip *chip, const char *error)
{
    if (!watch_.reported) {
        // A reset also shows as a verify failure or a driver error: ask the
        // core before naming the error itself.
        bool reset = false;
        // A reset already recorded is not asked for again. The answer counts only when the query
        // itself succeeds, which null signals.
        if (!reset_at_failure_ && chip->FlashResetSeen(&reset) == nullptr && reset)
            reset_at_failure_ = true;
        // Backs a cause that has to be formatted; it is used within this block, while the buffer
        // is still alive.
        char text[kMaxMessage + 1];
        announce_failure(failure_cause(chip, error, text, sizeof text));
    }
    return error;
}

// Logs the sectors that lie completely below end, starting at run_start. With 0x1000 sectors from
// 0x10000 and end 0x11800, one is logged and run_start becomes 0x11000; the half-finished one is
// not.
void Flash_torvane::note_completed(std::uint32_t end)
{
    if (watch_.log == nullptr)
        return;
    std::uint32_t at = watch_.run_start;
    while (at < end) {
        std::uint32_t size = 0, start = 0, index = 0;
        const bool in_flash = FlashSectorOf(at, &size, &start, &index, nullptr, nullptr);
        const std::uint64_t sector_end = std::uint64_t{start} + size;
        // Size 0 means that the lookup found neither sector nor gap, and continuing would not
        // advance. A sector reaching past end is not finished.
        if (size == 0 || sector_end > end)
            break;
        // A gap has a size but is not flash, so it is stepped over without being logged or
        // counted.
        if (in_flash) {
            watch_.log->Add(index, start, static_cast<std::uint32_t>(sector_end));
            ++watch_.completed;
        }
        // The next address would not fit in 32 bits, so the walk ends at the top of the address
        // space.
        if (sector_end > 0xFFFFFFFFu)
            break;
        at = static_cast<std::uint32_t>(sector_end);
    }
    // Later calls continue from here, so a sector noted by one caller is not counted twice when
    // another calls again for the same run.
    watch_.run_start = at;
}

// Sends the one failure message of a FlashProgram call. Outside such a call, or after the first
// message, it does nothing.
void Flash_torvane::announce_failure(const char *cause)
{
    if (!watch_.active || watch_.reported)
        return;
    watch_.reported = true;
    note_completed(watch_.programmed_end);
    // programmed_end is the first byte not known to be good, so its sector is named as the failing
    // one. If the lookup finds nothing, the address itself is printed with index 0.
    std::uint32_t start = watch_.programmed_end, index = 0;
    (void)FlashSectorOf(watch_.programmed_end, nullptr, &start, &index, nullptr, nullptr);
    const std::string written = watch_.log != nullptr ? watch_.log->Text() : std::string("none");
    Message(~0u, 0, "Ef: Flash programming failed in sector %u at 0x%08X (%s) - sectors already written: %s", index,
            start, cause, written.c_str());
}

// Chooses the most basic cause first: a lost probe, then a reset, then a driver timeout, and last
// the error text itself, because the earlier ones can produce the later ones as symptoms. The
// result may point into text, so it is valid only as long as that buffer.
const char *Flash_torvane::failure_cause(FlashChip *chip, const char *error, char *text, std::size_t capacity) const
{
    // A lost probe shows in the memory layer as a debug port that does not
    // answer: the probe's own error says why.
    const char *probe = chip->FlashProbeError();
    if (probe == nullptr && error != nullptr && std::strncmp(error, "Ee(", 3) == 0)
        probe = error;
    if (probe != nullptr) {
        std::snprintf(text, capacity, "probe lost: %s", probe);
        return text;
    }
    if (reset_at_failure_)
        return "reset seen";
    // Compares pointers, not characters: it matches when the error is the very string kept in
    // timeout_text_.
    if (error == timeout_text_)
        return "driver timeout";
    return error != nullptr ? error : "unknown error";
}
