/*
 * Runs the thread-id parser over a table of texts, checking both the 64-bit id and how many
 * characters were consumed, and then checks the two-digit hex converter.
 */
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ThreadCase {
    const char *text;
    uint64_t id;
    unsigned used;
};

class ThreadIds : public ::testing::TestWithParam<ThreadCase>
{
};

TEST_P(ThreadIds, Parse)
{
    const ThreadCase &c = GetParam();
    const char *end = c.text + std::strlen(c.text);
    const char *next = nullptr;
    EXPECT_EQ(parse_thread_id(c.text, end, &next), c.id);
    EXPECT_EQ(static_cast<unsigned>(next - c.text), c.used);
}

// In the "p" forms the process fills the upper 32 bits and the thread the lower: "p2.3" gives
// 0x200000003. A -1 sets its half to all ones, and "2a;" stops before the semicolon.
INSTANTIATE_TEST_SUITE_P(Forms, ThreadIds,
                         ::testing::Values(ThreadCase{"1f", 0x1f, 2}, ThreadCase{"-1", 0xFFFFFFFF, 2},
                                           ThreadCase{"0", 0, 1}, ThreadCase{"p2.3", 0x200000003, 4},
                                           ThreadCase{"p2", 0x200000000, 2},
                                           ThreadCase{"p-1.-1", 0xFFFFFFFFFFFFFFFF, 6},
                                           ThreadCase{"p1.-1", 0x1FFFFFFFF, 5}, ThreadCase{"2a;", 0x2a, 2},
                                           ThreadCase{"", 0, 0}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(HexToken, ReadsTwoDigitsInEitherCase)
{
    EXPECT_EQ(static_cast<unsigned char>(convert_hex_token_to_char("fD")), 0xFD);
    EXPECT_EQ(static_cast<unsigned char>(convert_hex_token_to_char("A0")), 0xA0);
    // A character that is not a hex digit counts as zero, so "g7" yields 7.
    EXPECT_EQ(static_cast<unsigned char>(convert_hex_token_to_char("g7")), 0x07);
}

} // namespace
