// DAP_Transfer, DAP_TransferBlock and the wire access beneath them.
#include "tests/targetsim/cmsis_dap_probe.h"

#include "tests/targetsim/cmsis_dap_codes.h"

#include <algorithm>

namespace TargetSim {

using namespace DapCodes;

// Runs the host's register transfers against the target's debug port and packs acknowledgements
// and read data into one answer. Both commands go through wire, which hands JTAG traffic to
// jtagWire and otherwise talks to the DP directly, repeating while it answers WAIT. Over SWD an AP
// read is posted: its data arrives with the next AP read or from RDBUFF, so both commands run one
// step behind and finish with an RDBUFF read. Writes end with the same read, to bring out a late
// fault.
Ack CmsisDapProbe::wire(uint8_t request, uint32_t &value, uint8_t index)
{
    if (port_ == Port::Jtag)
        return jtagWire(request, value, index);
    Ack ack;
    // Counts repeats after the first attempt: a waitRetry_ of 100 allows 101 transactions before
    // WAIT is returned.
    unsigned retries = waitRetry_;
    do {
        ack = target_.dp().transaction(request & 0x0F, value);
    } while (ack == Ack::Wait && retries-- > 0);
    return ack;
}

Bytes CmsisDapProbe::transfer(const uint8_t *a, size_t n)
{
    const uint8_t index = a[0];
    const unsigned count = a[1];
    if (port_ == Port::None)
        return {Transfer, 0, 0};
    // Three header bytes precede the data: command, count and response.
    const size_t room = config_.packetSize - 3u;
    const bool swdPosting = port_ == Port::Swd; // JTAG reads come back at once
    Bytes data;
    unsigned done = 0;    // transfers finished, their data delivered
    uint8_t response = 0; // protocol error and mismatch bits
    bool posted = false;  // an AP read waits in RDBUFF
    bool checkWrite = false;
    Ack ack = Ack::Ok;
    size_t pos = 2;

    // Collects the AP read data that the DP still holds.
    auto flush = [&]() {
        uint32_t value = 0;
        // A failed collection leaves its error in ack and done unchanged, so the host sees that
        // read as not completed.
        ack = wire(kRdbuff, value, index);
        if (ack == Ack::Ok) {
            putLe32(data, value);
            ++done;
        }
        posted = false;
        return ack == Ack::Ok;
    };

    for (unsigned i = 0; i < count; ++i) {
        if (pos >= n) {
            response = kProtocolError; // the packet ended before its transfers
            break;
        }
        const uint8_t req = a[pos++];
        const bool read = req & kRnW;
        const bool ap = req & kApnDp;
        if (read) {
            // A posted read has no bytes in data yet but will need four, so it is counted here.
            // With 64-byte packets room is 61: the sixteenth word would need 64 bytes, so the loop
            // stops after 15.
            const size_t words = data.size() / 4 + (posted ? 1 : 0);
            if ((words + 1) * 4 > room)
                break; // the answer is full
            uint32_t value = 0;
            if (req & kMatchValue) {
                if (pos + 4 > n) {
                    response = kProtocolError;
                    break;
                }
                const uint32_t match = getLe32(a + pos);
                pos += 4;
                if (posted && !flush())
                    break;
                // The value is read up to matchRetry_ + 1 times. A match counts as a finished
                // transfer but adds no data to the answer.
                unsigned retries = matchRetry_;
                bool matched = false;
                while (true) {
                    if ((ack = wire(req, value, index)) != Ack::Ok)
                        break;
                    // The AP read returned older data, so each poll needs RDBUFF to get its own
                    // result.
                    if (ap && swdPosting && (ack = wire(kRdbuff, value, index)) != Ack::Ok)
                        break;
                    if ((value & matchMask_) == match) {
                        matched = true;
                        break;
                    }
                    if (retries-- == 0)
                        break;
                }
                if (ack != Ack::Ok)
                    break;
                if (!matched) {
                    response = kMismatch;
                    break;
                }
                ++done;
            } else if (ap && swdPosting) {
                // Posted: this read answers the previous one's data.
                if ((ack = wire(req, value, index)) != Ack::Ok)
                    break;
                // Three AP reads in a row: the first returns stale data that is dropped, the
                // second delivers word 1, the third word 2, and the closing flush word 3.
                if (posted) {
                    putLe32(data, value);
                    ++done;
                }
                posted = true;
            } else {
                if (posted && !flush())
                    break;
                if ((ack = wire(req, value, index)) != Ack::Ok)
                    break;
                putLe32(data, value);
                ++done;
            }
            // This read has already shown any fault of an earlier write.
            checkWrite = false;
        } else {
            if (pos + 4 > n) {
                response = kProtocolError;
                break;
            }
            uint32_t value = getLe32(a + pos);
            pos += 4;
            // Pending read data must be collected before another access can replace it.
            if (posted && !flush())
                break;
            // The mask is kept in the probe for later match reads; nothing goes over the wire.
            if (req & kMatchMask) {
                matchMask_ = value;
            } else {
                if ((ack = wire(req, value, index)) != Ack::Ok)
                    break;
                checkWrite = true;
            }
            ++done;
        }
    }
    // Also reached after a short packet or a full answer: ack is still OK then, so a posted read
    // is still collected.
    if (ack == Ack::Ok) {
        if (posted) {
            flush();
        } else if (checkWrite) {
            // A posted write's fault shows on the next transaction.
            uint32_t value = 0;
            ack = wire(kRdbuff, value, index);
        }
    }
    // A request for no transfers answers a response byte of 0, as probes do.
    const uint8_t ackBits = count == 0 ? 0 : static_cast<uint8_t>(ack);
    Bytes r{Transfer, static_cast<uint8_t>(done), static_cast<uint8_t>(response | ackBits)};
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

Bytes CmsisDapProbe::transferBlock(const uint8_t *a, size_t n)
{
    const uint8_t index = a[0];
    const unsigned count = getLe16(a + 1);
    const uint8_t req = a[3];
    Bytes data;
    unsigned done = 0;
    Ack ack = Ack::Ok;
    if (port_ == Port::None || (req & (kMatchValue | kMatchMask)))
        return {TransferBlock, 0, 0, 0};
    const bool posted = (req & kApnDp) && port_ == Port::Swd;
    if (req & kRnW) {
        // A 64-byte packet holds 15 words after the 4-byte header; a larger count is cut and done
        // tells the host how many it got.
        const unsigned room = (config_.packetSize - 4) / 4;
        const unsigned todo = std::min(count, room);
        uint32_t value = 0;
        if (posted && todo > 0)
            ack = wire(req, value, index); // posts the first read
        for (; ack == Ack::Ok && done < todo; ++done) {
            const bool last = done + 1 == todo;
            // For three posted reads the wire sees the request three times, the first before the
            // loop, then RDBUFF. Ending on RDBUFF fetches the last word without starting a further
            // AP read, which could advance an auto-incrementing address.
            ack = wire(posted ? (last ? kRdbuff : req) : req, value, index);
            if (ack != Ack::Ok)
                break;
            putLe32(data, value);
        }
    } else {
        size_t pos = 4;
        for (; done < count; ++done) {
            if (pos + 4 > n)
                break;
            uint32_t value = getLe32(a + pos);
            pos += 4;
            if ((ack = wire(req, value, index)) != Ack::Ok)
                break;
        }
        if (ack == Ack::Ok && done > 0) {
            uint32_t value = 0;
            // Only ack changes if this shows a fault; done still counts the words that were sent.
            ack = wire(kRdbuff, value, index);
        }
    }
    Bytes r{TransferBlock};
    putLe16(r, done);
    r.push_back(count == 0 ? 0 : static_cast<uint8_t>(ack));
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

} // namespace TargetSim
