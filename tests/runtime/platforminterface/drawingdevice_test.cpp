/*
 * Exercises a drawing device and a texture that describe pixel memory: the chosen fallback engine,
 * the stored fields and the address computed for a pixel. Most tests wrap a small buffer in a
 * MemoryDrawingDevice, ask its device for a pointer and compare that with an offset worked out by
 * hand. The two fallback engines are shared state, so the fixture registers them before a test and
 * clears them afterwards. The last test feeds positions and geometry outside the allowed range and
 * matches the fatal report.
 */
#include "runtime/platforminterface/drawingdevice.h"

#include <gtest/gtest.h>

#include "runtime/platforminterface/platformtexture.h"
#include "tests/runtime/support/memorydrawingdevice.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Testing::MemoryDrawingDevice;

// Stand-ins for the CPU engines: only their addresses matter here.
DrawingEngine *const engine16 = reinterpret_cast<DrawingEngine *>(std::uintptr_t(0x1600));
DrawingEngine *const engine32 = reinterpret_cast<DrawingEngine *>(std::uintptr_t(0x3200));

// The platform is reset before the engines are registered, so a test starts from the same state
// whatever ran before it. Clearing the engines in TearDown keeps these made-up addresses from
// reaching a later test, where a call through one would crash.
class DrawingDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::TestPlatform::instance().reset();
        setCpuFallbackEngines(engine16, engine32);
    }
    void TearDown() override { setCpuFallbackEngines(nullptr, nullptr); }
};

struct FallbackCase {
    PixelFormat format;
    DrawingEngine *expected;
};

TEST_F(DrawingDeviceTest, FallbackEngineFollowsThePixelFormat)
{
    // 1-bit, 8-bit, 24-bit and RLE devices get none: a 32-bit engine would
    // write 4-byte pixels into their buffers.
    const FallbackCase cases[] = {
        {PixelFormat_ARGB32, engine32},    {PixelFormat_ARGB32_Premultiplied, engine32},
        {PixelFormat_RGB32, engine32},     {PixelFormat_RGB565, engine16},
        {PixelFormat_ARGB4444, engine16},  {PixelFormat_ARGB4444_Premultiplied, engine16},
        {PixelFormat_RGB888, nullptr},     {PixelFormat_Alpha8, nullptr},
        {PixelFormat_RGB332, nullptr},     {PixelFormat_Alpha1, nullptr},
        {PixelFormat_RLE_ARGB32, nullptr}, {PixelFormat_RLE_RGB888, nullptr},
        {PixelFormat_Custom, nullptr},
    };
    for (const FallbackCase &c : cases) {
        MemoryDrawingDevice memory(c.format, 4, 4);
        EXPECT_EQ(memory.device().fallbackEngine, c.expected) << "format " << int(c.format);
    }
}

TEST_F(DrawingDeviceTest, StoresItsFieldsAndReportsBitsPerPixel)
{
    int user = 0;
    std::uint8_t pixels[64] = {};
    DrawingEngine *gpu = reinterpret_cast<DrawingEngine *>(std::uintptr_t(0x6000));
    // The numbers fit together: 8 pixels of 2 bytes make a 16-byte row, and 4 rows fill the
    // 64-byte array.
    DrawingDevice device(PixelFormat_RGB565, Size(8, 4), pixels, 16, gpu, &user);
    EXPECT_EQ(device.format, PixelFormat_RGB565);
    EXPECT_EQ(device.size, Size(8, 4));
    EXPECT_EQ(device.bits, pixels);
    EXPECT_EQ(device.bytesPerLine, 16);
    EXPECT_EQ(device.drawingEngine, gpu);
    EXPECT_EQ(device.userData, &user);
    EXPECT_EQ(device.bitsPerPixel(), 16);
    // Row 3 is the last valid one and starts at 3 * 16 = 48.
    EXPECT_EQ(device.scanLine(3), pixels + 48);
}

// The expected position is split in two: whole bytes from the start of the buffer, then the bit
// inside that byte. The bit part is 0 for formats that use whole bytes.
struct PixelCase {
    PixelFormat format;
    int x, y;
    int byteOffset;
    int bitOffset;
};

TEST_F(DrawingDeviceTest, PixelDataAtAddressesBytesAndBits)
{
    // With a 20-byte stride, Alpha1 at (9, 1) is 20 + 9 / 8 = byte 21, bit 1. RGB565 at (3, 2) is
    // 2 * 20 + 3 * 2 = 46, and Alpha8 at (5, 3) is 3 * 20 + 5 = 65.
    const PixelCase cases[] = {
        {PixelFormat_Alpha1, 3, 0, 0, 3},  {PixelFormat_Alpha1, 9, 1, 20 + 1, 1}, {PixelFormat_RGB565, 3, 2, 46, 0},
        {PixelFormat_ARGB32, 2, 1, 28, 0}, {PixelFormat_RGB888, 3, 0, 9, 0},      {PixelFormat_Alpha8, 5, 3, 65, 0},
    };
    for (const PixelCase &c : cases) {
        MemoryDrawingDevice memory(c.format, 12, 4, 20);
        const PixelDataPointer p = memory.device().pixelDataAt(c.x, c.y);
        EXPECT_EQ(p.data - memory.buffer().data(), c.byteOffset) << "format " << int(c.format);
        EXPECT_EQ(p.bitOffset, c.bitOffset) << "format " << int(c.format);
    }
}

TEST_F(DrawingDeviceTest, TexturePixelDataUsesItsOwnStrideWithoutChecks)
{
    std::uint8_t data[32] = {};
    Texture texture;
    texture.data = data;
    texture.format = PixelFormat_Alpha1;
    texture.width = 16;
    texture.height = 2;
    texture.bitsPerPixel = 1;
    texture.bytesPerLine = 4;
    // The 16 one-bit pixels would fit in 2 bytes, but the stride is 4, so a row size derived from
    // the width would miss. Pixel 13 lies 13 / 8 = 1 byte into the row, at bit 13 % 8 = 5.
    const PixelDataPointer p = texture.pixelData(13, 1);
    EXPECT_EQ(p.data, data + 4 + 1);
    EXPECT_EQ(p.bitOffset, 5);
}

using DrawingDeviceDeathTest = DrawingDeviceTest;

TEST_F(DrawingDeviceDeathTest, OutOfRangeAccessAndBadGeometryAreFatal)
{
    // Valid columns are 0 to 3 and valid rows 0 to 2, so column 4 and row 3 are the first values
    // past the end.
    MemoryDrawingDevice memory(PixelFormat_RGB32, 4, 3);
    DrawingDevice &device = memory.device();
    EXPECT_DEATH(device.scanLine(3), "Platform::100018, line: 196, params: 0, 3, 0");
    EXPECT_DEATH(device.scanLine(-1), "Platform::100018, line: 196, params: 0, -1, 0");
    EXPECT_DEATH(device.pixelDataAt(4, 0), "Platform::100018, line: 207, params: 4, 0, 0");
    EXPECT_DEATH(device.pixelDataAt(0, -2), "Platform::100018, line: 207, params: 0, -2, 0");
    std::uint8_t pixels[16];
    EXPECT_DEATH(DrawingDevice(PixelFormat_RGB32, Size(0, 4), pixels, 16, nullptr),
                 "Platform::100020, line: 86, params: 0, 4, 0");
    EXPECT_DEATH(DrawingDevice(PixelFormat_RGB32, Size(4, -1), pixels, 16, nullptr),
                 "Platform::100020, line: 86, params: 4, -1, 0");
    // The size is valid here, so the zero stride is what gets reported, under its own code.
    EXPECT_DEATH(DrawingDevice(PixelFormat_RGB32, Size(4, 1), pixels, 0, nullptr),
                 "Platform::100019, line: 87, params: 0, 0, 0");
}

} // namespace
