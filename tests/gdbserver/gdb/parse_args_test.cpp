// Argument parsing by argument letter: what the handler receives, and the
// errors a malformed packet gets.
#include "tests/gdbserver/gdb/packet_text.h"
#include "tests/gdbserver/gdb/server_harness.h"

namespace {

// One packet body and the handler call it must lead to. Arguments the packet leaves out have
// expected values too, so their defaults are checked as well.
struct ArgCase {
    const char *name;
    std::string body;
    const char *handler;
    char letter;
    unsigned addr;
    uint64_t value;
    unsigned count;
    std::string data;
};

class ParsedArguments : public ServerTest, public ::testing::WithParamInterface<ArgCase>
{
};

// Each case sends one whole packet through feed and reads back the single call that the harness
// recorded, so rule lookup, parsing and dispatch are tested together.
TEST_P(ParsedArguments, ReachTheHandler)
{
    const ArgCase &c = GetParam();
    EXPECT_TRUE(feed(packet(c.body)));
    // Stops the test if no call was recorded, because calls[0] below would read from an empty
    // vector.
    ASSERT_EQ(server.calls.size(), 1u);
    const HandlerCall &call = server.calls[0];
    EXPECT_EQ(call.handler, c.handler);
    EXPECT_EQ(call.letter, c.letter);
    EXPECT_EQ(call.addr, c.addr);
    EXPECT_EQ(call.value, c.value);
    EXPECT_EQ(call.count, c.count);
    EXPECT_EQ(call.data, c.data);
}

// The addr expected when a packet carries no address. A number too wide for 32 bits saturates to
// the same value, so addr alone cannot tell the two apart.
constexpr unsigned NONE = 0xFFFFFFFF;
using namespace std::string_literals;

// Write data is compared after decoding: abCD becomes the two bytes AB CD, and in a}]b}\x03 each
// byte after a } is XORed with 0x20, giving a}b# and a count of 4. Thread ids hold the process in
// the upper 32 bits and the thread in the lower, so p2.3 is 0x200000003 and p1.-1 is 0x1FFFFFFFF.
// A vCont list yields its first action, and a range puts its start in value and its end in count.
// Symbol names stay as hex text, hence a count of 8 for 6d61696e.
INSTANTIATE_TEST_SUITE_P(
    ArgumentLetters, ParsedArguments,
    ::testing::Values(ArgCase{"Read", "m20000000,10", "mM", 'm', 0x20000000, 0x10, 0, ""},
                      ArgCase{"ReadWithoutLength", "m20000000", "mM", 'm', 0x20000000, 0, 0, ""},
                      ArgCase{"NoArguments", "m", "mM", 'm', NONE, 0, 0, ""},
                      ArgCase{"WideNumberSaturates", "m123456789,4", "mM", 'm', NONE, 4, 0, ""},
                      ArgCase{"HexWrite", "M20000000,2:abCD", "mM", 'M', 0x20000000, 2, 2, "\xab\xcd"},
                      ArgCase{"BinaryWrite", "X100,4:a}]b}\x03", "X", 'X', 0x100, 4, 4, "a}b#"},
                      ArgCase{"NegativeAddress", "p-2", "pP", 'p', 0xFFFFFFFE, 0, 0, ""},
                      ArgCase{"RegisterWrite", "P1f=78563412", "pP", 'P', 0x1f, 0, 4, "\x78\x56\x34\x12"},
                      ArgCase{"Breakpoint", "Z1,8000100,2", "zZ", 'Z', 0x8000100, 2, 1, ""},
                      ArgCase{"SetThread", "Hg1f", "H", 'H', NONE, 0x1f, 'g', ""},
                      ArgCase{"SetAllThreads", "Hc-1", "H", 'H', NONE, 0xFFFFFFFF, 'c', ""},
                      ArgCase{"MultiprocessThread", "Hgp2.3", "H", 'H', NONE, 0x200000003, 'g', ""},
                      ArgCase{"ProcessOnly", "Hgp2", "H", 'H', NONE, 0x200000000, 'g', ""},
                      ArgCase{"ExtraInfo", "qThreadExtraInfo,p1.-1", "E", 'E', NONE, 0x1FFFFFFFF, 0, ""},
                      ArgCase{"VContContinue", "vCont;c", "csR", 'c', NONE, 0, 0, ""},
                      ArgCase{"VContStepWithThread", "vCont;s:1;c", "csR", 's', NONE, 0, 0, ""},
                      ArgCase{"VContRange", "vCont;r1000,2000:1", "csR", 'r', NONE, 0x1000, 0x2000, ""},
                      ArgCase{"VContNoAction", "vCont", "csR", 'C', NONE, 0, 0, ""},
                      ArgCase{"ContinueAt", "c8000200", "csR", 'c', 0x8000200, 0, 0, ""},
                      ArgCase{"Reset", "R00", "csR", 'R', NONE, 0, 0, ""},
                      ArgCase{"FileioReply", "F-1,2,C", "F", 'F', 0xFFFFFFFF, 2, 1, ""},
                      ArgCase{"FileioReplyPlain", "F5", "F", 'F', 5, 0, 0, ""},
                      ArgCase{"Features", "qSupported:multiprocess+;swbreak+", "qSupported", 'S', NONE, 0, 2,
                              "multiprocess+;swbreak+"},
                      ArgCase{"SymbolStart", "qSymbol::", "qSymbol", 'S', 0, 0, 0, ""},
                      ArgCase{"SymbolValue", "qSymbol:20000000:6d61696e", "qSymbol", 'S', 0x20000000, 0, 8, "6d61696e"},
                      ArgCase{"NonStop", "QNonStop:1", "QNonStop", 'N', NONE, 0, 1, ""},
                      ArgCase{"Monitor", "qRcmd,7265736574", "qRcmd", 'C', NONE, 0, 5, "reset"},
                      ArgCase{"FlashErase", "vFlashErase:8000000,4000", "vFlash", 'E', 0x8000000, 0x4000, 0, ""},
                      ArgCase{"FlashWrite", "vFlashWrite:8000000:\x01}]"s, "vFlash", 'W', 0x8000000, 0, 2, "\x01}"}),
    [](const auto &info) { return std::string(info.param.name); });

// The error text stays on the server side in errorText; GDB gets the same E22 whichever argument
// was wrong.
struct BadCase {
    const char *name;
    std::string body;
    const char *error;
};

class MalformedArguments : public ServerTest, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(MalformedArguments, AreRefusedWithE22)
{
    const BadCase &c = GetParam();
    server.MsgSetDebugLevel(3);
    EXPECT_TRUE(feed(packet(c.body)));
    // Parsing fails before dispatch, so the handler never sees half-read arguments.
    EXPECT_TRUE(server.calls.empty());
    // A9 is the sum of 'E', '2' and '2': 0x45 + 0x32 + 0x32. The acknowledgement and the error
    // leave in one send.
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"+$E22#A9"});
    EXPECT_STREQ(server.errorText, c.error);
}

// Hex data needs whole pairs, so abc fails on its odd third digit, and a } needs a byte after it
// to unescape.
INSTANTIATE_TEST_SUITE_P(
    ArgumentLetters, MalformedArguments,
    ::testing::Values(BadCase{"ExtraArgument", "m1,2,3", "Eg(06). Extra characters in GDB remote command."},
                      BadCase{"ArgumentsToBareQuery", "qCRC:0,4", "Eg(06). Extra characters in GDB remote command."},
                      BadCase{"WrongSeparator", "m0;4", "Eg(04). Invalid separator in GDB remote command."},
                      BadCase{"NonHexData", "M0,2:zz11", "Eg(05). Invalid X characters in GDB remote command."},
                      BadCase{"HalfByte", "M0,2:abc", "Eg(05). Invalid X characters in GDB remote command."},
                      BadCase{"EscapeAtEnd", "X0,1:}", "Eg(05). Invalid X characters in GDB remote command."},
                      BadCase{"NotADigit", "Za,0,0", "Eg(03). Invalid digit in GDB remote command."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServerTest, ParseFailureIsLoggedWithTheDescription)
{
    server.MsgSetDebugLevel(4);
    EXPECT_TRUE(feed(packet("m0;4")));
    // The order is the command, the parser's detail, then the rule's description with the error
    // text.
    EXPECT_EQ(Wire::log, "Lg: Command In: $m0;4\n"
                         "Lg: msg parse expected ',' - got ';'\n"
                         "Ep:04: Parse of command Read Memory: "
                         "Eg(04). Invalid separator in GDB remote command.\n");
}

TEST_F(ServerTest, ParseFailureOfAckOnlyRuleSendsNothing)
{
    server.MsgSetDebugLevel(4);
    EXPECT_TRUE(feed(packet("vCont;r1000")));
    EXPECT_TRUE(server.calls.empty());
    // Not even the '+' goes out, so the failure shows only in the log.
    EXPECT_TRUE(Wire::sends.empty());
    EXPECT_NE(Wire::log.find("Lg: step range msg parse expected ','"), std::string::npos);
}

TEST_F(ServerTest, QueryMarkOutsideVContIsAnsweredAsUnsupported)
{
    EXPECT_TRUE(feed(packet("m0?")));
    EXPECT_TRUE(server.calls.empty());
    // An empty reply tells GDB that the packet is unsupported; the checksum of no bytes is 00.
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"+$#00"});
}

} // namespace
