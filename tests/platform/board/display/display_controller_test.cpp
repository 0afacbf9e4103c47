// The display-controller stand-in: registers by offset, the shadow load
// latched at vertical blank, and composition against a slow reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_irq.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"
#include "tests/platform/board/display/board_run.h"

namespace {

using namespace Mcu;

// Starts each test from reset simulators and a controller with a 32 x 24 frame, small enough to
// compare every pixel. Both simulators are reset again afterwards, since their state is global and
// would reach the next test.
class DisplayController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RtosSim::reset();
        McuSim::reset();
        const DisplayTiming timing{32, 24, 2, 2, 2, 2, 2, 2, 1000000, 0};
        display_init(&timing);
    }
    void TearDown() override
    {
        McuSim::reset();
        RtosSim::reset();
    }
};

// Reads the written register, not the latched one. The result is pointer-sized because the address
// register holds a host pointer.
std::uintptr_t layerRegister(unsigned layer, unsigned offset)
{
    return McuSim::displayRegister(kLayerBlockOffset + kLayerBlockSize * layer + offset);
}

TEST_F(DisplayController, LayerOperationsWriteTheRegisterFileAsLaidOut)
{
    int pixels[4];
    display_layer_set_size(3, 200, 100);
    display_layer_set_position(3, -5, 7);
    display_layer_set_stride(3, 800);
    display_layer_set_address(3, pixels);
    display_layer_enable(3, true);
    display_layer_set_blend_mode(3, 2);
    display_layer_set_format(3, kFormatArgb4444);
    // Height sits in the upper half and width in the lower.
    EXPECT_EQ(layerRegister(3, 0x00), 100u << 16 | 200u);
    // As a 16-bit number -5 is 0xFFFB. Without the cut to 16 bits its sign bits would overwrite y
    // in the upper half.
    EXPECT_EQ(layerRegister(3, 0x04), 7u << 16 | 0xFFFBu);
    EXPECT_EQ(layerRegister(3, 0x08), 800u);
    EXPECT_EQ(layerRegister(3, 0x0C), reinterpret_cast<std::uintptr_t>(pixels));
    // Enable is bit 31, the format starts at bit 24 and the blend mode is in the lowest bits.
    // Three separate calls share this register, so each must keep the bits of the others.
    EXPECT_EQ(layerRegister(3, 0x10), 1u << 31 | 6u << 24 | 2u);
    EXPECT_EQ(McuSim::activeLayerRegister(3, kLayerControl), 0u) << "nothing latched before a shadow load";
}

TEST_F(DisplayController, TheShadowLoadIsLatchedAtTheNextVerticalBlankAndRaisesTheInterrupt)
{
    // The handler is a plain function pointer and its lambda can capture nothing, so the counter
    // is static. It is cleared here for repeated runs in one process.
    static int interrupts;
    interrupts = 0;
    irq_set_handler(kDisplayIrq, [] {
        ++interrupts;
        // The first 16 exception numbers belong to the processor core, so interrupt n arrives as
        // exception 16 + n.
        EXPECT_EQ(RtosSim::currentExceptionNumber(), 16 + int(kDisplayIrq));
        display_clear_status(kStatusVerticalBlank);
    });
    irq_enable(kDisplayIrq);
    display_enable_interrupts(kStatusVerticalBlank);
    // Opaque red, 32 pixels of 4 bytes per row, which gives the stride of 128 set below.
    std::vector<std::uint32_t> red(32 * 24, 0xFFFF0000u);
    BoardTest::runOnBoard([&] {
        display_layer_set_size(0, 32, 24);
        display_layer_set_stride(0, 128);
        display_layer_set_address(0, red.data());
        display_layer_set_format(0, kFormatArgb8888);
        display_layer_enable(0, true);
        BoardTest::waitVerticalBlanks(1);
        // The frame holds three bytes per pixel in the order red, green, blue, so byte 0 is the
        // red of the top left pixel.
        EXPECT_EQ(McuSim::lastFrame()[0], 0) << "not armed: still black";
        display_layer_arm_shadow_load(0);
        EXPECT_TRUE(display_layer_shadow_load_pending(0));
        BoardTest::waitVerticalBlanks(1);
        EXPECT_FALSE(display_layer_shadow_load_pending(0));
        EXPECT_EQ(McuSim::lastFrame()[0], 255);
    });
    // The body waits for two blanks. More may pass before the run ends, hence a lower bound.
    EXPECT_GE(interrupts, 2);
    // Blank n falls at n x 1000/60 ms.
    EXPECT_EQ(McuSim::verticalBlankTime(60), 1000000u);
    // 1000000 / 60 is 16666.67, cut to 16666. Adding up cut periods would put blank 60 at 999960,
    // so each time has to be worked out from its number.
    EXPECT_EQ(McuSim::verticalBlankTime(1), 16666u);
}

// The slow reference: straight alpha, layer 0 at the bottom, over black.
std::vector<std::uint8_t> referenceFrame(const std::vector<std::vector<std::uint32_t>> &layersArgb,
                                         const std::vector<std::pair<int, int>> &positions, int w, int h, int width,
                                         int height)
{
    std::vector<double> frame(std::size_t(width) * height * 3, 0.0);
    for (std::size_t l = 0; l < layersArgb.size(); ++l)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = positions[l].first + x, sy = positions[l].second + y;
                // Pixels outside the frame are skipped one by one, which gives the clipping the
                // controller must match on all four edges.
                if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                    continue;
                const std::uint32_t p = layersArgb[l][std::size_t(y) * w + x];
                const double a = (p >> 24) / 255.0;
                for (int c = 0; c < 3; ++c) {
                    double &out = frame[(std::size_t(sy) * width + sx) * 3 + c];
                    const double s = (p >> (16 - 8 * c)) & 0xFF;
                    // Rounded after every layer, so the next one blends over whole values and the
                    // final conversion to bytes loses nothing. With alpha 0x80, 200 over 100 gives
                    // 150.2 and so 150.
                    out = std::round(s * a + out * (1 - a));
                }
            }
    return std::vector<std::uint8_t>(frame.begin(), frame.end());
}

TEST_F(DisplayController, ComposesOpaque565HalfTransparent8888And4444Layers)
{
    const int w = 12, h = 10;
    std::vector<std::uint16_t> rgb565(w * h), argb4444(w * h);
    std::vector<std::uint32_t> argb8888(w * h);
    std::vector<std::vector<std::uint32_t>> asArgb(3, std::vector<std::uint32_t>(w * h));
    std::uint32_t seed = 7;
    // The comma steps the generator and then returns its upper bits, as the lowest bits of such a
    // generator repeat quickly. The fixed seed gives the same pixels on every run.
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int i = 0; i < w * h; ++i) {
        rgb565[i] = static_cast<std::uint16_t>(next());
        const std::uint32_t r = rgb565[i] >> 11, g = (rgb565[i] >> 5) & 63, b = rgb565[i] & 31;
        // The top bits are repeated below to fill eight bits, so that full intensity stays full:
        // 31 becomes 248 | 7 = 255 and 63 becomes 252 | 3 = 255.
        asArgb[0][i] = 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        argb8888[i] = 0x80000000u | (next() & 0xFFFFFF);
        asArgb[1][i] = argb8888[i];
        argb4444[i] = static_cast<std::uint16_t>(next());
        const std::uint32_t v = argb4444[i];
        // Times 17 repeats a 4-bit value in both halves of the byte: 15 becomes 255 and 8 becomes
        // 136.
        asArgb[2][i] = ((v >> 12) * 17) << 24 | (((v >> 8) & 15) * 17) << 16 | (((v >> 4) & 15) * 17) << 8 |
                       (v & 15) * 17;
    }
    // Layer 1 overlaps layer 0 in columns 5 to 11 and rows 4 to 9, so blending is covered. Layer 2
    // loses three columns on the left and its last four rows at the bottom.
    const std::vector<std::pair<int, int>> positions{{0, 0}, {5, 4}, {-3, 18}};
    const void *buffers[] = {rgb565.data(), argb8888.data(), argb4444.data()};
    const std::uint8_t formats[] = {kFormatRgb565, kFormatArgb8888, kFormatArgb4444};
    const unsigned strides[] = {w * 2, w * 4, w * 2};
    BoardTest::runOnBoard([&] {
        for (unsigned l = 0; l < 3; ++l) {
            display_layer_set_size(l, w, h);
            display_layer_set_position(l, static_cast<std::int16_t>(positions[l].first),
                                       static_cast<std::int16_t>(positions[l].second));
            display_layer_set_stride(l, strides[l]);
            display_layer_set_address(l, buffers[l]);
            display_layer_set_format(l, formats[l]);
            display_layer_set_blend_mode(l, 2);
            display_layer_enable(l, true);
            display_layer_arm_shadow_load(l);
        }
        // The blank count is read after all three layers are armed, so the next blank latches them
        // together.
        BoardTest::waitVerticalBlanks(1);
    });
    const std::vector<std::uint8_t> expected = referenceFrame(asArgb, positions, w, h, 32, 24);
    const std::vector<std::uint8_t> &actual = McuSim::lastFrame();
    ASSERT_EQ(actual.size(), expected.size());
    int largest = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        largest = std::max(largest, std::abs(int(actual[i]) - int(expected[i])));
    EXPECT_LE(largest, 1) << "integer rounding against the double reference";
    // The layer partly off the left shows its visible part.
    int lit = 0;
    // Twelve columns from x = -3 leave columns 0 to 8. The other layers end above row 18, so any
    // light here comes from layer 2.
    for (int y = 18; y < 24; ++y)
        for (int x = 0; x < 9; ++x)
            lit += actual[(std::size_t(y) * 32 + x) * 3] | actual[(std::size_t(y) * 32 + x) * 3 + 1];
    EXPECT_GT(lit, 0);
}

} // namespace
