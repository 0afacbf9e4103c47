/*
 * Compares CRC-32, FNV-1 and FNV-1a with their well-known check values and tests that an unlisted
 * number is not known.
 */
#include "gdbserver/target/flash/flash_checksums.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FlashChecksums, PublishedVectors)
{
    // The length passed leaves out the terminating zero.
    const auto *digits = reinterpret_cast<const unsigned char *>("123456789");
    const auto *a = reinterpret_cast<const unsigned char *>("a");
    EXPECT_EQ(gdbstub::flash_checksum(kChecksumCrc32, digits, 9), 0xCBF43926u);
    EXPECT_EQ(gdbstub::flash_checksum(kChecksumFnv1a, a, 1), 0xE40C292Cu);
    EXPECT_EQ(gdbstub::flash_checksum(kChecksumFnv1, a, 1), 0x050C5D7Eu);
    EXPECT_TRUE(gdbstub::flash_checksum_known(kChecksumCrc32));
    EXPECT_FALSE(gdbstub::flash_checksum_known(0x01000002));
}

} // namespace
