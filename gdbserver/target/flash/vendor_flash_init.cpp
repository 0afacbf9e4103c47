/*
 * Turns a driver image file into a filled-in driver object: predefined sectors first, then the
 * header, the flash information, the code copy and the sector table. VendorFlashInit runs the
 * steps in a fixed order and passes one Loading object through them, so each step reads what the
 * earlier ones left there. read_image supplies the bytes, check_header decides whether the flash
 * information can be used, and copy_flash_info sets the offsets that the code copy and the sector
 * table depend on. Errors are returned as text and also go through Reporter. A step that fails
 * ends the load, and what earlier steps stored in the driver stays there unless the failing step
 * clears it.
 */
#include "gdbserver/target/flash/vendor_flash_init.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/flash/flash_driver_texts.h"
#include "standins/elf/elf_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char *kNotFound = "Ef: VendorFlashInit: Flash driver file not found.";
constexpr const char *kNoCode = "Ef: VendorFlashInit: Flash driver has no initialized code/data.";
constexpr const char *kBuildError = "Ef: VendorFlashInit: Flash driver build error.";
constexpr const char *kInfoUnknown = "Ef: VendorFlashInit: flash information version unknown.\n";
constexpr const char *kInfoCorrupt = "Ef: VendorFlashInit: flash information lies outside the driver image.";
constexpr const char *kNoMemory2 = "Ef: VendorFlashInit: Out of memory error(2).\n";
constexpr const char *kSetupFailed = "Ef: VendorFlashInit: Flash driver setup failed.";
// Compared with the second word of an 8-byte sector list entry; a match ends the list.
constexpr uint32_t kEndMarker = 0xFFFFFFFFu;
// In bytes. It bounds the search for the end marker to 4096 / 8 = 512 entries, and it is also the
// limit below which a tail after the list may be cut off the download.
constexpr uint32_t kListSearch = 4096;

// Where the loader's messages go: the chip's callback, else (for the kinds
// that have a fallback) the standard error stream.
struct Reporter {
    // Stays null without a chip or when the chip gives none; a message then reaches stderr if its
    // sender asked for the fallback, and is dropped otherwise.
    FlashMessageFn callback = nullptr;
    void *user = nullptr;

    // The format attribute counts the implicit object as argument 1, so the format string is
    // argument 4 and its values start at 5. The level goes to the callback only; the stderr
    // fallback prints without it.
    void Send(int level, bool fallback, const char *format, ...) __attribute__((format(printf, 4, 5)))
    {
        char text[Flash_torvane::kMaxMessage + 1];
        std::va_list args;
        va_start(args, format);
        // Longer messages are cut to kMaxMessage characters, still terminated.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (callback != nullptr) {
            callback(user, text, level);
        } else if (fallback) {
            const std::size_t n = std::strlen(text);
            // Some messages carry their own newline and some don't; one is added only where it is
            // missing, so the stream gets one message per line.
            WrapperFprintf(stderr, "%s%s", text, n && text[n - 1] == '\n' ? "" : "\n");
        }
    }
};

// The image as read from the file: bytes past the block read as zero.
struct Image {
    // The pointer ElfGetMemoryData returned. Nothing here frees it, and Loading keeps the ELF
    // object alive next to it.
    const unsigned char *data = nullptr;
    uint32_t length = 0;

    // The offset is 64 bits wide, so sums of 32-bit offsets taken from the file can't wrap round
    // to the start of the block.
    unsigned char byte(uint64_t at) const { return at < length ? data[at] : 0; }
    uint32_t word(uint64_t at) const
    {
        // Little-endian whatever the host: bytes 78 56 34 12 give 0x12345678. Going through byte()
        // also allows any alignment and a word that straddles the end.
        return uint32_t{byte(at)} | uint32_t{byte(at + 1)} << 8 | uint32_t{byte(at + 2)} << 16 |
               uint32_t{byte(at + 3)} << 24;
    }
    void copy(unsigned char *out, uint64_t at, uint32_t n) const
    {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = byte(at + i);
    }
};

bool has_directory(const char *name)
{
    // A drive prefix such as "C:x" counts as a directory too. The second character is read only
    // when the first isn't the terminator, so an empty name is accepted and gives false.
    return std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
           (name[0] != '\0' && name[1] == ':');
}

void fill_predefined(Flash_torvane *driver, uint32_t count, const FlashPredefinedSector *list)
{
    // Descriptions beyond the table's capacity are dropped from the end of the list.
    if (count > Flash_program::kMaxSectorEntries)
        count = Flash_program::kMaxSectorEntries;
    driver->entry_count = count;
    // The list is walked from its head while the entries fill from the last one.
    for (uint32_t i = 0; i < count; ++i) {
        const FlashPredefinedSector &d = list[i];
        // With three descriptions, list[0] lands in sectors[2] and list[2] in sectors[0].
        FlashSectorEntry &e = driver->sectors[count - 1 - i];
        e = FlashSectorEntry{};
        e.start = d.start;
        if (d.sector_size != 0) {
            // Sizes are kept in units of 256 bytes: a length of 0x10000 with sectors of 0x1000
            // gives size256 = 16 and count = 16. A sector size of zero has to take the other
            // branch, since it would be a division by zero here.
            e.size256 = static_cast<uint16_t>(d.sector_size / 256);
            e.count = static_cast<uint16_t>(d.length / d.sector_size);
        } else {
            e.gap = 1;
        }
        e.locked = d.locked ? 1 : 0;
    }
}

// One driver file being read into a driver object: what the steps share.
struct Loading {
    Loading(FlashChip *c, Flash_torvane *d, const char *f) : chip(c), driver(d), file_name(f) {}

    FlashChip *chip;
    Flash_torvane *driver;
    const char *file_name;
    Reporter report;
    // One byte more than the 1024 that FindPath is told it may use.
    std::vector<char> path = std::vector<char>(1025, '\0');
    ELF_file elf;
    Image image;
    FlashDriverHeader h;
    FlashInfoLayout layout;
    uint32_t info_offset = 0;
    uint32_t list_offset = 0; // of the sector list in the flash information
    const unsigned char *info = nullptr;
    uint32_t download = 0;

    // Returns the text it was given, so a step can report and leave in one statement. There is no
    // stderr fallback: without a callback the returned text is the only trace of the error. The
    // "%s" keeps percent signs in a text from being read as formats.
    const char *fail(const char *error)
    {
        report.Send(0, false, "%s", error);
        return error;
    }
    // A header without a usable flash description: the driver keeps its
    // predefined sectors.
    const char *setup_without_info() { return driver->FlashSetup(chip) ? nullptr : fail(kSetupFailed); }
    // Based on the size the header states, not on the length of the block read. The sum is 64 bits
    // wide because a base of 0xFFFFF000 plus 0x2000 would wrap in 32 bits.
    uint64_t image_end() const { return uint64_t{h.load_base} + h.image_size; }
};

// Step 3: the file, by its own path or along the driver directories.
const char *find_file(Loading &l)
{
    // A name with a directory is taken as it is, without a check that the file exists; a missing
    // one is noticed when read_image opens it.
    if (has_directory(l.file_name)) {
        std::snprintf(l.path.data(), l.path.size(), "%s", l.file_name);
        return nullptr;
    }
    DirPath_Impl *dirs = l.chip ? l.chip->FlashDriverDirs() : nullptr;
    // The result counts as success only from 1 to 1024. Without a chip or without directories it
    // is 0, which leads to the not-found error.
    const unsigned found = dirs ? dirs->FindPath(l.path.data(), 1024, l.file_name, "rb") : 0;
    if (found >= 1 && found <= 1024)
        return nullptr;
    char where[Flash_torvane::kMaxMessage + 1];
    l.report.Send(0, false, "%s", gdbstub::flash_driver_search_text(where, sizeof where, l.file_name, dirs));
    return l.fail(kNotFound);
}

// Steps 4-5: the first non-empty block is the image. "Not found" only when
// there is no file: one that is there but unreadable or malformed is named
// with what is wrong with it.
const char *read_image(Loading &l)
{
    bool invalid = false;
    char elf_error[ELF_file::kErrorTextSize] = "";
    if (!l.elf.ElfOpen(l.path.data(), &invalid, elf_error)) {
        l.report.Send(1, false, "%s - '%s'", elf_error, l.path.data());
        struct stat info {
        };
        // Both conditions are needed for "not found": the ELF reader didn't call the content
        // invalid, and stat can't reach the path either.
        if (!invalid && ::stat(l.path.data(), &info) != 0)
            return l.fail(kNotFound);
        return l.fail(gdbstub::flash_driver_unusable_text(l.path.data(), elf_error));
    }
    // Kinds are tried downwards from initialised memory, so a block of a lower kind is used only
    // if no higher kind has a non-empty one. Within a kind the index rises until the reader has no
    // more blocks.
    for (int kind = ELF_file::kMemInitialised; kind >= ELF_file::kMemOther; --kind) {
        for (int index = 0;; ++index) {
            uint32_t address = 0, length = 0;
            const unsigned char *data = nullptr;
            if (!l.elf.ElfGetMemoryData(static_cast<ELF_file::MEM_DATA_TYPE>(kind), index, &address, &data, &length))
                break;
            if (length == 0 || data == nullptr)
                continue;
            l.image.data = data;
            l.image.length = length;
            return nullptr;
        }
    }
    return l.fail(kNoCode);
}

enum class HeaderCheck { Usable, NoInfo, Broken };

// Step 6: the header; a version or information address it does not know
// leaves the predefined sectors, a broken one fails.
HeaderCheck check_header(Loading &l)
{
    unsigned char header_bytes[FlashDriverHeader::kSize];
    // Copied through the image, so a block shorter than the header gives zero bytes instead of a
    // read past its end.
    l.image.copy(header_bytes, 0, FlashDriverHeader::kSize);
    const FlashDriverHeader h = FlashDriverHeader::Parse(header_bytes);
    const unsigned protocol = h.protocol();
    // This test and the address test come before the magic check: an image of another protocol
    // keeps the predefined sectors even if its magic differs, and only a known protocol can be
    // reported as broken.
    if (protocol != 1 && protocol != 2) {
        l.report.Send(0, true, "Wf: WARNING - uknown version of flash memory device in driver image (v.0x%x)\n",
                      h.version);
        return HeaderCheck::NoInfo;
    }
    if (h.info_address == 0) {
        l.report.Send(0, true, "Wf: WARNING - address of flash information is missing in driver image\n");
        return HeaderCheck::NoInfo;
    }
    if (std::memcmp(h.magic, FlashDriverHeader::kMagic, sizeof h.magic) != 0 || h.zero != 0) {
        l.report.Send(0, true, "Wf: %s build error: magic %02X%02X%02X%02X%02X%02X%02X%02X - section order?",
                      l.file_name, h.magic[0], h.magic[1], h.magic[2], h.magic[3], h.magic[4], h.magic[5], h.magic[6],
                      h.magic[7]);
        return HeaderCheck::Broken;
    }
    // Stored only once all checks have passed. The steps that follow use l.h, so they must not run
    // after another result.
    l.h = h;
    l.driver->header = h;
    l.driver->header_valid = true;
    return HeaderCheck::Usable;
}

// How many bytes of flash information to copy: the sector list included
// when it fits in the image.
uint32_t info_copy_length(Loading &l)
{
    const FlashDriverHeader &h = l.h;
    const uint32_t n = l.list_offset;
    // Fits in 32 bits because copy_flash_info has already placed the information address between
    // the load base and the image end.
    const uint32_t d = static_cast<uint32_t>(l.image_end() - h.info_address);
    if (!l.layout.known()) {
        l.report.Send(0, true, "Wf: WARNING - flash information data has an unknown version number (0x%04X)",
                      static_cast<unsigned>(l.image.byte(l.info_offset) | l.image.byte(l.info_offset + 1) << 8));
    } else if ((h.info_address & 3) != 0) {
        l.report.Send(0, true, "Wf: WARNING - flash device address (0x%08X) corrupt in driver (base 0x%08X)",
                      h.info_address, h.load_base);
    } else if (d >= 96 && d >= n) {
        // Only whole entries of 8 bytes are taken. With a list offset n of 100 and d = 200, c is
        // 100: the warning is sent and 100 + 96 = 196 bytes are copied.
        const uint32_t c = d - n;
        if (c % 8 != 0)
            l.report.Send(
                1, true,
                "Wf: WARNING - flash device size (0x%X) implies fractional sector entries (each 0x%lX B in 0x%X B)",
                h.image_size, 8ul, c);
        return n + c / 8 * 8;
    } else {
        l.report.Send(0, true,
                      "Wf: WARNING - flash info pointer (0x%08X) too close to the end of the driver image (at 0x%08X)",
                      h.info_address, static_cast<uint32_t>(l.image_end()));
    }
    // The end marker then follows directly at the list offset, so the sector table step sees a
    // list holding nothing but the marker.
    return n; // without the sector list
}

// The flash information, copied for the driver with an end marker after it.
const char *copy_flash_info(Loading &l)
{
    const FlashDriverHeader &h = l.h;
    // The flash information must lie inside the image: below the load base or
    // at or past its end the distance to the image end would wrap.
    if (h.info_address < h.load_base || h.info_address >= l.image_end()) {
        l.report.Send(0, true, "Wf: WARNING - flash device address (0x%08X) corrupt in driver (base 0x%08X)",
                      h.info_address, h.load_base);
        return l.fail(kInfoCorrupt);
    }
    l.info_offset = h.info_address - h.load_base;
    const uint16_t info_version = static_cast<uint16_t>(l.image.byte(l.info_offset) | l.image.byte(l.info_offset + 1)
                                                                                          << 8);
    // Protocol 1 has one fixed layout and ignores the version word; protocol 2 picks the layout by
    // that word, the first two bytes of the information.
    l.layout = h.protocol() == 1 ? FlashInfoLayout::Standard() : FlashInfoLayout::ForVersionWord(info_version);
    l.list_offset = l.layout.sector_list();
    const uint32_t copy_length = info_copy_length(l);
    // The copy always ends with an end marker, so the sector list is bounded.
    unsigned char *info = new (std::nothrow) unsigned char[copy_length + 8];
    if (info == nullptr)
        return l.fail(kNoMemory2);
    l.image.copy(info, l.info_offset, copy_length);
    // Eight 0xFF bytes make one entry whose two words both equal kEndMarker.
    std::memset(info + copy_length, 0xFF, 8);
    l.driver->SetFlashInfo(info, copy_length + 8);
    // An unknown layout was only warned about while the length was worked out; here it ends the
    // load, and the driver's reference to the copy is cleared first.
    if (!l.layout.known()) {
        l.driver->SetFlashInfo(nullptr, 0);
        return l.fail(kInfoUnknown);
    }
    l.info = info;
    return nullptr;
}

void report_inspected(Loading &l, const char *region)
{
    char device_name[129] = {};
    // The name follows the two-byte version word. The buffer holds 128 characters and a
    // terminator, so a layout's name_length must not exceed 128.
    l.image.copy(reinterpret_cast<unsigned char *>(device_name), l.info_offset + 2, l.layout.name_length);
    device_name[l.layout.name_length] = '\0';
    const uint32_t device_type = gdbstub::flash_read16(l.info + l.layout.type());
    l.report.Send(1, true, "Inspected v.%d %s %s", static_cast<int>(l.h.protocol()),
                  gdbstub::flash_device_type_text(device_type), region);
    l.report.Send(1, true, "Image '%s'", device_name);
}

// Step 7: the download size is the block, or the stated image size when
// larger, cut back to the end of the sector list when that lies shortly
// before it; the code is copied for the download.
const char *copy_driver_code(Loading &l)
{
    const FlashDriverHeader &h = l.h;
    uint32_t b = l.image.length > h.image_size ? l.image.length : h.image_size;
    const uint64_t list_at = uint64_t{l.info_offset} + l.list_offset;
    uint32_t k = 0;
    // Searches the image, not the copy, so it can find a marker beyond the stated image size.
    // Words past the block read as zero and never match, which leaves the entry limit to end the
    // loop.
    while (k < kListSearch / 8 && l.image.word(list_at + 8 * k + 4) != kEndMarker)
        ++k;
    if (k == kListSearch / 8)
        WrapperFprintf(stdout, "Nf: WARNING - end of sector list not found - assuming all incorrect\n");
    const uint64_t end = list_at + 8ull * k + 8;
    // Here end is the offset just past the marker entry. With a block of 0x1800, a stated size of
    // 0x2000 and end at 0x1F08, the tail is 0xF8 bytes and b drops from 0x2000 to 0x1F08. The
    // comparison with b keeps the result above zero. In all other cases b stays as it was and only
    // a warning is printed.
    if (end <= h.image_size && h.image_size - end < kListSearch && h.image_size - end < b) {
        b = static_cast<uint32_t>(b + end - h.image_size);
    } else {
        WrapperFprintf(stdout, "Nf: WARNING - incorrect image size (0x%lX) reported by driver? (in file 0x%lX/0x%lX)\n",
                       static_cast<unsigned long>(h.image_size), static_cast<unsigned long>(end),
                       static_cast<unsigned long>(b));
    }
    // Adds between 1 and 16 bytes to reach a multiple of 16: 0x1F08 becomes 0x1F10, and so does
    // 0x1F00.
    l.download = (b & ~15u) + 16;
    const uint32_t code_length = l.download & ~3u;
    unsigned char *code = new (std::nothrow) unsigned char[code_length];
    if (code == nullptr)
        return l.fail(kNoMemory2);
    l.image.copy(code, 0, code_length);
    // The previous copy is released only after the new allocation has succeeded, so running out of
    // memory leaves the driver with its old code.
    delete[] l.driver->code_copy;
    l.driver->code_copy = code;
    l.driver->code_copy_size = code_length;
    return nullptr;
}

// Step 8: the sector table from the information's sector list.
const char *build_sector_table(Loading &l, uint32_t *total)
{
    const unsigned char *info = l.info;
    const uint32_t n = l.list_offset;
    const uint32_t flash_base = gdbstub::flash_read32(info + l.layout.base());
    const uint32_t flash_size = gdbstub::flash_read32(info + l.layout.size());
    // Counts the end marker as well: 196 copied bytes plus 8, less a list offset of 100, make 13
    // entries, the last being the marker.
    const uint32_t list_entries = (l.driver->flash_info_length() - n) / 8;
    std::vector<FlashDeviceSector> list(list_entries);
    for (uint32_t i = 0; i < list_entries; ++i)
        list[i] = {gdbstub::flash_read32(info + n + 8 * i), gdbstub::flash_read32(info + n + 8 * i + 4)};
    if (const char *error = l.driver->AppendSectors(flash_base, flash_size, list.data(), list_entries, total,
                                                    nullptr)) {
        // The information is withdrawn from the driver along with the failed table; l.info must
        // not be read after this.
        l.driver->SetFlashInfo(nullptr, 0);
        return l.fail(error);
    }
    l.driver->flash_base = flash_base;
    l.driver->flash_size = flash_size;
    // The chip is told only about a non-zero base, and only after the driver holds it.
    if (flash_base != 0 && l.chip != nullptr)
        l.chip->FlashBaseKnown();
    return nullptr;
}

} // namespace

const char *VendorFlashInit(FlashChip *chip, Flash_torvane *driver, const char *region_name, const char *file_name,
                            uint32_t predefined_count, const FlashPredefinedSector *predefined, uint32_t *load_base,
                            uint32_t *total_sectors, uint32_t *ram_footprint)
{
    Loading l(chip, driver, file_name);
    if (chip != nullptr)
        l.report.callback = chip->FlashMessageCallback(&l.report.user);
    // Done before anything can fail, so the driver has the predefined sectors even without a file.
    // A null list counts as empty.
    fill_predefined(driver, predefined ? predefined_count : 0, predefined);
    // No file name is a success: the outputs stay untouched and FlashSetup isn't called.
    if (file_name == nullptr || file_name[0] == '\0')
        return nullptr;
    // Removes what an earlier load left, so the path without flash information can't work with old
    // data.
    driver->SetFlashInfo(nullptr, 0);
    driver->header_valid = false;
    if (const char *error = find_file(l))
        return error;
    if (const char *error = read_image(l))
        return error;
    switch (check_header(l)) {
    case HeaderCheck::NoInfo:
        // This path returns before the outputs are written, so callers must set their own
        // defaults.
        return l.setup_without_info();
    case HeaderCheck::Broken:
        return l.fail(kBuildError);
    case HeaderCheck::Usable:
        break;
    }
    if (const char *error = copy_flash_info(l))
        return error;
    report_inspected(l, region_name ? region_name : "");
    if (const char *error = copy_driver_code(l))
        return error;
    uint32_t total = 0;
    if (const char *error = build_sector_table(l, &total))
        return error;

    // Step 9: the outputs.
    driver->total_sectors_minus_1 = total ? total - 1 : 0;
    // Each output may be null. They are written before the setup runs, so they are set even when
    // it fails.
    if (load_base)
        *load_base = l.h.load_base;
    if (total_sectors)
        *total_sectors = total;
    // Uses the rounded download size, not the header's image size, and adds the reserve and buffer
    // sizes from the header.
    if (ram_footprint)
        *ram_footprint = l.download + l.h.reserve_size + l.h.buffer_size;
    if (driver->entry_count > 1)
        driver->uniform_sector_size = 0;

    // Step 10: the settings.
    if (!driver->FlashSetup(chip))
        return l.fail(kSetupFailed);
    return nullptr;
}
