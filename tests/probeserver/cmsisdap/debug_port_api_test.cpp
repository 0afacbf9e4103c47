/*
 * Exercises the debug port API against simulated probes, calling it directly with no server or RPC
 * between. The fixture's tests add a probe, connect it, then compare three witnesses: the returned
 * status, the fields of the probe record and the packets the simulated target logged. Sleeping and
 * printing are callbacks that only collect, so waits cost no time and can be checked as a sum. The
 * tests after the fixture's call the free functions on a bare record and a scripted driver, where
 * a queue of statuses decides how each register access ends.
 */
#include "probeserver/api/debug_port_api.h"
#include "tests/probeserver/cmsisdap/sim_probes.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace quiver::testing {
namespace {

using namespace probe::status;
using probe::ProbeResult;
using probe::Status;

class DebugPortApiTest : public ::testing::Test
{
protected:
    // The driver gets the same sleep callback as the API, so waits from both add up in slept. That
    // is why env.sleep has to be assigned before it is passed on.
    DebugPortApiTest()
    {
        env.sleep = [this](std::chrono::milliseconds ms) { slept += ms; };
        env.print = [this](const std::string &text) { printed += text; };
        probes.driver.sleep = env.sleep;
    }

    SimDevice &addProbe(TargetSim::TargetConfig config = {}) { return probes.add(config); }

    // Runs `work` on a thread of its own: a second client session.
    template <class Work>
    static void asOtherSession(Work work)
    {
        // API calls carry no client number, so the calling thread is what makes this a different
        // client. The join lets a test read results that `work` wrote by reference without a lock.
        std::thread thread(work);
        thread.join();
    }

    // probes and env come before api because api is constructed from both; members are initialised
    // in declaration order.
    SimProbes probes;
    api::ApiEnvironment env;
    api::DebugPortApi<SimProbes> api{probes, env};
    std::chrono::milliseconds slept{0};
    std::string printed;
};

TEST_F(DebugPortApiTest, OperationsCheckIndexOpenAndWire)
{
    std::uint32_t value = 0;
    EXPECT_EQ(api.readDpAp(1, 0, 2, value), kProbeNotConnected) << "no probe known";
    addProbe();
    // Index 0 is answered like an unplugged probe here, while countTaps at the end of this test
    // calls the same index invalid. The status for a bad index depends on the operation.
    EXPECT_EQ(api.readDpAp(0, 0, 2, value), kProbeNotConnected);
    EXPECT_EQ(api.readDpAp(9, 0, 2, value), kInvalidProbeIndex);
    EXPECT_EQ(api.readDpAp(1, 0, 2, value), kProbeNotOpen);
    // kOpenOnly opens the probe but claims no core and starts no wire, so the next read gets past
    // the open check and stops at the wire check.
    ASSERT_EQ(api.connectProbeCore(1, api::kOpenOnly, 1), kOk);
    EXPECT_EQ(api.readDpAp(1, 0, 2, value), kWireNotConnected);
    std::uint32_t hz = 0;
    EXPECT_EQ(api.wireGetSpeed(1, hz), kOk) << "the wire is not needed";
    std::uint32_t protocol = 7;
    EXPECT_EQ(api.wireProtocol(2, protocol), kProbeNotFound);
    EXPECT_EQ(api.countTaps(0, value), kInvalidProbeIndex);
}

TEST_F(DebugPortApiTest, ConnectCoreBringsUpSwdAndInitReadsTheIdr)
{
    addProbe();
    // The last argument is the priority claimed on the core, which highestPriority shows below.
    // Unlike kOpenOnly, core number 0 also brings the wire up.
    ASSERT_EQ(api.connectProbeCore(1, 0, 1), kOk);
    TestProbeRecord &record = *probes.find(1);
    EXPECT_TRUE(record.swd());
    EXPECT_EQ(record.wireInitialized, 1);
    EXPECT_EQ(record.cores[0].dpId, 0x2BA01477u);
    EXPECT_EQ(record.referenceCount, 1u);
    EXPECT_EQ(record.cores[0].highestPriority, 1);
    std::uint32_t apId = 0;
    ASSERT_EQ(api.cmInitApDp(1, 0, apId), kOk);
    EXPECT_EQ(apId, 0x24770011u);
    std::uint32_t ctrlStat = 0;
    // Request 6 is a DP read of CTRL/STAT: 2 marks a read and 4 is the register address. The top
    // four bits hold the system and debug power-up requests with their acknowledges, so 0xF means
    // both were asked for and granted.
    ASSERT_EQ(api.readDpAp(1, 0, 6, ctrlStat), kOk);
    EXPECT_EQ(ctrlStat & 0xF0000000, 0xF0000000u);
    // Uninit must withdraw both power requests; the target then drops the acknowledges too, which
    // clears the whole nibble.
    ASSERT_EQ(api.cmUninitApDp(1, 0), kOk);
    ASSERT_EQ(api.readDpAp(1, 0, 6, ctrlStat), kOk);
    EXPECT_EQ(ctrlStat & 0xF0000000, 0u);
}

TEST_F(DebugPortApiTest, InitWithoutPowerAcknowledgeGives179)
{
    TargetSim::TargetConfig config;
    config.dp.refusePowerUp = true;
    addProbe(config);
    // Connecting succeeds although power is refused, because only cmInitApDp depends on the
    // acknowledge bits.
    ASSERT_EQ(api.connectProbeCore(1, 0, 1), kOk);
    std::uint32_t apId = 0;
    EXPECT_EQ(api.cmInitApDp(1, 0, apId), kNoPowerAcknowledge);
}

TEST_F(DebugPortApiTest, InitOfAnApWithoutDeviceEnabledGives180)
{
    TargetSim::TargetConfig config;
    // The power-up still works with this setting, so the status comes from the later check of the
    // AP itself and differs from the one for missing power.
    config.memAp.deviceEnabled = false;
    addProbe(config);
    ASSERT_EQ(api.connectProbeCore(1, 0, 1), kOk);
    std::uint32_t apId = 0;
    EXPECT_EQ(api.cmInitApDp(1, 0, apId), kApNotReady);
}

TEST_F(DebugPortApiTest, CoreIndexesOutsideTheRecordsAreRefused)
{
    addProbe();
    ASSERT_EQ(api.connectProbeCore(1, 0, 1), kOk);
    EXPECT_EQ(api.connectProbeCore(1, 4, 1), kInvalidApIndex) << "above 3 under SWD";
    std::uint32_t apId = 0;
    EXPECT_EQ(api.cmInitApDp(1, 32, apId), kInvalidApIndex);
    EXPECT_EQ(api.cmUninitApDp(1, 1000), kInvalidApIndex);
    // Releasing an index outside the records is reported as a core without a claim, not as an
    // invalid index. The count of 1 below shows that refused calls neither take nor give back a
    // reference.
    EXPECT_EQ(api.disconnectProbeCore(1, 1000), kCoreNotConnected);
    EXPECT_EQ(probes.find(1)->referenceCount, 1u);
}

TEST_F(DebugPortApiTest, OneFaultInsideACompoundOperationIsRetried)
{
    SimDevice &device = addProbe();
    ASSERT_EQ(api.connectProbeCore(1, 0, 1), kOk);
    // Attempts are counted from here, so the transfers made while connecting do not shift the
    // position of the fault.
    device.target.faults().clear();
    // Attempt 1 is the ID read, attempt 2 the CTRL/STAT power-up write.
    device.target.faults().addWireFault(TargetSim::Ack::Fault, 2, 1);
    // The fault strikes the power-up write once. Its retry succeeds, so the caller sees kOk and
    // the correct ID with no trace of the fault.
    std::uint32_t apId = 0;
    EXPECT_EQ(api.cmInitApDp(1, 0, apId), kOk);
    EXPECT_EQ(apId, 0x24770011u);
    // Faults on every attempt exhaust the three tries.
    device.target.faults().clear();
    // Starting at attempt 2 and lasting 1000 attempts, the fault also covers the repeats, so the
    // retry limit decides the outcome and the last fault becomes the result.
    device.target.faults().addWireFault(TargetSim::Ack::Fault, 2, 1000);
    EXPECT_EQ(api.cmInitApDp(1, 0, apId), kWireAckFault);
}

TEST_F(DebugPortApiTest, CoreConfigurationListsTheCores)
{
    addProbe();
    ASSERT_EQ(api.connectProbeCore(1, 0, 0), kOk);
    std::uint32_t taps = 0;
    std::string text;
    ASSERT_EQ(api.configureCores(1, 8, taps, text), kOk);
    EXPECT_EQ(taps, 1u);
    EXPECT_EQ(text, "TAP 0: 2BA01477 Core 0: M7  APID: 24770011 ROM Table: E00FF003*\n");
    const TestProbeRecord &record = *probes.find(1);
    // coresFound counts AP indexes, not processors: 0, 1 and 2 make three, while only AP 0 has a
    // core to name. AP 1 shows up in the text only once apListDisplay is on, further down.
    EXPECT_EQ(record.coresFound, 3) << "MEM-AP, non-memory AP and an empty AP 2";
    EXPECT_EQ(record.namedCores, 1);
    EXPECT_EQ(record.cores[0].corePartNo, 0xC27u);
    EXPECT_EQ(record.cores[0].csw, 0x0F000000u);
    // 1024 is the stretch in bytes over which TAR counts up by itself; a longer block needs TAR
    // written again at each such boundary.
    EXPECT_EQ(record.cores[0].addrInc, 1024u);
    EXPECT_EQ(record.cores[1].apId, 0x001C0000u);
    // The scan works with a CSW setting of its own. Left in place, it would change how later
    // memory accesses of the server are made.
    EXPECT_EQ(env.serverCsw, api::kDefaultServerCsw) << "restored after the scan";

    // Cores found before: only the text, now with AP listing.
    env.apListDisplay = true;
    // Emptying the log makes the packet count below belong to the second call alone, which proves
    // that the APs are not scanned again.
    probes.device(1).target.log().clear();
    ASSERT_EQ(api.configureCores(1, 8, taps, text), kOk);
    EXPECT_EQ(text, "TAP 0: 2BA01477 Core 0: M7  APID: 24770011 ROM Table: E00FF003*\n"
                    "TAP 0: 2BA01477 AP   1:     APID: 001C0000 ROM Table: 00000000\n");
    EXPECT_EQ(probes.device(1).target.log().packets.size(), 1u) << "the DPIDR read alone";
}

TEST_F(DebugPortApiTest, ApLimitBoundsTheScan)
{
    addProbe();
    EXPECT_EQ(api.setApLimit(1, 1), kOk);
    // A second valid limit is accepted with kOk but changes nothing; the 1 stored first stays. The
    // limit has to be set before configureCores, which then stops after AP 0 and finds 1 entry
    // where an unlimited scan finds 3.
    EXPECT_EQ(api.setApLimit(1, 7), kOk);
    EXPECT_EQ(probes.find(1)->apLimit, 1u) << "stored once";
    ASSERT_EQ(api.connectProbeCore(1, 0, 1), kOk);
    std::uint32_t taps = 0;
    std::string text;
    ASSERT_EQ(api.configureCores(1, 8, taps, text), kOk);
    EXPECT_EQ(probes.find(1)->coresFound, 1);
}

TEST(ApLimit, OutOfRangeGives181AndStores256)
{
    // The values lie just below the range, just above it and at the type's maximum. A refused
    // limit still writes 256 to the record, so the error does not mean that the record is
    // unchanged.
    for (std::uint32_t limit : {0u, 257u, 0xFFFFFFFFu}) {
        TestProbeRecord record;
        EXPECT_EQ(api::setApLimit(record, limit), kInvalidApLimit);
        EXPECT_EQ(record.apLimit, 256u);
    }
}

TEST_F(DebugPortApiTest, PriorityZeroClaimedTwiceGives176AndTakesNoReference)
{
    addProbe();
    ASSERT_EQ(api.connectProbeCore(1, 0, 0), kOk);
    ProbeResult second = kOk;
    // The refusal must come before any counting: the probe and the core both stay at one
    // reference, the one held by this session.
    asOtherSession([&] { second = api.connectProbeCore(1, 0, 0); });
    EXPECT_EQ(second, kCorePriorityTaken);
    EXPECT_EQ(probes.find(1)->referenceCount, 1u);
    EXPECT_EQ(probes.find(1)->cores[0].coreReferenceCount, 1u);
    EXPECT_EQ(api.connectProbeCore(1, 0, 0), kCorePriorityTaken) << "the owner too";
    // The owner may add a claim at another priority. Lower numbers rank higher, so highestPriority
    // stays 0 and does not become 3.
    EXPECT_EQ(api.connectProbeCore(1, 0, 3), kOk);
    EXPECT_EQ(probes.find(1)->cores[0].highestPriority, 0);
    std::uint32_t value = 0;
    EXPECT_EQ(api.protocolInUse(1, value), kOk);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(api.wireState(1, value), kOk);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(api.wireGetIdleCycles(1, value), kUnsupported);
}

TEST_F(DebugPortApiTest, ReleasingKeepsOtherClientsClaims)
{
    addProbe();
    ASSERT_EQ(api.connectProbeCore(1, 0, 0), kOk); // this session: priority 0
    ProbeResult status = kOk;
    // While two sessions hold the core, the second one's release returns kOk and leaves the probe
    // open. Claims are kept per session, so its next release cannot use up the claim of the first.
    asOtherSession([&] {
        status = api.connectProbeCore(1, 0, 5);
        EXPECT_EQ(status, kOk);
        EXPECT_EQ(api.disconnectProbeCore(1, 0), kOk);
        // A second release by the same client has no claim behind it.
        EXPECT_EQ(api.disconnectProbeCore(1, 0), kCoreNotConnected);
    });
    const TestProbeRecord &record = *probes.find(1);
    EXPECT_TRUE(record.isOpen);
    EXPECT_EQ(record.referenceCount, 1u);
    EXPECT_EQ(record.cores[0].highestPriority, 0) << "the owner's claim remains";
    // The last client's release closes the probe.
    EXPECT_EQ(api.disconnectProbeCore(1, 0), kProbeNotOpen);
    EXPECT_FALSE(record.isOpen);
    EXPECT_EQ(probes.device(1).closes, 1);
}

TEST_F(DebugPortApiTest, SwdConnectOnARowWithoutSwdTouchesNothing)
{
    SimDevice &device = addProbe();
    // The capability flags live in the probe record, and the API reads them at the time of the
    // call. That is why hasJtag can be cleared later in the same test.
    device.record.hasSwd = 0;
    ASSERT_EQ(api.connectProbeCore(1, api::kOpenOnly, 1), kOk);
    // With the log emptied after opening, an empty log at the check proves that the refusal came
    // before any command was sent.
    device.target.log().clear();
    std::uint32_t dpidr = 0;
    EXPECT_EQ(api.wireSwdConnect(1, 0, 0, 0, dpidr), kUnsupportedWireProtocol);
    EXPECT_TRUE(device.target.log().packets.empty());
    device.record.hasJtag = 0;
    EXPECT_EQ(api.wireJtagConnect(1, 0), kUnsupportedWireProtocol);
}

TEST_F(DebugPortApiTest, SwdConnectToADeadTargetTriesThreeTimes)
{
    TargetSim::TargetConfig config;
    // An ID of 0 is how this target plays dead: the probe still answers its commands, but no debug
    // port is found behind it.
    config.dp.dpidr = 0;
    SimDevice &device = addProbe(config);
    ASSERT_EQ(api.connectProbeCore(1, api::kOpenOnly, 1), kOk);
    device.target.log().clear();
    std::uint32_t dpidr = 1;
    EXPECT_EQ(api.wireSwdConnect(1, 0, 0, 0, dpidr), kWireNotConnected);
    EXPECT_EQ(device.record.wireInitialized, 0);
    int connects = 0;
    // 0x02 is DAP_Connect. Counting it gives the number of complete connection attempts, since
    // each one selects the port again.
    for (const auto &packet : device.target.log().packets)
        connects += packet.command[0] == 0x02;
    EXPECT_EQ(connects, 3);
    // Three failed attempts at 47 ms each come to 141 ms in slept. The third failure is followed
    // by its wait as well, although no attempt comes after it.
    EXPECT_EQ(slept.count(), 3 * 47) << "a 50 ms reset after each failed attempt";
}

TEST_F(DebugPortApiTest, DebugMailboxStartsADebugSession)
{
    TargetSim::TargetConfig config;
    config.debugMailbox = true;
    SimDevice &device = addProbe(config);
    // Answering 0 to any request ends the exchange in the first round, so the request list below
    // holds a single 7.
    device.target.mailbox()->onRequest = [](std::uint32_t) { return 0u; };
    ASSERT_EQ(api.connectProbeCore(1, 0, 1), kOk);
    std::uint32_t taps = 0;
    std::string text;
    ASSERT_EQ(api.configureCores(1, 8, taps, text), kOk);
    // The non-zero CSW is the precondition for the later check; without it, the reset to 0 would
    // prove nothing.
    ASSERT_NE(probes.find(1)->cores[0].csw, 0u);
    std::uint32_t answer = 99;
    ASSERT_EQ(api.debugMailboxRequest(1, 2, 7, answer), kOk);
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(device.target.mailbox()->requests(), std::vector<std::uint32_t>{7});
    // A started debug session may expose other APs, so the cached CSW and core count are dropped
    // and the next configureCores has to scan afresh.
    EXPECT_EQ(probes.find(1)->cores[0].csw, 0u) << "cores are configured again";
    EXPECT_EQ(probes.find(1)->coresFound, 0);
    EXPECT_EQ(printed, "");
}

TEST_F(DebugPortApiTest, DebugMailboxReportsAnUnknownCommandAfterThreeRounds)
{
    TargetSim::TargetConfig config;
    config.debugMailbox = true;
    SimDevice &device = addProbe(config);
    ASSERT_EQ(api.connectProbeCore(1, 0, 1), kOk);
    std::uint32_t answer = 0;
    ASSERT_EQ(api.cmInitApDp(1, 0, answer), kOk); // debug power
    EXPECT_EQ(api.debugMailboxRequest(1, 2, 5, answer), kProbeFailure);
    // The low half of the answer carries the mailbox's status, the same 1 that is printed as 0001.
    // No onRequest handler is set here, so this is the mailbox's own reply.
    EXPECT_EQ(answer & 0xFFFF, 1u);
    // Each round sends the request again: one first try and two retries give three entries, and
    // only the retries print a retry line.
    EXPECT_EQ(device.target.mailbox()->requests(), (std::vector<std::uint32_t>{5, 5, 5}));
    EXPECT_EQ(printed, "DM-AP request: 5 1st retry...\n"
                       "DM-AP request: 5 2nd retry...\n"
                       "DM-AP: Unknown command    (0001)\n");
    // The wire is connected again afterwards.
    EXPECT_EQ(probes.find(1)->wireInitialized, 1);
}

TEST_F(DebugPortApiTest, DebugMailboxOnAMissingApReportsTheStatus)
{
    addProbe();
    ASSERT_EQ(api.connectProbeCore(1, 0, 1), kOk);
    std::uint32_t answer = 0;
    // Nothing answers at AP 3, so the exchange fails on the wire and that status is passed on. A
    // mailbox that answers with an error gives kProbeFailure instead.
    EXPECT_EQ(api.debugMailboxRequest(1, 3, 5, answer), kWireAckFault);
    EXPECT_NE(printed.find("DM-AP Index: 3\n"), std::string::npos);
    EXPECT_NE(printed.find("DM-AP status: Wire Ack Fault - target connected?\n"), std::string::npos);
}

// A driver whose DP answers come from a script, for the checks on values
// the simulated target cannot produce.
struct ScriptedDriver {
    // By default both power requests and both acknowledges are set and no error bit is, so the
    // power check passes.
    std::uint32_t ctrlStat = 0xF0000000;
    // Bit 6 (0x40) is DeviceEn, which the AP check looks for; the low bits with value 2 select
    // word accesses.
    std::uint32_t csw = 0x23000042;
    // CTRL/STAT as clearErrors reports it, both before and after clearing. A sticky bit set here
    // is one that cannot be cleared.
    std::uint32_t clearAfter = 0;
    // Statuses for the coming accesses, taken from the front. A kOk entry lets one access pass so
    // that a failure can be placed later; once the queue is empty, accesses succeed.
    std::deque<Status> failures;
    // Counts readDpAp and writeDpAp only. readId and clearErrors bypass next(), so they neither
    // use up a scripted status nor raise this number.
    int accesses = 0;

    Status next()
    {
        ++accesses;
        if (failures.empty())
            return kOk;
        const Status s = failures.front();
        failures.pop_front();
        return s;
    }
    Status readId(TestProbeRecord &, std::uint32_t, std::uint32_t &id)
    {
        id = 0x2BA01477;
        return kOk;
    }
    Status clearErrors(TestProbeRecord &, std::uint32_t, std::uint32_t &before, std::uint32_t &after)
    {
        before = after = clearAfter;
        return kOk;
    }
    Status readDpAp(TestProbeRecord &, std::uint32_t, std::uint8_t request, std::uint32_t &value)
    {
        // The value is filled in before the scripted status is taken, so even a failing read
        // delivers one. Registers other than CTRL/STAT and CSW read as 0, including the AP's ID.
        value = request == armdebug::CtrlStat::kRead ? ctrlStat : request == armdebug::Csw::kRead ? csw : 0;
        return next();
    }
    Status writeDpAp(TestProbeRecord &, std::uint32_t, std::uint8_t, std::uint32_t) { return next(); }
};

TEST(PowerCheck, OnlyTheFourPowerBitsMayBeSetAboveBit11)
{
    struct Case {
        std::uint32_t ctrlStat;
        Status expected;
    };
    // The check ignores bits 0 to 11 and wants exactly 0xF0000000 from the rest. 0xF0000FFF
    // passes, 0xF0001000 fails on bit 12 and 0xF8000000 on bit 27; 0xE0000000 lacks the debug
    // power request, and 0x50000F00 has both requests but no acknowledge.
    const Case cases[] = {{0xF0000000, kOk},
                          {0xF0000FFF, kOk},
                          {0xF0001000, kNoPowerAcknowledge},
                          {0xF8000000, kNoPowerAcknowledge},
                          {0xE0000000, kNoPowerAcknowledge},
                          {0x50000F00, kNoPowerAcknowledge}};
    for (const Case &c : cases) {
        TestProbeRecord record;
        record.wireProtocol = drivers::WireProtocol::Swd;
        ScriptedDriver driver;
        driver.ctrlStat = c.ctrlStat;
        api::ApiEnvironment env;
        api::ApiTarget<TestProbeRecord, ScriptedDriver> t{record, driver, env};
        std::uint32_t apId = 0;
        EXPECT_EQ(api::cmInitApDp(t, 0, apId), c.expected) << std::hex << c.ctrlStat;
    }
}

TEST(RetryRule, StickyErrorsAfterClearingEndTheRetries)
{
    TestProbeRecord record;
    record.wireProtocol = drivers::WireProtocol::Swd;
    ScriptedDriver driver;
    api::ApiEnvironment env;
    api::ApiTarget<TestProbeRecord, ScriptedDriver> t{record, driver, env};

    // Two WAITs use up the script, so the third and last try finds it empty and succeeds: three
    // accesses.
    driver.failures = {kWireAckWait, kWireAckWait};
    EXPECT_EQ(api::writeRetry(t, 0, 4, 0), kOk);
    EXPECT_EQ(driver.accesses, 3);

    driver.accesses = 0;
    // The kOk in fourth place is never reached. It shows that the limit is three tries, since a
    // fourth would turn the result into success.
    driver.failures = {kWireAckFault, kWireAckFault, kWireAckFault, kOk};
    EXPECT_EQ(api::writeRetry(t, 0, 4, 0), kWireAckFault);
    EXPECT_EQ(driver.accesses, 3);

    driver.accesses = 0;
    driver.failures = {kWireAckFault, kOk};
    // 0x20 is still set after clearErrors, so a repeat could only fail again. writeRetry gives up
    // after one access although the next status in the script is kOk.
    driver.clearAfter = 0x20; // STICKYERR stays
    EXPECT_EQ(api::writeRetry(t, 0, 4, 0), kWireAckFault);
    EXPECT_EQ(driver.accesses, 1);
}

TEST(RetryRule, JtagStickyCheckReportsAFault)
{
    TestProbeRecord record;
    record.wireProtocol = drivers::WireProtocol::Jtag;
    ScriptedDriver driver;
    api::ApiEnvironment env;
    api::ApiTarget<TestProbeRecord, ScriptedDriver> t{record, driver, env};
    // Bit 7 is set on top of the power bits, which count as no error by themselves, as the next
    // check shows.
    driver.ctrlStat = 0xF0000080; // WDATAERR
    EXPECT_EQ(api::jtagStickyCheck(t, 0), kWireAckFault);
    driver.ctrlStat = 0xF0000000;
    EXPECT_EQ(api::jtagStickyCheck(t, 0), kOk);
    record.wireProtocol = drivers::WireProtocol::Swd;
    driver.ctrlStat = 0xF0000080;
    EXPECT_EQ(api::jtagStickyCheck(t, 0), kOk) << "SWD reports faults in the acknowledge";
}

TEST(DebugMailbox, AFailedSelectRestoreIsReported)
{
    TestProbeRecord record;
    record.wireProtocol = drivers::WireProtocol::Swd;
    ScriptedDriver driver;
    driver.csw = 0; // the mailbox is idle at once and answers 0
    api::ApiEnvironment env;
    env.sleep = [](std::chrono::milliseconds) {};
    env.print = [](const std::string &) {};
    api::ApiTarget<TestProbeRecord, ScriptedDriver> t{record, driver, env};
    const auto reconnect = [](std::uint32_t &) { return ProbeResult{}; };

    // SELECT read (0), SELECT write, CSW write, CSW poll, request write,
    // answer read: all fine; then every attempt to put SELECT back faults.
    driver.failures = {kOk, kOk, kOk, kOk, kOk, kOk, kWireAckFault, kWireAckFault, kWireAckFault};
    std::uint32_t answer = 1;
    EXPECT_EQ(api::debugMailboxRequest(t, 2, 5, answer, reconnect), kWireAckFault);
    // The mailbox's answer was read before the restore failed and still reaches the caller, so the
    // status alone tells that SELECT was not put back.
    EXPECT_EQ(answer, 0u);

    driver.failures.clear();
    EXPECT_EQ(api::debugMailboxRequest(t, 2, 5, answer, reconnect), kOk);
}

} // namespace
} // namespace quiver::testing
