// Bounded random and mutation streams through the framer, split into reads
// at random points: no crash, well-formed replies, sound kept bytes.
#include "tests/gdbserver/gdb/framer_session.h"
#include "tests/gdbserver/gdb/packet_text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A mix of well-formed and wrong requests. The empty body must stay last, because the second test
// leaves out the last entry. A new body that gets no framed reply must also be added to that
// test's count of unanswered packets.
const char *const BODIES[] = {
    "g",
    "G0011",
    "p1f",
    "P0=01020304",
    "m20000000,4",
    "M20000000,2:abcd",
    "X20000000,2:}]}\x03",
    "c",
    "s",
    "R00",
    "?",
    "Z1,8000000,2",
    "z0,0,4",
    "!",
    "QNonStop:1",
    "k",
    "D",
    "vKill;1",
    "vCont?",
    "vCont;c",
    "vCont;r1,2",
    "vRun;",
    "Hg0",
    "Hcp1.-1",
    "T1",
    "vAttach;1",
    "vStopped",
    "qfThreadInfo",
    "qsThreadInfo",
    "qThreadExtraInfo,1",
    "qC",
    "qCRC:0,4",
    "qP0000000800000001",
    "vFlashErase:0,400",
    "vFlashWrite:0:ab",
    "vFlashDone",
    "qXfer:memory-map:read::0,fff",
    "qXfer:features:read:target.xml:0,fff",
    "F-1,4,C",
    "qSupported:multiprocess+",
    "qOffsets",
    "qTStatus",
    "qSymbol::",
    "qRcmd,7265736574",
    "m1,2,3",
    "y",
    "",
};

// Half of the pieces, kinds 5 to 9, are intact packets; the rest are acknowledgements, interrupt
// bytes, junk and damaged packets. The damage thus falls between good packets, where the framer
// has to find its way back.
std::string randomPiece(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<size_t> pick(0, std::size(BODIES) - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    switch (kind(rng)) {
    case 0:
        return "+";
    case 1:
        return "-";
    case 2:
        return "\x03";
    case 3: {
        // One to eight bytes of any value, so junk can hold a '$' or '#' by chance.
        std::string junk(1 + rng() % 8, ' ');
        for (char &c : junk)
            c = static_cast<char>(byte(rng));
        return junk;
    }
    case 4: { // a packet with one byte changed, inserted or removed
        std::string p = packet(BODIES[pick(rng)]);
        // The modulo is sound because even an empty body leaves the frame and its checksum.
        const size_t at = rng() % p.size();
        switch (rng() % 3) {
        case 0:
            p[at] = static_cast<char>(byte(rng));
            break;
        case 1:
            p.insert(at, 1, static_cast<char>(byte(rng)));
            break;
        default:
            p.erase(at, 1);
            break;
        }
        return p;
    }
    default:
        return packet(BODIES[pick(rng)]);
    }
}

TEST(FramerRandom, StreamsSplitAnywhereStayWellFormed)
{
    // The fixed seed repeats the same streams on each run with the same standard library. Adding
    // or removing a single draw changes everything after it, including the round a failure is
    // reported for.
    std::mt19937 rng(20261217);
    for (int round = 0; round < 400; ++round) {
        // Each round has a new session, so nothing kept from one stream reaches the next; the
        // draws below vary the state it starts in.
        FramerSession session;
        session.target.halted = rng() % 4 != 0;
        session.target.attach = rng() % 8 == 0;
        session.target.flashDriverOpen = rng() % 4 == 0;
        session.server.nonStop.mode = rng() % 2 == 0;
        session.server.MsgSetDebugLevel(static_cast<int>(rng() % 5));

        std::string stream;
        while (stream.size() < 600)
            stream += randomPiece(rng);
        size_t at = 0;
        while (at < stream.size()) {
            // Reads of 1 to 40 bytes, cut to what is left, so a packet may break anywhere, even
            // between its checksum digits.
            const size_t n = std::min<size_t>(1 + rng() % 40, stream.size() - at);
            const std::string problem = session.read(stream.data() + at, static_cast<unsigned>(n));
            ASSERT_EQ(problem, "") << "round " << round << " at " << at;
            at += n;
        }
    }
}

TEST(FramerRandom, EveryPacketOfAStreamIsAnsweredOnce)
{
    std::mt19937 rng(7);
    FramerSession session;
    std::string stream;
    int packets = 0;
    int unanswered = 0; // 'k', 'R' and F replies are acknowledged only
    for (; packets < 300; ++packets) {
        // Acknowledges the previous reply, as GDB would.
        stream += '+';
        // Leaves out the last body, the empty one.
        const char *body = BODIES[rng() % (std::size(BODIES) - 1)];
        unanswered += std::string(body) == "k" || std::string(body) == "R00" || body[0] == 'F';
        stream += packet(body);
    }

    std::vector<std::string> replies;
    // With the tap set, replies are collected for counting and their format is not checked; the
    // checks on kept bytes still run.
    session.tap = &replies;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t n = std::min<size_t>(1 + rng() % 64, stream.size() - at);
        ASSERT_EQ(session.read(stream.data() + at, static_cast<unsigned>(n)), "");
        at += n;
    }
    // Each packet gets its '+' (alone for acknowledged-only rules) followed
    // by one reply; count the replies that carry a '$'.
    int answered = 0;
    for (const auto &r : replies)
        answered += r.find('$') != std::string::npos;
    EXPECT_EQ(answered, packets - unanswered);
    // The stream ends with a complete packet, so nothing may be left waiting.
    EXPECT_EQ(session.heldBytes(), 0u);
}

} // namespace
