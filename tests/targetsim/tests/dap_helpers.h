// Helpers that drive a simulated probe the way a host debugger does.
#pragma once

#include "tests/targetsim/cmsis_dap_probe.h"

#include <gtest/gtest.h>

namespace TargetSim::Testing {

inline Bytes command(std::initializer_list<uint8_t> bytes)
{
    return Bytes(bytes);
}

// Sends one command and expects an answer.
inline Bytes send(CmsisDapProbe &probe, const Bytes &cmd)
{
    auto answer = probe.process(cmd);
    EXPECT_TRUE(answer.has_value());
    // A missing answer is recorded as a failure but the test goes on with empty bytes, so callers
    // must check the size before indexing.
    return answer.value_or(Bytes{});
}

inline Bytes swjSequence(unsigned bits, const Bytes &data)
{
    // The count is a single byte in which 0 stands for 256 bits. Callers pass the matching number
    // of data bytes, 32 for 256.
    Bytes c{CmsisDapProbe::SwjSequence, static_cast<uint8_t>(bits == 256 ? 0 : bits)};
    c.insert(c.end(), data.begin(), data.end());
    return c;
}

// Port connect, line reset, JTAG-to-SWD switch, line reset, idle bits.
inline void swdSwitch(CmsisDapProbe &probe)
{
    send(probe, {CmsisDapProbe::Connect, 1});
    send(probe, swjSequence(256, Bytes(32, 0xFF)));
    send(probe, swjSequence(16, {0x9E, 0xE7}));
    send(probe, swjSequence(256, Bytes(32, 0xFF)));
    send(probe, swjSequence(8, {0x00}));
}

struct TransferResult {
    uint8_t count = 0;
    uint8_t ack = 0;
    std::vector<uint32_t> values;
};

// Bit 1 of a request marks a read, whose paired value is ignored and not sent. The count is one
// byte, so at most 255 requests fit.
inline TransferResult transfer(CmsisDapProbe &probe, const std::vector<std::pair<uint8_t, uint32_t>> &requests)
{
    Bytes c{CmsisDapProbe::Transfer, 0, static_cast<uint8_t>(requests.size())};
    for (auto [req, value] : requests) {
        c.push_back(req);
        if (!(req & 2))
            putLe32(c, value);
    }
    Bytes r = send(probe, c);
    TransferResult t;
    if (r.size() < 3)
        return t;
    t.count = r[1];
    t.ack = r[2];
    unsigned reads = 0;
    // The probe may stop early, so only reads among the completed requests count. For CSW write,
    // TAR write, DRW read with count 3, that is one value, at bytes 3 to 6.
    for (unsigned i = 0; i < t.count && i < requests.size(); ++i)
        if (requests[i].first & 2)
            ++reads;
    for (unsigned i = 0; i < reads && 3 + 4 * i + 4 <= r.size(); ++i)
        t.values.push_back(getLe32(&r[3 + 4 * i]));
    return t;
}

inline uint32_t readDpOk(CmsisDapProbe &probe, uint8_t address)
{
    // Address bits 2 and 3 sit at the same place in the request, so address 0x4 gives 0x06.
    TransferResult t = transfer(probe, {{static_cast<uint8_t>(0x02 | address), 0}});
    EXPECT_EQ(t.ack, 1);
    return t.values.empty() ? 0 : t.values[0];
}

// Full connect with power-up; answers the DPIDR.
inline uint32_t connectAndPowerUp(CmsisDapProbe &probe)
{
    swdSwitch(probe);
    const uint32_t id = readDpOk(probe, 0x0);
    // SELECT is cleared first so that address 0x4 means CTRL/STAT in bank 0 and later memory
    // accesses reach AP 0.
    TransferResult t = transfer(probe, {{0x08, 0}, {0x04, 0x50000000}, {0x06, 0}});
    EXPECT_EQ(t.ack, 1);
    return id;
}

inline void writeMem(CmsisDapProbe &probe, uint32_t address, uint32_t value)
{
    // CSW and TAR are written every time, so no access depends on an earlier one; SELECT must
    // still be 0.
    TransferResult t = transfer(probe, {{0x01, 0x23000002}, {0x05, address}, {0x0D, value}});
    EXPECT_EQ(t.ack, 1) << std::hex << address;
}

inline uint32_t readMem(CmsisDapProbe &probe, uint32_t address)
{
    TransferResult t = transfer(probe, {{0x01, 0x23000002}, {0x05, address}, {0x0F, 0}});
    EXPECT_EQ(t.ack, 1) << std::hex << address;
    return t.values.empty() ? 0 : t.values[0];
}

} // namespace TargetSim::Testing
