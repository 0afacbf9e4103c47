// The context over the arena, the command buffer and the API calls.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "standins/gpu/arena.h"
#include "standins/gpu/command.h"
#include "standins/gpu/command_log.h"
#include "standins/gpu/pixels.h"
#include "standins/gpu/sim.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"

using namespace VexaSim::Detail;

namespace {

constexpr std::uint32_t kMinimumArena = 4096;

// What lasts from init to deinit. The scissor, the premultiply switch and commands not yet run go
// with it, so the next init starts from the defaults here.
struct Context {
    Context(unsigned char *base, std::uint32_t size) : arena(base, size) {}
    Arena arena;
    bool premultiplied = false;
    bool scissorEnabled = false;
    vexa_rectangle_t scissor{};
    std::vector<Command> pending;
    FT_Library freetype = nullptr;
    TaskHandle_t queueTask = nullptr;
};

// What outlasts a context: the log can still be read after deinit, and test settings can be made
// before init. The mutex guards the context as well, and the API calls hold it while they render.
struct State {
    std::mutex mutex;
    std::unique_ptr<Context> context;
    std::vector<std::string> log;
    bool recordOnly = false;
    // Off, API calls are not formatted at all (the engine's benchmark times the engine, not the log).
    bool logging = true;
    // An error waiting for the next init, which uses it up; VEXA_ERROR_NONE means none is waiting.
    vexa_error_t failInit = VEXA_ERROR_NONE;
    vexa_error_t failPremultiply = VEXA_ERROR_NONE;
    unsigned capacity = VexaSim::kDefaultCommandCapacity;
};

// Made on first use and never deleted, so it stays usable while other static objects are destroyed
// at exit.
State &state()
{
    static State *instance = new State;
    return *instance;
}

using Guard = std::lock_guard<std::mutex>;

// Logs a call and passes its result through, so an entry point can log and return in one
// statement. A failure gets its reason appended, as in "deinit -> no context". The caller holds
// the mutex.
vexa_error_t logged(State &s, const std::string &call, vexa_error_t result)
{
    if (s.logging)
        s.log.push_back(result == VEXA_ERROR_NONE ? call : call + " -> " + errorName(result));
    return result;
}

bool validBuffer(const vexa_buffer_t *b, bool asSource)
{
    if (!b || b->width <= 0 || b->height <= 0 || b->address == 0)
        return false;
    const unsigned bpp = bytesPerPixel(b->format);
    // The row size is worked out in 64 bits, as a large width times the pixel size can exceed 32.
    // A width of 100 at 4 bytes needs a stride of at least 400; a negative stride fails the same
    // comparison.
    if (bpp == 0 || std::int64_t(b->stride) < std::int64_t(b->width) * bpp || b->tiled > VEXA_TILED)
        return false;
    if (asSource && ((b->image_mode != VEXA_IMAGE_NORMAL && b->image_mode != VEXA_IMAGE_MULTIPLY) ||
                     b->transparency_mode > VEXA_IMAGE_TRANSPARENT))
        return false;
    return true;
}

// A rectangle whose far corner fits in 32 bits.
bool validRectangle(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    // The corner may lie left of or above the origin, but the size may not be negative. Adding in
    // 64 bits lets x = INT32_MAX with width 1 be refused instead of overflowing.
    return width >= 0 && height >= 0 && std::int64_t(x) + width <= INT32_MAX && std::int64_t(y) + height <= INT32_MAX;
}

// The points may come from the caller's path data or from an uploaded copy. The copy alone is
// enough only while path_changed is clear, since after a change it no longer matches the path.
bool validPath(const vexa_path_t *p)
{
    return p && (p->format == VEXA_COORD_S16 || p->format == VEXA_COORD_FP32) && p->path_length > 0 &&
           (p->path || (p->uploaded && !p->path_changed)) && p->quality <= VEXA_QUALITY_MEDIUM;
}

// Runs the pending commands in the order they were recorded, with the mutex held by the caller.
// They are taken out of the context first, so the list is empty afterwards in record-only mode
// too, where they are dropped. A failing command is noted in the log and does not stop those after
// it.
void runPending(State &s, Context &c)
{
    std::vector<Command> commands;
    commands.swap(c.pending);
    if (s.recordOnly)
        return;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string problem = runCommand(commands[i], c.freetype);
        // The number counts from 1 within this batch, not from init.
        if (!problem.empty() && s.logging)
            s.log.push_back(text("! command %zu failed: %s", i + 1, problem.c_str()));
    }
}

// Stamps the command with the scissor and premultiply state of this moment, so changing them later
// does not affect commands already recorded. The caller has validated and logged the command.
vexa_error_t record(State &s, Context &c, Command command)
{
    command.scissorEnabled = c.scissorEnabled;
    command.scissor = c.scissor;
    command.premultiplied = c.premultiplied;
    c.pending.push_back(command);
    // With a capacity of 4, the fourth command runs all four before its call returns.
    if (c.pending.size() >= s.capacity) {
        if (s.logging)
            s.log.push_back(text("flush (buffer full) %zu commands", c.pending.size()));
        runPending(s, c);
    }
    return VEXA_ERROR_NONE;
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
    // The log starts anew with each attempt, even one that is then refused.
    s.log.clear();
    const std::string call = s.logging ? text("init arena %u bytes", unsigned(arenaSize)) : std::string();
    // Comes before the argument checks, so a failure that was asked for is reported whatever the
    // arguments are.
    if (s.failInit != VEXA_ERROR_NONE) {
        const vexa_error_t error = s.failInit;
        s.failInit = VEXA_ERROR_NONE;
        return logged(s, call, error);
    }
    if (!arena || arenaSize < kMinimumArena || s.context)
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    // Held locally until all steps have succeeded. On an early return the context is destroyed,
    // the arena's poison is lifted and s.context stays as it was.
    auto c = std::make_unique<Context>(static_cast<unsigned char *>(arena), arenaSize);
    if (FT_Init_FreeType(&c->freetype) != 0)
        return logged(s, call, VEXA_ERROR_GENERIC_IO);
    if (xTaskCreate(queueTaskMain, "queue_task", 1024, nullptr, 4, &c->queueTask) != pdPASS) {
        // The context holds a plain FreeType handle, which its destructor does not release.
        FT_Done_FreeType(c->freetype);
        return logged(s, call, VEXA_ERROR_OUT_OF_RESOURCES);
    }
    RtosSim::setServiceTask(c->queueTask);
    s.context = std::move(c);
    return logged(s, call, VEXA_ERROR_NONE);
}

vexa_error_t vexa_deinit(void)
{
    State &s = state();
    Guard guard(s.mutex);
    if (!s.context)
        return logged(s, "deinit", VEXA_ERROR_NO_CONTEXT);
    // Must come before the reset, which destroys the handle's holder. Commands still pending are
    // dropped with the context and never run; a caller that wants them drawn calls vexa_finish
    // first.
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
    // Reaches the commands recorded from now on; those already pending keep the value they were
    // stamped with.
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
    // No rectangle means the whole target. A null target gives an empty one, because the values
    // are formatted for the log before the target is checked.
    c.rect = rect ? *rect : vexa_rectangle_t{0, 0, target ? target->width : 0, target ? target->height : 0};
    c.color = color;
    const std::string call = s.logging ? text("clear target %s rect %d %d %d %d color 0x%08x",
                                              describe(target, false).c_str(), c.rect.x, c.rect.y, c.rect.width,
                                              c.rect.height, unsigned(color))
                                       : std::string();
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    if (!validBuffer(target, false) || !validRectangle(c.rect.x, c.rect.y, c.rect.width, c.rect.height))
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    // Logged before recording, so that the call stands ahead of the buffer-full line and the
    // failure notes it may set off.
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
    // Copies the description but not the points behind it. The caller must keep those in place
    // until the command has run.
    if (path)
        c.path = *path;
    if (matrix)
        c.matrix = *matrix;
    else
        vexa_identity(&c.matrix);
    c.fill = fill;
    c.blend = blend;
    c.color = color;
    const std::string call = s.logging ? text("draw_path target %s path %s fill %s matrix %s blend %s color 0x%08x",
                                              describe(target, false).c_str(), describe(path).c_str(),
                                              fill == VEXA_FILL_EVEN_ODD   ? "even-odd"
                                              : fill == VEXA_FILL_NON_ZERO ? "non-zero"
                                                                           : "?",
                                              describe(matrix).c_str(), blendName(blend), unsigned(color))
                                       : std::string();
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
        s.logging ? text("blit target %s source %s rect %u %u %u %u matrix %s blend %s color 0x%08x filter %s",
                         describe(target, false).c_str(), describe(source, true).c_str(), unsigned(c.sourceRect[0]),
                         unsigned(c.sourceRect[1]), unsigned(c.sourceRect[2]), unsigned(c.sourceRect[3]),
                         describe(matrix).c_str(), blendName(blend), unsigned(color),
                         filter == VEXA_FILTER_BILINEAR ? "bilinear"
                         : filter == VEXA_FILTER_POINT  ? "point"
                                                        : "?")
                  : std::string();
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    // Tests source first because a null one cannot be read. The sums are 64 bits wide: a left edge
    // of 4294967295 plus a width of 2 would wrap to 1 in 32 bits and seem to fit. A negative
    // source size turns into a huge number here, but validBuffer refuses it.
    const bool rectInside = source &&
                            std::uint64_t(c.sourceRect[0]) + c.sourceRect[2] <= std::uint64_t(source->width) &&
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
    const std::string call = s.logging ? "upload_path " + describe(path) : std::string();
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    if (!path || !path->path || path->path_length == 0 ||
        (path->format != VEXA_COORD_S16 && path->format != VEXA_COORD_FP32))
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    Context &c = *s.context;
    // The old block goes back first, so its space can serve the new copy. If that does not fit,
    // uploaded is null and the path is drawn from the caller's data.
    if (path->uploaded)
        c.arena.free(path->uploaded);
    path->uploaded = c.arena.allocate(path->path_length);
    if (!path->uploaded)
        return logged(s, call, VEXA_ERROR_OUT_OF_MEMORY);
    std::memcpy(path->uploaded, path->path, path->path_length);
    // Marks the copy as current, which lets validPath accept the path even without the caller's
    // data.
    path->path_changed = 0;
    return logged(s, call, VEXA_ERROR_NONE);
}

vexa_error_t vexa_clear_path(vexa_path_t *path)
{
    State &s = state();
    Guard guard(s.mutex);
    const std::string call = s.logging ? "clear_path " + describe(path) : std::string();
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    if (!path)
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    // A pending command keeps its own copy of this pointer, so finish the commands that use the
    // path before clearing it. A path that was never uploaded is accepted and left as it is.
    if (path->uploaded)
        s.context->arena.free(path->uploaded);
    // Keeps a later upload or clear from freeing the block again, when it may already belong to
    // another path.
    path->uploaded = nullptr;
    return logged(s, call, VEXA_ERROR_NONE);
}

vexa_error_t vexa_set_scissor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    State &s = state();
    Guard guard(s.mutex);
    const std::string call = s.logging ? text("scissor %d %d %d %d", x, y, width, height) : std::string();
    if (!s.context)
        return logged(s, call, VEXA_ERROR_NO_CONTEXT);
    if (!validRectangle(x, y, width, height))
        return logged(s, call, VEXA_ERROR_INVALID_ARGUMENTS);
    // Only stores the rectangle; it takes effect for commands recorded while the scissor is on.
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
    // The rectangle is kept, so switching the scissor on again brings the same one back.
    s.context->scissorEnabled = false;
    return logged(s, "scissor off", VEXA_ERROR_NONE);
}

vexa_error_t vexa_flush(void)
{
    State &s = state();
    Guard guard(s.mutex);
    if (!s.context)
        return logged(s, "flush", VEXA_ERROR_NO_CONTEXT);
    // The count has to be read before runPending empties the list.
    logged(s, text("flush %zu commands", s.context->pending.size()), VEXA_ERROR_NONE);
    runPending(s, *s.context);
    // Success here means the batch was handled; a command that failed shows up in the log and not
    // in the result.
    return VEXA_ERROR_NONE;
}

vexa_error_t vexa_finish(void)
{
    State &s = state();
    Guard guard(s.mutex);
    if (!s.context)
        return logged(s, "finish", VEXA_ERROR_NO_CONTEXT);
    logged(s, text("finish %zu commands", s.context->pending.size()), VEXA_ERROR_NONE);
    // The same work as vexa_flush: rendering takes place inside the call, so nothing is left to
    // wait for.
    runPending(s, *s.context);
    return VEXA_ERROR_NONE;
}

} // extern "C"

namespace VexaSim {

// The live log and not a copy: later calls add to it and init or clearLog empties it, so copy it
// to keep the lines.
const std::vector<std::string> &log()
{
    return state().log;
}

void clearLog()
{
    Guard guard(state().mutex);
    state().log.clear();
}

void setLogging(bool logging)
{
    Guard guard(state().mutex);
    state().logging = logging;
}

// Looked at when commands run, not when they are recorded. Commands pending when it is switched on
// are therefore dropped at the next flush.
void setRecordOnly(bool recordOnly)
{
    Guard guard(state().mutex);
    state().recordOnly = recordOnly;
}

// Holds one error at a time: a second call replaces the first, and VEXA_ERROR_NONE takes it back.
void failNextInit(vexa_error_t error)
{
    Guard guard(state().mutex);
    state().failInit = error;
}

// Used up by the next vexa_enable_premultiply that finds a context; a call without one reports
// that instead and leaves the error waiting.
void failNextPremultiply(vexa_error_t error)
{
    Guard guard(state().mutex);
    state().failPremultiply = error;
}

void setCommandCapacity(unsigned commands)
{
    Guard guard(state().mutex);
    // A capacity of 1, also stored for 0, runs each command as it is recorded. Lowering the
    // capacity runs nothing by itself; the next recorded command does.
    state().capacity = commands == 0 ? 1 : commands;
}

unsigned pendingCommands()
{
    Guard guard(state().mutex);
    return state().context ? unsigned(state().context->pending.size()) : 0;
}

} // namespace VexaSim
