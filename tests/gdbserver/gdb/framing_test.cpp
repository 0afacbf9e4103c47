// Byte streams in, exact reply bytes out: acknowledgements, junk, partial
// packets, checksums, several packets in one read and resending on NAK.
#include "tests/gdbserver/gdb/packet_text.h"
#include "tests/gdbserver/gdb/server_harness.h"

namespace {

// One row of the table: bytes for a single read, whether the server takes them completely, and
// what it must send.
struct StreamCase {
    const char *name;
    std::string input;
    bool consumed;
    std::vector<std::string> sends; // each send in order
};

class FramingTable : public ServerTest, public ::testing::WithParamInterface<StreamCase>
{
};

// The sends are compared as a whole list, so an extra, missing or merged send fails just like a
// wrong byte.
TEST_P(FramingTable, RepliesExactly)
{
    const StreamCase &c = GetParam();
    EXPECT_EQ(feed(c.input), c.consumed);
    EXPECT_EQ(Wire::sends, c.sends);
}

// Acknowledgement and reply leave in one send, not two. The checksum of an empty body is 00.
const std::string EMPTY_REPLY = "+$#00";
// 0x45 + 0x32 + 0x32 = 0xA9, sent in upper case.
const std::string E22 = "+$E22#A9";

// Some rows differ in small ways that matter. Junk alone is answered with '-', but line ends alone
// with nothing. A bad checksum consumes its packet and does not stop a good one behind it.
// Checksum digits are accepted in either case: m0,4 adds up to FD.
INSTANTIATE_TEST_SUITE_P(
    Streams, FramingTable,
    ::testing::Values(
        StreamCase{"AckThenPacket", "+" + packet("qOffsets"), true, {EMPTY_REPLY}},
        StreamCase{"LoneAck", "+", true, {}}, StreamCase{"ManyAcks", "+++", true, {}},
        StreamCase{"JunkBeforePacket", "xx" + packet("qOffsets"), true, {EMPTY_REPLY}},
        StreamCase{"JunkWithoutPacket", "abc", true, {"-"}}, StreamCase{"LineEndWithoutPacket", "\r\n", true, {}},
        StreamCase{"BadChecksum", "$g#00", true, {"-"}}, StreamCase{"UpperCaseChecksum", "$m0,4#FD", true, {"+$#00"}},
        StreamCase{"UnknownPacket", packet("y"), true, {EMPTY_REPLY}},
        StreamCase{"EmptyBody", "$#00+", true, {EMPTY_REPLY}},
        StreamCase{"QcrcTakenByQc", packet("qCRC:0,4"), true, {E22}},
        StreamCase{"VContQuery", packet("vCont?"), true, {reply("vCont;c;C;S;s;r")}},
        StreamCase{"ReadWithoutLength", packet("m20000000"), true, {EMPTY_REPLY}},
        StreamCase{"ExtraArgument", packet("m1,2,3"), true, {E22}},
        StreamCase{"ContinueAckedAlone", packet("c"), true, {"+"}},
        StreamCase{"NotServedPacket", packet("qTStatus"), true, {EMPTY_REPLY}},
        StreamCase{"EmptyQueries", packet("qOffsets") + packet("qTStatus"), true, {EMPTY_REPLY, EMPTY_REPLY}},
        StreamCase{"TwoPacketsOneRead", packet("m0,4") + packet("m4,4"), true, {EMPTY_REPLY, EMPTY_REPLY}},
        StreamCase{"BadChecksumThenGood", "$g#00" + packet("m0,4"), true, {"-", EMPTY_REPLY}},
        StreamCase{"InterruptByte", "\x03", true, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The recording handlers answer with an empty text, so EMPTY_REPLY above also
// stands for a served m packet; these check what the handler was given.
TEST_F(ServerTest, PartialPacketIsKeptUntilChecksumArrives)
{
    std::string held;
    // False means that more bytes are needed, and held receives the ones to keep.
    EXPECT_FALSE(feed("$m0,4", &held));
    EXPECT_EQ(held, "$m0,4");
    EXPECT_TRUE(Wire::sends.empty());

    // The caller puts the kept bytes in front of the next read, as a session has to. The handler
    // then runs once, with the complete arguments.
    EXPECT_TRUE(feed(held + "#fd"));
    ASSERT_EQ(server.calls.size(), 1u);
    EXPECT_EQ(server.calls[0].addr, 0u);
    EXPECT_EQ(server.calls[0].value, 4u);
}

TEST_F(ServerTest, CompletePacketThenPartialKeepsOnlyThePartial)
{
    std::string held;
    std::string stream = "+";
    stream += packet("m0,4");
    // The result is false although one packet was served and answered: it speaks for the tail
    // alone. The served bytes must be gone from held, or they would be run again with the next
    // read.
    EXPECT_FALSE(feed(stream + "$m4", &held));
    EXPECT_EQ(held, "$m4");
    EXPECT_EQ(Wire::sends, std::vector<std::string>{EMPTY_REPLY});
}

TEST_F(ServerTest, ChecksumDigitsStillMissingKeepTheBytes)
{
    std::string held;
    EXPECT_FALSE(feed("$m0,4#f", &held));
    EXPECT_EQ(held, "$m0,4#f");
    // A separate buffer, not a continuation of the first: here both digits are missing instead of
    // one.
    EXPECT_FALSE(feed("$g#", &held));
    EXPECT_EQ(held, "$g#");
}

TEST_F(ServerTest, TwoPacketsInOneReadAreBothServed)
{
    // A third byte from the end being '#' does not merge the two packets.
    EXPECT_TRUE(feed(packet("m10,4") + packet("m2,1")));
    ASSERT_EQ(server.calls.size(), 2u);
    EXPECT_EQ(server.calls[0].addr, 0x10u);
    EXPECT_EQ(server.calls[1].addr, 2u);
    EXPECT_EQ(Wire::sends.size(), 2u);
}

TEST_F(ServerTest, NakResendsTheLastReplyWithoutItsAck)
{
    server.reply = "1234abcd";
    EXPECT_TRUE(feed(packet("m0,4")));
    // Two NAKs in a row each bring the reply back, so resending does not use it up. The '+' is
    // left off because the packet itself was acknowledged the first time.
    EXPECT_TRUE(feed("-"));
    EXPECT_TRUE(feed("-"));
    EXPECT_EQ(Wire::sends, (std::vector<std::string>{reply("1234abcd"), "$1234abcd#" + checksumOf("1234abcd", "%02X"),
                                                     "$1234abcd#" + checksumOf("1234abcd", "%02X")}));
}

TEST_F(ServerTest, NakAfterAckResendsNothing)
{
    EXPECT_TRUE(feed(packet("m0,4")));
    Wire::sends.clear();
    // The '+' settles the reply, which leaves the '-' right behind it with nothing to resend.
    EXPECT_TRUE(feed("+-"));
    EXPECT_TRUE(Wire::sends.empty());
}

TEST_F(ServerTest, MegabyteOfAcksIsConsumedWithoutRecursion)
{
    // 1,048,576 acknowledgements; one nested call for each could exhaust the stack.
    const std::string acks(1 << 20, '+');
    EXPECT_TRUE(feed(acks + packet("m0,4")));
    EXPECT_EQ(Wire::sends, std::vector<std::string>{EMPTY_REPLY});
}

TEST_F(ServerTest, AckOnlyRuleGetsNoErrorReplyWhenItsHandlerFails)
{
    // The '+' goes out before the handler runs, so its failure can no longer become an error reply
    // and is kept in errorText only.
    server.result = false;
    EXPECT_TRUE(feed(packet("c")));
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"+"});
    EXPECT_STREQ(server.errorText, "Eg(08). Unknown target error.");
}

TEST_F(ServerTest, VContQueryInNonStopModeOffersStop)
{
    server.nonStop.mode = true;
    EXPECT_TRUE(feed(packet("vCont?")));
    EXPECT_EQ(Wire::sends, std::vector<std::string>{reply("vCont;c;C;S;s;r;t")});
}

TEST_F(ServerTest, NoCommunicationRefusesTheBuffer)
{
    // Built without a send function, unlike the fixture's server. The chip is registered so that
    // the missing connection is the only reason to refuse.
    TestServer fresh(GdbServerLinks{nullptr, nullptr, &Wire::output});
    fresh.MsgRegisterChipSupp(&target);
    char buffer[] = "$g#67";
    unsigned length = 5;
    EXPECT_FALSE(fresh.MsgProcessCmd(buffer, &length));
    // Zero tells the caller to keep nothing, so the refused bytes do not come back with the next
    // read.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Wire::log, "Ei: Attempt to process GDB message when no communication with GDB possible\n");
}

TEST_F(ServerTest, NoChipRefusesTheBuffer)
{
    // Null takes away the chip the fixture registered.
    server.MsgRegisterChipSupp(nullptr);
    std::string held;
    EXPECT_FALSE(feed("$g#67", &held));
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(Wire::log, "Ei: Attempt to process GDB message when no Chip instantiated\n");
}

TEST_F(ServerTest, FailedSendMarksCommunicationLostAndStops)
{
    Wire::failSends = true;
    // The first packet is handled and its reply fails, after which the second is dropped
    // unhandled. The read still counts as consumed.
    EXPECT_TRUE(feed(packet("m0,4") + packet("m4,4")));
    EXPECT_TRUE(server.commsDown);
    EXPECT_EQ(server.calls.size(), 1u);
    EXPECT_EQ(Wire::log, "Ec: Communications lost on reply to GDB\n");

    // From then on every buffer is refused.
    std::string held;
    EXPECT_FALSE(feed(packet("m0,4"), &held));
}

TEST_F(ServerTest, FailedAckOfAckOnlyRuleSkipsTheHandler)
{
    Wire::failSends = true;
    // The acknowledgement comes first for this packet. As it cannot be sent, the handler must not
    // run, and the target is not resumed for a GDB that is gone.
    EXPECT_TRUE(feed(packet("c")));
    EXPECT_TRUE(server.calls.empty());
    EXPECT_TRUE(server.commsDown);
}

TEST_F(ServerTest, FailedNakForJunkMarksCommunicationLost)
{
    Wire::failSends = true;
    // Junk is answered with a '-', and losing that send counts as much as losing a reply.
    EXPECT_TRUE(feed("junk"));
    EXPECT_TRUE(server.commsDown);
}

} // namespace
