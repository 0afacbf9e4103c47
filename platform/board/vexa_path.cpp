/*
 * Turns path data into lists of opcodes and float coordinates for the GPU, one list for the fill
 * and one for the stroke. Creating a path only records the data and the rule. The fill list is
 * built on the first buildFill and then kept, while each setStrokeProperties runs a stroker whose
 * callbacks write the stroke list anew. In both cases the list must be complete before it is
 * described and uploaded, because the descriptor points into the list's storage. Freeing waits for
 * the GPU before uploads and lists go.
 */
#include "platform/board/vexa_path.h"

#include <cstring>
#include <new>

#include "platform/board/freertos_heap.h"
#include "platform/board/vexa_engine.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/patharc.h"

namespace Oru::Platform::Private::Vexa {

using namespace PlatformInterface;

namespace {

constexpr OruError PathAllocationFailed = 100086;
constexpr float kUnbounded = 3.4028235e38f;

struct ArcSink {
    VexaPath::CommandList *list;
};

void appendArcPiece(void *userData, PointF c1, PointF c2, PointF end)
{
    appendCommand(*static_cast<ArcSink *>(userData)->list, VEXA_CUBIC, {c1.x, c1.y, c2.x, c2.y, end.x, end.y});
}

void clearUploaded(vexa_path_t &path)
{
    // Resetting the pointer makes a second call harmless: buildFill, beginStroke and free can call
    // this whether or not an upload exists.
    if (path.uploaded)
        checkedVexaCall("clear_path", vexa_clear_path(&path));
    path.uploaded = nullptr;
}

} // namespace

void appendCommand(VexaPath::CommandList &list, std::uint32_t opcode, std::initializer_list<float> coordinates)
{
    list.push_back(opcode);
    for (float c : coordinates) {
        std::uint32_t bits;
        // The list holds 32-bit words, so a float goes in by its bits: 1.0 becomes 0x3F800000. A
        // cubic takes 7 words, its opcode and six coordinates.
        std::memcpy(&bits, &c, sizeof bits);
        list.push_back(bits);
    }
}

void describeFloatPath(vexa_path_t &path, VexaPath::CommandList &list)
{
    // No box is computed from the coordinates; the widest finite one keeps it from cutting off
    // part of the path.
    path.bounding_box[0] = -kUnbounded;
    path.bounding_box[1] = -kUnbounded;
    path.bounding_box[2] = kUnbounded;
    path.bounding_box[3] = kUnbounded;
    path.quality = VEXA_QUALITY_MEDIUM;
    path.format = VEXA_COORD_FP32;
    path.path_length = static_cast<std::uint32_t>(list.size() * sizeof(std::uint32_t));
    // This points into the vector. Appending afterwards may move the storage and leave the
    // descriptor pointing at freed memory, so describe the list again after a change.
    path.path = list.data();
    path.path_changed = 1;
}

// The path data is kept by pointer, not copied: it has to stay alive for as long as buildFill or
// setStrokeProperties may be called. A rule other than non-zero becomes even-odd.
VexaPath::VexaPath(const PathData *path, PathFillRule rule)
    : fillRule(rule == PathFillRule_NonZero ? VEXA_FILL_NON_ZERO : VEXA_FILL_EVEN_ODD), pathData(path)
{
}

VexaPath *VexaPath::create(const PathData *path, PathFillRule fillRule)
{
    void *memory = FreeRtos::allocate(sizeof(VexaPath));
    if (!memory)
        error(417, PathAllocationFailed);
    // The object is constructed in a block of the RTOS heap, so it must be released through free()
    // and not with delete.
    return new (memory) VexaPath(path, fillRule);
}

void VexaPath::free()
{
    // Commands queued this frame may still read the uploaded paths or the
    // lists: let the GPU finish before they go.
    if (fillPath.uploaded || strokePath.uploaded || !fillCommands.empty() || !strokeCommands.empty())
        finish();
    clearUploaded(fillPath);
    clearUploaded(strokePath);
    // The destructor releases the two lists but knows nothing of uploads, which is why those are
    // cleared first. The block itself goes last.
    this->~VexaPath();
    FreeRtos::deallocate(this);
}

void VexaPath::buildFill()
{
    if (fillBuilt)
        return;
    fillCommands.clear();
    // The end of the last segment. Arc segments carry only their target, so their start has to be
    // remembered here.
    PointF current;
    PathDataIterator it(*pathData);
    while (!it.atEnd()) {
        const PathDataSegment segment = it.next();
        switch (segment.type) {
        case PathData::Move:
            current = PathDataMoveSegment(segment).target();
            appendCommand(fillCommands, VEXA_MOVE, {current.x, current.y});
            break;
        case PathData::Line:
            current = PathDataLineSegment(segment).target();
            appendCommand(fillCommands, VEXA_LINE, {current.x, current.y});
            break;
        case PathData::Quadratic: {
            const PathDataQuadraticBezierSegment q(segment);
            current = q.target();
            appendCommand(fillCommands, VEXA_QUAD, {q.control().x, q.control().y, current.x, current.y});
            break;
        }
        case PathData::Cubic: {
            const PathDataCubicBezierSegment c(segment);
            current = c.target();
            appendCommand(fillCommands, VEXA_CUBIC,
                          {c.control1().x, c.control1().y, c.control2().x, c.control2().y, current.x, current.y});
            break;
        }
        case PathData::SmallCounterClockwiseArc:
        case PathData::SmallClockwiseArc:
        case PathData::LargeCounterClockwiseArc:
        case PathData::LargeClockwiseArc: {
            // One case serves the four arc types, since largeArc() and sweep() tell them apart.
            // current may change only after the conversion, which still needs it as the arc's
            // start.
            const PathDataArcSegment a(segment);
            ArcSink sink{&fillCommands};
            pathArcToBeziers(appendArcPiece, &sink, a.radiusX(), a.radiusY(), a.rotation(), a.largeArc(), a.sweep(),
                             current, a.target());
            current = a.target();
            break;
        }
        case PathData::Close:
            // A move right after starts a new contour anyway.
            if (it.atEnd() || it.peek().type != PathData::Move)
                appendCommand(fillCommands, VEXA_CLOSE, {});
            break;
        default: // separators only matter to strokes
            break;
        }
    }
    appendCommand(fillCommands, VEXA_END, {});
    clearUploaded(fillPath);
    describeFloatPath(fillPath, fillCommands);
    checkedVexaCall("upload_path", vexa_upload_path(&fillPath));
    fillBuilt = 1;
}

void VexaPath::setStrokeProperties(const StrokeProperties &properties)
{
    // The stroker copies the width, limit and styles from the properties and writes into this
    // path's list through beginStroke, the drawing callbacks and endStroke. Nothing is compared
    // with the previous properties, so each call strokes and uploads again.
    VexaPathDataStroker stroker(this, properties);
    stroker.stroke();
    describeFloatPath(strokePath, strokeCommands);
    checkedVexaCall("upload_path", vexa_upload_path(&strokePath));
}

VexaPathDataStroker::VexaPathDataStroker(VexaPath *owner, const StrokeProperties &properties)
    : PathDataStroker(owner->pathData, properties.width, properties.miterLimit, properties.capStyle,
                      properties.joinStyle, 0.25f),
      m_path(owner)
{
}

void VexaPathDataStroker::beginStroke()
{
    // The stroke list is about to change under an uploaded copy the GPU may
    // still read: the copy goes, the list is rebuilt.
    if (m_path->strokePath.uploaded)
        finish();
    clearUploaded(m_path->strokePath);
    m_path->strokeCommands.clear();
}

void VexaPathDataStroker::endStroke()
{
    appendCommand(m_path->strokeCommands, VEXA_END, {});
}

void VexaPathDataStroker::lineTo(float x, float y)
{
    appendCommand(m_path->strokeCommands, VEXA_LINE, {x, y});
    // Kept for arcTo, which is given only its end point and starts from here.
    m_current = PointF(x, y);
}

void VexaPathDataStroker::moveTo(float x, float y)
{
    appendCommand(m_path->strokeCommands, VEXA_MOVE, {x, y});
    m_current = PointF(x, y);
}

void VexaPathDataStroker::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    appendCommand(m_path->strokeCommands, VEXA_CUBIC, {c1x, c1y, c2x, c2y, x, y});
    m_current = PointF(x, y);
}

void VexaPathDataStroker::arcTo(float x, float y, float radiusX, float radiusY, float rotation, bool largeArc,
                                bool sweep)
{
    ArcSink sink{&m_path->strokeCommands};
    pathArcToBeziers(appendArcPiece, &sink, radiusX, radiusY, rotation, largeArc, sweep, m_current, PointF(x, y));
    m_current = PointF(x, y);
}

} // namespace Oru::Platform::Private::Vexa
