/*
 * Checks the Blowfish cipher against known key, clear and cipher triples, first on pairs of 32-bit
 * halves and then on byte buffers. The block test enciphers and deciphers in place, so the second
 * call starts from the first one's result. The buffer tests pin down the byte order within a block
 * and what happens to a length that is not a multiple of eight. Each case builds its own cipher
 * and sets the key before using it.
 */
#include "gdbserver/target/chip/blowfish.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Vector {
    std::uint64_t key, clear, cipher;
};

// Published Blowfish test vectors (key, clear text, cipher text; big-endian halves).
const Vector kVectors[] = {
    {0x0000000000000000, 0x0000000000000000, 0x4EF997456198DD78},
    {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x51866FD5B85ECB8A},
    {0x3000000000000000, 0x1000000000000001, 0x7D856F9A613063F2},
    {0x1111111111111111, 0x1111111111111111, 0x2466DD878B963C9D},
    {0x0123456789ABCDEF, 0x1111111111111111, 0x61F9C3802281B096},
};

// Most significant byte first: 0x0123456789ABCDEF gives 01, 23, 45 and so on up to EF.
void key_bytes(std::uint64_t key, std::uint8_t out[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(key >> (56 - 8 * i));
}

TEST(Blowfish, PublishedVectorsBothWays)
{
    for (const Vector &v : kVectors) {
        std::uint8_t key[8];
        key_bytes(v.key, key);
        Blowfish cipher;
        cipher.SetKey(key, 8);
        // The shift keeps the upper 32 bits as the left half; the plain cast drops them and leaves
        // the right.
        std::uint32_t l = static_cast<std::uint32_t>(v.clear >> 32), r = static_cast<std::uint32_t>(v.clear);
        cipher.EncipherBlock(l, r);
        EXPECT_EQ((std::uint64_t(l) << 32) | r, v.cipher) << std::hex << v.key;
        cipher.DecipherBlock(l, r);
        EXPECT_EQ((std::uint64_t(l) << 32) | r, v.clear) << std::hex << v.key;
    }
}

TEST(Blowfish, BufferHalvesAreLittleEndianLeftFirst)
{
    // The vectors' halves written byte-swapped decipher to the byte-swapped clear text.
    for (const Vector &v : kVectors) {
        std::uint8_t key[8];
        key_bytes(v.key, key);
        Blowfish cipher;
        cipher.SetKey(key, 8);
        std::uint8_t buffer[8];
        const std::uint32_t l = static_cast<std::uint32_t>(v.cipher >> 32), r = static_cast<std::uint32_t>(v.cipher);
        // Lowest byte first in each half, so a left half of 0x4EF99745 is stored as 45 97 F9 4E.
        for (int i = 0; i < 4; ++i) {
            buffer[i] = static_cast<std::uint8_t>(l >> (8 * i));
            buffer[4 + i] = static_cast<std::uint8_t>(r >> (8 * i));
        }
        cipher.DecipherBuffer(buffer, 8);
        std::uint64_t clear = 0;
        for (int i = 0; i < 4; ++i) {
            // Reads the halves back in the same order, the left one landing in bits 32 to 63.
            clear |= std::uint64_t(buffer[i]) << (32 + 8 * i);
            clear |= std::uint64_t(buffer[4 + i]) << (8 * i);
        }
        EXPECT_EQ(clear, v.clear);
    }
}

TEST(Blowfish, BufferLeavesAPartialBlockAlone)
{
    Blowfish cipher;
    const std::uint8_t key[] = {1, 2, 3};
    cipher.SetKey(key, sizeof key);
    // Eleven bytes are one whole block and a tail of three, indexes 8 to 10, which must come
    // through unchanged.
    std::uint8_t data[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    cipher.EncipherBuffer(data, sizeof data);
    EXPECT_EQ(data[8], 8);
    EXPECT_EQ(data[10], 10);
    cipher.DecipherBuffer(data, sizeof data);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(data[i], i);
}

} // namespace
