// Rule lookup and the checks made before a handler runs: closing flash
// drivers, refusing commands while the target runs, the attach exemption.
#include "tests/gdbserver/gdb/packet_text.h"
#include "tests/gdbserver/gdb/server_harness.h"

#include <set>

namespace {

const std::string E22 = "+$E22#A9";

TEST_F(ServerTest, RunningTargetRefusesRulesMarkedSo)
{
    server.MsgSetDebugLevel(3);
    target.halted = false;
    EXPECT_TRUE(feed(packet("g")));
    EXPECT_EQ(Wire::sends, std::vector<std::string>{E22});
    EXPECT_STREQ(server.errorText, "Eg(02). Illegal GDB remote command when target is executing.");
    EXPECT_EQ(Wire::log, "Ep:03: Attempt to use command 'g' when running\n");
}

TEST_F(ServerTest, RunningTargetStillServesRulesNotMarked)
{
    target.halted = false;
    // A memory read is served in the same state that refuses g above: the refusal depends on the
    // rule as well as on the target.
    EXPECT_TRUE(feed(packet("m0,4")));
    EXPECT_EQ(server.calls.size(), 1u);
}

TEST_F(ServerTest, AttachModeIsNeverRefusedAsRunning)
{
    target.halted = false;
    target.attach = true;
    EXPECT_TRUE(feed(packet("c")));
    // The handler ran, yet the '+' is the only send: in the protocol, c is answered by a stop
    // reply once the target halts.
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"+"});
    EXPECT_EQ(server.calls.size(), 1u);
}

TEST_F(ServerTest, OpenFlashDriverCountsAsHaltedForRulesThatKeepIt)
{
    target.halted = false;
    target.flashDriverOpen = true;
    EXPECT_TRUE(feed(packet("vFlashDone")));
    ASSERT_EQ(server.calls.size(), 1u);
    EXPECT_EQ(server.calls[0].letter, 'D');
    // No close was asked for, so the driver is still open when the flash handler is called.
    EXPECT_EQ(target.closeAllCalls, 0);
}

TEST_F(ServerTest, RulesThatDoNotKeepFlashDriversCloseThemFirst)
{
    target.flashDriverOpen = true;
    EXPECT_TRUE(feed(packet("X0,0:")));
    EXPECT_EQ(target.closeAllCalls, 1);
    EXPECT_FALSE(target.flashDriverOpen);

    // A failed close is logged and the command still runs.
    server.MsgSetDebugLevel(3);
    target.closeError = "Ef(20). Driver did not stop.";
    // The driver flag is not set again, yet the close is still tried: the rule triggers it, not
    // the flag.
    EXPECT_TRUE(feed(packet("X0,0:")));
    EXPECT_EQ(server.calls.size(), 2u);
    EXPECT_EQ(Wire::log, "Wp: Failed to close down running flash driver prior to command X - "
                         "Ef(20). Driver did not stop.\n");

    EXPECT_TRUE(feed(packet("m0,4")));
    // The two closes came from the two X packets; the memory read adds none.
    EXPECT_EQ(target.closeAllCalls, 2);
}

TEST_F(ServerTest, UnknownPacketLogsAtParseLevel)
{
    server.MsgSetDebugLevel(3);
    EXPECT_TRUE(feed(packet("yz")));
    EXPECT_STREQ(server.errorText, "Eg(01): Unknown GDB remote command.");
    // The letter y is split off and the rest is logged with its checksum, 0x79 + 0x7a = 0xf3.
    EXPECT_EQ(Wire::log, "Np: Unsupported command y - in 'z#f3'\n");
}

// Every rule of the table is reachable by its own packet: the first match
// for the letter and name is that rule.
TEST(RuleTable, EveryRuleIsTheFirstMatchForItsPacket)
{
    std::set<std::string> seen;
    int rows = 0;
    // A rule with letter 0 ends the table.
    for (const auto *r = Gdb_sp_rem::mMsgRules; r->letter; ++r, ++rows) {
        std::string text(1, r->letter);
        if (r->name)
            text += r->name;
        EXPECT_TRUE(seen.insert(text).second) << text;
        const Gdb_sp_rem::MsgPrecheck *first = nullptr;
        for (const auto *f = Gdb_sp_rem::mMsgRules; f->letter && !first; ++f) {
            // A rule with no subCode matches on its letter alone, and a name matches as a prefix.
            // A nameless rule, or a shorter name that begins a longer one, would hide later rules
            // of the same letter, so table order matters.
            if (f->letter == text[0] && (!f->subCode || text.compare(1, std::strlen(f->name), f->name) == 0))
                first = f;
        }
        EXPECT_EQ(first, r) << text;
        EXPECT_EQ(r->subCode != 0, r->name != nullptr) << text;
        EXPECT_NE(r->handler, nullptr) << text;
    }
    // Pins the table size, so adding or dropping a rule means changing this number.
    EXPECT_EQ(rows, 40);
}

} // namespace
