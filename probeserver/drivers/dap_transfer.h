#pragma once

#include "armdebug/debug_registers.h"
#include "probeserver/drivers/dap_packet.h"
#include "probeserver/drivers/probe_driver.h"

#include <array>
#include <optional>
#include <cstdint>
#include <span>

// DAP_Transfer, DAP_TransferBlock and DAP_WriteABORT.
namespace quiver::drivers::dap {

// DP/AP request bytes as armdebug builds them; bits 7:4 are transfer options.
using armdebug::request::isAp;
using armdebug::request::isRead;

// Acknowledge checks, made before the transfer count: WAIT gives 7, any
// other acknowledge than OK gives 5; then a count other than the one sent 255.
ProbeResult checkTransferAnswer(std::uint8_t ack, std::uint32_t countDone, std::uint32_t countSent);

// Builds a DAP_Transfer packet one request at a time.
class TransferBatch
{
public:
    TransferBatch(ProbeRecord &record, std::uint8_t dapIndex);

    void add(std::uint8_t request, std::uint32_t value);
    std::uint32_t count() const { return count_; }
    std::uint32_t reads() const { return reads_; }
    // Bytes of requests and values so far.
    std::size_t transferBytes() const { return packet_.size() - 3; }

    // Sends it; the read values go to `values` (at most its size).
    ProbeResult run(std::span<std::uint32_t> values, std::uint32_t &valuesRead);
    // run() in two halves, for packets in flight: send() puts the packet out,
    // receive() reads the next answer as this packet's.
    ProbeResult send();
    ProbeResult receive(std::span<std::uint32_t> values, std::uint32_t &valuesRead);
    // Reads and drops this packet's answer after an earlier packet failed.
    void dropAnswer();

private:
    // The record's access context takes in the first `done` transfers.
    void takeIn(std::uint32_t done);
    // The error of transfer `failedAt` (after those before it went through);
    // with no transfer known to have failed, a lone transfer is named.
    probe::ProbeError failure(ProbeResult status, std::optional<std::uint32_t> failedAt, std::uint8_t ack);

    DapPacket packet_;
    std::uint32_t count_ = 0;
    std::uint32_t reads_ = 0;
    // The transfers as added, for naming a failure (no more than a packet holds).
    std::array<std::uint8_t, 256> requests_{};
    std::array<std::uint32_t, 256> values_{};
};

// DAP_Transfer and DAP_TransferBlock packets the probe takes before the
// first is answered: its DAP_Info packet count (at most kMaxPacketsInFlight),
// asked once per connection; 1 when the probe does not give it.
inline constexpr std::uint32_t kMaxPacketsInFlight = 16;
std::uint32_t packetsInFlight(ProbeRecord &record);
// After a failure, reads and drops the answer of a packet that was still in
// flight, so that no stale answer is left for a later command. What the
// dropped packets did to TAR is not known, so the record forgets TAR.
void dropAnswer(DapPacket &packet);

probe::Expected<std::uint32_t> transferRead(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request);
// The same into `value`, which a failure leaves as it was.
ProbeResult transferRead(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request, std::uint32_t &value);
ProbeResult transferWrite(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request, std::uint32_t value);

// Words a DAP_TransferBlock packet carries.
std::uint32_t blockWordsPerPacket(std::uint32_t packetSize);
// Block reads and writes. `setup` holds register writes that go ahead of the
// block in one DAP_Transfer packet, in flight with the block's packets (a
// memory run's SELECT, CSW and TAR); it must fit that packet (fitsSetup).
ProbeResult transferBlockRead(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request,
                              std::span<std::uint32_t> words, std::span<const QueuedTransfer> setup = {});
ProbeResult transferBlockWrite(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request,
                               std::span<const std::uint32_t> words, std::span<const QueuedTransfer> setup = {});
// Whether `setup` is plain DP/AP writes that one DAP_Transfer packet holds.
bool fitsSetup(const ProbeRecord &record, std::span<const QueuedTransfer> setup);
// The register writes one DAP_Transfer packet holds.
std::size_t setupWritesPerPacket(const ProbeRecord &record);

ProbeResult writeAbort(ProbeRecord &record, std::uint8_t dapIndex, std::uint32_t value);

} // namespace quiver::drivers::dap
