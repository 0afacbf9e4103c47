// Reply parts, framing of replies, handler results and the reply log.
#include "tests/gdbserver/gdb/packet_text.h"
#include "tests/gdbserver/gdb/server_harness.h"

namespace {

// Builds a reply part by part without feeding a packet, so the tests can see the buffer before it
// is framed and sent.
class ReplyParts : public ServerTest
{
protected:
    // The reply built so far, after the "+$" that starts it.
    std::string built() { return std::string(server.replyText(), server.replyLength()); }
    void startReply() { server.MsgFormatMsgPart(Gdb_sp_rem::CP_TEXT, 0, "+$"); }
};

TEST_F(ReplyParts, EachKindAppendsItsForm)
{
    startReply();
    EXPECT_TRUE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_HEXNUM, 0x1A2B, nullptr));
    EXPECT_TRUE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_TEXT, 0, ";"));
    EXPECT_TRUE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_HEXBYTES, 3, "\x01\xAB\xff"));
    EXPECT_TRUE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_OK, 0, nullptr));
    // The part kind cast from 8 adds nothing and still returns true. Numbers print in upper-case
    // hex, bytes in lower-case pairs.
    EXPECT_TRUE(server.MsgFormatMsgPart(static_cast<Gdb_sp_rem::CMDPART>(8), 1, "x"));
    EXPECT_EQ(built(), "+$1A2B;01abffOK");
}

TEST_F(ReplyParts, HexNumberZeroIsOneDigit)
{
    startReply();
    server.MsgFormatMsgPart(Gdb_sp_rem::CP_HEXNUM, 0, nullptr);
    EXPECT_EQ(built(), "+$0");
}

TEST_F(ReplyParts, BinaryEscapesFramingAndRepeatCharacters)
{
    startReply();
    // A plain array has no terminator, so sizeof gives exactly seven bytes, and the zero among
    // them is data.
    const char data[] = {'a', '#', '$', '}', '*', '\0', 'z'};
    EXPECT_TRUE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_BINARY, sizeof data, data));
    // Each of # $ } * becomes a } and the byte XORed with 0x20, such as 0x23 to 0x03; the zero
    // passes unescaped. The length 13 is given because the string would otherwise stop at that
    // zero.
    EXPECT_EQ(built(), std::string("+$a}\x03}\x04}]}\x0a\0z", 13));
}

TEST_F(ReplyParts, ErrorPartOnlySetsTheErrorText)
{
    startReply();
    EXPECT_TRUE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_ERROR, 0, "Et:97: too long"));
    EXPECT_STREQ(server.errorText, "Et:97: too long");
    EXPECT_EQ(built(), "+$");
}

TEST_F(ReplyParts, ConsoleOutputStartsAPacketWhenTheReplyIsEmpty)
{
    // With no reply begun, the part supplies its own $O, without a '+', and then two hex digits
    // for each character: 48 69 0a.
    EXPECT_TRUE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_CONSOLE, 1, "Hi\n"));
    EXPECT_EQ(built(), "$O48690a");
    server.MsgSendBack(nullptr, false);
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"$O48690a#" + checksumOf("O48690a", "%02X")});
}

TEST_F(ReplyParts, ConsoleTextWithoutPacketIsPlainHex)
{
    startReply();
    EXPECT_TRUE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_CONSOLE, 0, "ok"));
    EXPECT_EQ(built(), "+$6f6b");
}

TEST_F(ReplyParts, PrintOkWritesTheTextAndAnswersOk)
{
    startReply();
    EXPECT_TRUE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_PRINT_OK, 0, "Nc: done\n"));
    EXPECT_EQ(built(), "+$OK");
    EXPECT_EQ(Wire::log, "Nc: done\n");
}

TEST_F(ReplyParts, PartsAreBoundedByTheReplyBuffer)
{
    startReply();
    const std::string big(Gdb_sp_rem::MAX_RBUFF, 'a');
    EXPECT_FALSE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_HEXBYTES, big.size(), big.data()));
    const unsigned full = server.replyLength();
    // Room is kept for the # and two checksum digits, so a full reply can still be framed below.
    EXPECT_LE(full + 4, Gdb_sp_rem::MAX_RBUFF);
    EXPECT_EQ(full % 2, 0u); // whole hex pairs only
    EXPECT_FALSE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_TEXT, 0, "more"));
    EXPECT_FALSE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_BINARY, 1, "#"));
    EXPECT_EQ(server.replyLength(), full);

    server.MsgSendBack(nullptr, true);
    ASSERT_EQ(Wire::sends.size(), 1u);
    EXPECT_EQ(Wire::sends[0].size(), full + 3);
    EXPECT_EQ(Wire::sends[0].substr(full, 1), "#");
}

TEST_F(ReplyParts, BinaryEscapeIsNeverSplitAtTheLimit)
{
    startReply();
    // With the two bytes of "+$" the text ends five short of MAX_RBUFF, one below the limit that
    // keeps four free. So b fits, but the two bytes of the escaped # do not, and neither is
    // written.
    const std::string fill(Gdb_sp_rem::MAX_RBUFF - 4 - 3, 'a');
    EXPECT_TRUE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_TEXT, 0, fill.c_str()));
    EXPECT_FALSE(server.MsgFormatMsgPart(Gdb_sp_rem::CP_BINARY, 2, "b#"));
    EXPECT_EQ(built().substr(built().size() - 2), "ab");
}

TEST_F(ServerTest, SendBackFramesWithUpperCaseChecksum)
{
    server.MsgSendBack("OK", true);
    server.MsgSendBack("S05", false);
    // 'O' + 'K' is 0x4F + 0x4B = 0x9A. The second argument of MsgSendBack decides whether the '+'
    // goes in front.
    EXPECT_EQ(Wire::sends, (std::vector<std::string>{"+$OK#9A", "$S05#B8"}));
    EXPECT_EQ(server.replyLength(), 0u);
}

TEST_F(ServerTest, SendBackOfNotificationChecksumsAfterThePercent)
{
    // The text is in the buffer already, so it goes out with its own % and no $ or '+' is added.
    server.MsgFormatMsgPart(Gdb_sp_rem::CP_TEXT, 0, "%Stop:S05");
    server.MsgSendBack(nullptr, false);
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"%Stop:S05#" + checksumOf("Stop:S05", "%02X")});
}

TEST_F(ServerTest, FailedSendBackMarksCommunicationDown)
{
    Wire::failSends = true;
    server.MsgSendBack("OK", true);
    EXPECT_TRUE(server.commsDown);
    // The reply is dropped even when the send fails, so it cannot run into the next one.
    EXPECT_EQ(server.replyLength(), 0u);
}

TEST_F(ServerTest, HandlerErrorBecomesE22AndIsLogged)
{
    server.MsgSetDebugLevel(2);
    server.handlerError = "Et:97: Length exceeds maximum in memory read command.\n";
    // Both an error and a reply are set: the error wins and ffff is never sent.
    server.reply = "ffff";
    EXPECT_TRUE(feed(packet("m0,4")));
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"+$E22#A9"});
    EXPECT_EQ(Wire::log, "Ed:15: Target error from Read Memory: "
                         "Et:97: Length exceeds maximum in memory read command.\n\n");
}

TEST_F(ServerTest, AlreadyLoggedErrorIsNotLoggedAgain)
{
    server.MsgSetDebugLevel(2);
    // The text !! means the error has been logged already; GDB still gets E22.
    server.handlerError = "!!";
    EXPECT_TRUE(feed(packet("m0,4")));
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"+$E22#A9"});
    EXPECT_EQ(Wire::log, "");
}

TEST_F(ServerTest, FailedHandlerWithoutTextGetsTheDefaultError)
{
    server.MsgSetDebugLevel(2);
    server.result = false;
    EXPECT_TRUE(feed(packet("Hg0")));
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"+$E22#A9"});
    EXPECT_EQ(Wire::log, "Ed:15: Target error from Set Thread: Eg(08). Unknown target error.\n");
}

TEST_F(ServerTest, NotServedAckOnlyRuleAnswersEmptyAfterItsAck)
{
    Gdb_sp_rem plain(Wire::links());
    plain.MsgRegisterChipSupp(&target);
    // 'c' and 's' on a target without execution control: the '+' and then the
    // failed-start stop reply; 'k' has its '+' and, as GDB expects of a kill, no reply.
    char buffer[] = "$c#63$s#73$k#6b";
    // Leaves out the terminating zero, which would otherwise count as input after the last packet.
    unsigned length = sizeof buffer - 1;
    EXPECT_TRUE(plain.MsgProcessCmd(buffer, &length));
    EXPECT_EQ(Wire::sends, (std::vector<std::string>{"+", "$S06#B9", "+", "$S06#B9", "+"}));
}

TEST_F(ServerTest, CommandsLevelLogsPacketsAndReplies)
{
    server.MsgSetDebugLevel(4);
    server.reply = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(feed(packet("m0,10")));
    server.reply = "OK";
    EXPECT_TRUE(feed(packet("X0,1:a")));
    EXPECT_TRUE(feed(packet("vFlashWrite:0:a")));
    // A reply is cut to its first 32 characters, "+$" included. For X and vFlashWrite only the
    // name and the length up to the # are shown, 7 for $X0,1:a, so the data stays out of the log.
    EXPECT_EQ(Wire::log, "Lg: Command In: $m0,10\n"
                         "Lg: Reply: +$0123456789abcdef0123456789abcd...\n"
                         "Lg: Command In: $X (len=7, rest clipped)\n"
                         "Lg: Reply: +$OK\n"
                         "Lg: Command In: $vFlashWrite (len=16, rest clipped)\n"
                         "Lg: Reply: +$OK\n");
}

TEST_F(ServerTest, NakAndInterruptAreLoggedAtCommandsLevel)
{
    server.MsgSetDebugLevel(4);
    EXPECT_TRUE(feed("-\x03"));
    EXPECT_EQ(Wire::log, "Lg: Requested send-back\nLg: Sent ^C\n");
}

TEST_F(ServerTest, DebugLevelsSwitchLogsOnInOrder)
{
    server.MsgSetDebugLevel(0);
    EXPECT_FALSE(server.logging.comms);
    server.MsgSetDebugLevel(2);
    // Levels add up: 2 gives comms and target, while other tests use 3 for parse errors and 4 for
    // commands.
    EXPECT_TRUE(server.logging.comms);
    EXPECT_TRUE(server.logging.target);
    EXPECT_FALSE(server.logging.parse);
    EXPECT_FALSE(server.logging.commands);

    // With comms logging off nothing is logged, whatever the level asked.
    server.logging.comms = false;
    server.MsgLog(true, "Lg: %s %s\n", "a", "b");
    EXPECT_EQ(Wire::log, "");
    server.logging.comms = true;
    server.MsgLog(true, "Lg: %s %s\n", "a", "b");
    EXPECT_EQ(Wire::log, "Lg: a b\n");
}

TEST_F(ServerTest, PacketTraceShowsWhatGdbAsked)
{
    server.logging.traceMask = Gdb_sp_rem::TRACE_PACKETS;
    EXPECT_TRUE(feed("xy" + packet("m0,4")));
    // The ten characters are xy and an eight-character packet. Once the junk is dropped the rest
    // is traced again, so one feed gives two "GDB asks" lines.
    EXPECT_EQ(Wire::log, "Na: GDB asks [10] 'xy$m0,4#fd'\n"
                         "Na: GDB request was junk - discarding 2 chars\n"
                         "Na: GDB asks [8] '$m0,4#fd'\n");
    Wire::log.clear();
    EXPECT_TRUE(feed("\x03"));
    EXPECT_EQ(Wire::log, "Na: GDB asks [1] '...'\n");
}

TEST(TraceMask, IsReadFromTheEnvironmentAtConstruction)
{
    setenv("VYR_DEBUG_TRACE", "0x100000", 1);
    Gdb_sp_rem traced;
    // The mask is read in the constructor, so traced keeps it; removing the variable at once lets
    // quiet, and later tests, start without one.
    unsetenv("VYR_DEBUG_TRACE");
    Gdb_sp_rem quiet;
    EXPECT_EQ(traced.logging.traceMask, 0x100000u);
    EXPECT_EQ(quiet.logging.traceMask, 0u);
    EXPECT_TRUE(quiet.commsDown);
    EXPECT_TRUE(quiet.logging.comms);
}

} // namespace
