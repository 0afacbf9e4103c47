// The RPC service of the real program, without probe drivers.
#include "running_server.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quiver::test;
using namespace std::chrono_literals;

namespace {

// Values of the status word in a reply. In these tests 160 answers a search or a connect without a
// probe, 162 a release with nothing open, 163 an index that no probe has and 174 an access to a
// probe that is not connected.
constexpr std::uint32_t kProbeNotFound = 160;
constexpr std::uint32_t kProbeNotOpen = 162;
constexpr std::uint32_t kInvalidProbeIndex = 163;
constexpr std::uint32_t kProbeNotConnected = 174;
constexpr std::uint32_t kScriptFileNotOpened = 144;

class RpcServiceTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so each has its own server process. Tests here
    // fill all the session slots, ask for termination or stop the server, which would upset others
    // on a shared one.
    RunningServer server;
};

TEST_F(RpcServiceTest, SelectedProbeIsFoundFirstWithoutEnumerating)
{
    RpcClient client = server.client();
    std::optional<RpcReply> reply = client.call(33);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kProbeNotFound);
    EXPECT_EQ(reply->length, 28u);

    // Code 14 selects a probe by its number and 33 then reports it as the first found, though no
    // probe is attached. Many tests below use this pair to check that a session still works and
    // remembers its own number.
    ASSERT_TRUE(client.call(14, 2));
    reply = client.call(33);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->results[0], 2u);
    // 28 bytes is a reply without payload; whatever a reply carries is added to that in its length
    // word.
    EXPECT_EQ(reply->length, 28u);
}

TEST_F(RpcServiceTest, ProbeOperationsAnswerNoProbeWithTheirReplyShapes)
{
    RpcClient client = server.client();

    // A failed repeat read keeps its full size: 28 + 4 words of 4 bytes = 44, with the data all
    // zero.
    std::optional<RpcReply> reply = client.call(2, 1, {0, 4, 15, 0}); // repeat read of 4 words
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kProbeNotConnected);
    EXPECT_EQ(reply->length, 44u);
    EXPECT_EQ(reply->payload, std::vector<std::uint8_t>(16, 0));

    // Unlike the repeat read, a failed block read sends no data: 64 bytes were asked for, yet the
    // length stays 28 and the byte count in results[4] is 0.
    reply = client.call(39, 1, {0, 0x20000000, 64, 0}); // failed block read
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kProbeNotConnected);
    EXPECT_EQ(reply->length, 28u);
    EXPECT_EQ(reply->results[4], 0u);

    reply = client.call(41, 5); // description of an index no probe has
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kInvalidProbeIndex);
    // 28 plus a single byte of payload.
    EXPECT_EQ(reply->length, 29u);

    reply = client.call(34, 1); // diagnostics are always 44 bytes
    ASSERT_TRUE(reply);
    // 28 + 44 = 72. The status is left unchecked, as only the shape matters here.
    EXPECT_EQ(reply->length, 72u);

    reply = client.call(23, 9, {0, 0x1000, 0, 0});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kInvalidProbeIndex);

    reply = client.call(26, 0, {0xFFFFFFFF, 0, 0, 0});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kProbeNotFound);

    reply = client.call(60);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->results[0], 0u);
    EXPECT_EQ(reply->length, 28u);
}

TEST_F(RpcServiceTest, TerminateRequestAnswersSuccessWithZeroResults)
{
    RpcClient client = server.client();
    ASSERT_TRUE(client.call(41, 5)); // leaves a non-zero status behind
    std::optional<RpcReply> reply = client.call(255);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->results, (std::array<std::uint32_t, 5>{}));
    EXPECT_EQ(reply->length, 28u);
}

TEST_F(RpcServiceTest, CaptureFileIsReadBackAndStartsAgainAfterAShortRead)
{
    // The capture file lies in the server's folder itself, not in Scripts.
    server.folder.write("swvdata.bin", "0123456789");
    RpcClient client = server.client();
    std::optional<RpcReply> reply = client.call(30, 0, {0, 0, 4, 0});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->results[4], 4u);
    EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), "0123");
    // The session keeps its place in the file, so this read starts at the fifth byte. Only 6 of
    // the 100 bytes asked for are left, and such a short read sends the place back to the start,
    // which is why the next read gives "012".
    reply = client.call(30, 0, {0, 0, 100, 0});
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), "456789");
    reply = client.call(30, 0, {0, 0, 3, 0});
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), "012");
}

TEST_F(RpcServiceTest, ScriptRunWithMissingFileAnswers144AndItsMessage)
{
    RpcClient client = server.client();
    RpcRequest request{32, 7, {8, 9, 10, 0}, {}};
    // Two names, each ended by a zero byte: the first is empty, the second is the script. The
    // length must be given, because the leading zero would otherwise end the string at once: 1 +
    // 11 + 1 = 13.
    const std::string names = std::string("\0missing.scr\0", 13);
    request.payload.assign(names.begin(), names.end());
    std::optional<RpcReply> reply = client.call(request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kScriptFileNotOpened);
    // The request's words come back even though no script ran: 7 is the probe word and 10 the
    // third argument, which moves to results[3] because the probe word takes the first place.
    EXPECT_EQ(reply->results[0], 7u);
    EXPECT_EQ(reply->results[3], 10u);
    const std::string text = "Error: Could not open script file ('missing.scr')\n";
    EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), text + '\0');
}

TEST_F(RpcServiceTest, HeaderSplitAcrossSegmentsIsOneRequest)
{
    RpcClient client = server.client();
    ASSERT_TRUE(client.call(14, 3));
    const std::vector<std::uint8_t> bytes = RpcClient::encode(RpcRequest{33, 0, {}, {}});
    // Both cuts fall inside a 4-byte word of the 28-byte header, in the second and in the fifth.
    for (std::size_t cut : {5u, 17u}) {
        ASSERT_TRUE(client.sendRaw({bytes.begin(), bytes.begin() + cut}));
        // Shows that half a header is not answered, and also keeps the two parts apart: sent back
        // to back, TCP could deliver them as one piece.
        EXPECT_TRUE(client.silentFor(100ms));
        ASSERT_TRUE(client.sendRaw({bytes.begin() + cut, bytes.end()}));
        std::optional<RpcReply> reply = client.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->results[0], 3u);
    }
}

TEST_F(RpcServiceTest, BytesBeyondTheLengthWordAreDroppedAndTheNextRequestIsAnsweredRight)
{
    RpcClient client = server.client();
    ASSERT_TRUE(client.call(14, 3));
    // 5 bytes are a part of a header, 28 a whole request, and 100 a whole request followed by 72
    // bytes of filler.
    for (const std::size_t surplus : {std::size_t{5}, std::size_t{28}, std::size_t{100}}) {
        std::vector<std::uint8_t> bytes = RpcClient::encode(RpcRequest{33, 0, {}, {}});
        // Surplus that would read as the start of a request, or as a whole one.
        const std::vector<std::uint8_t> whole = RpcClient::encode(RpcRequest{14, 9, {}, {}});
        for (std::size_t i = 0; i < surplus; ++i)
            bytes.push_back(i < whole.size() ? whole[i] : static_cast<std::uint8_t>(i));
        // Request and surplus go out in one send, so that the surplus is normally there when the
        // server reads the request. The length word still covers the request alone.
        ASSERT_TRUE(client.sendRaw(bytes));
        std::optional<RpcReply> reply = client.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 0u);
        EXPECT_EQ(reply->results[0], 3u) << surplus;
        EXPECT_TRUE(client.silentFor(50ms)) << "the surplus got a reply of its own: " << surplus;

        // If the surplus had been run as a request, 9 would now be selected instead of 3; if a
        // part of it were left in the stream, this request would be read from the wrong byte.
        reply = client.call(33);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 0u) << surplus;
        EXPECT_EQ(reply->results[0], 3u) << surplus;
    }
}

// Counts and lengths that do not fit the request or the reply get a status.
struct BadRequestCase {
    const char *name;
    RpcRequest request;
};

// gtest finds this by the type's namespace and prints the case's name in its messages instead of
// the bytes of the struct.
void PrintTo(const BadRequestCase &c, std::ostream *os)
{
    *os << c.name;
}

class RpcBadRequestTest : public ::testing::TestWithParam<BadRequestCase>
{
protected:
    // One server serves all the cases, each with a connection of its own. A bad request that
    // brought the process down would therefore also fail the cases after it.
    static RunningServer *server;
    static void SetUpTestSuite() { server = new RunningServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
};
RunningServer *RpcBadRequestTest::server = nullptr;

TEST_P(RpcBadRequestTest, GetsAStatusAndTheSessionGoesOn)
{
    RpcClient client = server->client();
    std::optional<RpcReply> reply = client.call(GetParam().request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kStatusBadRequest);
    EXPECT_EQ(reply->length, 28u);
    // The results are zero, not the arguments sent back, even when the request had some.
    EXPECT_EQ(reply->results, (std::array<std::uint32_t, 5>{}));

    // A select and a find on the same connection show that the rejected request's payload was
    // consumed and the session still reads from the right place.
    ASSERT_TRUE(client.call(14, 4));
    reply = client.call(33);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->results[0], 4u);
}

// The filler byte is not zero, which the two cases about missing terminators rely on.
std::vector<std::uint8_t> bytes(std::size_t count)
{
    return std::vector<std::uint8_t>(count, 0x5A);
}

// Most cases sit just past a limit: 4097 words are 16388 bytes and 16385 is one byte more than
// 16384, while 3 words need 12 bytes where 8 were sent. 0x40000001 words are 0x100000004 bytes,
// which wraps to 4 in 32 bits and would seem to fit the 8 bytes, so the size check must not
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Requests, RpcBadRequestTest,
    ::testing::Values(BadRequestCase{"RepeatReadBeyondReply", {2, 1, {0, 4097, 15, 0}, {}}},
                      BadRequestCase{"RepeatWriteBeyondPayload", {3, 1, {0, 3, 13, 0}, bytes(8)}},
                      BadRequestCase{"RepeatWriteHugeCount", {3, 1, {0, 0x40000001, 13, 0}, bytes(8)}},
                      BadRequestCase{"BlockReadBeyondReply", {39, 1, {0, 0, 16385, 0}, {}}},
                      BadRequestCase{"BlockWriteBeyondPayload", {40, 1, {0, 0, 100, 0}, bytes(99)}},
                      BadRequestCase{"SwoDataBeyondReply", {53, 1, {0, 0, 0, 16381}, {}}},
                      BadRequestCase{"ScriptNamesWithoutTerminators", {32, 0, {}, bytes(40)}},
                      BadRequestCase{"SerialWithoutTerminator", {61, 0, {}, bytes(10)}},
                      BadRequestCase{"CodeWithoutHandler", {13, 0, {}, {}}}, BadRequestCase{"CodeZero", {0, 0, {}, {}}},
                      BadRequestCase{"CodeAbove255", {256, 0, {}, {}}}),
    [](const ::testing::TestParamInfo<BadRequestCase> &info) { return std::string(info.param.name); });

TEST_F(RpcServiceTest, MalformedHeaderLengthsGetAStatusWhileOthersAreServed)
{
    RpcClient bystander = server.client();
    RpcClient client = server.client();

    // Shorter than a header: answered, and the session goes on.
    std::vector<std::uint8_t> request = RpcClient::encode(RpcRequest{33, 0, {}, {}});
    // Byte 24 is the low byte of the length word, the last in the header and little-endian. The
    // claimed 4 is less than the 28 bytes of the header itself.
    request[24] = 4;
    ASSERT_TRUE(client.sendRaw(request));
    std::optional<RpcReply> reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kStatusBadRequest);
    ASSERT_TRUE(client.call(33));

    // Longer than any request: answered, then the connection ends.
    request[24] = 0xFF;
    // With the two upper bytes zero the length now claims 65535. The server still answers, but
    // does not go on reading a stream whose next request it could not find.
    request[25] = 0xFF;
    ASSERT_TRUE(client.sendRaw(request));
    reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kStatusBadRequest);
    EXPECT_TRUE(client.closedByServer());

    ASSERT_TRUE(bystander.call(14, 6));
    reply = bystander.call(33);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->results[0], 6u);
}

TEST_F(RpcServiceTest, TwentyFirstConnectionIsClosed)
{
    std::vector<RpcClient> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(server.client());
        // The answered call makes sure that this session holds its slot before the next client
        // comes, since a connect can succeed before the server accepts it.
        ASSERT_TRUE(clients.back().call(33)) << "client " << i;
    }
    // The connection is made at first and then closed by the server, so the refusal shows as an
    // end of the stream and not as a failed connect.
    RpcClient extra = server.client();
    EXPECT_TRUE(extra.closedByServer());
    EXPECT_TRUE(server.process->running());
    // The text stops at the colon because the client's port differs from run to run.
    EXPECT_NE(server.process->standardOutput().find("server: Cannot accept connection from 127.0.0.1:"),
              std::string::npos);

    clients.pop_back(); // a slot frees up
    RpcClient replacement = server.client();
    std::optional<RpcReply> reply;
    // The server may notice the closed client only after the replacement has come, and then turns
    // that one away as well. A refused connection stays dead, so each new attempt needs a new
    // client, with 20 ms between them and 50 attempts at most.
    for (int attempt = 0; attempt < 50 && !reply; ++attempt) {
        reply = replacement.call(33);
        if (!reply) {
            std::this_thread::sleep_for(20ms);
            replacement = server.client();
        }
    }
    EXPECT_TRUE(reply);
}

TEST_F(RpcServiceTest, ExclusiveLockHoldsOtherClientsUntilReleased)
{
    RpcClient owner = server.client();
    RpcClient other = server.client();
    // Code 43 takes the lock and 44 gives it back.
    ASSERT_TRUE(owner.call(43));

    // Sent raw, because the reply is held back for as long as the other session has the lock.
    ASSERT_TRUE(other.sendRaw(RpcClient::encode(RpcRequest{14, 5, {}, {}})));
    EXPECT_TRUE(other.silentFor(300ms));
    ASSERT_TRUE(owner.call(33)); // the owner goes on without waiting
    EXPECT_TRUE(other.silentFor(100ms));

    std::optional<RpcReply> reply = owner.call(44);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u);
    // The held request was kept and not dropped: its answer arrives after the release without
    // being sent again.
    EXPECT_TRUE(other.readReply());

    // An owner that disconnects releases the lock too.
    ASSERT_TRUE(owner.call(43));
    ASSERT_TRUE(other.sendRaw(RpcClient::encode(RpcRequest{33, 0, {}, {}})));
    EXPECT_TRUE(other.silentFor(200ms));
    owner.close();
    reply = other.readReply();
    ASSERT_TRUE(reply);
    // 5 is the number selected by the request that was held during the first lock, so that request
    // really took effect.
    EXPECT_EQ(reply->results[0], 5u);
}

TEST_F(RpcServiceTest, ReleaseThatClosesTheProbeStopsOnlyAfterTerminateOrWhenAlone)
{
    RpcClient first = server.client();
    RpcClient second = server.client();
    ASSERT_TRUE(first.call(33));
    ASSERT_TRUE(second.call(33));

    // Another session is open and no termination was asked for: keep serving.
    std::optional<RpcReply> reply = first.call(27);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kProbeNotOpen);
    EXPECT_TRUE(second.call(33));

    // The termination is asked for by one session and acted on at the release by the other, so the
    // request belongs to the whole server and not to a session.
    ASSERT_TRUE(second.call(255));
    reply = first.call(27);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kProbeNotOpen);
    EXPECT_TRUE(first.closedByServer());
    EXPECT_EQ(server.process->waitForExit(5s), 0);
}

TEST(RpcStopTest, ReleaseByTheOnlySessionStopsTheServer)
{
    RunningServer server;
    RpcClient client = server.client();
    // No terminate request is needed here: with no other session open, the release alone ends the
    // process.
    std::optional<RpcReply> reply = client.call(27);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kProbeNotOpen);
    EXPECT_EQ(server.process->waitForExit(5s), 0);
}

TEST(RpcStopTest, ConnectClearsAnEarlierTerminateRequest)
{
    RunningServer server;
    RpcClient first = server.client();
    RpcClient second = server.client();
    // The second session must be established before the release, or the first would be the only
    // one and its release would stop the server in any case.
    ASSERT_TRUE(second.call(33));
    ASSERT_TRUE(first.call(255));
    // Placed between the terminate request and the release, which together would stop the server.
    // Only the reply is checked and not its status, as there is no probe to connect to.
    ASSERT_TRUE(first.call(26, 0, {0, 0, 0, 0}));
    ASSERT_TRUE(first.call(27));
    EXPECT_TRUE(second.call(33));
    EXPECT_TRUE(server.process->running());
}

} // namespace
