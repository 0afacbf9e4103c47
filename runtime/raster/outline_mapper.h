// The CPU engines' prepared path: turns a PathData (filled, or stroked first)
// into a FreeType outline in 26.6 fixed point, built in two passes so that
// the outline arrays are allocated once with their exact sizes. Outlines
// reaching beyond the rasterizer's coordinate range are clipped to a box
// around the pixels to be drawn (OutlineClipper) instead.
#pragma once

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "runtime/platforminterface/allocator.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/raster/outline_clipper.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/pathfillrule.h"
#include "runtime/platforminterface/strokestyle.h"
#include "runtime/platforminterface/transform.h"

namespace Oru::Private::Graphics {

class OutlineGeometry;

class OutlineMapper : public PlatformInterface::DrawingEngine::Path
{
public:
    // From the runtime heap, everything zero; null when the heap is exhausted.
    static OutlineMapper *create(const PlatformInterface::PathData *path, PlatformInterface::PathFillRule fillRule);

    // Destroys the mapper and everything it holds.
    void free() override;

    void setStrokeProperties(const PlatformInterface::StrokeProperties &properties);
    // Not owned; null means identity.
    void setTransform(const PlatformInterface::Transform *transform) { m_transform = transform; }
    // The pixels to be drawn (inclusive corners). An outline with a point
    // beyond the rasterizer's range (about 262,143 pixels from the origin)
    // has its contours clipped to a box a few pixels around them; without a
    // clip, to that range.
    void setClip(const PlatformInterface::Rect &clip);

    // The outline of the fill, or (fill false) of the stroke. Null for an
    // empty path or a single Move, and (refused, with a logged message) when
    // the heap has no room for the outline, for a path with more points or
    // contours than the rasterizer takes, and for a stroke of a path beyond
    // the stroker's range that no clip brings within it. A path reaching
    // that far is cut, before it is stroked, to a box whose outside the pen
    // cannot carry into the clip. Valid until freeOutline.
    FT_Outline *mapPathToOutline(bool fill);
    // Whether the last mapPathToOutline refused a path that it should have
    // drawn.
    bool outlineRefused() const { return m_refused; }
    void freeOutline();

    // A path point through the transform, in 26.6 (clamped to the
    // rasterizer's range).
    FT_Vector transform(float x, float y) const;

    // Pieces of the arcs mapped by the last pass (in path coordinates).
    const std::vector<PlatformInterface::PointF, PlatformInterface::Allocator<PlatformInterface::PointF>> &
    arcControlPoints() const
    {
        return m_arcControlPoints;
    }

private:
    OutlineMapper(const PlatformInterface::PathData *path, PlatformInterface::PathFillRule fillRule);
    ~OutlineMapper();

    FT_Outline *buildOutline(const PlatformInterface::PathData &path, bool evenOdd);
    FT_Outline *strokeOutline(const PlatformInterface::PathData &path);
    // The box, in path coordinates, outside which the path's parts cannot
    // reach the clip once stroked; false when no such box lies within the
    // stroker's range (or the transform cannot be undone).
    bool strokeClipBox(OutlineClipBox &box) const;
    // The outline's arrays for that many points and contours; false (with a
    // logged message when they are more than the rasterizer takes) when not.
    bool allocateOutline(std::uint32_t points, std::uint32_t contours, bool evenOdd);
    // One pass over the path's segments, the contours' points through the
    // transform into out; the first pass also converts the arcs.
    void walkPath(const PlatformInterface::PathData &path, bool firstPass, OutlineGeometry &out);
    void arcToBezier(const PlatformInterface::PathDataArcSegment &arc, bool sweep, bool largeArc,
                     PlatformInterface::PointF &current);
    static void addBezierSegment(void *userData, PlatformInterface::PointF control1, PlatformInterface::PointF control2,
                                 PlatformInterface::PointF endPoint);
    void arcToOutline(std::uint32_t arcIndex, std::uint32_t &controlIndex, OutlineGeometry &out);
    PlatformInterface::PointF mapped(PlatformInterface::PointF p) const;

    FT_Outline m_outline{};
    std::vector<PlatformInterface::PointF, PlatformInterface::Allocator<PlatformInterface::PointF>> m_arcControlPoints;
    std::vector<PlatformInterface::PointF, PlatformInterface::Allocator<PlatformInterface::PointF>> m_arcEndPoints;
    // Points each arc added, so that the second pass copies exactly those.
    std::vector<std::uint32_t, PlatformInterface::Allocator<std::uint32_t>> m_arcPointCounts;
    float m_strokeWidth = 0.f;
    float m_miterLimit = 0.f;
    PlatformInterface::LineCapStyle m_capStyle = PlatformInterface::FlatCap;
    PlatformInterface::LineJoinStyle m_joinStyle = PlatformInterface::MiterJoin;
    const PlatformInterface::PathData *m_path = nullptr;
    const PlatformInterface::Transform *m_transform = nullptr;
    PlatformInterface::PathFillRule m_fillRule = PlatformInterface::PathFillRule_OddEven;
    OutlineClipBox m_clipBox;
    // 32-bit count: large paths must not wrap before they are refused.
    std::uint32_t m_pointCount = 0;
    bool m_refused = false;
};

} // namespace Oru::Private::Graphics
