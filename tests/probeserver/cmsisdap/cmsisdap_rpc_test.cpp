// The RPC codes of the wire and debug-port operations, run through the
// server's dispatcher against simulated CMSIS-DAP probes.
#include "probeserver/server/rpc_codes.h"
#include "probeserver/server/rpc_dispatcher.h"
#include "tests/probeserver/cmsisdap/sim_probe_service.h"

#include <gtest/gtest.h>

#include <thread>

namespace quiver::testing {
namespace {

using namespace probe::status;
using server::RpcCode;

// Each test gets its own fixture, so it starts with one simulated probe, index 1, that is attached
// but not open. Most tests must therefore send ConnectProbeCore before a wire or register request
// can succeed.
class CmsisDapRpcTest : public ::testing::Test
{
protected:
    // One client of the server as the dispatcher sees it. The slot has to stay declared before the
    // state, because members are built in declaration order and the state is constructed from the
    // slot.
    struct Client {
        explicit Client() : state{slot} { slot.variables = &slot.ownVariables; }
        server::ProbeSession slot;
        server::RpcSessionState state;
    };

    CmsisDapRpcTest() { service.probes.add(); }

    // Builds a request that is a bare header with no data behind it, and dispatches it for the
    // first client unless another is given. The reply header is returned by value, but reply data
    // lands in the shared payload buffer, so read it with word() before the next call.
    server::RpcReplyHeader call(RpcCode code, std::uint32_t probe = 1, std::uint32_t p1 = 0, std::uint32_t p2 = 0,
                                std::uint32_t p3 = 0, std::uint32_t p4 = 0, Client *client = nullptr)
    {
        server::RpcRequestHeader request{static_cast<std::uint32_t>(code),
                                         probe,
                                         p1,
                                         p2,
                                         p3,
                                         p4,
                                         static_cast<std::uint32_t>(server::kRpcHeaderSize)};
        server::RpcReplyHeader reply;
        Client &who = client ? *client : first;
        outcome = server::dispatchRpcRequest(*active, who.state, request, {}, reply, payload);
        return reply;
    }
    // Decodes the i-th 32-bit word of the last reply's data: i = 2 reads bytes 8 to 11. It doesn't
    // check that the reply was that long, so compare the count or length first.
    std::uint32_t word(std::size_t i) const { return server::loadLittleEndian32(payload.data() + 4 * i); }
    TargetSim::Target &target() { return service.probes.device(1).target; }

    // The service and interpreter must stay declared above the two contexts, which are constructed
    // from them.
    SimProbeService service;
    server::UnknownCommandInterpreter interpreter;
    server::ServerContext context{server::ServerOptions{}, 0, "quiverserv", service, interpreter};
    // The same server with the probe-error trace bit on.
    server::ServerContext tracing{server::ServerOptions{}, server::kTraceProbeErrors, "quiverserv", service,
                                  interpreter};
    // The context that call() dispatches to. Both contexts share one service, so a test can switch
    // in mid-run and keep its open probe and its client state.
    server::ServerContext *active = &context;
    Client first;
    std::array<std::uint8_t, server::kRpcReplyPayloadArea> payload{};
    server::RpcDispatchOutcome outcome;
};

TEST_F(CmsisDapRpcTest, ConnectCoreAndSwdConnectReturnTheDpidr)
{
    auto reply = call(RpcCode::ConnectProbeCore, 1, 0, 1);
    ASSERT_EQ(reply.status, kOk);
    EXPECT_EQ(first.state.connectedProbe, 1u);
    // The protocol is already 2, SWD, once the core is connected, before any explicit
    // WireSWDConnect. The other values seen in these tests are 1 after a JTAG connect and 0 after
    // a disconnect.
    EXPECT_EQ(call(RpcCode::GetWireProtocol).result2, 2u);
    reply = call(RpcCode::WireSWDConnect, 1, 0, 0, 0);
    ASSERT_EQ(reply.status, kOk);
    EXPECT_EQ(reply.result1, 0x2BA01477u);
    // Over SWD this answers with the DPIDR too, but in result3, where WireSWDConnect uses result1.
    reply = call(RpcCode::TAPReadIDCode, 1, 0);
    EXPECT_EQ(reply.status, kOk);
    EXPECT_EQ(reply.result3, 0x2BA01477u);
}

TEST_F(CmsisDapRpcTest, InitApDpGivesTheApIdr)
{
    ASSERT_EQ(call(RpcCode::ConnectProbeCore, 1, 0, 1).status, kOk);
    const auto reply = call(RpcCode::CMInitAPDP, 1, 0);
    ASSERT_EQ(reply.status, kOk);
    EXPECT_EQ(reply.result3, 0x24770011u);
    EXPECT_EQ(call(RpcCode::CMUninitAPDP, 1, 0).status, kOk);
    // Register numbers follow the CMSIS-DAP transfer request byte: bit 0 selects AP over DP, bit 1
    // marks a read, bits 2 and 3 are the register address. So 6 reads DP register 4, CTRL/STAT,
    // and 0x0F reads AP register 0xC, DRW. The mask 0xF0000000 covers the debug and system
    // power-up requests and their acknowledgements.
    const auto ctrlStat = call(RpcCode::ReadDPAP, 1, 0, 6);
    EXPECT_EQ(ctrlStat.result4 & 0xF0000000, 0u) << "powered down";
}

TEST_F(CmsisDapRpcTest, HundredQueuedReadsRunInEightBatches)
{
    ASSERT_EQ(call(RpcCode::ConnectProbeCore, 1, 0, 1).status, kOk);
    ASSERT_EQ(call(RpcCode::CMInitAPDP, 1, 0).status, kOk);
    // Every word differs, so a lost, repeated or misplaced read shows up in the comparison below.
    for (std::uint32_t i = 0; i < 100; ++i)
        target().memory().write(0x20000000 + 4 * i, 4, 0x5A000000 + i);
    // SELECT goes first because it decides which AP and bank the CSW and TAR writes reach. The CSW
    // value then makes each DRW access a word wide and advances TAR by 4, so the 100 reads cover
    // 0x20000000 to 0x2000018C.
    ASSERT_EQ(call(RpcCode::WriteDPAP, 1, 0, 0x08, 0).status, kOk);
    ASSERT_EQ(call(RpcCode::WriteDPAP, 1, 0, 0x01, 0x23000012).status, kOk);
    ASSERT_EQ(call(RpcCode::WriteDPAP, 1, 0, 0x05, 0x20000000).status, kOk);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(call(RpcCode::QueueReadDPAP, 1, 0, 0x0F).status, kOk);
    // Drops the packets of the setup, so that only those sent by StartTransfers are counted.
    target().log().clear();
    const auto reply = call(RpcCode::StartTransfers, 1, 0);
    ASSERT_EQ(reply.status, kOk);
    ASSERT_EQ(reply.result5, 100u);
    // The length includes the 28-byte reply header, followed by 100 words of 4 bytes.
    EXPECT_EQ(reply.length, 28u + 400u);
    for (std::uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(word(i), 0x5A000000 + i) << i;
    std::vector<TargetSim::PacketRecord> packets;
    for (const auto &p : target().log().packets)
        if (p.command[0] != 0x00) // the packet-count question before the first batch
            packets.push_back(p);
    // With at most 14 reads in a packet, 100 reads take seven full packets (98 reads) and one more
    // for the last 2.
    ASSERT_EQ(packets.size(), 8u);
    for (const auto &p : packets) {
        EXPECT_EQ(p.command[0], 0x05);
        // Byte 2 of a DAP_Transfer command is its transfer count; byte 1 is the DAP index.
        EXPECT_LE(p.command[2], 14);
    }
    EXPECT_EQ(packets.front().command[2], 14);
}

TEST_F(CmsisDapRpcTest, ValueMatchInTheQueueGives255)
{
    ASSERT_EQ(call(RpcCode::ConnectProbeCore, 1, 0, 1).status, kOk);
    // 0x16 is the CTRL/STAT read 0x06 with bit 4 added. Queueing accepts it; the refusal comes
    // only when the queue is started, with no transfer counted as done.
    ASSERT_EQ(call(RpcCode::QueueReadDPAP, 1, 0, 0x16).status, kOk); // CTRL/STAT read with value match
    ::testing::internal::CaptureStderr();
    const auto reply = call(RpcCode::StartTransfers, 1, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ProbeCMSISDAP_CMStartTransfers: Fatal error\n");
    EXPECT_EQ(reply.status, kProbeFailure);
    EXPECT_EQ(reply.result5, 0u);
}

// Failures reach the RPC reply as their status byte, and the trace names the
// command, AP, register and address that failed.
TEST_F(CmsisDapRpcTest, FailedAccessesAreTracedWithTheirContext)
{
    ASSERT_EQ(call(RpcCode::ConnectProbeCore, 1, 0, 1).status, kOk);
    ASSERT_EQ(call(RpcCode::CMInitAPDP, 1, 0).status, kOk);
    ASSERT_EQ(call(RpcCode::WriteDPAP, 1, 0, 0x08, 0).status, kOk);          // SELECT: AP0, bank 0
    ASSERT_EQ(call(RpcCode::WriteDPAP, 1, 0, 0x01, 0x23000012).status, kOk); // CSW: word, incrementing
    ASSERT_EQ(call(RpcCode::WriteDPAP, 1, 0, 0x05, 0x20000010).status, kOk); // TAR
    active = &tracing;

    // A WAIT that lasts beyond the probe's retries.
    target().faults().clear();
    target().faults().addWireFault(TargetSim::Ack::Wait, 1, 100000);
    ::testing::internal::CaptureStderr();
    auto reply = call(RpcCode::ReadDPAP, 1, 0, 0x0F); // AP read DRW
    // RPC 10 is ReadDPAP. The address in the line is the one written to TAR above.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Ts: RPC 10 probe 1 - WAIT on DAP_Transfer AP0 read DRW, TAR=0x20000010 (status 7)\n");
    EXPECT_EQ(reply.status, kWireAckWait);
    // The remaining WAIT answers have to go before ClearErrors, which talks to the same target.
    target().faults().clear();
    ASSERT_EQ(call(RpcCode::ClearErrors, 1, 0).status, kOk);

    // A write through the MEM-AP to an address where nothing answers.
    ASSERT_EQ(call(RpcCode::WriteDPAP, 1, 0, 0x05, 0xF0000000).status, kOk);
    ::testing::internal::CaptureStderr();
    reply = call(RpcCode::WriteDPAP, 1, 0, 0x0D, 0x12345678); // AP write DRW
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Ts: RPC 11 probe 1 - FAULT on DAP_Transfer AP0 write DRW, TAR=0xF0000000 (status 5)\n");
    EXPECT_EQ(reply.status, kWireAckFault);

    // Without the trace bit the same failure prints nothing.
    active = &context;
    // A FAULT leaves a sticky error in the debug port. Without this the next AP access could fail
    // for the old error instead of its own.
    ASSERT_EQ(call(RpcCode::ClearErrors, 1, 0).status, kOk);
    ::testing::internal::CaptureStderr();
    // TAR is not rewritten, so this repeats the write that failed above. The status is the same;
    // only the trace line depends on the flag.
    EXPECT_EQ(call(RpcCode::WriteDPAP, 1, 0, 0x0D, 0x12345678).status, kWireAckFault);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(CmsisDapRpcTest, OneWaitIsRecoveredAndAFaultIsReported)
{
    ASSERT_EQ(call(RpcCode::ConnectProbeCore, 1, 0, 1).status, kOk);
    target().faults().clear();
    target().faults().addWireFault(TargetSim::Ack::Wait, 1, 1);
    auto reply = call(RpcCode::ReadDPAP, 1, 0, 0x06);
    EXPECT_EQ(reply.status, kOk);
    target().faults().clear();
    // One FAULT is enough to fail the read, whereas the single WAIT above was absorbed by a retry.
    target().faults().addWireFault(TargetSim::Ack::Fault, 1, 1);
    reply = call(RpcCode::ReadDPAP, 1, 0, 0x06);
    EXPECT_EQ(reply.status, kWireAckFault);
    EXPECT_STREQ(probe::statusText(reply.status), "Wire Ack Fault - target connected?");
    std::uint32_t before = 0;
    reply = call(RpcCode::ClearErrors, 1, 0);
    EXPECT_EQ(reply.status, kOk);
    (void)before;
}

TEST_F(CmsisDapRpcTest, WireSpeedResetAndDisconnect)
{
    ASSERT_EQ(call(RpcCode::ConnectProbeCore, 1, 0, 1).status, kOk);
    EXPECT_EQ(call(RpcCode::WireGetSpeed).result1, 10'000'000u);
    ASSERT_EQ(call(RpcCode::WireSetSpeed, 1, 4'000'000).status, kOk);
    EXPECT_EQ(call(RpcCode::WireGetSpeed).result1, 4'000'000u);
    // Asks the simulated probe itself, to show that the new speed reached it and was not merely
    // remembered by the server.
    EXPECT_EQ(service.probes.device(1).probe.clockHz(), 4'000'000u);
    auto reply = call(RpcCode::WireTimedReset, 1, 10);
    EXPECT_EQ(reply.status, kOk);
    EXPECT_EQ(reply.result1, 1u);
    ASSERT_EQ(call(RpcCode::WireDisconnect).status, kOk);
    EXPECT_EQ(call(RpcCode::GetWireProtocol).result2, 0u);
    // The probe is still open after the wire is disconnected, hence this status and not
    // kProbeNotOpen.
    EXPECT_EQ(call(RpcCode::ReadDPAP, 1, 0, 6).status, kWireNotConnected);
}

TEST_F(CmsisDapRpcTest, JtagConnectCountsAndConfiguresATwoTapChain)
{
    SimProbeService jtag;
    TargetSim::TargetConfig config;
    config.taps = {TargetSim::TapConfig{0x4BA00477, 4, 0xE, true}, TargetSim::TapConfig{0x0BA01477, 4, 0xE, false}};
    jtag.probes.add(config);
    server::ServerContext jtagContext{server::ServerOptions{}, 0, "quiverserv", jtag, interpreter};
    // Core 0xFFFFFFFF opens the probe without connecting a core. The last field is the request
    // length, a header of seven 32-bit words. Later steps reuse this request and change only the
    // fields they need.
    server::RpcRequestHeader request{static_cast<std::uint32_t>(RpcCode::ConnectProbeCore), 1, 0xFFFFFFFF, 1, 0, 0, 28};
    server::RpcReplyHeader reply;
    server::dispatchRpcRequest(jtagContext, first.state, request, {}, reply, payload);
    ASSERT_EQ(reply.status, kOk);
    request.code = static_cast<std::uint32_t>(RpcCode::WireJTAGConnect);
    server::dispatchRpcRequest(jtagContext, first.state, request, {}, reply, payload);
    ASSERT_EQ(reply.status, kOk);
    EXPECT_EQ(jtag.probes.find(1)->tapCount, 2);
    // Both TAPs are counted, but the core list names only TAP 0.
    EXPECT_EQ(jtag.coreList, "TAP 0: 4BA00477 Core 0: M7  APID: 24770011 ROM Table: E00FF003\n");
    request.code = static_cast<std::uint32_t>(RpcCode::GetWireProtocol);
    server::dispatchRpcRequest(jtagContext, first.state, request, {}, reply, payload);
    EXPECT_EQ(reply.result2, 1u);
    request.code = static_cast<std::uint32_t>(RpcCode::TAPReadIDCode);
    // Selects the second TAP, counting from 0, so its IDCODE is expected below.
    request.param1 = 1;
    server::dispatchRpcRequest(jtagContext, first.state, request, {}, reply, payload);
    EXPECT_EQ(reply.status, kOk);
    EXPECT_EQ(reply.result3, 0x0BA01477u);
}

TEST_F(CmsisDapRpcTest, PriorityZeroTwiceKeepsTheFirstClientsClaim)
{
    ASSERT_EQ(call(RpcCode::ConnectProbeCore, 1, 0, 0).status, kOk);
    Client second;
    std::thread other([&] {
        const auto reply = call(RpcCode::ConnectProbeCore, 1, 0, 0, 0, 0, &second);
        EXPECT_EQ(reply.status, kCorePriorityTaken);
        // The connection stands, but the claim is the first client's: the
        // second client's release finds nothing of its own.
        EXPECT_EQ(second.state.connectedProbe, 1u);
        EXPECT_EQ(call(RpcCode::DisconnectProbeCore, 0, 0, 0, 0, 0, &second).status, kCoreNotConnected);
    });
    // Both threads use the fixture's payload and outcome through call(), so the second must finish
    // before this one goes on.
    other.join();
    EXPECT_TRUE(service.probes.find(1)->isOpen);
    EXPECT_EQ(service.probes.find(1)->referenceCount, 1u);
    // The last client's release closes the probe.
    EXPECT_EQ(call(RpcCode::DisconnectProbeCore, 0).status, kProbeNotOpen);
    EXPECT_FALSE(service.probes.find(1)->isOpen);
    EXPECT_EQ(first.state.connectedProbe, 0u);
}

TEST_F(CmsisDapRpcTest, DebugMailboxRequestAnswers)
{
    SimProbeService mailbox;
    TargetSim::TargetConfig config;
    config.debugMailbox = true;
    // The handler has to be in place before the request is sent; its 0 matches the result1 checked
    // at the end.
    mailbox.probes.add(config).target.mailbox()->onRequest = [](std::uint32_t) { return 0u; };
    server::ServerContext mailboxContext{server::ServerOptions{}, 0, "quiverserv", mailbox, interpreter};
    server::RpcReplyHeader reply;
    server::RpcRequestHeader request{static_cast<std::uint32_t>(RpcCode::ConnectProbeCore), 1, 0, 1, 0, 0, 28};
    server::dispatchRpcRequest(mailboxContext, first.state, request, {}, reply, payload);
    ASSERT_EQ(reply.status, kOk);
    request = {static_cast<std::uint32_t>(RpcCode::CMInitAPDP), 1, 0, 0, 0, 0, 28};
    server::dispatchRpcRequest(mailboxContext, first.state, request, {}, reply, payload);
    ASSERT_EQ(reply.status, kOk);
    request = {static_cast<std::uint32_t>(RpcCode::DebugMailboxRequest), 1, 2, 7, 0, 0, 28};
    server::dispatchRpcRequest(mailboxContext, first.state, request, {}, reply, payload);
    EXPECT_EQ(reply.status, kOk);
    EXPECT_EQ(reply.result1, 0u);
}

TEST_F(CmsisDapRpcTest, CodesNeedAProbe)
{
    // No test step has opened anything here, so each status tells a different cause: no probe
    // named, an index out of range, then a probe that exists but is not open.
    EXPECT_EQ(call(RpcCode::ReadDPAP, 0).status, kProbeNotConnected);
    EXPECT_EQ(call(RpcCode::ReadDPAP, 9).status, kInvalidProbeIndex);
    EXPECT_EQ(call(RpcCode::ReadDPAP, 1).status, kProbeNotOpen);
    EXPECT_EQ(call(RpcCode::WireSWDConnect, 1).status, kProbeNotOpen);
    EXPECT_EQ(call(RpcCode::GetWireProtocol, 5).status, kProbeNotFound);
}

} // namespace
} // namespace quiver::testing
