// The flash-driver image format: the 72-byte driver header at the start of the
// image and the FlashDevice block (flash information) inside it.
#pragma once

#include <cstddef>
#include <cstdint>

struct FlashDriverHeader {
    static constexpr std::size_t kSize = 72;
    static constexpr unsigned char kMagic[8] = {0x01, 0x23, 0x45, 0x00, 0x00, 0x54, 0x32, 0x10};

    uint16_t version = 0;
    unsigned char magic[8] = {};
    uint8_t zero = 0;
    uint8_t reserved = 0;
    uint32_t load_base = 0;
    uint32_t image_size = 0;
    uint32_t buffer_address = 0;
    uint32_t buffer_size = 0;
    uint32_t stack_pointer = 0;
    uint32_t reserve_size = 0;
    uint32_t flags = 0; // version 1: return address; version 2: capability flags
    uint32_t info_address = 0;
    uint32_t entry = 0; // version 1: Init
    uint32_t uninit = 0;
    uint32_t blank_check = 0;
    uint32_t erase_chip = 0;
    uint32_t erase_sector = 0;
    uint32_t program_page = 0;
    uint32_t verify = 0;

    unsigned protocol() const { return version >> 4; }
    static FlashDriverHeader Parse(const unsigned char *bytes); // kSize bytes
};

// Version 2 capability flags.
enum : uint32_t {
    kCapNoChipErase = 1u << 0,
    kCapNoVerify = 1u << 1,
    kCapProgramNoVerify = 1u << 2,
    kCapDeviceBlankCheck = 1u << 4,
    kCapDynamic = 1u << 6,
    kCapUnreadable = 1u << 7,
    kCapResetOnce = 1u << 8,
    kCapResetDangerous = 1u << 9,
    kCapErasedUnreadable = 1u << 10,
    kCapMultiPage = 1u << 11,
    kCapChecksums = 1u << 12,
};

// Field offsets of a FlashDevice block whose device name has name_length bytes.
struct FlashInfoLayout {
    uint32_t name_length = 0; // 0: unknown variant

    static FlashInfoLayout ForVersionWord(uint16_t version_word);
    static FlashInfoLayout Standard() { return {128}; }
    bool known() const { return name_length != 0; }
    uint32_t type() const { return 2 + name_length; }
    uint32_t base() const { return 4 + name_length; }
    uint32_t size() const { return 8 + name_length; }
    uint32_t page_size() const { return 12 + name_length; }
    uint32_t page_exponent() const { return 16 + name_length; }
    uint32_t erased_value() const { return 20 + name_length; }
    uint32_t program_timeout() const { return 24 + name_length; }
    uint32_t erase_timeout() const { return 28 + name_length; }
    uint32_t sector_list() const { return known() ? 32 + name_length : 0; }
};

namespace gdbstub {

uint16_t flash_read16(const unsigned char *p);
uint32_t flash_read32(const unsigned char *p);
const char *flash_device_type_text(uint32_t type);

} // namespace gdbstub
