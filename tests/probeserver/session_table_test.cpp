/*
 * Checks the table that gives sessions their slots: slots are handed out in rotation, refused when
 * all are taken, and cleared on release.
 */
#include "probeserver/server/session_table.h"

#include <gtest/gtest.h>

using quiver::server::SessionTable;

TEST(SessionTableTest, HandsOutSlotsRoundRobinStartingAtZero)
{
    SessionTable table;
    EXPECT_EQ(table.allocate(), 0u);
    EXPECT_EQ(table.allocate(), 1u);
    EXPECT_EQ(table.allocate(), 2u);
    table.release(0);
    // The search starts after the last slot handed out, not at the freed one.
    EXPECT_EQ(table.allocate(), 3u);
    EXPECT_EQ(table.inUse(), 3u);
    // created() counts allocations and does not drop on release, unlike inUse().
    EXPECT_EQ(table.created(), 4u);
}

TEST(SessionTableTest, FullTableRefusesAndWrapsToFreedSlots)
{
    SessionTable table;
    for (std::size_t i = 0; i < SessionTable::kCapacity; ++i)
        ASSERT_EQ(table.allocate(), i);
    EXPECT_TRUE(table.full());
    EXPECT_FALSE(table.allocate());
    table.release(5);
    // The search wraps past the end to reach the one free slot. The refused call is not counted,
    // hence kCapacity + 1 below.
    EXPECT_EQ(table.allocate(), 5u);
    EXPECT_EQ(table.created(), SessionTable::kCapacity + 1);
}

TEST(SessionTableTest, ReleaseClearsTheSlotAndIgnoresFreeSlots)
{
    SessionTable table;
    const std::size_t slot = *table.allocate();
    table[slot].probeIndex = 3;
    table[slot].savedCsw = 0x23000052;
    table[slot].threadId = std::this_thread::get_id();
    EXPECT_EQ(table.findByThread(std::this_thread::get_id()), slot);
    table.release(slot);
    // The second release must leave the count alone; the table holds 0 sessions afterwards, not
    // one fewer.
    table.release(slot);
    EXPECT_EQ(table.inUse(), 0u);
    EXPECT_EQ(table[slot].probeIndex, 0u);
    EXPECT_EQ(table[slot].savedCsw, 0u);
    EXPECT_FALSE(table.findByThread(std::this_thread::get_id()));
}
