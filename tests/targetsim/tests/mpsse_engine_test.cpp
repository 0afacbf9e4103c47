#include "tests/targetsim/mpsse_engine.h"

#include <gtest/gtest.h>

#include <deque>

namespace TargetSim {
namespace {

// Records TDI and TMS of every clock and answers TDO from a script (1 after it).
class RecordingWire : public MpsseWire
{
public:
    bool clock(const MpssePins &pins) override
    {
        tdi.push_back(pins.tdi());
        tms.push_back(pins.tms());
        if (tdo.empty())
            return true;
        const bool bit = tdo.front();
        tdo.pop_front();
        return bit;
    }
    std::vector<bool> tdi, tms;
    std::deque<bool> tdo;
};

std::vector<bool> bitsLsbFirst(uint32_t value, unsigned count)
{
    std::vector<bool> bits;
    for (unsigned i = 0; i < count; ++i)
        bits.push_back((value >> i) & 1);
    return bits;
}

struct Fixture {
    explicit Fixture(bool highSpeed = true) : engine(highSpeed) { engine.attach(&wire); }
    void send(const Bytes &bytes) { engine.write(bytes.data(), bytes.size()); }
    MpsseEngine engine;
    RecordingWire wire;
};

TEST(MpsseEngine, DataOutOpcodesPutBitsOnTdiInTheirOrder)
{
    struct Case {
        Bytes command;
        std::vector<bool> tdi;
    };
    const Case cases[] = {
        // 0x13: bits, MSB first (request byte 0xA5, 8 bits)
        {{0x13, 0x07, 0xA5}, {1, 0, 1, 0, 0, 1, 0, 1}},
        // 0x1B: bits, LSB first (3 bits of 0x06)
        {{0x1B, 0x02, 0x06}, {0, 1, 1}},
        // 0x19: bytes, LSB first
        {{0x19, 0x01, 0x00, 0x9E, 0xE7}, bitsLsbFirst(0xE79E, 16)},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.send(c.command);
        EXPECT_EQ(f.wire.tdi, c.tdi);
        EXPECT_TRUE(f.engine.read(16).empty()); // nothing read, nothing answered
    }
}

TEST(MpsseEngine, ReadOpcodesPlaceBitsAsDocumented)
{
    // TDO script 1, 0, 0 (an SWD OK acknowledge in wire order).
    {
        Fixture f; // 0x26: bits in, MSB first: the first bit ends highest of the low bits
        f.wire.tdo = {1, 0, 0};
        f.send({0x26, 0x02, 0x87});
        EXPECT_EQ(f.engine.read(8), Bytes{0x04});
    }
    {
        Fixture f; // 0x2A: bits in, LSB first: bits arrive at the top of the byte
        f.wire.tdo = {1, 0, 0};
        f.send({0x2A, 0x02, 0x87});
        EXPECT_EQ(f.engine.read(8), Bytes{0x20}); // 0b001xxxxx shifted down by 5 gives 1
    }
    {
        Fixture f; // 0x2C and 0x28: bytes in, LSB first
        for (bool b : bitsLsbFirst(0x2BA01477, 32))
            f.wire.tdo.push_back(b);
        f.send({0x2C, 0x03, 0x00, 0x87});
        EXPECT_EQ(f.engine.read(8), (Bytes{0x77, 0x14, 0xA0, 0x2B}));
        EXPECT_EQ(f.wire.tdi.size(), 32u);
        for (bool b : bitsLsbFirst(0xA5, 8))
            f.wire.tdo.push_back(b);
        f.send({0x28, 0x00, 0x00, 0x87});
        EXPECT_EQ(f.engine.read(8), Bytes{0xA5});
    }
    {
        Fixture f; // 0x39: bytes in and out; 0x3B: bits in and out
        for (bool b : bitsLsbFirst(0x3C, 8))
            f.wire.tdo.push_back(b);
        f.send({0x39, 0x00, 0x00, 0x5A, 0x3B, 0x01, 0x03, 0x87});
        EXPECT_EQ(f.wire.tdi, (std::vector<bool>{0, 1, 0, 1, 1, 0, 1, 0, 1, 1}));
        EXPECT_EQ(f.engine.read(8), (Bytes{0x3C, 0xC0})); // two ones from the floating TDO
    }
}

TEST(MpsseEngine, TmsOpcodesClockTmsAndHoldTdi)
{
    Fixture f;
    f.send({0x4B, 0x04, 0x1F}); // five ones: Test-Logic-Reset
    EXPECT_EQ(f.wire.tms, (std::vector<bool>{1, 1, 1, 1, 1}));
    EXPECT_EQ(f.wire.tdi, (std::vector<bool>{0, 0, 0, 0, 0}));
    f.wire.tms.clear();
    f.wire.tdi.clear();
    f.wire.tdo = {0, 1};
    f.send({0x6B, 0x01, 0x81, 0x87}); // TMS 1 then 0 with TDI 1 held, reading TDO
    EXPECT_EQ(f.wire.tms, (std::vector<bool>{1, 0}));
    EXPECT_EQ(f.wire.tdi, (std::vector<bool>{1, 1}));
    EXPECT_EQ(f.engine.read(8), Bytes{0x80}); // 0 then 1, at the top of the byte
    EXPECT_TRUE(f.engine.pins().tdi());
}

TEST(MpsseEngine, GpioDivisorAndClockCommandsSetPinsAndAreLogged)
{
    Fixture f;
    f.send({0x80, 0xF2, 0x6B, 0x82, 0xFF, 0x03, 0x86, 0x05, 0x00, 0x8B, 0x8A});
    EXPECT_EQ(f.engine.pins().lowValue, 0xF2);
    EXPECT_EQ(f.engine.pins().lowDirection, 0x6B);
    EXPECT_EQ(f.engine.pins().highValue, 0xFF);
    EXPECT_EQ(f.engine.pins().highDirection, 0x03);
    EXPECT_EQ(f.engine.divisor(), 5);
    EXPECT_FALSE(f.engine.divideBy5());
    EXPECT_EQ(f.engine.log(), (std::vector<std::string>{"gpio low 0xF2 0x6B", "gpio high 0xFF 0x03", "divisor 0x0005",
                                                        "divide-by-5 on", "divide-by-5 off"}));
    f.send({0x81, 0x83, 0x87});
    EXPECT_EQ(f.engine.read(8), (Bytes{0xF2, 0xFF}));
}

TEST(MpsseEngine, UnknownOpcodesAnswerBadCommand)
{
    Fixture h;
    h.send({0xAB, 0x87});
    EXPECT_EQ(h.engine.read(8), (Bytes{0xFA, 0xAB}));
    // The divide-by-5 commands do not exist on the 12 MHz chip.
    Fixture c(false);
    c.send({0x8B, 0x87});
    EXPECT_EQ(c.engine.read(8), (Bytes{0xFA, 0x8B}));
}

TEST(MpsseEngine, AnswersWaitForSendImmediateOrAnEmptyQueuePoll)
{
    Fixture f;
    f.send({0x2C, 0x00, 0x00});
    f.send({0x87, 0x2C, 0x00}); // second command cut short: waits for its last byte
    f.send({0x00});
    // The first answer went out with 0x87; the second is held until the
    // queue runs dry (the latency timer).
    EXPECT_EQ(f.engine.read(1).size(), 1u);
    EXPECT_EQ(f.engine.queued(), 1u);
    EXPECT_EQ(f.wire.tdi.size(), 16u);
}

} // namespace
} // namespace TargetSim
