// Records of what crossed the wire, for tests that check how a host talks.
#pragma once

#include "tests/targetsim/sim_types.h"

#include <cstdint>
#include <vector>

namespace TargetSim {

struct DapAccess {
    bool ap; // AP (true) or DP register
    bool read;
    uint8_t apsel;   // selected AP for AP accesses
    uint8_t address; // DP: 0x0-0xC; AP: bank << 4 | A[3:2] << 2
    uint32_t value;  // value written, or value returned by the transaction
    Ack ack;
};

struct PacketRecord {
    Bytes command;
    Bytes response; // empty when no answer was sent
};

struct AccessLog {
    std::vector<DapAccess> accesses;
    std::vector<PacketRecord> packets;
    bool enabled = true;
    void clear()
    {
        accesses.clear();
        packets.clear();
    }
};

} // namespace TargetSim
