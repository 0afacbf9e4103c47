/*
 * Holds a flash driver's settings and description and derives from them the parameters that the
 * start-up and the sector work use. The constructor reads the settings, and FlashSetup reads them
 * again, takes the message callback from the chip and reports each override. FlashParameters is
 * the central step: on each call it decodes the header and the flash information afresh and lets
 * the settings override the result. The flash information is an array the object owns, replaced
 * through SetFlashInfo and freed by the destructor. The sector methods put sector ranges into
 * words, or walk them one FlashSectorOf lookup at a time.
 */
#include "gdbserver/target/flash/flash_torvane.h"

#include "gdbserver/common/output_routine.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kUnknownVersion = "Ef(44): Flash driver version is unknown.";

// A unit is used only if it divides the value evenly, so the text is exact: 0x100000 becomes 1M,
// 0x18000 becomes 96K and 1536 stays 1536.
void size_text(char *out, std::size_t size, uint64_t value)
{
    if (value >= (1u << 20) && value % (1u << 20) == 0) {
        std::snprintf(out, size, "%u%s%s", static_cast<unsigned>(value >> 20), "M", "");
    } else if (value >= 1024 && value % 1024 == 0) {
        std::snprintf(out, size, "%u%s%s", static_cast<unsigned>(value >> 10), "K", "");
    } else {
        std::snprintf(out, size, "%u%s%s", static_cast<unsigned>(value), "", "");
    }
}

// Appends to a bounded text; a full text stays cut.
void append(char *text, std::size_t size, const char *part)
{
    // One byte is kept for the terminator: with size 8 and 5 characters used, two more fit.
    const std::size_t used = std::strlen(text);
    if (used + 1 < size)
        std::snprintf(text + used, size - used, "%s", part);
}

} // namespace

Flash_torvane::Flash_torvane(uint32_t base, uint32_t size, uint32_t buffer_size, FlashEnvFn env)
    : Flash_program(base, size), env_(env)
{
    (void)buffer_size; // the transfer limit is set by whoever creates the driver
    // Read here as well as in FlashSetup, so that messages have a valid trace mask even if
    // FlashSetup never runs.
    settings = FlashSettings::Read(env_);
}

Flash_torvane::~Flash_torvane()
{
    Message(0x80, 1, "Nc: Flash object destroyed\n");
    delete[] flash_info_;
}

// Takes ownership, so info must come from new[] and must not be the array already held, which is
// freed first. Null drops the information and sets the length to 0.
void Flash_torvane::SetFlashInfo(unsigned char *info, uint32_t length)
{
    delete[] flash_info_;
    flash_info_ = info;
    flash_info_length_ = info ? length : 0;
}

FlashInfoLayout Flash_torvane::info_layout() const
{
    // The version word takes two bytes. Without them the default layout is returned, and callers
    // test it with known().
    if (flash_info_ == nullptr || flash_info_length_ < 2)
        return {};
    // Version 1 has one fixed layout; otherwise the first 16-bit word of the information selects
    // it.
    if (header.protocol() == 1)
        return FlashInfoLayout::Standard();
    return FlashInfoLayout::ForVersionWord(gdbstub::flash_read16(flash_info_));
}

// A mask of all ones passes whatever the trace setting is. Other masks need one bit in common with
// it: 0x480 passes with trace 0x80 but not with 0x100. Text longer than kMaxMessage characters is
// cut.
void Flash_torvane::VMessage(uint32_t mask, int level, const char *format, std::va_list args)
{
    if (mask != 0xFFFFFFFFu && (mask & settings.trace) == 0)
        return;
    char text[kMaxMessage + 1];
    std::vsnprintf(text, sizeof text, format, args);
    if (message_callback != nullptr) {
        message_callback(message_user, text, level);
    } else {
        WrapperFprintf(stderr, "%s", text);
    }
}

void Flash_torvane::Message(uint32_t mask, int level, const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    VMessage(mask, level, format, args);
    va_end(args);
}

// Returns true in every case: a missing or unknown driver is reported, not refused, and FlashStart
// is where it becomes an error.
bool Flash_torvane::FlashSetup(FlashChip *chip)
{
    settings = FlashSettings::Read(env_);
    poll_ms_v1 = poll_ms_v2 = settings.poll_ms;
    if (chip != nullptr) {
        void *user = nullptr;
        // Fetched before the first message below, which would otherwise go to stderr or to an
        // earlier callback.
        message_callback = chip->FlashMessageCallback(&user);
        message_user = user;
    }
    Message(0x80, 1, "Nc: Flash object created for chip '%s'\n", name ? name : "");
    programmed_since_start = false;
    programming_buffer_limit = 0x100000;
    uniform_sector_size = 0;
    cannot_read_while_programming = true;
    programs_with_code = true;
    program_word_width = 4;
    fourth_flag = true;
    // Has to be settled before FlashParameters is called, which grants a driver's sector checksums
    // only if hashing is allowed.
    hashing_allowed = chip != nullptr && chip->FlashHashingAllowed();
    if (chip != nullptr)
        chip->FlashClearCompareForced();
    if (settings.no_check != 0)
        Message(~0u, 1, "Nc: VYR_DEBUG_FLASHDRV_NOCHECK set (to 0x%X) - flash driver checks removed\n",
                settings.no_check);
    if (settings.trace != 0)
        Message(~0u, 1, "Nc: Non-default VYR_DEBUG_TRACE set (to 0x%X)\n", settings.trace);
    if (settings.poll_ms != FlashSettings::kDefaultPollMs)
        Message(~0u, 1, "Nc: Non-default VYR_DEBUG_FLASHPOLL_MS set (to %d ms)\n", static_cast<int>(settings.poll_ms));

    FlashDriverParams p;
    if (const char *error = FlashParameters(&p)) {
        // In attach mode the lack of a usable driver is passed over without a message.
        if (chip == nullptr || !chip->FlashAttachMode())
            Message(~0u, 1, "Nc: Flash started with bad or no driver - %s\n", error);
        return true;
    }
    if (settings.has_cache_size && settings.cache_size > header.buffer_size) {
        // More would put page slots over the version 2 mailbox behind the buffer.
        Message(~0u, 0, "Nc: VYR_DEBUG_CACHESIZE (0x%X) is above the driver's buffer size - using 0x%X\n",
                settings.cache_size, header.buffer_size);
    }
    // Both bits, 0x400 and 0x80, must be set here, while VMessage would be content with either.
    if ((settings.trace & 0x480) == 0x480)
        PrintParameterSummary(p);
    if (settings.has_flash_type)
        Message(~0u, 1, "Nc: Non-default VYR_DEBUG_FLASHTYPE set (to '%u')\n", p.device_type);
    if (settings.has_poll_mode)
        Message(~0u, 1, "Nc: Non-default VYR_DEBUG_FLASHPOLL_MODE set (to '%s')\n", settings.poll_mode_text);
    // Shows the size in effect after the limit to the driver's buffer, not the raw setting.
    if (settings.has_cache_size)
        Message(~0u, 1, "Nc: Non-default VYR_DEBUG_CACHESIZE set (to 0x%X)\n", p.buffer_size);
    if (settings.has_page_size)
        Message(~0u, 1, "Nc: Non-default VYR_DEBUG_PAGESIZE set (to 0x%X)\n", p.page_size);
    if (settings.has_erase_ms)
        Message(~0u, 1, "Nc: Non-default VYR_DEBUG_ERASE_MS set (to %d)\n", static_cast<int>(p.erase_timeout_ms));
    if (settings.has_program_ms)
        Message(~0u, 1, "Nc: Non-default VYR_DEBUG_PROGRAM_MS set (to %d)\n", static_cast<int>(p.program_timeout_ms));
    if (settings.has_checksums)
        Message(~0u, 1, "Nc: Non-default VYR_DEBUG_FLASHDRV_CHKSUM_SECTS set (to %d)\n", p.sector_checksums ? 1 : 0);
    return true;
}

// Works in layers: the header and the flash information first, then what the protocol version
// implies, and the remaining settings last so that they win. On failure *out carries 0xFFFFFFFF as
// base and page size, with defaults elsewhere. Callers that need only the result may pass null.
const char *Flash_torvane::FlashParameters(FlashDriverParams *out)
{
    FlashDriverParams p;
    p.flash_base = 0xFFFFFFFFu;
    p.page_size = 0xFFFFFFFFu;
    const unsigned protocol = header.protocol();
    const FlashInfoLayout layout = info_layout();
    // The fixed part ends where the sector list begins, so this one length test covers the fixed
    // fields read below.
    if (flash_info_ == nullptr || (protocol != 1 && protocol != 2) || !layout.known() ||
        flash_info_length_ < layout.sector_list()) {
        if (flash_info_ == nullptr) {
            Message(~0u, 1, "Nc: internal error - no information given to derive flash driver version from\n");
        } else {
            Message(~0u, 1, "Nc: flash driver version (0x%X) is unknown\n", header.version);
        }
        if (out)
            *out = p;
        return kUnknownVersion;
    }
    const unsigned char *info = flash_info_;
    p.buffer_address = header.buffer_address;
    p.buffer_size = header.buffer_size;
    // The setting can only shrink the buffer: with 0x1000 in the header, 0x800 gives 0x800 and
    // 0x2000 gives 0x1000.
    if (settings.has_cache_size)
        p.buffer_size = settings.cache_size < header.buffer_size ? settings.cache_size : header.buffer_size;
    p.page_size = settings.has_page_size ? settings.page_size : gdbstub::flash_read32(info + layout.page_size());
    const uint32_t e = gdbstub::flash_read32(info + layout.page_exponent()) & 0xFF;
    // An exponent of 8 gives 256 bytes. Zero and values above 31 give 0, which the summary leaves
    // out; a shift by 32 or more would be undefined.
    p.device_page_size = e == 0 || e > 31 ? 0 : 1u << e;
    p.flash_base = gdbstub::flash_read32(info + layout.base());
    p.erase_timeout_ms = settings.has_erase_ms ? settings.erase_ms
                                               : gdbstub::flash_read32(info + layout.erase_timeout());
    p.program_timeout_ms = settings.has_program_ms ? settings.program_ms
                                                   : gdbstub::flash_read32(info + layout.program_timeout());
    p.device_type = settings.has_flash_type ? settings.flash_type : gdbstub::flash_read16(info + layout.type());
    p.erased_value = info[layout.erased_value()];
    p.background_transfers = true;
    if (protocol == 1) {
        p.chip_erase = header.erase_chip != 0;
        p.sector_erase = header.erase_sector != 0;
        p.verify = header.verify != 0;
        p.device_blank_check = header.blank_check != 0;
        p.readable = true;
        p.erase_quantum = 1;
    } else {
        // Some bits state a lack, others an ability. Flags of 0 therefore mean chip erase, verify
        // and verify on program are present, while checksums and multi-page programming are not.
        const uint32_t f = header.flags;
        p.dynamic = (f & kCapDynamic) != 0;
        p.chip_erase = (f & kCapNoChipErase) == 0;
        p.sector_erase = true;
        p.multi_sector_erase = true;
        p.fast_erase = p.device_type == 1 || p.device_type == 8 || p.device_type == 9;
        p.erase_quantum = p.fast_erase ? -1 : 1;
        p.verify = (f & kCapNoVerify) == 0;
        p.device_blank_check = (f & kCapDeviceBlankCheck) != 0;
        p.program_verifies = (f & kCapProgramNoVerify) == 0;
        p.readable = (f & kCapUnreadable) == 0;
        p.reset_once = (f & kCapResetOnce) != 0;
        p.reset_dangerous = (f & kCapResetDangerous) != 0;
        p.erased_unreadable = (f & kCapErasedUnreadable) != 0;
        p.multi_page = (f & kCapMultiPage) != 0;
        p.sector_checksums = (f & kCapChecksums) != 0 && hashing_allowed;
    }
    if (settings.has_erased_unreadable)
        p.erased_unreadable = settings.erased_unreadable != 0;
    // This setting wins over both the capability bit and hashing_allowed.
    if (settings.has_checksums)
        p.sector_checksums = settings.checksums != 0;
    // Mode 1 only turns background transfers off, and modes above 100 carry the quantum itself, so
    // 103 gives 3. Mode 0 and modes 4 to 100 change nothing.
    if (settings.has_poll_mode) {
        const uint32_t m = settings.poll_mode;
        if (m == 1) {
            p.background_transfers = false;
        } else if (m == 2) {
            p.background_transfers = true;
            p.erase_quantum = 1;
        } else if (m == 3) {
            p.background_transfers = true;
            p.erase_quantum = -1;
        } else if (m > 100) {
            p.background_transfers = true;
            p.erase_quantum = static_cast<int32_t>(m - 100);
        }
    }
    if (out)
        *out = p;
    return nullptr;
}

void Flash_torvane::PrintParameterSummary(const FlashDriverParams &p)
{
    Message(~0u, 1, "Nc: Driver 'page' size %d (0x%X) cache size %d (0x%X)\n", static_cast<int>(p.page_size),
            p.page_size, static_cast<int>(p.buffer_size), p.buffer_size);
    if (p.device_page_size != 0)
        Message(~0u, 1, "Nc: (Actual device page size %d (0x%X))\n", static_cast<int>(p.device_page_size),
                p.device_page_size);
    Message(~0u, 1,
            "Nc: (Driver has %sverify, %serase %s, %schip erase, %s-page %s on program, erased areas %s, %ssector "
            "checksum)\n",
            p.verify ? "" : "no ", p.fast_erase ? "fast " : "", p.multi_sector_erase ? "multiple" : "single",
            p.chip_erase ? "" : "no ", p.multi_page ? "multi" : "single", p.program_verifies ? "verifies" : "no verify",
            p.erased_unreadable ? "unreadable" : "readable", p.sector_checksums ? "" : "no ");
    Message(~0u, 1, "Nc: (%sallow background transfers, erase sector quantum 0x%X)\n",
            p.background_transfers ? "" : "dis", static_cast<uint32_t>(p.erase_quantum));
    Message(~0u, 1, "Nc: (needs reset %s%s%s)\n", p.reset_once ? "only once" : "always",
            p.reset_dangerous ? ", makes rst dangerous" : "", p.dynamic ? ", loads flash description from driver" : "");
}

// Writes one phrase for each unbroken run of sectors and joins them with "and". Four sectors of
// 16K and one of 64K from 0x08000000 give "128KB = 4*16K 1*64K at 0x8000000".
void Flash_torvane::SectorDescription(char *text, std::size_t size)
{
    if (size == 0)
        return;
    text[0] = '\0';
    struct Group {
        uint32_t count;
        uint32_t size;
    };
    // Runs of flash: contiguous non-gap entries; each a list of equal-sector groups.
    Group groups[kMaxSectorEntries + 1];
    uint32_t group_count = 0;
    uint32_t run_start = 0;
    uint64_t run_length = 0;
    bool first_run = true;
    auto flush = [&]() {
        if (group_count == 0)
            return;
        char part[32];
        if (!first_run)
            append(text, size, " and ");
        first_run = false;
        size_text(part, sizeof part, run_length);
        append(text, size, part);
        append(text, size, "B = ");
        for (uint32_t g = 0; g < group_count; ++g) {
            if (g)
                append(text, size, " ");
            char count[16];
            std::snprintf(count, sizeof count, "%d*", static_cast<int>(groups[g].count));
            append(text, size, count);
            size_text(part, sizeof part, groups[g].size);
            append(text, size, part);
        }
        std::snprintf(part, sizeof part, " at 0x%X", run_start);
        append(text, size, part);
        group_count = 0;
        run_length = 0;
    };
    auto add = [&](uint32_t start, uint32_t count, uint32_t sector) {
        if (count == 0 || sector == 0)
            return;
        // A sector that doesn't begin where the run ends opens a new run. The sum is 64 bits wide,
        // so a run that reaches 4 GB does not wrap to 0.
        if (group_count != 0 && uint64_t{run_start} + run_length != start)
            flush();
        if (group_count == 0)
            run_start = start;
        if (group_count != 0 && groups[group_count - 1].size == sector) {
            groups[group_count - 1].count += count;
        } else {
            // Each call adds at most one group and the loop below makes at most kMaxSectorEntries
            // calls, so the array has room.
            groups[group_count++] = {count, sector};
        }
        run_length += uint64_t{count} * sector;
    };
    if (uniform_sector_size != 0) {
        add(flash_base, flash_size / uniform_sector_size, uniform_sector_size);
    } else {
        for (uint32_t i = 0; i < entry_count && i < kMaxSectorEntries; ++i) {
            const FlashSectorEntry &e = sectors[i];
            // A gap closes the run and is not itself described.
            if (e.gap) {
                flush();
                continue;
            }
            // Sizes are stored in units of 256 bytes: 64 stands for 16K.
            add(e.start, e.count, uint32_t{e.size256} * 256);
        }
    }
    flush();
}

// Counts the sectors that the range touches. The one holding address always counts, so a length of
// 0 gives 1. With 4K sectors from 0, address 0x800 and length 0x1000 give start 0, end 0x2000 and
// count 2.
bool Flash_torvane::CountSectors(uint32_t address, uint32_t length, uint32_t *first_start, uint32_t *end,
                                 uint32_t *count)
{
    uint32_t size = 0, start = 0;
    if (!FlashSectorOf(address, &size, &start, nullptr, nullptr, nullptr) || size == 0) {
        Message(~0u, 1, "Nc: count sectors 0x%X[0x%X] - not in the flash\n", address, length);
        return false;
    }
    const uint64_t limit = uint64_t{address} + length;
    uint64_t cur_end = uint64_t{start} + size;
    uint32_t n = 1;
    // Ends are kept in 64 bits because a sector can end at 0x100000000, which would be 0 in 32
    // bits and send the walk back to the start. *end reports that case as 0xFFFFFFFF.
    while (cur_end < limit && cur_end <= 0xFFFFFFFFu) {
        uint32_t next_size = 0, next_start = 0;
        // The walk may only go forward. A failed lookup, a sector that starts before the current
        // one or one that starts at or past the limit ends it, and what was counted so far stands.
        if (!FlashSectorOf(static_cast<uint32_t>(cur_end), &next_size, &next_start, nullptr, nullptr, nullptr) ||
            next_size == 0 || next_start < cur_end - size || next_start >= limit)
            break;
        cur_end = uint64_t{next_start} + next_size;
        size = next_size;
        ++n;
    }
    if (first_start)
        *first_start = start;
    if (end)
        *end = static_cast<uint32_t>(cur_end > 0xFFFFFFFFu ? 0xFFFFFFFFu : cur_end);
    if (count)
        *count = n;
    return true;
}

// *count is the number of sectors wanted on entry and the number stepped on return; the walk stops
// early at the limit or where no sector is found. With 4K sectors, start 0x1000, limit 0x2800 and
// *count 5 it returns 0x3000 with *count 2, so the result can lie past the limit.
uint32_t Flash_torvane::AdvanceSectors(uint32_t start, uint32_t limit, uint32_t *count)
{
    uint32_t stepped = 0;
    uint64_t at = start;
    while (stepped < *count && at < limit) {
        uint32_t size = 0, sector_start = 0;
        if (!FlashSectorOf(static_cast<uint32_t>(at), &size, &sector_start, nullptr, nullptr, nullptr) || size == 0)
            break;
        // Steps from the sector's own start, so a start inside a sector moves to that sector's
        // end: 0x1800 goes to 0x2000.
        at = uint64_t{sector_start} + size;
        ++stepped;
    }
    *count = stepped;
    return static_cast<uint32_t>(at > 0xFFFFFFFFu ? 0xFFFFFFFFu : at);
}
