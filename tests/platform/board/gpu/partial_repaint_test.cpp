// Frames of moving and changing rectangles, scaled, rotated and fractionally
// placed images and texts, repainted in parts on the GPU engine, give what
// whole frames give (the same scenes as the CPU engines' test).
#include "runtime/platforminterface/messagequeueinterface.h"
#include "runtime/raster/cpudrawingengines.h"
#include "tests/platform/board/gpu/engine_fixture.h"
#include "tests/runtime/render/repaint_equivalence.h"

namespace GpuEngineTest {
namespace {

using RenderTest::RandomFrames;

// The items' event queues come from the board's queue factory; naming it
// here takes it from the board library, which the link reads before the
// runtime's.
[[maybe_unused, gnu::used]] auto *const boardQueueFactory = &Oru::Platform::requestQueue;

// An item layer's buffer as the GPU draws it; binding it as the render
// target each time the renderer takes its device.
class GpuCanvas
{
public:
    GpuCanvas() : m_surface(Oru::PixelFormat_ARGB32, RandomFrames<GpuCanvas>::W, RandomFrames<GpuCanvas>::H) {}
    Oru::PlatformInterface::DrawingDevice &device()
    {
        m_surface.bind();
        return m_surface.device;
    }
    std::uint32_t pixel(int x, int y) const { return m_surface.pixel(x, y); }
    void finish() { ASSERT_TRUE(Oru::Platform::Private::Vexa::finish()); }

private:
    Surface m_surface;
};

class PartialRepaintOnGpu : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        Oru::PlatformInterface::registerCpuDrawingEngines();
    }
};

TEST_F(PartialRepaintOnGpu, RandomScenes)
{
    RandomFrames<GpuCanvas>::check([] { return std::make_unique<GpuCanvas>(); }, 2024, 40, 6);
}

} // namespace
} // namespace GpuEngineTest
