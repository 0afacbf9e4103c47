// The memory map GDB reads before a flash download: the flash areas with
// their sector sizes, then ROM and RAM from the chip's region list.
#include "gdbserver/session/gdb/gdb_flash_seam.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/semihosting/gdb_fileio.h"
#include "gdbserver/target/flash/prog_mem_cache.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kMaxRanges = 8;
constexpr uint32_t kRomKinds = 0x2;
constexpr uint32_t kRamKinds = 0x300;
// The largest File-I/O transfer GDB makes at the placeholder address.
constexpr uint32_t kFileioWindow = 0x4000;

struct AreaClip {
    std::string *out;
    uint64_t areaStart;
    uint64_t areaEnd;
};

bool addSectorGroup(void *user, uint32_t start, uint32_t length, uint32_t sectorSize, bool)
{
    auto *clip = static_cast<AreaClip *>(user);
    const uint64_t first = std::max<uint64_t>(start, clip->areaStart);
    const uint64_t end = std::min<uint64_t>(uint64_t{start} + length, clip->areaEnd);
    if (first >= end)
        return true;
    char line[160];
    std::snprintf(line, sizeof line,
                  "<memory type=\"flash\" start=\"%u\" length=\"%u\"> <property name=\"blocksize\">%u</property>"
                  "</memory>",
                  static_cast<unsigned>(first), static_cast<unsigned>(end - first), sectorSize);
    *clip->out += line;
    return true;
}

bool addFlashArea(Flash_program *driver, const char *, uint32_t base, uint32_t size, const char *, bool, void *user)
{
    if (driver == nullptr)
        return true;
    AreaClip clip{static_cast<std::string *>(user), base, uint64_t{base} + size};
    (void)driver->FlashSectorEnum(addSectorGroup, &clip);
    return true;
}

void addRanges(std::string &out, GdbFlashTarget &target, uint32_t mask, const char *type)
{
    GdbMemoryRange ranges[kMaxRanges];
    const int n = target.memoryRanges(mask, ranges, kMaxRanges);
    for (int i = 0; i < n && i < kMaxRanges; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "<memory type=\"%s\" start=\"%u\" length=\"%u\"/>", type, ranges[i].first,
                      ranges[i].last - ranges[i].first + 1);
        out += line;
    }
}

} // namespace

std::string Gdb_sp_rem::memoryMapDocument()
{
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map "
                      "V1.0//EN\"      \"http://sourceware.org/gdb/gdb-memory-map.dtd\"><memory-map>";
    bool anyFlash = false;
    if (flashTarget != nullptr) {
        ProgMem_cache &areas = flashTarget->flashAreas();
        anyFlash = areas.PMC_SomeRegistered();
        (void)areas.PMC_ProgMemEnum(addFlashArea, &doc);
        if (flashTarget->hasMemoryRegions()) {
            addRanges(doc, *flashTarget, kRomKinds, "rom");
            addRanges(doc, *flashTarget, kRamKinds, "ram");
        } else if (!anyFlash) {
            doc += "<memory type=\"ram\" start=\"0\" length=\"1024\"/>";
        }
    } else {
        doc += "<memory type=\"ram\" start=\"0\" length=\"1024\"/>";
    }
    if (fileio.backEnd != nullptr) {
        // GDB refuses memory outside the map: the address at which it reads
        // and writes File-I/O data must be in it.
        char line[96];
        std::snprintf(line, sizeof line, "<memory type=\"ram\" start=\"%u\" length=\"%u\"/>", Gdb_fileio::kPlaceholder,
                      kFileioWindow);
        doc += line;
    }
    doc += "</memory-map>";
    return doc;
}

bool Gdb_sp_rem::MsgMemMap_q(char, unsigned addr, uint64_t value, unsigned, void *)
{
    // The document is sent in the pieces GDB asks for: 'm' while more
    // follows, 'l' with the last piece and past the end.
    const std::string doc = memoryMapDocument();
    const uint64_t size = doc.size();
    if (addr >= size)
        return MsgFormatMsgPart(CP_TEXT, 0, "l");
    uint64_t length = value;
    const bool last = addr + length >= size;
    if (last)
        length = size - addr;
    return MsgFormatMsgPart(CP_TEXT, 0, last ? "l" : "m") &&
           MsgFormatMsgPart(CP_BINARY, static_cast<unsigned>(length), doc.data() + addr);
}
