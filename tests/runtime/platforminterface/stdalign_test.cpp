/*
 * Checks that stdalign moves a pointer up to an alignment and shrinks the space by the padding, or
 * changes nothing on failure.
 */
#include "runtime/platforminterface/stdalign.h"

#include <gtest/gtest.h>

namespace {

using Oru::PlatformInterface::stdalign;

TEST(StdAlignTest, AdvancesToTheAlignmentWhenTheBlockFits)
{
    alignas(16) char buffer[64];
    // Offset 3 moves to 16, skipping 13 bytes: 61 - 13 = 48. The 20 bytes requested are not
    // subtracted.
    void *p = buffer + 3;
    unsigned space = 61;
    EXPECT_EQ(stdalign(16, 20, p, space), buffer + 16);
    EXPECT_EQ(p, buffer + 16);
    EXPECT_EQ(space, 48u);

    void *aligned = buffer;
    unsigned all = 64;
    EXPECT_EQ(stdalign(8, 64, aligned, all), buffer);
    EXPECT_EQ(all, 64u);
}

TEST(StdAlignTest, LeavesEverythingUnchangedWhenTheBlockDoesNotFit)
{
    alignas(16) char buffer[64];
    void *p = buffer + 1;
    // 15 bytes of padding plus 6 make 21, one more than there is.
    unsigned space = 20;
    EXPECT_EQ(stdalign(16, 6, p, space), nullptr);
    EXPECT_EQ(p, buffer + 1);
    EXPECT_EQ(space, 20u);
    unsigned tiny = 10;
    EXPECT_EQ(stdalign(16, 0, p, tiny), nullptr);
    EXPECT_EQ(tiny, 10u);
}

} // namespace
