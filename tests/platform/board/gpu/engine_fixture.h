// What the GPU engine's tests share: a platform context with a manual clock,
// the board's preprocess heap as type 128, a console kept for checks, and a
// fixture that brings the GPU stand-in up in premultiplied mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/board/vexa_engine.h"
#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/platformtexture.h"

namespace GpuEngineTest {

struct EnginePlatformState {
    std::uint64_t now = 0;
    std::string console;
    // "wait <offset into the preprocess region> <bytes>" per waitUntilAsyncReadFinished.
    std::vector<std::string> waits;
};
EnginePlatformState &platformState();

// A drawing device over its own bytes and the matching GPU descriptor.
struct Surface {
    Surface(Oru::PixelFormat format, int width, int height,
            Oru::PlatformInterface::DrawingEngine *engine = &Oru::Platform::Private::vexaEngine);
    Surface(const Surface &) = delete;
    // The GPU may still hold commands that read or write these bytes.
    ~Surface();

    // Makes this the GPU's render target.
    void bind() { Oru::Platform::Private::vexaBufferRt = &descriptor; }
    std::uint32_t pixel(int x, int y) const; // 0xAARRGGBB, fields widened

    std::vector<std::uint8_t> bytes;
    Oru::PlatformInterface::DrawingDevice device;
    vexa_buffer_t descriptor{};
};

// Pixels of a texture in a runtime format.
struct TextureImage {
    TextureImage(Oru::PixelFormat format, int width, int height, std::uint32_t seed, bool halfTransparent = false);
    TextureImage(const TextureImage &) = delete;
    ~TextureImage();
    Oru::PlatformInterface::Texture texture;
    std::vector<std::uint8_t> bytes;
};

// Fills with opaque noise (every format), so straight and premultiplied
// targets hold the same bytes.
void fillOpaqueNoise(Surface &surface, std::uint32_t seed);

struct Difference {
    int largest = 0; // in 8-bit channel steps
    int pixelsOver = 0;
};
Difference compare(const Surface &a, const Surface &b, int tolerance);

class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    bool logHas(const std::string &fragment) const;
    std::string logText() const;

    std::vector<std::uint64_t> arena;
};

} // namespace GpuEngineTest
