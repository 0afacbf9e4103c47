// The board's GPU drawing engine against the CPU engine, 800 x 480 ARGB32:
// each operation timed through the GPU engine with the GPU stand-in
// rendering (_gpu), with the stand-in only recording (_recorded: what the
// engine leaves on the core), and through the CPU engine (_cpu). The
// stand-in's call log is off while timed: formatting each call as text would
// cost more than the engine itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/board/board_allocators.h"
#include "platform/board/vexa_engine.h"
#include "runtime/platforminterface/brush.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/platforminterface/strokestyle.h"
#include "standins/gpu/sim.h"
#include "standins/rtos/sim.h"

namespace Oru::Platform {

namespace {

// What the engine asks of the platform while drawing: allocators, a clock, a console.
class BenchPlatform final : public PlatformContext
{
public:
    // The benchmarks call the engine directly and run no application loop, so reaching this is an
    // error worth stopping for.
    void exec() override { std::abort(); }
    double rand() override { return 0; }
    std::uint64_t update() override { return ~std::uint64_t(0); }
    void initializeHardware() override {}
    void initializePlatform() override {}
    std::uint64_t currentTimestamp() override { return 0; }
    void scheduleEngineUpdate(std::uint64_t) override {}
    PlatformInterface::DrawingDevice *beginFrame(ItemLayer *, const PlatformInterface::Rect &, int) override
    {
        return nullptr;
    }
    void endFrame(ItemLayer *) override {}
    FrameStatistics presentFrame(const PlatformInterface::Screen *, const PlatformInterface::Rect &) override
    {
        return {0, 0x7FFFFFFF};
    }
    PlatformInterface::Screen *availableScreens(unsigned &count) override
    {
        count = 0;
        return nullptr;
    }
    void initializeDisplay(const PlatformInterface::Screen *) override {}
    int frameBufferingType(ItemLayer *) override { return DoubleBuffering; }
    PlatformInterface::LayerEngine *layerEngine() override { return nullptr; }
    // The address range is ignored: whichever buffer is asked about, the wait is for the GPU as a
    // whole.
    void waitUntilAsyncReadFinished(const void *, const void *) override { Private::Vexa::finish(); }
    void flushCachesForAsyncRead(const void *, unsigned) override {}
    PlatformInterface::MemoryAllocator *
    memoryAllocator(PlatformInterface::MemoryAllocator::AllocationType type) override
    {
        // The board's own allocators are used, so their cost is part of what is measured.
        return boardMemoryAllocator(type);
    }
    // Goes to stderr, so messages stay out of the result tables on stdout.
    void consoleWrite(char c) override { std::fputc(c, stderr); }
};

} // namespace

// Outside the unnamed namespace because this function and getPlatformInstance() need external
// linkage for the runtime to find them.
PlatformConfig oruPlatformConfig()
{
    return {8, 16, 0x40000, 1, 1, 0};
}

PlatformContext *getPlatformInstance()
{
    static BenchPlatform platform;
    return &platform;
}

} // namespace Oru::Platform

namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Platform::Private::vexaEngine;

constexpr int kWidth = 800, kHeight = 480;

// The device and the descriptor both point into pixels, which is declared first because members
// are initialised in that order. A copied Screen would still point at the original's pixels, so
// use it in place.
struct Screen {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, 0xFF204060u);
    DrawingDevice device{PixelFormat_ARGB32, Size(kWidth, kHeight), reinterpret_cast<std::uint8_t *>(pixels.data()),
                         kWidth * 4, &vexaEngine};
    // Describes the same memory to the GPU. An ARGB32 word lies in little-endian memory as blue,
    // green, red, alpha, which is why the format here is BGRA8888. The stride is 3200 bytes.
    vexa_buffer_t descriptor{kWidth,
                             kHeight,
                             kWidth * 4,
                             VEXA_LINEAR,
                             VEXA_BGRA8888,
                             0,
                             pixels.data(),
                             reinterpret_cast<std::uintptr_t>(pixels.data()),
                             0,
                             0};
};

struct Image {
    // For example, 128 x 128 at 32 bits takes 65536 bytes, and 16 x 16 at 8 bits takes 256.
    Image(PixelFormat format, int size) : bytes(std::size_t(size) * size * (bitsPerPixel(format) / 8))
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        // A premultiplied colour may not exceed its alpha, which the byte pattern would break.
        // Setting every fourth byte, the alpha, to 0xFF makes all pixels valid and opaque. An
        // Alpha8 image keeps the pattern as varying coverage.
        if (format == PixelFormat_ARGB32_Premultiplied)
            for (std::size_t i = 3; i < bytes.size(); i += 4)
                bytes[i] = 0xFF;
        texture.data = bytes.data();
        texture.format = format;
        texture.width = texture.height = static_cast<std::int16_t>(size);
        texture.bitsPerPixel = static_cast<std::uint8_t>(bitsPerPixel(format));
        // The stride is held in 16 bits, which limits a 32-bit image to 8191 pixels a side.
        texture.bytesPerLine = static_cast<std::int16_t>(size * bitsPerPixel(format) / 8);
    }
    // texture points into this vector, so an Image must not be copied and the vector must not be
    // resized.
    std::vector<std::uint8_t> bytes;
    Texture texture;
};

// A new value needs a case in drawOnce, which has no default and would draw nothing, and a
// registration at the end. Being a scoped enum, it can have a Star beside the struct of that name.
enum class Op { Fill, Blended, Rounded, Blit8, Blit32, Blit128, Rotate20, Glyphs, Star };

struct Star {
    Star()
    {
        segments.push_back(PathData::Move);
        for (int i = 0; i < 5; ++i) {
            // Steps of 144 degrees visit every second corner of a pentagon, so the lines cross
            // into a five-pointed star. The -90 puts the first corner at the top, (400, 40), and
            // the second falls near (517.6, 401.8).
            const double a = (i * 144 - 90) * M_PI / 180;
            coordinates.push_back(float(400 + 200 * std::cos(a)));
            coordinates.push_back(float(240 + 200 * std::sin(a)));
            if (i)
                segments.push_back(PathData::Line);
        }
        // Close takes no coordinates: the result is six segments and five coordinate pairs.
        segments.push_back(PathData::Close);
        // The pointers are taken only now because push_back may move the vectors' storage while
        // they grow.
        data.segments = segments.data();
        data.segmentCount = std::uint32_t(segments.size());
        data.coordinates = coordinates.data();
        data.coordinateCount = std::uint32_t(coordinates.size());
    }
    std::vector<std::uint8_t> segments;
    std::vector<float> coordinates;
    PathData data;
};

// One frame's worth of the operation.
void drawOnce(DrawingEngine &engine, DrawingDevice &device, Op op, DrawingEngine::Path *star)
{
    // Built on the first call and shared by the GPU and CPU runs, so both draw the same source
    // pixels.
    static Image blit8(PixelFormat_ARGB32_Premultiplied, 8), blit32(PixelFormat_ARGB32_Premultiplied, 32),
        blit128(PixelFormat_ARGB32_Premultiplied, 128), glyph(PixelFormat_Alpha8, 16);
    // Rect names its last pixel, not one past it, hence the -1. Rect(10, 10, 709, 409) below
    // covers 700 x 400 pixels.
    const Rect screen(0, 0, kWidth - 1, kHeight - 1);
    switch (op) {
    case Op::Fill:
        engine.blendRect(&device, Rect(10, 10, 709, 409), Rgba32(0xFF336699), DrawingEngine::BlendMode_SourceOver);
        break;
    case Op::Blended:
        // The same rectangle as Fill but with alpha 0x80, so the pixels underneath have to be read
        // and mixed.
        engine.blendRect(&device, Rect(10, 10, 709, 409), Rgba32(0x80336699), DrawingEngine::BlendMode_SourceOver);
        break;
    case Op::Rounded:
        engine.blendRoundedRect(&device, Rect(10, 10, 409, 309), screen, Rgba32(0xC0336699), 24,
                                DrawingEngine::BlendMode_SourceOver);
        break;
    case Op::Blit8:
    case Op::Blit32:
    case Op::Blit128: {
        const Image &image = op == Op::Blit8 ? blit8 : op == Op::Blit32 ? blit32 : blit128;
        const int size = image.texture.width;
        // The remainders spread the copies while keeping them on the screen. Even at 128 pixels
        // the furthest right ends at 560 + 127 = 687 and the lowest at 299 + 127 = 426, so
        // clipping plays no part.
        for (int i = 0; i < 16; ++i)
            engine.blendImage(&device, Point(std::int16_t(i * 40 % 600), std::int16_t(i * 23 % 300)), image.texture,
                              Rect(0, 0, std::int16_t(size - 1), std::int16_t(size - 1)), 256,
                              DrawingEngine::BlendMode_SourceOver);
        break;
    }
    case Op::Rotate20:
        engine.blendTransformedImage(&device, Transform().rotate(20).translate(300, 100), RectF(0, 0, 128, 128),
                                     blit128.texture, RectF(0, 0, 128, 128), screen, 256,
                                     DrawingEngine::BlendMode_SourceOver);
        break;
    case Op::Glyphs:
        // Glyphs 16 pixels wide every 18 pixels; the last starts at 722 and ends at 737, inside
        // the 800.
        for (int i = 0; i < 40; ++i)
            engine.blendAlphaMap(&device, Point(std::int16_t(20 + i * 18), 200), glyph.texture, Rect(0, 0, 15, 15),
                                 Rgba32(0xFF101010), DrawingEngine::BlendMode_SourceOver);
        break;
    case Op::Star: {
        // Fill and stroke go in one call. The stroke width is not passed here: the caller has
        // already set it on the path.
        const Brush fill(Rgba32(0xFF2080F0)), stroke(Rgba32(0xFFF08020));
        engine.blendPath(&device, star, Transform(), screen, &fill, &stroke, 256, DrawingEngine::BlendMode_SourceOver);
        break;
    }
    }
}

struct GpuSession {
    // Counted in 8-byte elements: 262144 of them make the 2 MB given to vexa_init, and the element
    // type keeps the start aligned to 8 bytes.
    explicit GpuSession(bool recordOnly) : arena(2 * 1024 * 1024 / 8)
    {
        RtosSim::reset();
        vexa_init(arena.data(), 2 * 1024 * 1024);
        vexa_enable_premultiply();
        VexaSim::setRecordOnly(recordOnly);
        VexaSim::setLogging(false);
    }
    ~GpuSession()
    {
        vexa_deinit();
        VexaSim::setLogging(true);
        VexaSim::setRecordOnly(false);
        RtosSim::reset();
    }
    std::vector<std::uint64_t> arena;
};

void runGpu(benchmark::State &state, Op op, bool recordOnly)
{
    // Declared first so that it is destroyed last, after the path has been freed and the screen is
    // gone.
    GpuSession session(recordOnly);
    Screen screen;
    // The render target is a global pointer, here to an object on this function's stack, so it is
    // cleared before returning.
    Oru::Platform::Private::vexaBufferRt = &screen.descriptor;
    static Star star;
    // With the non-zero rule the pentagon in the middle of the star is filled too, which even-odd
    // would leave open.
    DrawingEngine::Path *path = vexaEngine.allocatePath(&star.data, PathFillRule_NonZero);
    StrokeProperties pen;
    pen.width = 6;
    vexaEngine.setStrokeProperties(path, pen);
    for (auto _ : state) {
        drawOnce(vexaEngine, screen.device, op, path);
        // Inside the loop so that each pass pays for completing its own GPU work and does not
        // leave it to the next one.
        Oru::Platform::Private::Vexa::finish();
        // Stops the record of one pass from piling up over many thousands; its small cost is
        // counted in the time.
        VexaSim::clearLog();
    }
    path->free();
    Oru::Platform::Private::vexaBufferRt = nullptr;
}

// A function of its own, like the next one, because the registered name is taken from the function
// and its ending tells the reporter which variant ran.
void BM_Op_gpu(benchmark::State &state, Op op)
{
    runGpu(state, op, false);
}
void BM_Op_recorded(benchmark::State &state, Op op)
{
    runGpu(state, op, true);
}

void BM_Op_cpu(benchmark::State &state, Op op)
{
    Screen screen;
    DrawingEngine &cpu = *cpuFallbackEngineFor(PixelFormat_ARGB32);
    // Screen sets up its device with the GPU engine, so it is replaced before anything is drawn.
    // No GpuSession or render target is needed on this path.
    screen.device.drawingEngine = &cpu;
    static Star star;
    DrawingEngine::Path *path = cpu.allocatePath(&star.data, PathFillRule_NonZero);
    StrokeProperties pen;
    // The same width as in runGpu, so that both engines stroke the same shape.
    pen.width = 6;
    cpu.setStrokeProperties(path, pen);
    for (auto _ : state)
        drawOnce(cpu, screen.device, op, path);
    path->free();
}

// Registers the three variants under one label, as in BM_Op_gpu/Fill and BM_Op_cpu/Fill, so they
// can be paired. The last line has no semicolon because each use supplies it.
#define ORU_GPU_BENCH(name, op)                                                                                        \
    BENCHMARK_CAPTURE(BM_Op_gpu, name, op)->Unit(benchmark::kMicrosecond);                                             \
    BENCHMARK_CAPTURE(BM_Op_recorded, name, op)->Unit(benchmark::kMicrosecond);                                        \
    BENCHMARK_CAPTURE(BM_Op_cpu, name, op)->Unit(benchmark::kMicrosecond)

ORU_GPU_BENCH(Fill, Op::Fill);
ORU_GPU_BENCH(Blended, Op::Blended);
ORU_GPU_BENCH(Rounded, Op::Rounded);
ORU_GPU_BENCH(Blit8, Op::Blit8);
ORU_GPU_BENCH(Blit32, Op::Blit32);
ORU_GPU_BENCH(Blit128, Op::Blit128);
ORU_GPU_BENCH(Rotate20, Op::Rotate20);
ORU_GPU_BENCH(Glyphs, Op::Glyphs);
ORU_GPU_BENCH(Star, Op::Star);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the program with 1 before any time is spent on measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    OruBench::RatioReporter reporter("operation (GPU engine / CPU)", "cpu");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nStand-in rendering:");
    // Both tables come from the single run above and are set against the same _cpu results.
    reporter.printRatios("_gpu");
    std::printf("\nStand-in recording only (the engine's cost on the core):");
    reporter.printRatios("_recorded");
    benchmark::Shutdown();
    return 0;
}
