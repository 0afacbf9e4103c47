// Flash-driver images for tests: the header, the flash information and its
// sector list laid out in one block, with fields to break on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A driver image: header at 0, flash information at kInfoOffset.
struct DriverImage {
    static constexpr uint32_t kLoadBase = 0x20000000;
    static constexpr uint32_t kInfoOffset = 0x100;

    uint16_t version = 0x0021;
    // Must hold at least eight bytes, as bytes() copies exactly eight to offset 2.
    std::vector<unsigned char> magic = {0x01, 0x23, 0x45, 0x00, 0x00, 0x54, 0x32, 0x10};
    // The top three bits choose the length of the name field: 0x0001 gives 128 bytes, 0x2000 gives
    // 64.
    uint16_t info_version = 0x0001;
    // Must fit the name field; the rest of the field stays zero.
    std::string device_name = "Test flash";
    uint16_t device_type = 1;
    uint32_t flash_base = 0;
    uint32_t flash_size = 0x40000;
    uint32_t page_size = 0x400;
    std::vector<std::pair<uint32_t, uint32_t>> sectors = {{0x1000, 0x0}};
    bool end_marker = true;
    uint32_t info_address = kLoadBase + kInfoOffset; // 0: computed default kept
    int64_t image_size = -1;                         // -1: the block length
    uint32_t tail = 0;                               // bytes after the sector list
    uint32_t flags = 0;                              // version 2 capability flags

    // Builds the block in little-endian order. The default image takes 0x100 + 32 + 128 bytes,
    // plus 8 for the sector and 8 for the end marker, 432 in all.
    std::vector<unsigned char> bytes() const
    {
        const uint32_t name_length = (info_version >> 13) == 1 ? 64 : 128;
        std::vector<unsigned char> b(kInfoOffset + 32 + name_length, 0);
        auto put16 = [&](std::size_t at, uint32_t v) {
            b[at] = v & 0xFF;
            b[at + 1] = (v >> 8) & 0xFF;
        };
        auto put32 = [&](std::size_t at, uint32_t v) {
            put16(at, v & 0xFFFF);
            put16(at + 2, v >> 16);
        };
        // Everything of variable length is appended before the header is filled in, because the
        // default image size is the final block length.
        for (const auto &s : sectors) {
            b.resize(b.size() + 8);
            put32(b.size() - 8, s.first);
            put32(b.size() - 4, s.second);
        }
        if (end_marker)
            b.resize(b.size() + 8, 0xFF);
        b.resize(b.size() + tail, 0);
        put16(0, version);
        for (std::size_t i = 0; i < 8; ++i)
            b[2 + i] = magic[i];
        put32(12, kLoadBase);
        // A value of zero or more is written as it stands, so a test can make the header disagree
        // with the block.
        put32(16, image_size < 0 ? static_cast<uint32_t>(b.size()) : static_cast<uint32_t>(image_size));
        put32(20, 0x20004000);
        put32(24, 0x4000);
        put32(28, 0x20008800);
        put32(32, 0x200);
        put32(36, flags);
        put32(40, info_address);
        put32(44, kLoadBase + 0x49);
        const std::size_t info = kInfoOffset;
        put16(info, info_version);
        std::memcpy(&b[info + 2], device_name.data(), device_name.size());
        // The fields behind the name move with its length: the device type is at 130 for a
        // 128-byte name and at 66 for a 64-byte one.
        put16(info + 2 + name_length, device_type);
        put32(info + 4 + name_length, flash_base);
        put32(info + 8 + name_length, flash_size);
        put32(info + 12 + name_length, page_size);
        b[info + 20 + name_length] = 0xFF;
        put32(info + 24 + name_length, 100);
        put32(info + 28 + name_length, 500);
        return b;
    }
};
