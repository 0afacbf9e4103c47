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
constexpr uint32_t kEndMarker = 0xFFFFFFFFu;
constexpr uint32_t kListSearch = 4096;

// Where the loader's messages go: the chip's callback, else (for the kinds
// that have a fallback) the standard error stream.
struct Reporter {
    FlashMessageFn callback = nullptr;
    void *user = nullptr;

    void Send(int level, bool fallback, const char *format, ...) __attribute__((format(printf, 4, 5)))
    {
        char text[Flash_torvane::kMaxMessage + 1];
        std::va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (callback != nullptr) {
            callback(user, text, level);
        } else if (fallback) {
            const std::size_t n = std::strlen(text);
            WrapperFprintf(stderr, "%s%s", text, n && text[n - 1] == '\n' ? "" : "\n");
        }
    }
};

// The image as read from the file: bytes past the block read as zero.
struct Image {
    const unsigned char *data = nullptr;
    uint32_t length = 0;

    unsigned char byte(uint64_t at) const { return at < length ? data[at] : 0; }
    uint32_t word(uint64_t at) const
    {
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
    return std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
           (name[0] != '\0' && name[1] == ':');
}

void fill_predefined(Flash_torvane *driver, uint32_t count, const FlashPredefinedSector *list)
{
    if (count > Flash_program::kMaxSectorEntries)
        count = Flash_program::kMaxSectorEntries;
    driver->entry_count = count;
    // The list is walked from its head while the entries fill from the last one.
    for (uint32_t i = 0; i < count; ++i) {
        const FlashPredefinedSector &d = list[i];
        FlashSectorEntry &e = driver->sectors[count - 1 - i];
        e = FlashSectorEntry{};
        e.start = d.start;
        if (d.sector_size != 0) {
            e.size256 = static_cast<uint16_t>(d.sector_size / 256);
            e.count = static_cast<uint16_t>(d.length / d.sector_size);
        } else {
            e.gap = 1;
        }
        e.locked = d.locked ? 1 : 0;
    }
}

} // namespace

const char *VendorFlashInit(FlashChip *chip, Flash_torvane *driver, const char *region_name, const char *file_name,
                            uint32_t predefined_count, const FlashPredefinedSector *predefined, uint32_t *load_base,
                            uint32_t *total_sectors, uint32_t *ram_footprint)
{
    Reporter report;
    if (chip != nullptr)
        report.callback = chip->FlashMessageCallback(&report.user);
    const char *region = region_name ? region_name : "";
    fill_predefined(driver, predefined ? predefined_count : 0, predefined);
    if (file_name == nullptr || file_name[0] == '\0')
        return nullptr;
    driver->SetFlashInfo(nullptr, 0);
    driver->header_valid = false;

    auto fail = [&](const char *error) {
        report.Send(0, false, "%s", error);
        return error;
    };

    // 3. Find the file.
    std::vector<char> path(1025, '\0');
    if (has_directory(file_name)) {
        std::snprintf(path.data(), path.size(), "%s", file_name);
    } else {
        DirPath_Impl *dirs = chip ? chip->FlashDriverDirs() : nullptr;
        const unsigned found = dirs ? dirs->FindPath(path.data(), 1024, file_name, "rb") : 0;
        if (found < 1 || found > 1024) {
            char where[Flash_torvane::kMaxMessage + 1];
            report.Send(0, false, "%s", gdbstub::flash_driver_search_text(where, sizeof where, file_name, dirs));
            return fail(kNotFound);
        }
    }

    // 4-5. The first non-empty block is the image. "Not found" only when
    // there is no file: one that is there but unreadable or malformed is
    // named with what is wrong with it.
    ELF_file elf;
    bool invalid = false;
    char elf_error[ELF_file::kErrorTextSize] = "";
    if (!elf.ElfOpen(path.data(), &invalid, elf_error)) {
        report.Send(1, false, "%s - '%s'", elf_error, path.data());
        struct stat info {
        };
        if (!invalid && ::stat(path.data(), &info) != 0)
            return fail(kNotFound);
        return fail(gdbstub::flash_driver_unusable_text(path.data(), elf_error));
    }
    Image image;
    bool found_block = false;
    for (int kind = ELF_file::kMemInitialised; kind >= ELF_file::kMemOther && !found_block; --kind) {
        for (int index = 0;; ++index) {
            uint32_t address = 0, length = 0;
            const unsigned char *data = nullptr;
            if (!elf.ElfGetMemoryData(static_cast<ELF_file::MEM_DATA_TYPE>(kind), index, &address, &data, &length))
                break;
            if (length == 0 || data == nullptr)
                continue;
            image.data = data;
            image.length = length;
            found_block = true;
            break;
        }
    }
    if (!found_block)
        return fail(kNoCode);

    // 6. The header.
    unsigned char header_bytes[FlashDriverHeader::kSize];
    image.copy(header_bytes, 0, FlashDriverHeader::kSize);
    const FlashDriverHeader h = FlashDriverHeader::Parse(header_bytes);
    const unsigned protocol = h.protocol();
    if (protocol != 1 && protocol != 2) {
        report.Send(0, true, "Wf: WARNING - uknown version of flash memory device in driver image (v.0x%x)\n",
                    h.version);
        return driver->FlashSetup(chip) ? nullptr : fail(kSetupFailed);
    }
    if (h.info_address == 0) {
        report.Send(0, true, "Wf: WARNING - address of flash information is missing in driver image\n");
        return driver->FlashSetup(chip) ? nullptr : fail(kSetupFailed);
    }
    if (std::memcmp(h.magic, FlashDriverHeader::kMagic, sizeof h.magic) != 0 || h.zero != 0) {
        report.Send(0, true, "Wf: %s build error: magic %02X%02X%02X%02X%02X%02X%02X%02X - section order?", file_name,
                    h.magic[0], h.magic[1], h.magic[2], h.magic[3], h.magic[4], h.magic[5], h.magic[6], h.magic[7]);
        return fail(kBuildError);
    }
    driver->header = h;
    driver->header_valid = true;

    // The flash information must lie inside the image: below the load base or
    // at or past its end the distance to the image end would wrap.
    const uint64_t image_end = uint64_t{h.load_base} + h.image_size;
    if (h.info_address < h.load_base || h.info_address >= image_end) {
        report.Send(0, true, "Wf: WARNING - flash device address (0x%08X) corrupt in driver (base 0x%08X)",
                    h.info_address, h.load_base);
        return fail(kInfoCorrupt);
    }
    const uint32_t info_offset = h.info_address - h.load_base;
    const uint16_t info_version = static_cast<uint16_t>(image.byte(info_offset) | image.byte(info_offset + 1) << 8);
    const FlashInfoLayout layout = protocol == 1 ? FlashInfoLayout::Standard()
                                                 : FlashInfoLayout::ForVersionWord(info_version);
    const uint32_t n = layout.sector_list();
    const uint32_t d = static_cast<uint32_t>(image_end - h.info_address);
    uint32_t copy_length = n; // without the sector list
    bool list_taken = false;
    if (!layout.known()) {
        report.Send(0, true, "Wf: WARNING - flash information data has an unknown version number (0x%04X)",
                    info_version);
    } else if ((h.info_address & 3) != 0) {
        report.Send(0, true, "Wf: WARNING - flash device address (0x%08X) corrupt in driver (base 0x%08X)",
                    h.info_address, h.load_base);
    } else if (d < 96) {
        report.Send(0, true,
                    "Wf: WARNING - flash info pointer (0x%08X) too close to the end of the driver image (at 0x%08X)",
                    h.info_address, static_cast<uint32_t>(image_end));
    } else if (d >= n) {
        const uint32_t c = d - n;
        if (c % 8 != 0)
            report.Send(
                1, true,
                "Wf: WARNING - flash device size (0x%X) implies fractional sector entries (each 0x%lX B in 0x%X B)",
                h.image_size, 8ul, c);
        copy_length = n + c / 8 * 8;
        list_taken = true;
    } else {
        report.Send(0, true,
                    "Wf: WARNING - flash info pointer (0x%08X) too close to the end of the driver image (at 0x%08X)",
                    h.info_address, static_cast<uint32_t>(image_end));
    }
    // The copy always ends with an end marker, so the sector list is bounded.
    unsigned char *info = new (std::nothrow) unsigned char[copy_length + 8];
    if (info == nullptr)
        return fail(kNoMemory2);
    image.copy(info, info_offset, copy_length);
    std::memset(info + copy_length, 0xFF, 8);
    if (!list_taken && copy_length >= 8)
        std::memset(info + copy_length, 0xFF, 8);
    driver->SetFlashInfo(info, copy_length + 8);
    if (!layout.known()) {
        driver->SetFlashInfo(nullptr, 0);
        return fail(kInfoUnknown);
    }
    char device_name[129] = {};
    image.copy(reinterpret_cast<unsigned char *>(device_name), info_offset + 2, layout.name_length);
    device_name[layout.name_length] = '\0';
    const uint32_t device_type = gdbstub::flash_read16(info + layout.type());
    report.Send(1, true, "Inspected v.%d %s %s", static_cast<int>(protocol),
                gdbstub::flash_device_type_text(device_type), region);
    report.Send(1, true, "Image '%s'", device_name);

    // 7. Download size: the block, or the stated image size when larger, cut
    // back to the end of the sector list when that lies shortly before it.
    uint32_t b = image.length > h.image_size ? image.length : h.image_size;
    const uint64_t list_at = uint64_t{info_offset} + n;
    uint32_t k = 0;
    while (k < kListSearch / 8 && image.word(list_at + 8 * k + 4) != kEndMarker)
        ++k;
    if (k == kListSearch / 8)
        WrapperFprintf(stdout, "Nf: WARNING - end of sector list not found - assuming all incorrect\n");
    const uint64_t l = list_at + 8ull * k + 8;
    if (l <= h.image_size && h.image_size - l < kListSearch && h.image_size - l < b) {
        b = static_cast<uint32_t>(b + l - h.image_size);
    } else {
        WrapperFprintf(stdout, "Nf: WARNING - incorrect image size (0x%lX) reported by driver? (in file 0x%lX/0x%lX)\n",
                       static_cast<unsigned long>(h.image_size), static_cast<unsigned long>(l),
                       static_cast<unsigned long>(b));
    }
    const uint32_t download = (b & ~15u) + 16;
    const uint32_t code_length = download & ~3u;
    unsigned char *code = new (std::nothrow) unsigned char[code_length];
    if (code == nullptr)
        return fail(kNoMemory2);
    image.copy(code, 0, code_length);
    delete[] driver->code_copy;
    driver->code_copy = code;
    driver->code_copy_size = code_length;

    // 8. The sector table.
    const uint32_t flash_base = gdbstub::flash_read32(info + layout.base());
    const uint32_t flash_size = gdbstub::flash_read32(info + layout.size());
    const uint32_t list_entries = (driver->flash_info_length() - n) / 8;
    std::vector<FlashDeviceSector> list(list_entries);
    for (uint32_t i = 0; i < list_entries; ++i)
        list[i] = {gdbstub::flash_read32(info + n + 8 * i), gdbstub::flash_read32(info + n + 8 * i + 4)};
    uint32_t total = 0;
    if (const char *error = driver->AppendSectors(flash_base, flash_size, list.data(), list_entries, &total, nullptr)) {
        driver->SetFlashInfo(nullptr, 0);
        return fail(error);
    }
    driver->flash_base = flash_base;
    driver->flash_size = flash_size;
    if (flash_base != 0 && chip != nullptr)
        chip->FlashBaseKnown();

    // 9. Outputs.
    driver->total_sectors_minus_1 = total ? total - 1 : 0;
    if (load_base)
        *load_base = h.load_base;
    if (total_sectors)
        *total_sectors = total;
    if (ram_footprint)
        *ram_footprint = download + h.reserve_size + h.buffer_size;
    if (driver->entry_count > 1)
        driver->uniform_sector_size = 0;

    // 10. Settings.
    if (!driver->FlashSetup(chip))
        return fail(kSetupFailed);
    return nullptr;
}
