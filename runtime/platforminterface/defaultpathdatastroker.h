// The stroker output that collects the stroke outline into a new path. Every
// part between separators of the input is kept, each after a Separator of its
// own, so that filling the result draws all of them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/platforminterface/allocator.h"
#include "runtime/platforminterface/pathdatastroker.h"

namespace Oru::PlatformInterface {

class DefaultPathDataStroker final : public PathDataStroker
{
public:
    DefaultPathDataStroker(const PathData *path, float width, float miterLimit, LineCapStyle capStyle,
                           LineJoinStyle joinStyle, float curveThreshold = 0.25f);
    ~DefaultPathDataStroker();
    DefaultPathDataStroker(const DefaultPathDataStroker &) = delete;
    DefaultPathDataStroker &operator=(const DefaultPathDataStroker &) = delete;

    // Strokes the whole path afresh.
    void stroke();
    // The outline, valid while the stroker lives; null before the first endStroke.
    const PathData *result() const { return m_result; }

    void beginStroke() override;
    void endStroke() override;
    void lineTo(float x, float y) override;
    void moveTo(float x, float y) override;
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void arcTo(float x, float y, float radiusX, float radiusY, float rotation, bool largeArc, bool sweep) override;

private:
    void append(PathData::SegmentType type, std::initializer_list<float> coordinates);

    std::vector<std::uint8_t, Allocator<std::uint8_t>> m_segments;
    std::vector<float, Allocator<float>> m_coordinates;
    PathData *m_result = nullptr;
};

} // namespace Oru::PlatformInterface
