// Driver operations on the flash: erase, blank check, verify and read.
#include "gdbserver/target/flash/flash_torvane.h"
#include "gdbserver/target/flash/flash_transfer_trace.h"
#include "gdbserver/target/flash/host_buffer.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char *kBadAddress = "Ef(8). Invalid address for flash operation - not in defined flash.";
constexpr const char *kNullBuffer = "Ef(51): Flash object programming of NULL buffer";
constexpr const char *kNoSupport = "Ef(37): No support for requested flash operation.";
// FlashVerify recognises this text and kMismatch by pointer, so ManualVerify has to return these
// very constants and not copies of them.
constexpr const char *kVerifyFailed = "Ef(5). Flash verify operation failed.";
constexpr const char *kMismatch = "Ef(52): Manual verify of flash content failed";
constexpr std::uint32_t kChunk = 0x4000;

// The fault is told apart by the first six characters of the error text alone. If that prefix
// changes, reads no longer get round unreadable erased flash.
bool is_bus_fault(const char *error)
{
    return error != nullptr && std::strncmp(error, "Em(12)", 6) == 0;
}

// Reads whole words in runs of at most 256.
const char *read_words(FlashChip *chip, std::uint32_t address, std::uint32_t count, std::uint32_t *out)
{
    for (std::uint32_t at = 0; at < count; at += 256) {
        // A count of 600 goes out as runs of 256, 256 and 88 words. When a run fails, the earlier
        // ones are already in out.
        const std::uint32_t n = count - at < 256 ? count - at : 256;
        if (const char *error = chip->FlashReadWords(address + 4 * at, n, out + at))
            return error;
    }
    return nullptr;
}

} // namespace

const char *Flash_torvane::read_flash_words(FlashChip *chip, std::uint32_t address, std::uint32_t words,
                                            std::uint32_t *out)
{
    const char *error = read_words(chip, address, words, out);
    FlashDriverParams p;
    // Only a bus fault on a device whose erased flash is unreadable gets the second attempt, which
    // starts the whole range again. If the parameters cannot be had, the first error stands.
    if (is_bus_fault(error) && FlashParameters(&p) == nullptr && p.erased_unreadable)
        error = read_around_erased(chip, address, words, out, p);
    return error;
}

// Erases count sectors starting with the one that holds address. Gaps between sectors are passed
// over without being counted, and running off the end of the flash before count is reached still
// returns success. When a command fails, the sectors erased before it stay erased.
const char *Flash_torvane::EraseSectors(FlashChip *chip, std::uint32_t address, std::uint32_t count)
{
    FlashDriverParams p;
    if (const char *error = FlashParameters(&p))
        return error;
    std::uint32_t done = 0;
    // Kept in 64 bits so that a sector ending at the top of the address space gives 0x100000000
    // and ends the loop, where 32 bits would wrap to 0.
    std::uint64_t at = address;
    while (done < count && at <= 0xFFFFFFFFu) {
        std::uint32_t size = 0, start = 0;
        const bool in_flash = FlashSectorOf(static_cast<std::uint32_t>(at), &size, &start, nullptr, nullptr, nullptr);
        if (size == 0)
            break;       // outside the flash
        // A false result with a nonzero size describes a gap, with its own start and length; a
        // zero size means there is nothing at this address.
        if (!in_flash) { // a gap: stepped over
            at = std::uint64_t{start} + size;
            continue;
        }
        std::uint32_t run = 1;
        std::uint64_t end = std::uint64_t{start} + size;
        // Adjoining sectors are joined into one command when the driver takes several. With count
        // 5 and a gap after the third sector, the first command carries p3 = 3, the gap is stepped
        // over, and the next run may take at most 2.
        if (p.multi_sector_erase) {
            while (done + run < count && end <= 0xFFFFFFFFu) {
                std::uint32_t next_size = 0, next_start = 0;
                if (!FlashSectorOf(static_cast<std::uint32_t>(end), &next_size, &next_start, nullptr, nullptr,
                                   nullptr) ||
                    next_start != end)
                    break;
                end += next_size;
                ++run;
            }
        }
        DriverMessageBlock erase;
        erase.command = kCmdEraseSector;
        erase.p1 = start;
        erase.p3 = run;
        if (const char *error = FlashCommand(chip, &erase))
            return error;
        done += run;
        at = end;
    }
    return nullptr;
}

// Makes the sectors blank with as little work as possible: if the driver finds the range blank
// already, nothing is erased. The count is in sectors, as in EraseSectors.
const char *Flash_torvane::BlankCheckOrErase(FlashChip *chip, std::uint32_t address, std::uint32_t count,
                                             bool known_blank)
{
    FlashDriverParams p;
    if (const char *error = FlashParameters(&p))
        return error;
    // The device checks bytes: the length of the counted sectors. A run that
    // a gap interrupts is not checked as one range; its sectors are erased.
    std::uint32_t counted = count;
    const std::uint32_t end = AdvanceSectors(address, 0xFFFFFFFFu, &counted);
    // The end > address test keeps the byte length below from being zero or wrapping.
    if (p.device_blank_check && counted == count && end > address) {
        DriverMessageBlock check;
        check.command = kCmdBlankCheck;
        check.p1 = address;
        check.p3 = end - address;
        // The error is dropped on purpose: whether the range is not blank or the command itself
        // failed, erasing is the next step.
        if (FlashCommand(chip, &check) == nullptr)
            return nullptr;
    }
    if (p.sector_erase)
        return EraseSectors(chip, address, count);
    // Nothing can erase these sectors: only a range known blank is a success.
    return known_blank ? nullptr : kNoSupport;
}

const char *Flash_torvane::EraseRange(FlashChip *chip, std::uint32_t address, std::uint32_t length)
{
    Message(128, 1, "Nc: %08X[0x%X] erase flash sectors\n", address, length);
    std::uint32_t first = 0, end = 0, count = 0;
    if (!CountSectors(address, length, &first, &end, &count))
        return kBadAddress;
    // Passing false for known_blank means that a driver without sector erase gives kNoSupport
    // here, unless its own blank check passes.
    return BlankCheckOrErase(chip, first, count, false);
}

const char *Flash_torvane::FlashEraseAll(FlashChip *chip, bool mass)
{
    Message(128, 1, "Nc: FlashEraseAll %s\n", mass ? "mass" : "sector");
    FlashDriverParams p;
    if (const char *error = FlashParameters(&p))
        return error;
    // A mass erase is a request, not a demand: a driver without chip erase gets the same result
    // sector by sector.
    if (mass && p.chip_erase) {
        DriverMessageBlock erase;
        erase.command = kCmdEraseChip;
        return FlashCommand(chip, &erase);
    }
    return EraseSectors(chip, flash_base, total_sectors_minus_1 + 1);
}

// Erases every sector touched by the range. A length of 0xFFFFFFFF stands for the whole flash and
// replaces the address; with allow_mass a range that covers all sectors may become a single chip
// erase.
const char *Flash_torvane::FlashErase(FlashChip *chip, std::uint32_t address, std::uint32_t length, bool allow_mass)
{
    Message(128, 1, "Nc: FlashErase 0x%X[0x%X]\n", address, length);
    FlashDriverParams p;
    if (const char *error = FlashParameters(&p))
        return error;
    const bool whole = length == 0xFFFFFFFFu;
    if (whole)
        address = flash_base;
    std::uint32_t start = 0, first_index = 0;
    if (!FlashSectorOf(address, nullptr, &start, &first_index, nullptr, nullptr)) {
        Message(~0u, 1, "Nc: %s FlashErase start address 0x%X\n", kBadAddress, address);
        return kBadAddress;
    }
    // Signed and wide, so that a last sector lying before the first shows as a count below 1 and
    // not as a huge unsigned number.
    std::int64_t count = total_sectors_minus_1 + 1;
    if (!whole) {
        std::uint32_t last_index = 0;
        // The last byte, not the one after it, so a range ending on a sector boundary does not
        // take in the next sector: 0x1000 with length 0x1000 ends at 0x1FFF. A length of 0 is
        // treated as one byte and selects the sector at address.
        const std::uint32_t last = address + (length ? length - 1 : 0);
        if (!FlashSectorOf(last, nullptr, nullptr, &last_index, nullptr, nullptr)) {
            Message(~0u, 1, "Nc: %s FlashErase last address 0x%X\n", kBadAddress, last);
            return kBadAddress;
        }
        // Counted by sector index, so sectors of different sizes need no special care: indexes 3
        // to 5 give 3.
        count = static_cast<std::int64_t>(last_index) - first_index + 1;
    }
    if (count < 1)
        Message(~0u, 1, "Nc: NB - erase %d sectors at 0x%X requested\n", static_cast<int>(count), start);
    // Chip erase would also wipe sectors outside the request, so it is used only when the range
    // starts at the flash base and counts every sector.
    if (allow_mass && p.chip_erase && start <= flash_base && count >= total_sectors_minus_1 + 1) {
        DriverMessageBlock erase;
        erase.command = kCmdEraseChip;
        return FlashCommand(chip, &erase);
    }
    return count < 1 ? nullptr : EraseSectors(chip, start, static_cast<std::uint32_t>(count));
}

// Reads the flash back and compares it with data, in up to three passes. Data at region_base gets
// a second chance with a checksum in word 7, as a driver may have written one there; a mismatch
// anywhere else is final at once. A failed read ends the verify with its own error and leaves
// failed as it was.
const char *Flash_torvane::ManualVerify(FlashChip *chip, std::uint32_t region_base, std::uint32_t address,
                                        const void *data, std::uint32_t length, bool *failed,
                                        std::uint32_t *first_failing)
{
    const std::uint32_t words = length / 4;
    // A copy: the word-7 patch never changes the caller's data.
    std::vector<std::uint32_t> host(words);
    if (words)
        std::memcpy(host.data(), data, words * 4);
    std::vector<std::uint32_t> target(words);
    std::uint32_t kept_word7 = 0;
    bool patched = false;
    for (int compare = 1; compare <= 3; ++compare) {
        // With no words there is nothing to read, and the comparison below matches at once.
        if (words != 0) {
            if (const char *error = read_flash_words(chip, address, words, target.data())) {
                Message(~0u, 1, "Nc: %sManual verify %08X [0x%X words] - verif%s (data %08X %08X %08X %08X...) rc %s\n",
                        compare > 1 ? "(retried) " : "", address, words, "y failed", words > 0 ? host[0] : 0,
                        words > 1 ? host[1] : 0, words > 2 ? host[2] : 0, words > 3 ? host[3] : 0, error);
                return error;
            }
        }
        std::uint32_t mismatch = 0;
        while (mismatch < words && host[mismatch] == target[mismatch])
            ++mismatch;
        Message(2, 1, "Nc: %sManual verify %08X [0x%X words] - verif%s at %08X (data %08X %08X %08X %08X...)\n",
                compare > 1 ? "(retried) " : "", address, words, mismatch == words ? "ied" : "y failed",
                mismatch == words ? address : address + 4 * mismatch, words > 0 ? host[0] : 0, words > 1 ? host[1] : 0,
                words > 2 ? host[2] : 0, words > 3 ? host[3] : 0);
        if (mismatch == words) {
            Message(8, 1, "Nc: FlashProgram 0x%X[%d] manual verify OK\n", address, static_cast<int>(length));
            // The third pass compares the caller's original words, which already differed in the
            // first pass. A match now means that two reads of the same flash disagreed, so it
            // still counts as a failure.
            return compare == 3 ? kVerifyFailed : nullptr;
        }
        const std::uint32_t at = address + 4 * mismatch;
        if (failed)
            *failed = true;
        if (first_failing)
            *first_failing = at;
        if ((settings.trace & 2) != 0)
            Message(~0u, 0, "Wc: Verify failure at %08X[0x%X] %08X\n", at, 4u, target[mismatch]);
        // No pass is left after the third, and the checksum can only sit at the start of the
        // region.
        if (address != region_base || compare == 3)
            return kMismatch;
        // The vector-table checksum some drivers write into word 7.
        if (mismatch < 8 && words >= 8 && !patched) {
            // Word 7 becomes the value that makes the first eight words add up to 0 modulo 2^32.
            // If words 0 to 6 sum to 0x28001101, it is 0xD7FFEEFF.
            std::uint32_t sum = 0;
            for (int i = 0; i < 7; ++i)
                sum += host[i];
            kept_word7 = host[7];
            // The data already carries the right checksum, so patching would change nothing and
            // the difference is real.
            if (host[7] == 0u - sum)
                return kMismatch;
            host[7] = 0u - sum;
            patched = true;
        } else if (patched && mismatch >= 8) {
            // The first eight words match with the patch, but a later one differs. The original
            // word 7 goes back for one last pass.
            host[7] = kept_word7;
            patched = false;
        } else {
            return kMismatch;
        }
    }
    return kMismatch;
}

// Checks that whole sectors are blank: the range is widened to the sectors at both its ends, and
// 0xFFFFFFFF means all of the flash. The driver does the check if it can; otherwise the flash is
// read and compared on the host.
const char *Flash_torvane::FlashBlankCheck(FlashChip *chip, std::uint32_t address, std::uint32_t length)
{
    Message(128, 1, "Nc: FlashBlankCheck\n");
    FlashDriverParams p;
    if (const char *error = FlashParameters(&p))
        return error;
    std::uint32_t start = 0, end = 0, count = 0;
    if (length == 0xFFFFFFFFu) {
        start = flash_base;
        count = total_sectors_minus_1 + 1;
        // A flash that reaches the top of the address space gives end 0, and the subtraction below
        // still comes out right: base 0xFFFF0000 with size 0x10000 gives 0x10000 bytes.
        end = static_cast<std::uint32_t>(std::uint64_t{flash_base} + flash_size);
    } else {
        std::uint32_t size = 0;
        if (!FlashSectorOf(address, &size, &start, nullptr, nullptr, nullptr)) {
            Message(~0u, 1, "%s BlankCheck start address 0x%X\n", kBadAddress, address);
            return kBadAddress;
        }
        std::uint32_t last_start = 0, last_size = 0;
        const std::uint32_t last = address + (length ? length - 1 : 0);
        if (!FlashSectorOf(last, &last_size, &last_start, nullptr, nullptr, nullptr)) {
            Message(~0u, 1, "%s BlankCheck final address 0x%X\n", kBadAddress, last);
            return kBadAddress;
        }
        end = last_start + last_size;
        std::uint32_t first = 0;
        // The count itself serves only the message below, but a range that CountSectors refuses
        // ends the check.
        if (!CountSectors(start, end - start, &first, nullptr, &count))
            return kBadAddress;
    }
    Message(0x800, 1, "Nc: BlankCheck actual range 0x%X[0x%X]\n", start, count);
    const std::uint32_t bytes = end - start;
    if (p.device_blank_check) {
        Message(0x800, 1, "Nc: BlankCheck on the device\n");
        DriverMessageBlock check;
        check.command = kCmdBlankCheck;
        check.p1 = start;
        check.p3 = bytes;
        return FlashCommand(chip, &check);
    }
    // The host comparison reads the flash through the memory bus, which not every device allows.
    if (!p.readable)
        return "Ef: flash memory can not be read directly for blank check";
    const auto erased = gdbstub::try_allocate<unsigned char>(kChunk);
    if (erased == nullptr)
        return gdbstub::kOutOfMemory;
    std::memset(erased.get(), p.erased_value, kChunk);
    // Rounded up, for the message: 0x9000 bytes make 3 units, the last of 0x1000.
    const std::uint32_t units = (bytes + kChunk - 1) / kChunk;
    Message(~0u, 1, "Nc: BlankCheck on the host offsets 0x%X-0x%X in %d 0x%X units\n", 0u, bytes,
            static_cast<int>(units), kChunk);
    for (std::uint32_t offset = 0; offset < bytes; offset += kChunk) {
        const std::uint32_t n = bytes - offset < kChunk ? bytes - offset : kChunk;
        bool failed = false;
        std::uint32_t failing = 0;
        // No chunk starts at 0xFFFFFFFF, so ManualVerify never tries the word-7 checksum here and
        // the first word that is not blank is final.
        const char *error = ManualVerify(chip, 0xFFFFFFFFu, start + offset, erased.get(), n, &failed, &failing);
        Message(~0u, 1, "Nc: verify blank 0x%0X[0x%X] - %s\n", start + offset, n, error ? error : "OK");
        if (error != nullptr) {
            // Set only by a comparison, so a read that failed does not report a meaningless
            // address.
            if (failed)
                Message(0x800, 0, "Ec: BlankCheck first failed at 0x%X - rc %s", failing, error);
            return error;
        }
    }
    return nullptr;
}

// Compares the flash with data after making sure that both ends of the range lie in sectors.
const char *Flash_torvane::FlashVerify(FlashChip *chip, const void *data, std::uint32_t address, std::uint32_t length,
                                       bool *failed, std::uint32_t *first_failing)
{
    Message(128, 1, "Nc: FlashVerify\n");
    if (data == nullptr)
        return kNullBuffer;
    FlashDriverParams p;
    if (const char *error = FlashParameters(&p))
        return error;
    std::uint32_t first = 0, last = 0;
    if (!FlashSectorOf(address, nullptr, &first, nullptr, nullptr, nullptr)) {
        Message(~0u, 1, "%s Verify start address 0x%X\n", kBadAddress, address);
        return kBadAddress;
    }
    const std::uint32_t end = address + (length ? length - 1 : 0);
    if (!FlashSectorOf(end, nullptr, &last, nullptr, nullptr, nullptr)) {
        Message(~0u, 1, "%s Verify final address 0x%X\n", kBadAddress, end);
        return kBadAddress;
    }
    Message(0x800, 1, "Nc: Verify in sector range 0x%X[0x%X]\n", first, last - first);
    bool mismatch = false;
    std::uint32_t failing = 0;
    // With flash_base as the region, only data that starts at the very beginning of the flash can
    // be accepted with a patched word 7.
    const char *error = ManualVerify(chip, flash_base, address, data, length, &mismatch, &failing);
    if (error != nullptr && mismatch)
        Message(0x800, 0, "Ec: Verify first failed at 0x%X - rc %s", failing, error);
    // A caller that passes failed learns of a content mismatch through it and gets a null return;
    // other errors, such as a failed read, are still returned. Without failed, the mismatch is the
    // return value.
    if (failed != nullptr) {
        *failed = mismatch;
        if (first_failing)
            *first_failing = failing;
        if (error == kMismatch || error == kVerifyFailed)
            return nullptr;
    }
    return error;
}

const char *Flash_torvane::FlashRead(FlashChip *chip, std::uint32_t address, std::uint32_t length, void *buffer)
{
    Message(128, 1, "Nc: FlashRead at 0x%X[0x%X]\n", address, length);
    if (buffer == nullptr) {
        Message(~0u, 1, "Nc: FlashRead called for NULL data\n");
        return kNullBuffer;
    }
    // Words around the range, then the bytes asked for.
    const std::uint32_t first = address & ~3u;
    // Six bytes at 0x1003 need (3 + 6 + 3) / 4 = 3 words from 0x1000, and the copy below starts at
    // byte 3. The sum is done in 64 bits so that a range near the top of the address space does
    // not wrap.
    const std::uint32_t words = static_cast<std::uint32_t>((std::uint64_t{address} + length - first + 3) / 4);
    std::vector<std::uint32_t> data(words);
    const std::uint64_t started = NowMs();
    const char *error = read_flash_words(chip, first, words, data.data());
    // Traced before the error is looked at, so failed reads show up too.
    gdbstub::trace_transfer(*this, 2, "read", first, words * 4, data.data(), started, error);
    if (error != nullptr)
        return error;
    std::memcpy(buffer, reinterpret_cast<const unsigned char *>(data.data()) + (address - first), length);
    return nullptr;
}

// Erased flash that faults when read: read in chunks, halving a chunk that
// faults; a single word that still faults starts erased blocks of the device
// page size, filled with the erased value up to the first block whose first
// word reads again.
const char *Flash_torvane::read_around_erased(FlashChip *chip, std::uint32_t first, std::uint32_t words,
                                              std::uint32_t *data, const FlashDriverParams &p)
{
    const std::uint32_t page = p.device_page_size != 0 ? p.device_page_size : 512;
    std::uint32_t erased_word = 0;
    std::memset(&erased_word, p.erased_value, sizeof erased_word);
    const std::uint64_t end = std::uint64_t{first} + 4ull * words;
    std::uint64_t pos = first;
    // The caller has just seen the full range fault, so the search starts with half of it.
    std::uint32_t chunk = words / 2 != 0 ? words / 2 : 1; // in words
    // Everything before pos is final in data, either read or filled in. For 16 words from 0x11E0
    // with erased flash from 0x1200, the first 8 words are read, the next try shrinks from 8 to 4,
    // 2 and 1, and the rest is filled up to 0x1220.
    while (pos < end) {
        const std::uint64_t before = pos;
        const auto left = static_cast<std::uint32_t>((end - pos) / 4);
        const std::uint32_t n = chunk < left ? chunk : left;
        std::uint32_t *out = data + (pos - first) / 4;
        const char *error = read_words(chip, static_cast<std::uint32_t>(pos), n, out);
        if (error == nullptr) {
            pos += 4ull * n;
            continue;
        }
        if (!is_bus_fault(error))
            return error;
        if (n > 1) {
            chunk = n / 2;
            continue;
        }
        // One word faults: erased blocks from here on while the next block's
        // first word faults too.
        for (;;) {
            // Blocks lie on multiples of the page size, not relative to first: with 512-byte
            // pages, 0x1008 is filled up to 0x1200. The end of the request cuts the last block
            // short.
            std::uint64_t next = (pos / page + 1) * page;
            if (next > end)
                next = end;
            for (std::uint64_t a = pos; a < next; a += 4)
                data[(a - first) / 4] = erased_word;
            pos = next;
            if (pos >= end)
                break;
            std::uint32_t probe = 0;
            // The probe only decides whether the next block is erased; its word is read again by
            // the outer loop, since pos stays on it.
            const char *probe_error = chip->FlashReadWords(static_cast<std::uint32_t>(pos), 1, &probe);
            if (probe_error == nullptr)
                break;
            if (!is_bus_fault(probe_error))
                return probe_error;
        }
        // Back to half of what remains, or the readable data after an erased stretch would be
        // fetched one word at a time.
        chunk = static_cast<std::uint32_t>((end - pos) / 8) != 0 ? static_cast<std::uint32_t>((end - pos) / 8) : 1;
        if (pos == before) {
            Message(~0u, 1, "Nc: 0x%08X - got lost finding good/bad data\n", static_cast<std::uint32_t>(pos));
            return error;
        }
    }
    return nullptr;
}
