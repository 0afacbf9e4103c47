// The GPU operations behind the engine's slots: texture blits, transformed
// blits through the preprocess cache, rounded rectangles and finish.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/board/vexa_engine.h"
#include "platform/board/vexa_rotation_cache.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/patharc.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Platform::Private::Vexa {

using namespace PlatformInterface;

namespace {

constexpr OruError NoRenderTarget = 100085;

// Static storage keeps the pointers that prepareGpuTexture hands out valid after the blend
// returns. A descriptor keeps its contents through the next 15 calls; the sixteenth fills the same
// slot again.
vexa_buffer_t textureRing[16];
std::uint8_t currentTexture = 0;

// Room for the largest short path (a rounded rectangle, 44 words).
struct ShortPath {
    // A rounded rectangle takes 3 words for the move, 7 for each of four corners (a cubic opcode
    // and six coordinates), 3 for each of four lines and 1 for the end: 3 + 28 + 12 + 1 = 44. A
    // longer outline needs more room here and in blendRoundedRect.
    std::int16_t data[44];
    vexa_path_t path;
};
constexpr unsigned kShortPathCount = 32;
ShortPath shortPaths[kShortPathCount];
unsigned nextShortPathIndex = 0;

// Both blits ask for the target before they return on an empty source, so a missing one is
// reported even when nothing would be drawn.
vexa_buffer_t *renderTarget(std::uint32_t line)
{
    if (!vexaBufferRt)
        error(line, NoRenderTarget);
    return vexaBufferRt;
}

bool fuzzyIsOne(float v)
{
    return std::fabs(std::fabs(v) - 1.f) <= 1e-4f;
}

// The source rectangle cut to the texture (negative or oversize parts would
// wrap or read past the pixels); false when nothing is left.
bool sourceInTexture(float x, float y, float width, float height, const Texture &texture, std::uint32_t out[4])
{
    // Position and size are truncated separately: x 2.7 and width 5.6 give texels 2 to 6. With x
    // -4, width 20 and a texture 10 wide, left becomes 0 and right becomes min(10, 16) = 10.
    const float left = std::max(0.f, std::trunc(x)), top = std::max(0.f, std::trunc(y));
    const float right = std::min(static_cast<float>(texture.width), std::trunc(x) + std::trunc(width));
    const float bottom = std::min(static_cast<float>(texture.height), std::trunc(y) + std::trunc(height));
    // out stays unwritten here, so callers must leave before using it.
    if (!(right > left) || !(bottom > top))
        return false;
    out[0] = static_cast<std::uint32_t>(left);
    out[1] = static_cast<std::uint32_t>(top);
    out[2] = static_cast<std::uint32_t>(right - left);
    out[3] = static_cast<std::uint32_t>(bottom - top);
    return true;
}

// Appends to the caller's array without checking its end; the array has to be sized for the whole
// outline.
struct RoundedRectBuilder {
    std::int16_t *data;
    unsigned count = 0;
    void push(std::int16_t v) { data[count++] = v; }
    void op(std::int16_t opcode, std::initializer_list<int> coordinates)
    {
        push(opcode);
        for (int c : coordinates)
            push(static_cast<std::int16_t>(c));
    }
};

void appendQuarterArc(void *userData, PointF c1, PointF c2, PointF end)
{
    auto *b = static_cast<RoundedRectBuilder *>(userData);
    b->op(VEXA_CUBIC, {static_cast<int>(c1.x), static_cast<int>(c1.y), static_cast<int>(c2.x), static_cast<int>(c2.y),
                       static_cast<int>(end.x), static_cast<int>(end.y)});
}

void arcTo(RoundedRectBuilder &b, int radius, PointF from, PointF to)
{
    // The count shows afterwards whether the arc produced anything. The 44-word layout relies on a
    // quarter circle coming back as one cubic.
    const unsigned before = b.count;
    pathArcToBeziers(appendQuarterArc, &b, static_cast<float>(radius), static_cast<float>(radius), 0.f, false, true,
                     from, to);
    // A zero radius gives a straight piece or nothing: keep the path's
    // fixed layout with a degenerate cubic.
    if (b.count == before)
        b.op(VEXA_CUBIC, {static_cast<int>(to.x), static_cast<int>(to.y), static_cast<int>(to.x),
                          static_cast<int>(to.y), static_cast<int>(to.x), static_cast<int>(to.y)});
}

} // namespace

vexa_path_t *nextShortPath(const std::int16_t *data, std::uint32_t bytes, float left, float top, float right,
                           float bottom)
{
    if (nextShortPathIndex == kShortPathCount) {
        // Every slot may still be waiting for the GPU: run them first.
        checkedVexaCall("flush", vexa_flush());
        nextShortPathIndex = 0;
    }
    ShortPath &slot = shortPaths[nextShortPathIndex++];
    // The slot needs its own copy: blendRoundedRect builds the words in a local array that is gone
    // once it returns, while the queued draw may still have to read them. Callers must stay within
    // the slot's 88 bytes.
    std::memcpy(slot.data, data, std::min<std::uint32_t>(bytes, sizeof slot.data));
    slot.path = vexa_path_t{};
    slot.path.bounding_box[0] = left;
    slot.path.bounding_box[1] = top;
    slot.path.bounding_box[2] = right;
    slot.path.bounding_box[3] = bottom;
    slot.path.quality = VEXA_QUALITY_MEDIUM;
    slot.path.format = VEXA_COORD_S16;
    slot.path.path_length = bytes;
    slot.path.path = slot.data;
    slot.path.path_changed = 1;
    return &slot.path;
}

vexa_buffer_t *prepareGpuTexture(const Texture &texture)
{
    currentTexture = static_cast<std::uint8_t>((currentTexture + 1) % 16);
    vexa_buffer_t &b = textureRing[currentTexture];
    b = vexa_buffer_t{};
    b.width = texture.width;
    b.height = texture.height;
    b.stride = texture.bytesPerLine;
    b.tiled = VEXA_LINEAR;
    b.format = static_cast<std::uint8_t>(vexaFormatFor(texture.format));
    b.memory = const_cast<std::uint8_t *>(texture.data);
    b.address = reinterpret_cast<std::uintptr_t>(texture.data);
    b.image_mode = VEXA_IMAGE_MULTIPLY;
    // Formats listed here carry alpha. A pixel format without an exact match is described as
    // BGRA8888 and so counts as transparent too.
    b.transparency_mode = b.format == VEXA_BGRA8888 || b.format == VEXA_BGRA4444 || b.format == VEXA_A8
                              ? VEXA_IMAGE_TRANSPARENT
                              : VEXA_IMAGE_OPAQUE;
    return &b;
}

void blendTexture(DrawingDevice *, Point position, const Texture &texture, const Rect &source, Rgba32 colour)
{
    vexa_buffer_t *descriptor = prepareGpuTexture(texture);
    std::uint32_t rect[4];
    // The cut may move the rectangle's origin: the placement follows it.
    const bool any = sourceInTexture(source.x1, source.y1, source.width(), source.height(), texture, rect);
    vexa_buffer_t *target = renderTarget(284);
    if (!any)
        return;
    // The GPU places texel (u, v) at the matrix times (u, v): shifting by
    // the rectangle's origin puts its first texel at the position.
    vexa_identity(&vexaMatrix);
    // The shift uses the uncut source origin. For position x 100 and source x1 -4 it is 104, and
    // the cut rectangle starts at texel 0, which lands at 104; the four texels cut away would have
    // covered 100 to 103.
    vexa_translate(static_cast<float>(position.x - source.x1), static_cast<float>(position.y - source.y1), &vexaMatrix);
    checkedVexaCall("blit_rect", vexa_blit_rect(target, descriptor, rect, &vexaMatrix, VEXA_BLEND_SRC_OVER,
                                                vexaColor(colour), VEXA_FILTER_POINT));
}

void blendTransformed(DrawingDevice *, const Transform &transform, const RectF &destinationRect, const Texture &texture,
                      const RectF &sourceRect, const Rect &clip, Rgba32 colour, int opacity)
{
    vexa_buffer_t *descriptor = prepareGpuTexture(texture);
    if (texture.flags & Texture::Preprocessed) {
        VexaRotationCache &cache = vexaRotationCache();
        // The pixel pointer alone is the key, so a copy goes on being drawn after its pixels
        // change until remove() drops it. The copy covers the whole texture, which lets the same
        // rectangle and matrix serve either descriptor.
        if (VexaRotationCache::Node *node = cache.find(texture.data)) {
            descriptor = node->buffer();
        } else {
            // A texture of 512 x 256 pixels at 4 bytes each needs 524288 bytes, more than the
            // usable 507904, and is drawn from its own linear pixels.
            const std::size_t bytes = static_cast<std::size_t>(descriptor->height) *
                                      static_cast<std::size_t>(descriptor->stride);
            // The heap hands out less than its region (one block holds its
            // table): a texture in between would empty the cache in vain.
            if (bytes <= kPreprocessUsableBytes) {
                // Insert can return null; descriptor then still names the linear texture and the
                // draw goes on without a copy.
                if (VexaRotationCache::Node *fresh = cache.insert(texture.data, *descriptor)) {
                    // White and no blending keep the texel values as they are; only their layout
                    // changes. The copy must be filled before the draw below samples it.
                    checkedVexaCall("blit", vexa_blit(&fresh->copy, descriptor, nullptr, VEXA_BLEND_NONE, 0xFFFFFFFFu,
                                                      VEXA_FILTER_POINT));
                    // buffer() also stamps the new node, whose lastUse is still 0 and would make
                    // it the first to be evicted.
                    descriptor = fresh->buffer();
                }
            } else {
                log("Texture (%zu KB) cannot fit in the preprocess cache (%zu KB)\r\n", bytes / 1024,
                    static_cast<std::size_t>(kPreprocessRegionBytes / 1024));
            }
        }
    }

    // Points are row vectors in the runtime and column vectors on the GPU.
    // The texel (u, v) lands where the runtime maps (u - sx + dx, v - sy + dy).
    const float ox = destinationRect.x - std::trunc(sourceRect.x);
    const float oy = destinationRect.y - std::trunc(sourceRect.y);
    // The offset is folded into the translation. With m11 = 2, m31 = 10, no rotation, destination
    // x 30 and source x 5, ox is 25 and the translation 2 * 25 + 10 = 60. Texel 5 then lands at 2
    // * 5 + 60 = 70, where the runtime maps x 30.
    vexaMatrix.m[0][0] = transform.m11();
    vexaMatrix.m[0][1] = transform.m21();
    vexaMatrix.m[0][2] = transform.m11() * ox + transform.m21() * oy + transform.m31();
    vexaMatrix.m[1][0] = transform.m12();
    vexaMatrix.m[1][1] = transform.m22();
    vexaMatrix.m[1][2] = transform.m12() * ox + transform.m22() * oy + transform.m32();
    vexaMatrix.m[2][0] = transform.m13();
    vexaMatrix.m[2][1] = transform.m23();
    vexaMatrix.m[2][2] = transform.m33();

    const vexa_filter_t filter = transform.type() == Transform::Scale &&
                                         (fuzzyIsOne(transform.m11()) || fuzzyIsOne(transform.m22()))
                                     ? VEXA_FILTER_POINT
                                     : VEXA_FILTER_BILINEAR;
    std::uint32_t rect[4];
    const bool any = sourceInTexture(sourceRect.x, sourceRect.y, sourceRect.width, sourceRect.height, texture, rect);
    vexa_buffer_t *target = renderTarget(254);
    if (!any)
        return;
    Vexa::setScissorTo(clip);
    checkedVexaCall("blit_rect", vexa_blit_rect(target, descriptor, rect, &vexaMatrix, VEXA_BLEND_SRC_OVER,
                                                vexaColor(colour, opacity), filter));
    // The scissor is GPU state shared by the draws. Left on, it would also cut later ones such as
    // blendTexture, which sets no scissor of its own.
    checkedVexaCall("disable_scissor", vexa_disable_scissor());
}

void blendRoundedRect(DrawingDevice *, const Rect &rect, const Rect &clip, Rgba32 colour, int radius,
                      DrawingEngine::BlendMode mode)
{
    const int r = radius;
    // Rect's x2 and y2 are the last pixels inside; the outline needs the edges beyond them, hence
    // the + 1.
    const int x1 = rect.x1, y1 = rect.y1, x2 = rect.x2 + 1, y2 = rect.y2 + 1;
    std::int16_t data[44];
    RoundedRectBuilder b{data};
    const auto p = [](int x, int y) { return PointF(static_cast<float>(x), static_cast<float>(y)); };
    // The outline starts below the top left corner and goes round by the top edge. For x1 10, y1
    // 20, x2 110, y2 60 and r 8 it moves to (10, 28), curves to (18, 20), runs to (102, 20),
    // curves to (110, 28) and so on back to (10, 28).
    b.op(VEXA_MOVE, {x1, y1 + r});
    arcTo(b, r, p(x1, y1 + r), p(x1 + r, y1));
    b.op(VEXA_LINE, {x2 - r, y1});
    arcTo(b, r, p(x2 - r, y1), p(x2, y1 + r));
    b.op(VEXA_LINE, {x2, y2 - r});
    arcTo(b, r, p(x2, y2 - r), p(x2 - r, y2));
    b.op(VEXA_LINE, {x1 + r, y2});
    arcTo(b, r, p(x1 + r, y2), p(x1, y2 - r));
    b.op(VEXA_LINE, {x1, y1 + r});
    b.push(VEXA_END);
    vexa_path_t *path = nextShortPath(data, b.count * sizeof(std::int16_t), static_cast<float>(x1),
                                      static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
    // The matrix is shared and may still hold the last blit's transform; the path is already in
    // target coordinates.
    vexa_identity(&vexaMatrix);
    setScissorTo(clip);
    vexa_buffer_t *target = renderTarget(402);
    checkedVexaCall("draw_path",
                    vexa_draw_path(target, path, VEXA_FILL_EVEN_ODD, &vexaMatrix,
                                   mode == DrawingEngine::BlendMode_SourceOver ? VEXA_BLEND_SRC_OVER : VEXA_BLEND_NONE,
                                   vexaColor(colour)));
    checkedVexaCall("disable_scissor", vexa_disable_scissor());
}

void setScissorTo(const Rect &clip)
{
    checkedVexaCall("set_scissor", vexa_set_scissor(clip.x1, clip.y1, clip.width(), clip.height()));
    checkedVexaCall("enable_scissor", vexa_enable_scissor());
}

bool finish()
{
    const vexa_error_t result = vexa_finish();
    // A missing context is an expected answer here and is not logged. Other errors are logged, and
    // they return false as well.
    if (result != VEXA_ERROR_NO_CONTEXT)
        checkedVexaCall("finish", result);
    return result == VEXA_ERROR_NONE;
}

} // namespace Oru::Platform::Private::Vexa
