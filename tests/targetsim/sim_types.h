// Small shared vocabulary of the simulated target and probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TargetSim {

// Acknowledge of one DP/AP transaction, in the CMSIS-DAP response encoding.
enum class Ack : uint8_t { Ok = 1, Wait = 2, Fault = 4, NoAck = 7 };

using Bytes = std::vector<uint8_t>;

inline uint16_t getLe16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t getLe32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline void putLe16(Bytes &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putLe32(Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace TargetSim
