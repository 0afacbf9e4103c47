// The API: the context over the arena, the command buffer, uploaded paths
// and the command log.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "standins/gpu/command.h"
#include "standins/gpu/pixels.h"
#include "standins/gpu/sim.h"
#include "standins/rtos/task.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VEXA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VEXA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define VEXA_POISON(p, n) ((void)(p), (void)(n))
#define VEXA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

using namespace VexaSim::Detail;

namespace {

constexpr std::uint32_t kArenaAlignment = 64;
constexpr std::uint32_t kMinimumArena = 4096;

struct Context {
    unsigned char *arena = nullptr;
    std::uint32_t arenaSize = 0;
    std::map<std::uint32_t, std::uint32_t> blocks; // offset -> size, in use
    bool premultiplied = false;
    bool scissorEnabled = false;
    vexa_rectangle_t scissor{};
    std::vector<Command> pending;
    FT_Library freetype = nullptr;
    TaskHandle_t queueTask = nullptr;
};

struct State {
    std::mutex mutex;
    std::unique_ptr<Context> context;
    std::vector<std::string> log;
    bool recordOnly = false;
    vexa_error_t failInit = VEXA_ERROR_NONE;
    vexa_error_t failPremultiply = VEXA_ERROR_NONE;
    unsigned capacity = VexaSim::kDefaultCommandCapacity;
};

State &state()
{
    static State *instance = new State;
    return *instance;
}

using Guard = std::lock_guard<std::mutex>;

// ---- the log ----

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

std::string text(const char *format, ...) __attribute__((format(printf, 1, 2)));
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
                         b->tiled == VEXA_TILED ? "tiled" : b->tiled == VEXA_LINEAR ? "linear" : "tiling?",
                         b->stride);
    if (source)
        s += text(" %s %s", b->image_mode == VEXA_IMAGE_MULTIPLY ? "multiply" : b->image_mode == 0 ? "normal" : "mode?",
                  b->transparency_mode == VEXA_IMAGE_TRANSPARENT ? "transparent" : "opaque");
    if (!b->address)
        s += " no address";
    return s + "}";
}

std::string describe(const vexa_path_t *p)
{
    if (!p)
        return "null";
    return text("{%s %u bytes box %g %g %g %g quality %u%s%s}",
                p->format == VEXA_COORD_S16 ? "s16" : p->format == VEXA_COORD_FP32 ? "fp32" : "format?",
                unsigned(p->path_length), double(p->bounding_box[0]), double(p->bounding_box[1]),
                double(p->bounding_box[2]), double(p->bounding_box[3]), unsigned(p->quality),
                p->path_changed ? " changed" : "", p->uploaded ? " uploaded" : "");
}

std::string describe(const vexa_matrix_t *m)
{
    if (!m)
        return "identity";
    return text("[%g %g %g; %g %g %g; %g %g %g]", double(m->m[0][0]), double(m->m[0][1]), double(m->m[0][2]),
                double(m->m[1][0]), double(m->m[1][1]), double(m->m[1][2]), double(m->m[2][0]),
                double(m->m[2][1]), double(m->m[2][2]));
}

const char *blendName(vexa_blend_t blend)
{
    return blend == VEXA_BLEND_SRC_OVER ? "src-over" : blend == VEXA_BLEND_NONE ? "none" : "blend?";
}

vexa_error_t logged(State &s, const std::string &call, vexa_error_t result)
{
    s.log.push_back(result == VEXA_ERROR_NONE ? call : call + " -> " + errorName(result));
    return result;
}

// ---- validation ----

bool validBuffer(const vexa_buffer_t *b, bool asSource)
{
    if (!b || b->width <= 0 || b->height <= 0 || b->address == 0)
        return false;
    const unsigned bpp = bytesPerPixel(b->format);
    if (bpp == 0 || b->stride < b->width * std::int32_t(bpp) || b->tiled > VEXA_TILED)
        return false;
    if (asSource && ((b->image_mode != VEXA_IMAGE_NORMAL && b->image_mode != VEXA_IMAGE_MULTIPLY) ||
                     b->transparency_mode > VEXA_IMAGE_TRANSPARENT))
        return false;
    return true;
}

bool validPath(const vexa_path_t *p)
{
    return p && (p->format == VEXA_COORD_S16 || p->format == VEXA_COORD_FP32) && p->path_length > 0 &&
           (p->path || (p->uploaded && !p->path_changed)) && p->quality <= VEXA_QUALITY_MEDIUM;
}

// ---- running ----

void runPending(State &s, Context &c)
{
    std::vector<Command> commands;
    commands.swap(c.pending);
    if (s.recordOnly)
        return;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string problem = runCommand(commands[i], c.freetype);
        if (!problem.empty())
            s.log.push_back(text("! command %zu failed: %s", i + 1, problem.c_str()));
    }
}

vexa_error_t record(State &s, Context &c, Command command)
{
    command.scissorEnabled = c.scissorEnabled;
    command.scissor = c.scissor;
    command.premultiplied = c.premultiplied;
    c.pending.push_back(command);
    if (c.pending.size() >= s.capacity) {
        s.log.push_back(text("flush (buffer full) %zu commands", c.pending.size()));
        runPending(s, c);
    }
    return VEXA_ERROR_NONE;
}

// ---- the arena ----

void *arenaAllocate(Context &c, std::uint32_t size)
{
    const std::uint32_t rounded = (size + kArenaAlignment - 1) & ~(kArenaAlignment - 1);
    std::uint32_t at = 0;
    for (const auto &[offset, used] : c.blocks) {
        if (offset - at >= rounded)
            break;
        at = offset + used;
    }
    if (rounded == 0 || at > c.arenaSize || c.arenaSize - at < rounded)
        return nullptr;
    c.blocks.emplace(at, rounded);
    VEXA_UNPOISON(c.arena + at, size);
    return c.arena + at;
}

void arenaFree(Context &c, void *block)
{
    const auto offset = std::uint32_t(static_cast<unsigned char *>(block) - c.arena);
    auto found = c.blocks.find(offset);
    if (found == c.blocks.end())
        return;
    VEXA_POISON(c.arena + offset, found->second);
    c.blocks.erase(found);
}

bool inArena(const Context &c, const void *p)
{
    const auto *q = static_cast<const unsigned char *>(p);
    return q >= c.arena && q < c.arena + c.arenaSize;
}

void queueTaskMain(void *)
{
    // Rendering happens in the caller at flush and finish; the task only
    // exists as the driver's would, waiting for completion notifications.
    for (;;)
        ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
}

} // namespace

extern "C" {

vexa_error_t vexa_init(void *arena, std::uint32_t arenaSize)
{
    State &s = state();
    Guard guard(s.mutex);
    s.log.clear();
    const std::string call = text("init arena %u bytes", unsigned(arenaSize));
    if (s.failInit != VEXA_ERROR_NONE) {
        const vexa_error_t error = s.failInit;
        s.failInit = VEXA_ERROR_NONE;
        return logged(s, call, error);
    }
    if (!arena || arenaSize < kMinimumArena || s.context)
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    auto c = std::make_unique<Context>();
    c->arena = static_cast<unsigned char *>(arena);
    c->arenaSize = arenaSize;
    if (FT_Init_FreeType(&c->freetype) != 0)
        return logged(s, call, VEXA_ERROR_GENERIC_IO);
    if (xTaskCreate(queueTaskMain, "queue_task", 1024, nullptr, 4, &c->queueTask) != pdPASS) {
        FT_Done_FreeType(c->freetype);
        return logged(s, call, VEXA_ERROR_OUT_OF_RESOURCES);
    }
    VEXA_POISON(c->arena, c->arenaSize);
    s.context = std::move(c);
    return logged(s, call, VEXA_ERROR_NONE);
}

vexa_error_t vexa_deinit(void)
{
    State &s = state();
    Guard guard(s.mutex);
    if (!s.context)
        return logged(s, "deinit", VEXA_ERROR_NO_CONTEXT);
    VEXA_UNPOISON(s.context->arena, s.context->arenaSize);
    FT_Done_FreeType(s.context->freetype);
    // The queue task ends with the RTOS run it belongs to.
    s.context.reset();
    return logged(s, "deinit", VEXA_ERROR_NONE);
}

vexa_error_t vexa_enable_premultiply(void)
{
    State &s = state();
    Guard guard(s.mutex);
    if (!s.context)
        return logged(s, "premultiply on", VEXA_ERROR_NO_CONTEXT);
    if (s.failPremultiply != VEXA_ERROR_NONE) {
        const vexa_error_t error = s.failPremultiply;
        s.failPremultiply = VEXA_ERROR_NONE;
        return logged(s, "premultiply on", error);
    }
    s.context->premultiplied = true;
    return logged(s, "premultiply on", VEXA_ERROR_NONE);
}

vexa_error_t vexa_disable_premultiply(void)
{
    State &s = state();
    Guard guard(s.mutex);
    if (!s.context)
        return logged(s, "premultiply off", VEXA_ERROR_NO_CONTEXT);
    s.context->premultiplied = false;
    return logged(s, "premultiply off", VEXA_ERROR_NONE);
}

vexa_error_t vexa_clear(vexa_buffer_t *target, const vexa_rectangle_t *rect, vexa_color_t color)
{
    State &s = state();
    Guard guard(s.mutex);
    Command c;
    c.kind = Command::Clear;
    if (target)
        c.target = *target;
    c.rect = rect ? *rect : vexa_rectangle_t{0, 0, target ? target->width : 0, target ? target->height : 0};
    c.color = color;
    const std::string call = text("clear target %s rect %d %d %d %d color 0x%08x", describe(target, false).c_str(),
                                  c.rect.x, c.rect.y, c.rect.width, c.rect.height, unsigned(color));
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    if (!validBuffer(target, false) || c.rect.width < 0 || c.rect.height < 0)
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    logged(s, call, VEXA_ERROR_NONE);
    return record(s, *s.context, c);
}

vexa_error_t vexa_draw_path(vexa_buffer_t *target, vexa_path_t *path, vexa_fill_t fill, const vexa_matrix_t *matrix,
                            vexa_blend_t blend, vexa_color_t color)
{
    State &s = state();
    Guard guard(s.mutex);
    Command c;
    c.kind = Command::DrawPath;
    if (target)
        c.target = *target;
    if (path)
        c.path = *path;
    if (matrix)
        c.matrix = *matrix;
    else
        vexa_identity(&c.matrix);
    c.fill = fill;
    c.blend = blend;
    c.color = color;
    const std::string call = text("draw_path target %s path %s fill %s matrix %s blend %s color 0x%08x",
                                  describe(target, false).c_str(), describe(path).c_str(),
                                  fill == VEXA_FILL_EVEN_ODD ? "even-odd" : fill == VEXA_FILL_NON_ZERO ? "non-zero" : "?",
                                  describe(matrix).c_str(), blendName(blend), unsigned(color));
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    if (!validBuffer(target, false) || !validPath(path) || fill > VEXA_FILL_EVEN_ODD || blend > VEXA_BLEND_SRC_OVER)
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    logged(s, call, VEXA_ERROR_NONE);
    return record(s, *s.context, c);
}

vexa_error_t vexa_blit_rect(vexa_buffer_t *target, vexa_buffer_t *source, const std::uint32_t rect[4],
                            const vexa_matrix_t *matrix, vexa_blend_t blend, vexa_color_t color, vexa_filter_t filter)
{
    State &s = state();
    Guard guard(s.mutex);
    Command c;
    c.kind = Command::Blit;
    if (target)
        c.target = *target;
    if (source)
        c.source = *source;
    if (rect)
        std::memcpy(c.sourceRect, rect, sizeof c.sourceRect);
    else if (source)
        c.sourceRect[2] = std::uint32_t(source->width), c.sourceRect[3] = std::uint32_t(source->height);
    if (matrix)
        c.matrix = *matrix;
    else
        vexa_identity(&c.matrix);
    c.blend = blend;
    c.color = color;
    c.filter = filter;
    const std::string call =
        text("blit target %s source %s rect %u %u %u %u matrix %s blend %s color 0x%08x filter %s",
             describe(target, false).c_str(), describe(source, true).c_str(), unsigned(c.sourceRect[0]),
             unsigned(c.sourceRect[1]), unsigned(c.sourceRect[2]), unsigned(c.sourceRect[3]),
             describe(matrix).c_str(), blendName(blend), unsigned(color),
             filter == VEXA_FILTER_BILINEAR ? "bilinear" : filter == VEXA_FILTER_POINT ? "point" : "?");
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    const bool rectInside = source && std::uint64_t(c.sourceRect[0]) + c.sourceRect[2] <= std::uint64_t(source->width) &&
                            std::uint64_t(c.sourceRect[1]) + c.sourceRect[3] <= std::uint64_t(source->height);
    if (!validBuffer(target, false) || !validBuffer(source, true) || !rectInside || blend > VEXA_BLEND_SRC_OVER ||
        filter > VEXA_FILTER_BILINEAR)
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    logged(s, call, VEXA_ERROR_NONE);
    return record(s, *s.context, c);
}

vexa_error_t vexa_blit(vexa_buffer_t *target, vexa_buffer_t *source, const vexa_matrix_t *matrix, vexa_blend_t blend,
                       vexa_color_t color, vexa_filter_t filter)
{
    return vexa_blit_rect(target, source, nullptr, matrix, blend, color, filter);
}

vexa_error_t vexa_upload_path(vexa_path_t *path)
{
    State &s = state();
    Guard guard(s.mutex);
    const std::string call = "upload_path " + describe(path);
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    if (!path || !path->path || path->path_length == 0 ||
        (path->format != VEXA_COORD_S16 && path->format != VEXA_COORD_FP32))
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    Context &c = *s.context;
    if (path->uploaded && inArena(c, path->uploaded))
        arenaFree(c, path->uploaded);
    path->uploaded = arenaAllocate(c, path->path_length);
    if (!path->uploaded)
        return logged(s, call, VEXA_ERROR_OUT_OF_MEMORY);
    std::memcpy(path->uploaded, path->path, path->path_length);
    path->path_changed = 0;
    return logged(s, call, VEXA_ERROR_NONE);
}

vexa_error_t vexa_clear_path(vexa_path_t *path)
{
    State &s = state();
    Guard guard(s.mutex);
    const std::string call = "clear_path " + describe(path);
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    if (!path)
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    if (path->uploaded && inArena(*s.context, path->uploaded))
        arenaFree(*s.context, path->uploaded);
    path->uploaded = nullptr;
    return logged(s, call, VEXA_ERROR_NONE);
}

vexa_error_t vexa_set_scissor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    State &s = state();
    Guard guard(s.mutex);
    const std::string call = text("scissor %d %d %d %d", x, y, width, height);
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    if (width < 0 || height < 0)
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    s.context->scissor = {x, y, width, height};
    return logged(s, call, VEXA_ERROR_NONE);
}

vexa_error_t vexa_enable_scissor(void)
{
    State &s = state();
    Guard guard(s.mutex);
    if (!s.context)
        return logged(s, "scissor on", VEXA_ERROR_NO_CONTEXT);
    s.context->scissorEnabled = true;
    return logged(s, "scissor on", VEXA_ERROR_NONE);
}

vexa_error_t vexa_disable_scissor(void)
{
    State &s = state();
    Guard guard(s.mutex);
    if (!s.context)
        return logged(s, "scissor off", VEXA_ERROR_NO_CONTEXT);
    s.context->scissorEnabled = false;
    return logged(s, "scissor off", VEXA_ERROR_NONE);
}

vexa_error_t vexa_flush(void)
{
    State &s = state();
    Guard guard(s.mutex);
    if (!s.context)
        return logged(s, "flush", VEXA_ERROR_NO_CONTEXT);
    logged(s, text("flush %zu commands", s.context->pending.size()), VEXA_ERROR_NONE);
    runPending(s, *s.context);
    return VEXA_ERROR_NONE;
}

vexa_error_t vexa_finish(void)
{
    State &s = state();
    Guard guard(s.mutex);
    if (!s.context)
        return logged(s, "finish", VEXA_ERROR_NO_CONTEXT);
    logged(s, text("finish %zu commands", s.context->pending.size()), VEXA_ERROR_NONE);
    runPending(s, *s.context);
    return VEXA_ERROR_NONE;
}

void vexa_identity(vexa_matrix_t *m)
{
    std::memset(m, 0, sizeof *m);
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
}

namespace {

void postMultiply(vexa_matrix_t *m, const float op[3][3])
{
    vexa_matrix_t r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m->m[i][0] * op[0][j] + m->m[i][1] * op[1][j] + m->m[i][2] * op[2][j];
    *m = r;
}

} // namespace

void vexa_translate(float x, float y, vexa_matrix_t *m)
{
    const float op[3][3] = {{1, 0, x}, {0, 1, y}, {0, 0, 1}};
    postMultiply(m, op);
}

void vexa_scale(float sx, float sy, vexa_matrix_t *m)
{
    const float op[3][3] = {{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}};
    postMultiply(m, op);
}

void vexa_rotate(float degrees, vexa_matrix_t *m)
{
    const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(radians)), s = float(std::sin(radians));
    const float op[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    postMultiply(m, op);
}

} // extern "C"

namespace VexaSim {

const std::vector<std::string> &log()
{
    return state().log;
}

void clearLog()
{
    Guard guard(state().mutex);
    state().log.clear();
}

void setRecordOnly(bool recordOnly)
{
    Guard guard(state().mutex);
    state().recordOnly = recordOnly;
}

void failNextInit(vexa_error_t error)
{
    Guard guard(state().mutex);
    state().failInit = error;
}

void failNextPremultiply(vexa_error_t error)
{
    Guard guard(state().mutex);
    state().failPremultiply = error;
}

void setCommandCapacity(unsigned commands)
{
    Guard guard(state().mutex);
    state().capacity = commands == 0 ? 1 : commands;
}

unsigned pendingCommands()
{
    Guard guard(state().mutex);
    return state().context ? unsigned(state().context->pending.size()) : 0;
}

} // namespace VexaSim
