// The client library against a fake RPC peer: the request each entry point
// sends and what it makes of the reply.
#include "standins/quiverclient/quiverclient.h"
#include "tests/standins/quiverclient/fake_rpc_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace quiver::test;

namespace {

// Joins the library to a fresh peer for each test. The library's calls take no connection handle,
// so its state outlives a test unless TearDown disconnects. That has to happen before the peer
// member is destroyed, because the peer's thread reads from the connection until it closes.
class ClientProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unsigned pid = 0xFFFFFFFF;
        ASSERT_EQ(qvrclient_ConnectToServer(&pid, 0, peer.port()), 0);
        EXPECT_EQ(pid, 0xFFFFFFFFu) << "a joined server hands back no process id";
        joined = peer.requests();
        peer.clear();
    }
    void TearDown() override { qvrclient_DisconnectFromServer(); }

    // Connects to probe 2, core 1 and forgets that request.
    void connect_core()
    {
        // The peer's default reply, status 0 with zero results, is enough for the connection to
        // succeed. Clearing afterwards lets tests count only the requests they cause themselves.
        ASSERT_EQ(qvrclient_ConnectProbeCore(2, 1, 0, 0x8000), 0);
        peer.clear();
    }

    FakeRpcPeer peer;
    std::vector<RecordedRequest> joined; // what joining sent
};

TEST_F(ClientProtocolTest, JoiningWaitsForTheAnswerToARequestThatChangesNothing)
{
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].code, 14u) << "probe index 0, which a new session has already";
    EXPECT_EQ(joined[0].probe, 0u);
    EXPECT_EQ(joined[0].params, (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(joined[0].length, 28u);
}

// A server that closes new connections unanswered: full (every time), or
// ending (it then stops listening, and the library starts a server instead:
// here the program is missing, which it says).
TEST(ClientJoinTest, ConnectionsClosedAtOnceAreToldFromAServerThatEnded)
{
    // One way a server may treat new connections, and what joining must report. A closed count of
    // -1 closes each connection, so three attempts end in a refusal. With 2, the third attempt
    // succeeds. With 1 and then_stop, the port stops listening after one connection, which sends
    // the library on to starting a server.
    struct Case {
        const char *name;
        int closed;
        bool then_stop;
        unsigned char status;
        int connections;
        std::string problem; // with "<port>" for the peer's port
    };
    const std::string full = "the probe server on port <port> closed the connection at once, probably because all "
                             "its RPC sessions are taken";
    const Case cases[] = {
        {"full", -1, false, QVRCLIENT_SERVER_REFUSED, 3, full},
        {"full, then a session free", 2, false, 0, 3, ""},
        {"ending", 1, true, QVRCLIENT_NO_SERVER, 1,
         "the quiverserv program was not found: QUIVERCLIENT_SERVER names '/nonexistent/quiverserv', which is not an "
         "executable file"},
    };
    ::setenv("QUIVERCLIENT_SERVER", "/nonexistent/quiverserv", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRpcPeer peer;
        peer.close_at_once(c.closed, c.then_stop);
        unsigned pid = 0xFFFFFFFF;
        EXPECT_EQ(qvrclient_ConnectToServer(&pid, 0, peer.port()), c.status);
        EXPECT_EQ(pid, 0xFFFFFFFFu);
        EXPECT_EQ(peer.connections(), c.connections);
        // The peer's port is known only at run time, so the expected text carries a placeholder.
        // Texts without one are compared as they stand.
        std::string problem = c.problem;
        if (const std::size_t at = problem.find("<port>"); at != std::string::npos)
            problem.replace(at, 6, std::to_string(peer.port()));
        EXPECT_EQ(qvrclient_ServerProblem(), problem);
        unsigned probe = 0;
        // The join status alone could mislead, so a real request follows: it works after a
        // successful join and otherwise reports that there is no connection.
        EXPECT_EQ(qvrclient_ProbeFindFirst(&probe), c.status == 0 ? 0 : QVRCLIENT_NOT_CONNECTED);
        // Closes the connection before the peer leaves scope, as its destructor waits for the
        // connection being served.
        qvrclient_DisconnectFromServer();
    }
    ::unsetenv("QUIVERCLIENT_SERVER");
}

// One row of the table below: the call, the code, probe and parameter words it must send, the
// reply the peer gives, and an optional check of what the call stored.
struct EntryCase {
    const char *name;
    std::function<unsigned char()> invoke;
    std::uint32_t code;
    std::uint32_t probe;
    std::array<std::uint32_t, 4> params;
    ScriptedReply reply;
    std::function<void()> check;
};

// Outputs live at file level so that the table's lambdas can reach them without captures. They
// keep their values from row to row, so a row that passes one of them in as an argument value sets
// it first.
unsigned out1 = 0, out2 = 0;
unsigned char byte_out = 0;
unsigned vars[4] = {};
char text[QVRCLIENT_SCRIPT_OUTPUT_SIZE];
unsigned char info[QVRCLIENT_PROBE_INFO_SIZE];
unsigned char diagnostics[QVRCLIENT_DIAGNOSTICS_SIZE];
unsigned words[4] = {};

TEST_F(ClientProtocolTest, EachEntryPointSendsItsRequestAndReadsItsResults)
{
    // Probe 2 is connected here, so rows that name no probe of their own expect 2 in the probe
    // word.
    connect_core();
    // Row order matters: DisconnectProbeCore comes last because earlier rows need the connection.
    // Replies place values in particular result words, so {0, {0, 0, 3}} means status 0 and 3 in
    // the third result. That also shows a call reading the wrong word, since the others are 0.
    const std::vector<EntryCase> cases = {
        {"SetProbeIndex", [] { return qvrclient_SetProbeIndex(2); }, 14, 2, {}, {}, {}},
        {"SetCoreIndex", [] { return qvrclient_SetCoreIndex(1); }, 15, 1, {}, {}, {}},
        {"ProbeFindFirst",
         [] { return qvrclient_ProbeFindFirst(&out1); },
         33,
         0,
         {},
         {0, {4}},
         [] { EXPECT_EQ(out1, 4u); }},
        {"GetWireProtocol",
         [] { return qvrclient_GetWireProtocol(1, &byte_out); },
         45,
         2,
         {},
         {0, {0, 2}},
         [] { EXPECT_EQ(byte_out, 2); }},
        {"WireSWDConnect",
         [] { return qvrclient_WireSWDConnect(1, 1, 0, 0, &out1); },
         47,
         2,
         {1, 0, 0, 0},
         {0, {0x2BA01477}},
         [] { EXPECT_EQ(out1, 0x2BA01477u); }},
        {"TAPReadIDCode",
         [] { return qvrclient_TAPReadIDCode(&out1); },
         12,
         2,
         {0, 0, 0, 0},
         {0, {0, 0, 0x0BB11477}},
         [] { EXPECT_EQ(out1, 0x0BB11477u); }},
        {"ClearErrors",
         [] { return qvrclient_ClearErrors(1, &out1, &out2); },
         1,
         2,
         {},
         {0, {0, 0, 0xF0000022, 0xF0000000}},
         [] {
             EXPECT_EQ(out1, 0xF0000022u);
             EXPECT_EQ(out2, 0xF0000000u);
         }},
        {"QueueReadDPAP", [] { return qvrclient_QueueReadDPAP(1, 0x0F); }, 4, 2, {0, 0x0F, 0, 0}, {}, {}},
        {"QueueWriteDPAP", [] { return qvrclient_QueueWriteDPAP(1, 0x08, 0xF0); }, 5, 2, {0, 0x08, 0xF0, 0}, {}, {}},
        {"GetNumReads",
         [] { return qvrclient_GetNumReads(1, &out1); },
         6,
         2,
         {},
         {0, {0, 0, 3}},
         [] { EXPECT_EQ(out1, 3u); }},
        {"GetNumWrites",
         [] { return qvrclient_GetNumWrites(1, &out1); },
         7,
         2,
         {},
         {0, {0, 0, 5}},
         [] { EXPECT_EQ(out1, 5u); }},
        {"CancelTransfers", [] { return qvrclient_CancelTransfers(1); }, 8, 2, {}, {}, {}},
        {"StartTransfers",
         [] { return qvrclient_StartTransfers(1, words, 4, &out1); },
         9,
         2,
         {1, 0, 0, 0},
         {0, {0, 0, 0, 0, 2}, words_payload({0x11, 0x22})},
         [] {
             // The fifth result is the number of values and the payload holds them. The caller has
             // room for 4 but only 2 arrive.
             EXPECT_EQ(out1, 2u);
             EXPECT_EQ(words[0], 0x11u);
             EXPECT_EQ(words[1], 0x22u);
         }},
        {"LockServer", [] { return qvrclient_LockServer(1); }, 43, 2, {}, {}, {}},
        {"UnlockServer", [] { return qvrclient_UnlockServer(1); }, 44, 2, {}, {}, {}},
        {"WireGetSpeed",
         [] { return qvrclient_WireGetSpeed(1, &out1); },
         16,
         2,
         {},
         {0, {1000000}},
         [] { EXPECT_EQ(out1, 1000000u); }},
        {"WireSetSpeed", [] { return qvrclient_WireSetSpeed(1, 4000000); }, 17, 2, {4000000, 0, 0, 0}, {}, {}},
        {"WireTimedReset",
         [] { return qvrclient_WireTimedReset(1, 50, &byte_out); },
         18,
         2,
         {50, 0, 0, 0},
         {0, {1}},
         [] { EXPECT_EQ(byte_out, 1); }},
        {"ProbeReadDiagnostics",
         [] { return qvrclient_ProbeReadDiagnostics(3, diagnostics); },
         34,
         3,
         {},
         {0, {}, std::vector<std::uint8_t>(44, 0xAB)},
         [] {
             // The reply carries 44 bytes, and the first 40 are compared.
             EXPECT_EQ(std::vector<std::uint8_t>(diagnostics, diagnostics + 40), std::vector<std::uint8_t>(40, 0xAB));
         }},
        {"ProbeInfo",
         [] { return qvrclient_ProbeInfo(3, 0xF0, info); },
         54,
         3,
         {0xF0, 0, 0, 0},
         {0, {0, 0, 3}, {0, 1, 0x13, 0xEE}},
         [] {
             // The third result says 3 bytes count, though the payload has 4. The extra 0xEE must
             // not reach info[3], which starts at 0.
             EXPECT_EQ(info[1], 1);
             EXPECT_EQ(info[2], 0x13);
             EXPECT_EQ(info[3], 0) << "bytes beyond the count are not taken";
         }},
        {"WireBootConfig",
         [] {
             // This byte travels both ways: it goes out as the second parameter and is overwritten
             // by the first result. It is set here because earlier rows leave other values in it.
             byte_out = 0x21;
             return qvrclient_WireBootConfig(3, 1, &byte_out);
         },
         65,
         3,
         {1, 0x21, 0, 0},
         {0, {0x21}},
         [] { EXPECT_EQ(byte_out, 0x21); }},
        {"DebugMailboxRequest",
         [] {
             // An input despite being passed by address: its value 2 goes out as the first
             // parameter, ahead of the 7, and the answer arrives in out2.
             out1 = 2;
             return qvrclient_DebugMailboxRequest(3, 7, &out1, &out2);
         },
         62,
         3,
         {2, 7, 0, 0},
         {0, {0x5A}},
         [] { EXPECT_EQ(out2, 0x5Au); }},
        {"CMDwtRequest", [] { return qvrclient_CMDwtRequest(3, 1, 2); }, 28, 3, {1, 2, 0, 0}, {}, {}},
        {"CMDwtRelease", [] { return qvrclient_CMDwtRelease(3, 1, 2); }, 29, 3, {1, 2, 0, 0}, {}, {}},
        {"SWV_Transport", [] { return qvrclient_SWV_Transport(3, 1); }, 48, 3, {0, 0, 1, 0}, {}, {}},
        {"SWV_Mode", [] { return qvrclient_SWV_Mode(3, 1); }, 49, 3, {0, 0, 1, 0}, {}, {}},
        {"SWV_Control", [] { return qvrclient_SWV_Control(3, 1); }, 51, 3, {0, 0, 1, 0}, {}, {}},
        {"SWV_Baudrate",
         [] { return qvrclient_SWV_Baudrate(3, 2000000, &out1); },
         50,
         3,
         {0, 0, 2000000, 0},
         {0, {0, 0, 0, 1875000}},
         [] { EXPECT_EQ(out1, 1875000u); }},
        {"GetNumDevices",
         [] { return qvrclient_GetNumDevices(&out1); },
         60,
         0,
         {},
         {0, {2}},
         [] { EXPECT_EQ(out1, 2u); }},
        {"ScriptLoadRun",
         [] {
             // The four variables do not travel together: the first goes in the probe word and the
             // other three in the parameters. They come back in the first four results, so 1, 2,
             // 3, 4 become 5, 6, 7, 8.
             vars[0] = 1, vars[1] = 2, vars[2] = 3, vars[3] = 4;
             return qvrclient_ScriptLoadRunWithVarsToStringBuffer(nullptr, text, "/s/a.scp", &vars[0], &vars[1],
                                                                  &vars[2], &vars[3]);
         },
         32,
         1,
         {2, 3, 4, 0},
         {0, {5, 6, 7, 8}, {'o', 'k', '\n', 0}},
         [] {
             EXPECT_STREQ(text, "ok\n");
             EXPECT_EQ(vars[0], 5u);
             EXPECT_EQ(vars[3], 8u);
         }},
        {"DisconnectProbeCore", [] { return qvrclient_DisconnectProbeCore(); }, 27, 0, {}, {162}, {}},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        peer.clear();
        peer.respond_with([&](const RecordedRequest &) { return c.reply; });
        // The reply's status is handed back unchanged, including the 162 of the last row.
        EXPECT_EQ(c.invoke(), c.reply.status);
        const std::vector<RecordedRequest> sent = peer.requests();
        // Asserted rather than expected, because the lines below index the first request.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, c.code);
        EXPECT_EQ(sent[0].probe, c.probe);
        EXPECT_EQ(sent[0].params, c.params);
        if (c.check)
            c.check();
    }
    peer.clear();
    EXPECT_EQ(peer.requests().size(), 0u);
}

// Neither call needs a connected core. The script call sends two names, each ended by a zero byte:
// 6 + 1 + 7 + 1 = 15 bytes. The explicit 15 in the comparison is needed because a plain C string
// would end after in.txt.
TEST_F(ClientProtocolTest, RequestPayloadsCarryNamesAndSerials)
{
    vars[0] = vars[1] = vars[2] = vars[3] = 0;
    qvrclient_ScriptLoadRunWithVarsToStringBuffer("in.txt", text, "run.scp", &vars[0], &vars[1], &vars[2], &vars[3]);
    unsigned probe = 99;
    peer.respond_with([](const RecordedRequest &) { return ScriptedReply{0, {5}}; });
    ASSERT_EQ(qvrclient_FindProbeIndexBySerial(&probe, "S\xC3\x84-\xF0\x9F\x98\x80"), 0); // "SÄ-😀"
    EXPECT_EQ(probe, 5u);
    const std::vector<RecordedRequest> sent = peer.requests();
    ASSERT_EQ(sent.size(), 2u);
    const std::string names(sent[0].payload.begin(), sent[0].payload.end());
    EXPECT_EQ(names, std::string("in.txt\0run.scp\0", 15));
    EXPECT_EQ(sent[0].length, 28u + 15u);
    EXPECT_EQ(sent[1].code, 61u);
    // The UTF-8 serial goes out as UTF-16, low byte first, with a two-byte terminator. The last
    // character, U+1F600, lies above 0xFFFF and becomes the surrogate pair D83D DE00, sent as 3D
    // D8 00 DE.
    EXPECT_EQ(sent[1].payload, (std::vector<std::uint8_t>{'S', 0, 0xC4, 0, '-', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
}

TEST_F(ClientProtocolTest, ConnectingToProbeZeroAsksForTheFirstProbesIndex)
{
    // Only request 33 is answered with 3. The connect request itself still carries probe 0, so the
    // 3 seen in the later request can come only from that second answer.
    peer.respond_with([](const RecordedRequest &r) { return ScriptedReply{0, {r.code == 33 ? 3u : 0u}}; });
    ASSERT_EQ(qvrclient_ConnectProbeCore(0, 0, 0, 0x8000), 0);
    EXPECT_NE(qvrclient_IsOpened(1), 0);
    unsigned char type = 0;
    ASSERT_EQ(qvrclient_GetWireProtocol(1, &type), 0);
    const std::vector<RecordedRequest> sent = peer.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].code, 26u);
    EXPECT_EQ(sent[0].probe, 0u);
    EXPECT_EQ(sent[1].code, 33u);
    EXPECT_EQ(sent[2].code, 45u);
    EXPECT_EQ(sent[2].probe, 3u) << "later requests name the probe the server took";
}

TEST_F(ClientProtocolTest, CoreRefusedIsToldApartAndNothingIsKept)
{
    // Both statuses are returned as they came and leave no open connection behind.
    for (std::uint32_t status : {163u, 178u}) {
        peer.respond_with([=](const RecordedRequest &) { return ScriptedReply{status}; });
        EXPECT_EQ(qvrclient_ConnectProbeCore(1, 0, 0, 0x8000), status);
        EXPECT_EQ(qvrclient_IsOpened(1), 0);
    }
    // A nonzero status does not by itself mean that the connect failed: 176 is returned too, yet
    // the connection stays open.
    peer.respond_with([](const RecordedRequest &) { return ScriptedReply{176}; });
    EXPECT_EQ(qvrclient_ConnectProbeCore(1, 0, 0, 0x8000), 176);
    EXPECT_NE(qvrclient_IsOpened(1), 0) << "176 keeps the connection";
}

// Compare the table test, where TAPReadIDCode and QueueReadDPAP send 0 in the first parameter.
// After a JTAG connect the same calls send 1, the core that connect_core chose.
TEST_F(ClientProtocolTest, UnderJtagTheTapWordIsTheCore)
{
    connect_core();
    ASSERT_EQ(qvrclient_WireJTAGConnect(1, 1), 0);
    unsigned id = 0;
    ASSERT_EQ(qvrclient_TAPReadIDCode(&id), 0);
    ASSERT_EQ(qvrclient_QueueReadDPAP(1, 0x02), 0);
    const std::vector<RecordedRequest> sent = peer.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].code, 46u);
    EXPECT_EQ(sent[0].params[0], 1u);
    EXPECT_EQ(sent[1].params[0], 1u);
    EXPECT_EQ(sent[2].params[0], 1u);
}

// A failed or oversized reply still has to be read to its end, or its remaining bytes would be
// taken for the start of the next reply. Each odd reply is therefore followed by TAPReadIDCode,
// which gets 0x12345678 only if the stream is still in step.
TEST_F(ClientProtocolTest, ReplyLengthsAreFollowedWhateverTheStatus)
{
    connect_core();
    peer.respond_with([](const RecordedRequest &r) {
        switch (r.code) {
        case 2:
            return ScriptedReply{162, {}, std::vector<std::uint8_t>(16, 0)}; // 28 + 4n even on failure
        case 9:
            return ScriptedReply{0, {0, 0, 0, 0, 3}, words_payload({7, 8, 9})};
        case 41:
            return ScriptedReply{163, {}, {0x55}}; // 29 bytes
        default:
            return ScriptedReply{0, {0, 0, 0x12345678}};
        }
    });
    unsigned values[4] = {1, 1, 1, 1};
    EXPECT_EQ(qvrclient_RepeatReadDPAP(1, 4, 0x0F, values), 162);
    unsigned id = 0;
    ASSERT_EQ(qvrclient_TAPReadIDCode(&id), 0);
    EXPECT_EQ(id, 0x12345678u);

    unsigned results[2] = {};
    unsigned done = 0;
    // Three values arrive for a buffer of two. The first two are stored and counted, the call
    // reports the size error, and the third must still be taken off the stream.
    EXPECT_EQ(qvrclient_StartTransfers(1, results, 2, &done), QVRCLIENT_INVALID_BUFFER_SIZE)
        << "three results do not fit two words";
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(results[1], 8u);
    ASSERT_EQ(qvrclient_TAPReadIDCode(&id), 0);

    // Starts with text in it to show that a failed call empties the buffer and does not copy the
    // reply's 0x55.
    char description[QVRCLIENT_DESCRIPTION_SIZE] = "old";
    EXPECT_EQ(qvrclient_ProbeDescription(9, description), 163);
    EXPECT_STREQ(description, "");
    // Reset because it already holds the expected value from the earlier reads.
    id = 0;
    ASSERT_EQ(qvrclient_TAPReadIDCode(&id), 0);
    EXPECT_EQ(id, 0x12345678u);
}

TEST_F(ClientProtocolTest, LongTextsAreCutToTheCallersBuffer)
{
    // Both texts are longer than the caller's buffer and have no zero byte, so the library has to
    // cut them and add the terminator itself.
    peer.respond_with([](const RecordedRequest &r) {
        std::vector<std::uint8_t> payload(r.code == 32 ? 17000 : 3000, 'x'); // no terminator at all
        return ScriptedReply{0, {}, payload};
    });
    // The call takes no buffer size and relies on the fixed constant. The 16 extra bytes of # show
    // a write past that size: the text may fill SIZE - 1 characters plus the terminator, and the
    // next byte must still be #.
    std::vector<char> output(QVRCLIENT_SCRIPT_OUTPUT_SIZE + 16, '#');
    ASSERT_EQ(qvrclient_ScriptLoadRunWithVarsToStringBuffer("", output.data(), "a", nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(std::strlen(output.data()), QVRCLIENT_SCRIPT_OUTPUT_SIZE - 1u);
    EXPECT_EQ(output[QVRCLIENT_SCRIPT_OUTPUT_SIZE], '#');

    std::vector<char> description(QVRCLIENT_DESCRIPTION_SIZE + 16, '#');
    ASSERT_EQ(qvrclient_ProbeDescription(1, description.data()), 0);
    EXPECT_EQ(std::strlen(description.data()), QVRCLIENT_DESCRIPTION_SIZE - 1u);
    EXPECT_EQ(description[QVRCLIENT_DESCRIPTION_SIZE], '#');
}

TEST_F(ClientProtocolTest, RepeatRunsAboveOneReplyAreSplit)
{
    connect_core();
    peer.respond_with([](const RecordedRequest &r) {
        std::vector<std::uint8_t> payload;
        // Word i of a run of n words is n + i, so each value tells which run it came from. The
        // first run gives 4096 to 8191, and the second starts again at 904.
        if (r.code == 2)
            for (std::uint32_t i = 0; i < r.params[1]; ++i)
                for (int b = 0; b < 4; ++b)
                    payload.push_back(static_cast<std::uint8_t>((r.params[1] + i) >> (8 * b)));
        return ScriptedReply{0, {}, payload};
    });
    std::vector<unsigned> values(5000, 0);
    // 5000 words are split into 4096 + 904. A full run is 4 x 4096 = 16384 bytes, which is also
    // the largest request payload the fake peer accepts.
    ASSERT_EQ(qvrclient_RepeatReadDPAP(1, 5000, 0x0F, values.data()), 0);
    EXPECT_EQ(values[0], 4096u);
    EXPECT_EQ(values[4095], 4096u + 4095u);
    EXPECT_EQ(values[4096], 904u);
    ASSERT_EQ(qvrclient_RepeatWriteDPAP(1, 5000, 0x0D, values.data()), 0);
    const std::vector<RecordedRequest> sent = peer.requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].params[1], 4096u);
    EXPECT_EQ(sent[1].params[1], 904u);
    EXPECT_EQ(sent[2].code, 3u);
    EXPECT_EQ(sent[2].payload.size(), 4u * 4096u);
    EXPECT_EQ(sent[3].payload.size(), 4u * 904u);
    // The second write has to continue at values[4096], which holds 904 = 0x388, so its first byte
    // is 0x88. Starting again at values[0] would send 0x00.
    EXPECT_EQ(sent[3].payload[0], 904 & 0xFF);
}

TEST_F(ClientProtocolTest, ReadsBeyondOneReplyAreRefusedBeforeTheyAreQueued)
{
    connect_core();
    for (int i = 0; i < QVRCLIENT_MAX_QUEUED_READS; ++i)
        ASSERT_EQ(qvrclient_QueueReadDPAP(1, 0x0F), 0) << i;
    // Refused by the library itself: the request count below stays at the limit, so this call sent
    // nothing.
    EXPECT_EQ(qvrclient_QueueReadDPAP(1, 0x0F), QVRCLIENT_INVALID_BUFFER_SIZE);
    EXPECT_EQ(peer.requests().size(), static_cast<std::size_t>(QVRCLIENT_MAX_QUEUED_READS));
    unsigned done = 0;
    // Starting the transfers resets the count of queued reads. No buffer is needed here because
    // the default reply reports zero results.
    ASSERT_EQ(qvrclient_StartTransfers(1, nullptr, 0, &done), 0);
    EXPECT_EQ(qvrclient_QueueReadDPAP(1, 0x0F), 0) << "a started queue is empty again";
}

TEST_F(ClientProtocolTest, PropertiesHaveNoRequest)
{
    EXPECT_EQ(qvrclient_SetProperty(1, 1, 0), QVRCLIENT_NOT_SUPPORTED);
    EXPECT_TRUE(peer.requests().empty());
}

// The claimed length of 0x7FFFFFFF must be rejected and not waited for. The stream cannot be
// followed after that, so the library drops the connection and the second call finds none.
TEST_F(ClientProtocolTest, AMalformedReplyEndsTheConnection)
{
    peer.respond_with([](const RecordedRequest &) {
        ScriptedReply reply;
        reply.length_override = 0x7FFFFFFF;
        return reply;
    });
    unsigned probe = 0;
    EXPECT_EQ(qvrclient_ProbeFindFirst(&probe), QVRCLIENT_TRANSFER_ERROR);
    EXPECT_EQ(qvrclient_ProbeFindFirst(&probe), QVRCLIENT_NOT_CONNECTED);
}

TEST(ClientWithoutServerTest, CallsBeforeAConnectionSayNotConnected)
{
    // This test has no fixture, so it first drops any connection. That keeps its result
    // independent of what ran before.
    qvrclient_DisconnectFromServer();
    unsigned probe = 0;
    EXPECT_EQ(qvrclient_ProbeFindFirst(&probe), QVRCLIENT_NOT_CONNECTED);
    EXPECT_EQ(qvrclient_IsOpened(1), 0);
    unsigned pid = 0;
    // 70000 does not fit a 16-bit port number and is reported as a bad parameter.
    EXPECT_EQ(qvrclient_ConnectToServer(&pid, 0, 70000), QVRCLIENT_INVALID_PARAMETER);
}

} // namespace
