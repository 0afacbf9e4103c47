// A probe interface straight onto the in-process simulated target: DP and AP
// transactions without probe, server or sockets. Unlike the real interface it
// delivers tagged AP data and tagged CTRL/STAT statuses through the AP-data
// callback, which the MEM-AP transaction engine needs.
#pragma once

#include "gdbserver/target/probe/emu_if.h"
#include "tests/targetsim/target.h"

#include <vector>

namespace quiver::test {

// Null means success and a text means failure throughout the overrides that return strings. The
// calls that need no work on a simulated target return null, and the unsupported ones return kNo,
// so a test that strays onto them sees an error.
class SimEmu : public Emu_if
{
public:
    explicit SimEmu(TargetSim::Target &target);

    // Sticky bits ORed into the next `forced_times` tagged statuses (-1: all).
    unsigned char forced_sticky = 0;
    // A positive value drops by one per tagged status: 2 marks the next two statuses, then reaches
    // 0 and marks no more. A negative value is not counted down.
    int forced_times = -1;
    // Counted in deliver(), not when the query runs, so a status still waiting in deliveries_
    // isn't included.
    unsigned statuses_delivered = 0;

    bool EmuMonitorCommand(const char *, unsigned, MonitorOutput, void *, bool *) override { return false; }
    bool EmuHasJtagScan() override { return false; }
    // The stubs from here that return null leave their output parameters unwritten; callers must
    // initialise them.
    const char *EmuSetFixedDelays(int, int) override { return nullptr; }
    const char *EmuSetWireSpeed(EMUSPEED) override { return nullptr; }
    const char *EmuGetWireSpeed(EMUSPEED *, unsigned *, WIRE_TYPE *) override { return nullptr; }
    const char *EmuSetDelays(int, int) override { return nullptr; }
    const char *EmuAdjustSpeed(bool) override { return nullptr; }
    const char *EmuCalcWireFreq(EMUSPEED *, unsigned) override { return nullptr; }
    const char *EmuQueryScanChain(bool, char *) override { return nullptr; }
    const char *EmuGetDelays(bool *, int *, int *) override { return nullptr; }
    const char *EmuFindAvailableEmu(int *, const char *, char *, bool, bool) override { return nullptr; }
    const char *EmuConnect(int, bool, const char *, const char *, unsigned, AfterScript, void *) override;
    const char *EmuDisconnect(bool) override;
    const char *EmuTerminateServer() override { return nullptr; }
    // No script is run and the four output words are left as they were.
    int EmuResetScript(const char *, AfterScript, void *, unsigned *, unsigned *, unsigned *, unsigned *) override
    {
        return 66;
    }
    const char *EmuResetWire(bool, bool, bool, unsigned *, unsigned char *) override { return nullptr; }
    const char *EmuDebugMailboxRequest(unsigned, unsigned, unsigned *, unsigned *) override { return kNo; }
    const char *EmuReadCoreID(unsigned *id) override;
    const char *EmuWriteDPorAP(DP_AP port, DPAP_REG reg, unsigned value, unsigned) override;
    const char *EmuReadDPorAP(DP_AP port, DPAP_REG reg, unsigned *destination, unsigned char *ack, bool now,
                              unsigned tag) override;
    const char *EmuReadCoprocessor(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned *) override
    {
        return kNo;
    }
    const char *EmuWriteCoprocessor(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned) override { return kNo; }
    // Looks at unsent requests only. Results already waiting in deliveries_ don't count, and need
    // EmuCheckForResults to be passed on.
    bool EmuAnyToSend() override { return !queue_.empty(); }
    const char *EmuSendNow(bool clear_on_fault) override;
    const char *EmuGetClearStickyWait(unsigned char *summary) override;
    int EmuDwtRequest(unsigned) override { return 0; }
    int EmuDwtRelease(unsigned) override { return 0; }
    const char *EmuWriteMultipleAPData(int count, unsigned *values) override;
    const char *EmuReadMultipleAPData(int count, unsigned *values, unsigned tag) override;
    const char *EmuSetClrVerify(bool on, unsigned char mask_lanes, bool verify) override;
    const char *EmuGetClearStickyAPData(unsigned tag, bool stop_verify) override;
    const char *EmuCheckForResults(bool copy) override;
    const char *EmuSRSTHigh() override { return kNo; }
    const char *EmuSRSTLow() override { return kNo; }
    const char *EmuSRSTAssert(unsigned) override { return kNo; }
    unsigned EmuGetWireType() override { return kWireSwd; }
    const char *EmuSetWireType(WIRE_TYPE) override { return nullptr; }
    unsigned char EmuWireReadDiagnostics(unsigned, char *) override { return 66; }
    const char *EmuWireBootConfigSet(unsigned, unsigned char) override { return kNo; }
    const char *EmuWireBootConfigGet(unsigned, unsigned char *) override { return kNo; }
    const char *EmuWireBootConfigRead(unsigned, unsigned char *) override { return kNo; }
    const char *EmuWireBootConfigApply(unsigned, bool, unsigned char *) override { return kNo; }
    const char *EIdleLine(int) override { return nullptr; }
    const char *EReadWriteDPWait(WorR direction, DPAP_REG reg, unsigned char *ack, unsigned *value, bool dp) override;
    const char *EmuSetProbeIndex() override { return nullptr; }
    const char *EmuSetCoreIndex(unsigned) override { return nullptr; }
    const char *EmuReadDPorAPPrivate(DP_AP, DPAP_REG, unsigned *, unsigned char *, bool, unsigned) override
    {
        return kNo;
    }
    void EInitPrivate() override {}

private:
    static constexpr const char *kNo = "Ee(42). Not Supported";
    // One queued request. For a read the value goes to `destination` if there is one, otherwise to
    // the callback if a callback is registered and `tag` is nonzero; failing both, it is
    // discarded.
    struct Op {
        std::uint8_t request = 0; // 0xFF: a tagged status query
        unsigned value = 0;
        // Written when the queue runs, not when the request is made, so the target must stay alive
        // until then.
        unsigned *destination = nullptr;
        unsigned tag = 0;
    };
    // A result waiting for the callback. A count of 0 marks a tagged status: `data` then still
    // holds one word, the TAR value, and `sticky` the error summary. For AP data, count is the
    // number of words and sticky is 0.
    struct Delivery {
        int count = 0;
        std::vector<unsigned> data;
        unsigned char sticky = 0;
        unsigned tag = 0;
    };

    // Performs a single request at once, bypassing the queue. `value` is input for writes and
    // output for reads.
    TargetSim::Ack raw(std::uint8_t request, std::uint32_t &value);
    unsigned char run(); // the queue; a probe status (0, 5 FAULT, 7 WAIT)
    // Reads CTRL/STAT into *before, then clears the error flags; null skips the report but not the
    // clear.
    void clear_sticky(unsigned *before);
    void deliver();

    // Held by reference, so the simulated target must outlive this object.
    TargetSim::Target &target_;
    std::vector<Op> queue_;
    // Filled by run() and by EmuReadMultipleAPData without a buffer, emptied by deliver() in the
    // same order.
    std::vector<Delivery> deliveries_;
};

} // namespace quiver::test
