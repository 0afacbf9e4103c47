/*
 * Turns probe calls into request bytes, collects them in a queue and plays them in order into the
 * simulated debug port. Register reads and writes append to queue_; run() executes and empties it,
 * storing read values through the callers' pointers or as deliveries that deliver() later passes
 * to the AP-data callback. EmuConnect must come first, since register access is refused until it
 * has set the connection state. Without a callback a failed batch comes back as a status text;
 * with one, run() reports success and the error stays in the sticky flags until a tagged status
 * query collects it.
 */
#include "tests/gdbserver/processor/sim_emu.h"

#include "gdbserver/target/probe/client_lib.h"

namespace quiver::test {

namespace {

constexpr std::uint8_t kReadRdBuff = 0x0E, kReadCtrlStat = 0x06, kWriteAbort = 0x00;
// CTRL/STAT error flags: STICKYORUN (0x02), STICKYCMP (0x10), STICKYERR (0x20) and WDATAERR
// (0x80).
constexpr unsigned kStickyBits = 0xB2;

} // namespace

SimEmu::SimEmu(TargetSim::Target &target) : Emu_if(nullptr), target_(target)
{
    initialised = true;
    emulator_type = "sim";
}

TargetSim::Ack SimEmu::raw(std::uint8_t request, std::uint32_t &value)
{
    TargetSim::Ack ack = target_.dp().transaction(request, value);
    // AP reads are posted: the data arrives with the next read of RDBUFF.
    if (ack == TargetSim::Ack::Ok && (request & 3) == 3)
        ack = target_.dp().transaction(kReadRdBuff, value);
    // For an AP read this is the acknowledgement of the RDBUFF read, which is where a fault of the
    // posted access shows up.
    return ack;
}

const char *SimEmu::EmuConnect(int, bool, const char *, const char *, unsigned, AfterScript, void *)
{
    const std::uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint8_t to_swd[2] = {0x9E, 0xE7};
    const std::uint8_t idle[1] = {0};
    // Line reset, the JTAG-to-SWD select sequence, a second line reset and idle bits. The order
    // matters: after the reset the port expects a read of its identification register, request
    // 0x02, before other traffic.
    target_.dp().swjSequence(ones, 64);
    target_.dp().swjSequence(to_swd, 16);
    target_.dp().swjSequence(ones, 64);
    target_.dp().swjSequence(idle, 8);
    std::uint32_t id = 0;
    if (target_.dp().transaction(0x02, id) != TargetSim::Ack::Ok)
        return "Ee(04). Wire Error";
    dp_identification = id;
    // Requests debug and system power-up (bits 28 and 30); AP accesses depend on it.
    std::uint32_t power = 0x50000000;
    (void)target_.dp().transaction(0x04, power);
    wire_type = kWireSwd;
    connection_state = kStateConnectedReset;
    core_index = 0;
    return nullptr;
}

const char *SimEmu::EmuDisconnect(bool)
{
    queue_.clear();
    connection_state = kStateNotConnected;
    return nullptr;
}

const char *SimEmu::EmuReadCoreID(unsigned *id)
{
    *id = dp_identification;
    return nullptr;
}

void SimEmu::clear_sticky(unsigned *before)
{
    std::uint32_t ctrl = 0;
    (void)target_.dp().transaction(kReadCtrlStat, ctrl);
    if (before)
        *before = ctrl;
    // Sets the four clear bits of ABORT (bits 1 to 4) but not DAPABORT in bit 0, so the flags go
    // away without aborting a transfer. CTRL/STAT has to be read before this, or *before would
    // miss the errors.
    std::uint32_t abort = 0x1E;
    (void)target_.dp().transaction(kWriteAbort, abort);
}

unsigned char SimEmu::run()
{
    target_.advance();
    unsigned char status = 0;
    bool wrote_ap = false;
    for (const Op &op : queue_) {
        // This test must precede the request decoding: the low two bits of 0xFF are both set, so
        // raw() would take it for an AP read. It also precedes the failure check below, so a
        // status is still produced after an earlier request of the batch failed.
        if (op.request == 0xFF) {
            // The tagged status: CTRL/STAT, the errors cleared, TAR.
            unsigned ctrl = 0;
            clear_sticky(&ctrl);
            std::uint32_t tar = 0;
            (void)raw(0x07, tar);
            unsigned char sticky = EComputeSticky(ctrl, 0) & 0x0F;
            if (forced_sticky && forced_times != 0) {
                sticky |= forced_sticky;
                if (forced_times > 0)
                    --forced_times;
            }
            deliveries_.push_back({0, {tar}, sticky, op.tag});
            continue;
        }
        // After the first failure the remaining requests are dropped, so later writes don't act on
        // a half-done setup and their destinations stay unwritten.
        if (status != 0)
            continue;
        std::uint32_t value = op.value;
        const TargetSim::Ack ack = raw(op.request, value);
        wrote_ap = (op.request & 3) == 1;
        if (ack == TargetSim::Ack::Fault) {
            status = 5;
        } else if (ack == TargetSim::Ack::Wait) {
            status = 7;
        } else if (ack != TargetSim::Ack::Ok) {
            status = 4;
        } else if (op.request & 2) {
            if (op.destination)
                *op.destination = value;
            else if (ap_data_callback && op.tag)
                deliveries_.push_back({1, {value}, 0, op.tag});
        }
    }
    // As probe firmware does, a batch that ends in an AP write reads RDBUFF,
    // so that the write's own fault is seen in the batch.
    if (status == 0 && wrote_ap) {
        std::uint32_t value = 0;
        if (target_.dp().transaction(kReadRdBuff, value) != TargetSim::Ack::Ok)
            status = 5;
    }
    queue_.clear();
    // Engine mode leaves the sticky flags for the tagged statuses to report.
    if (status != 0 && ap_data_callback)
        return 0;
    return status;
}

void SimEmu::deliver()
{
    std::vector<Delivery> batch;
    // Swapping first leaves deliveries_ empty while the callbacks run, so entries they cause are
    // kept for the next call and don't disturb this loop.
    batch.swap(deliveries_);
    for (Delivery &d : batch) {
        if (d.count == 0)
            ++statuses_delivered;
        if (ap_data_callback)
            ap_data_callback(this, d.count, d.data.data(), d.sticky, d.tag);
    }
}

const char *SimEmu::EmuWriteDPorAP(DP_AP port, DPAP_REG reg, unsigned value, unsigned)
{
    if (connection_state != kStateConnectedReset)
        return "Ee(02). Not connected to emulator.";
    // An ABORT write isn't queued. Pending requests run first so that their errors are raised
    // before the clear, which uses clear_sticky's own mask instead of `value`.
    if (port == kPortDp && reg == kDpIdAbort) {
        (void)run();
        clear_sticky(nullptr);
        return nullptr;
    }
    queue_.push_back({RequestByte(port, reg, false), value, nullptr, 0});
    return nullptr;
}

const char *SimEmu::EmuReadDPorAP(DP_AP port, DPAP_REG reg, unsigned *destination, unsigned char *ack, bool now,
                                  unsigned tag)
{
    if (connection_state != kStateConnectedReset)
        return "Ee(02). Not connected to emulator.";
    if (ack)
        *ack = ACK_OK;
    queue_.push_back({RequestByte(port, reg, true), 0, destination, tag});
    if (!now)
        return nullptr;
    const char *text = EmuCheckForResults(true);
    if (text) {
        unsigned before = 0;
        clear_sticky(&before);
        if ((before & kStickyBits) && ack)
            *ack = ACK_FAULT;
    }
    return text;
}

const char *SimEmu::EmuSendNow(bool clear_on_fault)
{
    unsigned char status = run();
    if (status != 0 && clear_on_fault) {
        unsigned before = 0;
        clear_sticky(&before);
        // STICKYERR turns the status into 4, whatever acknowledgement ended the batch.
        if (before & 0x20)
            status = 4;
    }
    return Client_lib::StatusText(status);
}

const char *SimEmu::EmuCheckForResults(bool)
{
    const unsigned char status = run();
    deliver();
    return Client_lib::StatusText(status);
}

const char *SimEmu::EReadWriteDPWait(WorR direction, DPAP_REG reg, unsigned char *ack, unsigned *value, bool dp)
{
    if (ack)
        *ack = ACK_OK;
    const char *text = direction == kDoRead ? EmuReadDPorAP(dp ? kPortDp : kPortAp, reg, value, ack, true, 0)
                                            : EmuWriteDPorAP(dp ? kPortDp : kPortAp, reg, *value, 0);
    if (!text && direction == kDoWrite)
        text = EmuSendNow(true);
    if (!text && (!ack || *ack == ACK_OK))
        return nullptr;
    // From here the outcome is told through *ack alone: it is ACK_FAULT if a sticky bit survives
    // the clear, and the function returns null.
    unsigned before = 0;
    clear_sticky(&before);
    std::uint32_t after = 0;
    (void)target_.dp().transaction(kReadCtrlStat, after);
    if (ack)
        *ack = (after & kStickyBits) ? ACK_FAULT : ACK_OK;
    return nullptr;
}

const char *SimEmu::EmuWriteMultipleAPData(int count, unsigned *values)
{
    for (int i = 0; i < count; ++i)
        queue_.push_back({0x0D, values[i], nullptr, 0});
    return EmuSendNow(true);
}

const char *SimEmu::EmuReadMultipleAPData(int count, unsigned *values, unsigned tag)
{
    if (const char *text = EmuSendNow(true))
        return text;
    // Sized before queueing because the requests hold pointers into it; run() uses and drops them
    // before the vector goes out of scope. Words not read after a failure stay 0.
    std::vector<unsigned> words(static_cast<unsigned>(count > 0 ? count : 0));
    for (unsigned &word : words)
        queue_.push_back({0x0F, 0, &word, 0});
    const unsigned char status = run();
    if (values) {
        for (unsigned i = 0; i < words.size(); ++i)
            values[i] = words[i];
        return Client_lib::StatusText(status);
    }
    deliveries_.push_back({count, words, 0, tag});
    return nullptr;
}

const char *SimEmu::EmuSetClrVerify(bool on, unsigned char mask_lanes, bool verify)
{
    // Bits 8 to 11 select the byte lanes and bits 2 and 3 the transfer mode: 4 is pushed verify, 8
    // pushed compare. With lanes 15 and verify on, 0xF04 is added to the request bits; switched
    // off, the request bits alone restore normal transfers.
    unsigned value = DP_CTRL_REQIN;
    if (on)
        value |= unsigned{mask_lanes} << 8 | (verify ? 4u : 8u);
    return EmuWriteDPorAP(kPortDp, kDpCtrlStat, value, 0);
}

const char *SimEmu::EmuGetClearStickyWait(unsigned char *summary)
{
    (void)run();
    unsigned before = 0;
    clear_sticky(&before);
    sticky_summary = EComputeSticky(before, 0);
    if (summary)
        *summary = sticky_summary;
    return nullptr;
}

const char *SimEmu::EmuGetClearStickyAPData(unsigned tag, bool stop_verify)
{
    if (!ap_data_callback)
        return "Ee(09). No registered input callback.";
    // The status goes in ahead of the mode change, so CTRL/STAT is sampled while verify is still
    // on. The result reaches the callback at the next EmuCheckForResults.
    queue_.push_back({0xFF, 0, nullptr, tag});
    if (stop_verify)
        (void)EmuSetClrVerify(false, 15, true);
    return nullptr;
}

} // namespace quiver::test
