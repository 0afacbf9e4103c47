/*
 * Turns the arguments of API calls into text for the log: names for enum values and one-line
 * descriptions of buffers, paths and matrices, put together by the printf-style text function. The
 * callers format a call before they check it, so null pointers and unknown values must be
 * printable too; they come out as words such as "null" or "tiling?". The functions keep no state
 * and leave it to the caller to store the result.
 */
#include "standins/gpu/command_log.h"

#include <cstdarg>
#include <cstdio>

namespace VexaSim::Detail {

const char *errorName(vexa_error_t error)
{
    switch (error) {
    case VEXA_ERROR_NONE:
        return "ok";
    case VEXA_ERROR_INVALID_ARGUMENTS:
        return "invalid arguments";
    case VEXA_ERROR_OUT_OF_MEMORY:
        return "out of memory";
    case VEXA_ERROR_NO_CONTEXT:
        return "no context";
    case VEXA_ERROR_NOT_SUPPORTED:
        return "not supported";
    case VEXA_ERROR_GENERIC_IO:
        return "generic io";
    case VEXA_ERROR_OUT_OF_RESOURCES:
        return "out of resources";
    }
    // Reached by values outside the cases above, which a C enum can hold.
    return "error";
}

std::string formatName(std::uint8_t format)
{
    switch (format) {
    case VEXA_BGRA8888:
        return "BGRA8888";
    case VEXA_BGRX8888:
        return "BGRX8888";
    case VEXA_BGR565:
        return "BGR565";
    case VEXA_BGRA4444:
        return "BGRA4444";
    case VEXA_A8:
        return "A8";
    default:
        return "format" + std::to_string(format);
    }
}

// The result is at most 511 characters; vsnprintf cuts off what is longer and still ends the
// string.
std::string text(const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Addresses differ from run to run, so the log names no address.
std::string describe(const vexa_buffer_t *b, bool source)
{
    if (!b)
        return "null";
    std::string s = text("{%dx%d %s %s stride %d", b->width, b->height, formatName(b->format).c_str(),
                         b->tiled == VEXA_TILED    ? "tiled"
                         : b->tiled == VEXA_LINEAR ? "linear"
                                                   : "tiling?",
                         b->stride);
    if (source)
        s += text(" %s %s",
                  b->image_mode == VEXA_IMAGE_MULTIPLY ? "multiply"
                  : b->image_mode == 0                 ? "normal"
                                                       : "mode?",
                  b->transparency_mode == VEXA_IMAGE_TRANSPARENT ? "transparent" : "opaque");
    // validBuffer refuses a buffer without an address, so this note explains the refusal without
    // printing the address itself.
    if (!b->address)
        s += " no address";
    return s + "}";
}

std::string describe(const vexa_path_t *p)
{
    if (!p)
        return "null";
    return text("{%s %u bytes box %g %g %g %g quality %u%s%s}",
                p->format == VEXA_COORD_S16    ? "s16"
                : p->format == VEXA_COORD_FP32 ? "fp32"
                                               : "format?",
                unsigned(p->path_length), double(p->bounding_box[0]), double(p->bounding_box[1]),
                double(p->bounding_box[2]), double(p->bounding_box[3]), unsigned(p->quality),
                p->path_changed ? " changed" : "", p->uploaded ? " uploaded" : "");
}

// Null reads as identity because the draw and blit calls put the identity matrix in its place.
std::string describe(const vexa_matrix_t *m)
{
    if (!m)
        return "identity";
    return text("[%g %g %g; %g %g %g; %g %g %g]", double(m->m[0][0]), double(m->m[0][1]), double(m->m[0][2]),
                double(m->m[1][0]), double(m->m[1][1]), double(m->m[1][2]), double(m->m[2][0]), double(m->m[2][1]),
                double(m->m[2][2]));
}

const char *blendName(vexa_blend_t blend)
{
    return blend == VEXA_BLEND_SRC_OVER ? "src-over" : blend == VEXA_BLEND_NONE ? "none" : "blend?";
}

} // namespace VexaSim::Detail
