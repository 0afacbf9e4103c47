/*
 * Calls the request dispatcher directly, without a socket, and checks the reply header and the
 * bytes it leaves in the payload area. A fake probe service gives fixed answers and records some
 * of its arguments, so a test can compare what was asked with what reached the probe. The fixture
 * keeps server, session and reply across calls, which lets one test connect and then disconnect;
 * each dispatch refills the payload area first. The timed reset test alone runs its request on a
 * second thread, to watch the server lock meanwhile.
 */
#include "probeserver/server/rpc_dispatcher.h"

#include "probeserver/common/no_probe_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace quiver::server;

namespace {

// A probe service with one probe at index 2 whose calls are recorded.
class OneProbeService : public NoProbeService
{
public:
    ProbeResult repeatRead(std::uint32_t, std::uint32_t, std::uint32_t, std::span<std::uint32_t> words) override
    {
        // Fills the whole span with values that show their own index, so a lost or shifted word is
        // noticed.
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = 0x11110000u + static_cast<std::uint32_t>(i);
        return 5; // a wire fault after the words were read
    }
    ProbeResult queuedReads(std::uint32_t, std::uint32_t &count) override
    {
        count = queued;
        return 0;
    }
    ProbeResult startTransfers(std::uint32_t, std::uint32_t core, std::span<std::uint32_t> reads,
                               std::uint32_t &words) override
    {
        startedCore = core;
        // Never writes past the span; the count actually written goes back through words.
        words = std::min<std::uint32_t>(queued, static_cast<std::uint32_t>(reads.size()));
        for (std::uint32_t i = 0; i < words; ++i)
            reads[i] = i;
        return 0;
    }
    ProbeResult wireHoldReset(std::uint32_t, std::uint32_t level, std::uint32_t &readBack) override
    {
        readBack = level;
        // Level 0 counts as pulling the line low, any other level as letting it go.
        lowHolds += level == 0 ? 1 : 0;
        releases += level == 0 ? 0 : 1;
        return 0;
    }
    ProbeResult connectProbeCore(std::uint32_t, std::uint32_t, std::uint8_t) override { return 0; }
    ProbeResult disconnectProbeCore(std::uint32_t probe, std::uint32_t core) override
    {
        releasedProbe = probe;
        releasedCore = core;
        return 0;
    }
    ProbeResult firstProbeIndex(std::uint32_t &probe) override
    {
        probe = 2;
        return 0;
    }
    ProbeResult describe(std::uint32_t probe, ProbeListing &listing) override
    {
        // Any index but 2 fails with 163, which the description test expects to see as the reply
        // status.
        if (probe != 2)
            return 163;
        listing = sample();
        return 0;
    }
    ProbeResult enumerate(std::vector<ProbeListing> &probes) override
    {
        probes = {sample()};
        return 0;
    }
    ProbeResult swoData(std::uint32_t, std::span<std::uint8_t> buffer, SwoDataHeader &header,
                        std::uint32_t &bytes) override
    {
        header = {0x1A, 0x01, 3};
        bytes = 3;
        // The buffer must have room for these three bytes.
        std::memcpy(buffer.data(), "abc", 3);
        return 0;
    }

    static ProbeListing sample()
    {
        ProbeListing listing;
        listing.vendorId = 0xC251;
        listing.productId = 0xF2;
        listing.usagePage = 0xFF00;
        // A negative number, so the enumeration test can check how the sign is carried into the
        // record.
        listing.interfaceNumber = -1;
        listing.manufacturer = u"Maker";
        listing.product = u"CMSIS-DAP Probe";
        listing.serialNumber = u"S123";
        listing.devicePath = "/dev/hidraw3";
        listing.index = 2;
        listing.transportType = 4;
        return listing;
    }

    std::uint32_t queued = 0;
    // Atomic because the test thread polls the counters while the request thread changes them.
    std::atomic<int> lowHolds{0};
    std::atomic<int> releases{0};
    std::uint32_t startedCore = 0;
    // 99 is no index used by the tests, so a disconnect that never reached the service shows up.
    std::uint32_t releasedProbe = 99;
    std::uint32_t releasedCore = 99;
};

class RpcDispatcherTest : public ::testing::Test
{
protected:
    // The slot points into itself, so a copy of it would still refer to the variables of this one.
    RpcDispatcherTest() { slot_.variables = &slot_.ownVariables; }

    RpcDispatchOutcome dispatch(RpcRequestHeader request, std::vector<std::uint8_t> payload = {})
    {
        // Replaces whatever length the test wrote, so the last number in the requests below has no
        // effect.
        request.length = static_cast<std::uint32_t>(kRpcHeaderSize + payload.size());
        // A byte the dispatcher fails to write stays 0xEE and cannot pass for a zero.
        std::fill(replyPayload_.begin(), replyPayload_.end(), std::uint8_t{0xEE});
        return dispatchRpcRequest(server_, session_, request, payload, reply_, replyPayload_);
    }
    // The offset counts bytes, not words: the third word is at 8.
    std::uint32_t word(std::size_t offset) const { return loadLittleEndian32(replyPayload_.data() + offset); }

    // Declaration order matters: server_ is built from probes_ and interpreter_, and session_ from
    // slot_, so these must come first.
    OneProbeService probes_;
    UnknownCommandInterpreter interpreter_;
    ServerContext server_{ServerOptions{}, 0, "quiverserv", probes_, interpreter_};
    ProbeSession slot_;
    RpcSessionState session_{slot_};
    RpcReplyHeader reply_;
    std::array<std::uint8_t, kRpcReplyPayloadArea> replyPayload_{};
};

TEST_F(RpcDispatcherTest, RepeatReadReturnsItsWordsWhateverTheStatus)
{
    dispatch({2, 2, 0, 3, 15, 0, 0});
    EXPECT_EQ(reply_.status, 5u);
    // Three words follow the header although the status is the fault code 5, giving a length of
    // 40.
    EXPECT_EQ(reply_.length, 28u + 12u);
    EXPECT_EQ(word(0), 0x11110000u);
    EXPECT_EQ(word(8), 0x11110002u);
}

TEST_F(RpcDispatcherTest, TimedResetWaitsWithoutTheServerLockAndEndsWithTheServer)
{
    SessionTurns turns(server_, slot_, -1);
    session_.turns = &turns;
    std::thread request([&] {
        // The guard unlocks when the request is done, so the dispatcher has to hold the lock again
        // by the time it returns.
        std::lock_guard guard(server_.lock); // as the session holds it for a request
        dispatch({18, 2, 0xFFFFFFFF, 0, 0, 0, 0});
    });
    for (int i = 0; i < 5000 && probes_.lowHolds.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(probes_.lowHolds.load(), 1);

    // While the line is held low, another session can take the lock.
    bool taken = false;
    // The low level is counted before the dispatcher gives up the lock, so the first tries may
    // fail; the loop allows about five seconds.
    for (int i = 0; i < 5000 && !taken; ++i) {
        taken = server_.lock.try_lock();
        if (!taken)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(taken);
    // Still no release, so the lock was obtained during the wait and not after the request had
    // finished.
    EXPECT_EQ(probes_.releases.load(), 0);
    if (taken)
        server_.lock.unlock();

    server_.stop(); // ends the wait early
    // reply_ is written by the other thread and may be read only after the join.
    request.join();
    EXPECT_EQ(probes_.releases.load(), 1);
    EXPECT_EQ(reply_.status, 0u);
    EXPECT_EQ(reply_.result1, 1u);
}

TEST_F(RpcDispatcherTest, StartTransfersRefusesMoreQueuedReadsThanTheReplyHolds)
{
    // Tests the limit from both sides: 4097 reads are refused with a bare header, 4096 are
    // returned as 16384 payload bytes, the last word at offset 16380.
    probes_.queued = 4097;
    dispatch({9, 2, 1, 0, 0, 0, 0});
    EXPECT_EQ(reply_.status, kStatusBadRequest);
    EXPECT_EQ(reply_.length, 28u);

    probes_.queued = 4096;
    dispatch({9, 2, 1, 0, 0, 0, 0});
    EXPECT_EQ(reply_.status, 0u);
    EXPECT_EQ(probes_.startedCore, 1u);
    EXPECT_EQ(reply_.result5, 4096u);
    EXPECT_EQ(reply_.length, 28u + 4u * 4096u);
    EXPECT_EQ(word(4 * 4095), 4095u);
}

TEST_F(RpcDispatcherTest, SelectionCodesTakeTheProbeWord)
{
    dispatch({14, 2, 0, 0, 0, 0, 0});
    // The core number 3 travels in the probe word as well; the request code decides which index it
    // sets.
    dispatch({15, 3, 0, 0, 0, 0, 0});
    EXPECT_EQ(slot_.probeIndex, 2u);
    EXPECT_EQ(slot_.coreIndex, 3u);
}

TEST_F(RpcDispatcherTest, ConnectToFirstProbeIsReleasedByDisconnect)
{
    // Set beforehand to show that connecting clears it.
    server_.terminateRequested = true;
    // Asks for probe 0 and ends up on probe 2, the one firstProbeIndex reports.
    dispatch({26, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(reply_.status, 0u);
    EXPECT_FALSE(server_.terminateRequested);
    EXPECT_EQ(session_.connectedProbe, 2u);
    EXPECT_EQ(session_.connectedCore, 1u);

    // The request names probe 0 and core 0, yet the service must see 2 and 1, which can only come
    // from the session.
    const RpcDispatchOutcome outcome = dispatch({27, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(outcome.stopServer); // the probe stays open
    EXPECT_EQ(probes_.releasedProbe, 2u);
    EXPECT_EQ(probes_.releasedCore, 1u);
    EXPECT_EQ(session_.connectedProbe, 0u);
}

TEST_F(RpcDispatcherTest, DescriptionTextAndItsSpareByte)
{
    dispatch({41, 2, 0, 0, 0, 0, 0});
    const std::string text = "Probe Firmware: CMSIS-DAP Probe (Maker)\nSerial Number:  S123\n"
                             "VID:PID:  C251:00F2\nUSB Path: /dev/hidraw3\n";
    EXPECT_EQ(reply_.status, 0u);
    // 28 for the header, then the text, its terminator and one spare byte.
    EXPECT_EQ(reply_.length, 30u + text.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(replyPayload_.data())), text);
    EXPECT_EQ(replyPayload_[text.size() + 1], 0u); // no stale byte

    dispatch({41, 7, 0, 0, 0, 0, 0});
    EXPECT_EQ(reply_.status, 163u);
    // A failed lookup still carries one payload byte after the header.
    EXPECT_EQ(reply_.length, 29u);
}

TEST_F(RpcDispatcherTest, EnumerationRecordLayout)
{
    dispatch({60, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(reply_.result1, 1u);
    ASSERT_EQ(reply_.length, 28u + 1052u);
    const std::uint8_t *r = replyPayload_.data();
    EXPECT_EQ(r[0] | r[1] << 8, 0xC251);
    EXPECT_EQ(r[2] | r[3] << 8, 0xF2);
    EXPECT_EQ(r[4] | r[5] << 8, 0xFF00);
    EXPECT_EQ(r[6] | r[7], 0); // reserved
    // Interface number -1, widened to 32 bits with its sign.
    EXPECT_EQ(word(8), 0xFFFFFFFFu);
    EXPECT_EQ(r[12], 'M');
    EXPECT_EQ(r[13], 0);
    // Text takes two bytes a character, low byte first, in fields of 256 bytes from 12, 268 and
    // 524. "Maker" has five characters, so its terminator is at 22.
    EXPECT_EQ(r[12 + 2 * 5] | r[13 + 2 * 5], 0); // terminator
    EXPECT_EQ(r[268], 'C');
    // The fourth character of "S123" lies six bytes into its field.
    EXPECT_EQ(r[524 + 6], '3');
    // Unlike the names, the path has one byte a character.
    EXPECT_STREQ(reinterpret_cast<const char *>(r + 780), "/dev/hidraw3");
    EXPECT_EQ(word(1044), 2u);
    EXPECT_EQ(word(1048), 4u);
}

TEST_F(RpcDispatcherTest, SwoDataCarriesTheProbeHeaderFirst)
{
    dispatch({53, 2, 0, 0, 0, 100, 0});
    EXPECT_EQ(reply_.result4, 1u);
    EXPECT_EQ(reply_.result5, 3u);
    // Four header bytes come before the three data bytes, so "abc" starts at offset 4.
    EXPECT_EQ(reply_.length, 32u + 3u);
    EXPECT_EQ(replyPayload_[0], 0x1A);
    EXPECT_EQ(replyPayload_[2], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(replyPayload_.data() + 4), 3), "abc");
}

TEST_F(RpcDispatcherTest, UnknownBootOperationEchoesTheValue)
{
    dispatch({65, 2, 9, 0x1234, 0, 0, 0});
    EXPECT_EQ(reply_.status, 240u);
    // Only the low byte of 0x1234 comes back.
    EXPECT_EQ(reply_.result1, 0x34u);
}

TEST_F(RpcDispatcherTest, SerialLookupNeedsATerminator)
{
    dispatch({61, 0, 0, 0, 0, 0, 0}, {'S', 0, '1', 0, 0, 0});
    EXPECT_EQ(reply_.status, 0u);
    EXPECT_EQ(reply_.result1, 0u);
    // Three bytes: the second character is incomplete and no zero character ends the text, so the
    // request is refused.
    dispatch({61, 0, 0, 0, 0, 0, 0}, {'S', 0, '1'});
    EXPECT_EQ(reply_.status, kStatusBadRequest);
}

} // namespace
