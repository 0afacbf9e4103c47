/*
 * Decodes the fixed fields of a flash-driver image and names its device types. Multi-byte fields
 * are put together byte by byte, low byte first, so host byte order and alignment do not matter.
 */
#include "gdbserver/target/flash/flash_image.h"

#include <cstring>

namespace gdbstub {

uint16_t flash_read16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t flash_read32(const unsigned char *p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace gdbstub

// Only decodes: the magic and the version are stored as found, and judging them is left to the
// caller.
FlashDriverHeader FlashDriverHeader::Parse(const unsigned char *b)
{
    FlashDriverHeader h;
    h.version = gdbstub::flash_read16(b);
    std::memcpy(h.magic, b + 2, sizeof h.magic);
    h.zero = b[10];
    h.reserved = b[11];
    // Listed in image order, since word i is read from offset 12 + 4 * i: entry, index 8, comes
    // from 44, and verify, index 14, from 68, the last word of the 72 bytes.
    uint32_t *words[] = {&h.load_base,    &h.image_size, &h.buffer_address, &h.buffer_size,  &h.stack_pointer,
                         &h.reserve_size, &h.flags,      &h.info_address,   &h.entry,        &h.uninit,
                         &h.blank_check,  &h.erase_chip, &h.erase_sector,   &h.program_page, &h.verify};
    for (std::size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
        *words[i] = gdbstub::flash_read32(b + 12 + 4 * i);
    return h;
}

FlashInfoLayout FlashInfoLayout::ForVersionWord(uint16_t version_word)
{
    // The top three bits choose the variant: 0x1FFF gives 0 and a 128-byte name, 0x2000 gives 1
    // and 64 bytes. Other values give length 0, for which known() is false.
    switch (version_word >> 13) {
    case 0:
        return {128};
    case 1:
        return {64};
    default:
        return {0};
    }
}

namespace gdbstub {

const char *flash_device_type_text(uint32_t type)
{
    switch (type) {
    case 1:
        return "On-chip Flash Memory";
    case 2:
        return "External Flash Device on 8-bit Bus";
    case 3:
        return "External Flash Device on 16-bit Bus";
    case 4:
        return "External Flash Device on 32-bit Bus";
    case 5:
        return "External Flash Device on SPI";
    case 8:
        return "On chip Flash memory using IAP lib";
    case 9:
        return "On chip Vesk Flash memory module";
    case 10:
        return "External Flash Device on SPI using SFDP JEDEC ID";
    default:
        return "Unknown";
    }
}

} // namespace gdbstub
