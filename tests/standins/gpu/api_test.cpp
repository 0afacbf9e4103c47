// Start-up, failures, argument checks and the command log.
#include <climits>
#include <fstream>
#include <sstream>

#include "standins/rtos/sim.h"
#include "tests/standins/gpu/gpu_images.h"

namespace {

using namespace GpuTest;

// Adds nothing to GpuFixture but a suite name. The TEST_F cases below therefore begin with the GPU
// up over the 2 MB arena and premultiplying on, while GpuStartUp and GpuOnTheBoard are plain TESTs
// because they call vexa_init themselves.
class GpuApi : public GpuFixture
{
};

// Walks through one life of the context: calls before any start, three starts that fail, one that
// works, then deinit. The steps share the simulator's state, so their order matters: a start that
// succeeded earlier would make the NO_CONTEXT checks fail.
TEST(GpuStartUp, FailuresReturnTheirCodesAndFinishWithoutAContextFails)
{
    RtosSim::reset();
    // 4096 words of 8 bytes are the 32768 bytes passed to vexa_init.
    std::vector<std::uint64_t> arena(4096);
    EXPECT_EQ(vexa_finish(), VEXA_ERROR_NO_CONTEXT);
    EXPECT_EQ(vexa_flush(), VEXA_ERROR_NO_CONTEXT);
    EXPECT_EQ(vexa_enable_premultiply(), VEXA_ERROR_NO_CONTEXT);
    // The injected error is used up by the next vexa_init, so the later good start needs no call
    // to take it back.
    VexaSim::failNextInit(VEXA_ERROR_OUT_OF_RESOURCES);
    EXPECT_EQ(vexa_init(arena.data(), 32768), VEXA_ERROR_OUT_OF_RESOURCES);
    EXPECT_TRUE(RtosSim::tasks().empty()) << "no task for a failed start-up";
    EXPECT_EQ(vexa_finish(), VEXA_ERROR_NO_CONTEXT);

    // A start that cannot create its task reports the same code as the injected failure above. The
    // null arena after it gets a code of its own.
    RtosSim::failTaskCreation();
    EXPECT_EQ(vexa_init(arena.data(), 32768), VEXA_ERROR_OUT_OF_RESOURCES);
    EXPECT_EQ(vexa_init(nullptr, 32768), VEXA_ERROR_INVALID_ARGUMENTS);

    ASSERT_EQ(vexa_init(arena.data(), 32768), VEXA_ERROR_NONE);
    // Exactly one entry also shows that the failed starts above left no task behind.
    const auto tasks = RtosSim::tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].name, "queue_task");
    EXPECT_EQ(tasks[0].priority, 4u);
    EXPECT_EQ(tasks[0].stackDepth, 1024u);
    // This injection is spent by one call too: the first enable returns it and the second
    // succeeds.
    VexaSim::failNextPremultiply(VEXA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(vexa_enable_premultiply(), VEXA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(vexa_enable_premultiply(), VEXA_ERROR_NONE);
    EXPECT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    EXPECT_EQ(vexa_deinit(), VEXA_ERROR_NONE);
    // The same call succeeded with the context up. After deinit it fails as it did before the
    // first start.
    EXPECT_EQ(vexa_finish(), VEXA_ERROR_NO_CONTEXT);
    RtosSim::reset();
}

// Bad arguments must be caught by the call itself and leave nothing in the queue, which the last
// check confirms for the whole list. Each spoiled descriptor is tried both as the target of a
// clear and as the source of a blit.
TEST_F(GpuApi, BadDescriptorsAreRefusedAtTheCall)
{
    Image image(kBgra8888, 4, 4);
    Image small(kBgra8888, 2, 2);
    vexa_buffer_t good = image.buffer();
    vexa_buffer_t source = small.buffer();
    struct Case {
        const char *what;
        void (*spoil)(vexa_buffer_t &);
    };
    // Each entry breaks one field of a 4 x 4 BGRA8888 descriptor. A row there needs 4 * 4 = 16
    // bytes, so a stride of 4 is too short. The lambdas capture nothing, which lets them convert
    // to the plain function pointer in Case.
    const Case cases[] = {
        {"no address", [](vexa_buffer_t &b) { b.address = 0; }},
        {"zero width", [](vexa_buffer_t &b) { b.width = 0; }},
        {"stride below the row", [](vexa_buffer_t &b) { b.stride = 4; }},
        {"unknown format", [](vexa_buffer_t &b) { b.format = 2; }},
        {"unknown tiling", [](vexa_buffer_t &b) { b.tiled = 7; }},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps the faults from adding up, so a refusal can be put down
        // to the one field named in `what`.
        vexa_buffer_t bad = good;
        c.spoil(bad);
        EXPECT_EQ(vexa_clear(&bad, nullptr, 0), VEXA_ERROR_INVALID_ARGUMENTS) << c.what;
        // The target is valid here, so the refusal has to come from checking the source.
        EXPECT_EQ(vexa_blit(&good, &bad, nullptr, VEXA_BLEND_SRC_OVER, 0, VEXA_FILTER_POINT),
                  VEXA_ERROR_INVALID_ARGUMENTS)
            << c.what;
    }
    // The four numbers are x, y, width and height. Columns 1 to 2 are asked of a source that has
    // columns 0 and 1, so the rectangle sticks out by one.
    const std::uint32_t outside[4] = {1, 1, 2, 2};
    EXPECT_EQ(vexa_blit_rect(&good, &source, outside, nullptr, VEXA_BLEND_SRC_OVER, 0, VEXA_FILTER_POINT),
              VEXA_ERROR_INVALID_ARGUMENTS);
    // x + width is 2147483646 + 5, which does not fit in 32 signed bits. A check on the wrapped,
    // negative sum would take the right edge to lie inside the image.
    const vexa_rectangle_t overflowing{INT32_MAX - 1, 0, 5, 1};
    EXPECT_EQ(vexa_clear(&good, &overflowing, 0), VEXA_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(vexa_set_scissor(0, INT32_MAX, 1, 2), VEXA_ERROR_INVALID_ARGUMENTS);
    vexa_buffer_t huge = good;
    // In 32 signed bits 2147483647 * 4 wraps to -4, which would pass as shorter than the stride of
    // 16. The row length has to be worked out in a wider type or checked another way.
    huge.width = INT32_MAX;
    EXPECT_EQ(vexa_clear(&huge, nullptr, 0), VEXA_ERROR_INVALID_ARGUMENTS);
    // Claims 10 bytes of path data but gives no pointer to them.
    vexa_path_t noData{{0, 0, 1, 1}, VEXA_QUALITY_MEDIUM, VEXA_COORD_S16, 10, nullptr, 1, nullptr};
    EXPECT_EQ(vexa_draw_path(&good, &noData, VEXA_FILL_NON_ZERO, nullptr, VEXA_BLEND_SRC_OVER, 0),
              VEXA_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(VexaSim::pendingCommands(), 0u);
}

// Path data is parsed when the command runs, so neither bad path is refused at the call. The
// failure shows in the log alone: vexa_finish still returns VEXA_ERROR_NONE.
TEST_F(GpuApi, ABrokenPathFailsWhenItRunsAndSaysWhy)
{
    Image image(kBgra8888, 4, 4);
    vexa_buffer_t target = image.buffer();
    // The data is 2 bytes an element, so the unknown opcode 3 in element 3 sits at byte 6, after
    // the move and its two coordinates.
    std::int16_t unknown[] = {VEXA_MOVE, 0, 0, 3, 1, 1, VEXA_END};
    // A cubic needs six coordinates and the data stops after two. The offset reported is that of
    // the segment's opcode, again 3 * 2 = 6, not the place where the data ends.
    std::int16_t cut[] = {VEXA_MOVE, 0, 0, VEXA_CUBIC, 1, 1};
    vexa_path_t a{{0, 0, 4, 4}, VEXA_QUALITY_MEDIUM, VEXA_COORD_S16, sizeof unknown, unknown, 1, nullptr};
    vexa_path_t b{{0, 0, 4, 4}, VEXA_QUALITY_MEDIUM, VEXA_COORD_S16, sizeof cut, cut, 1, nullptr};
    vexa_draw_path(&target, &a, VEXA_FILL_NON_ZERO, nullptr, VEXA_BLEND_SRC_OVER, 0xFFFFFFFF);
    vexa_draw_path(&target, &b, VEXA_FILL_NON_ZERO, nullptr, VEXA_BLEND_SRC_OVER, 0xFFFFFFFF);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    // Counting from the end of the log keeps the checks independent of what was logged before the
    // two draws.
    const auto &log = VexaSim::log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "! command 1 failed: unknown path opcode 3 at byte 6");
    EXPECT_EQ(log[log.size() - 1], "! command 2 failed: path data ends inside the segment at byte 6");
    EXPECT_EQ(image.pixel(0, 0), 0u);
}

// Return values are ignored here because the log text is what is tested. A change to the wording,
// order or arguments of a logged call needs the same change in command_log.txt.
TEST_F(GpuApi, TheCommandLogOfAShortSequenceMatchesItsGoldenText)
{
    // Drops what came before, so that the text begins with the calls below.
    VexaSim::clearLog();
    Image layer(kBgra8888, 16, 8);
    Image texture(kBgra4444, 4, 4);
    Image glyph(kA8, 3, 5);
    vexa_buffer_t target = layer.buffer();
    vexa_buffer_t image = texture.buffer();
    vexa_buffer_t map = glyph.buffer();
    const vexa_rectangle_t rect{0, 0, 16, 8};
    vexa_clear(&target, &rect, 0xFF204060);
    // Four segments of three elements and the end mark make 13 elements, the 26 bytes given in the
    // path below.
    std::int16_t data[] = {VEXA_MOVE, 1, 1, VEXA_LINE, 1, 3, VEXA_LINE, 3, 3, VEXA_LINE, 3, 1, VEXA_END};
    vexa_path_t path{{1, 1, 3, 3}, VEXA_QUALITY_MEDIUM, VEXA_COORD_S16, 26, data, 1, nullptr};
    vexa_matrix_t matrix;
    vexa_identity(&matrix);
    vexa_draw_path(&target, &path, VEXA_FILL_EVEN_ODD, &matrix, VEXA_BLEND_SRC_OVER, 0x80FF0000);
    // The scissor is on for the blit of the part alone; it is switched off again before the last
    // blit.
    vexa_set_scissor(2, 2, 10, 4);
    vexa_enable_scissor();
    // One matrix is built up through the test: identity for the path, moved by (4, 2) for the
    // first blit, and scaled on top of that for the second. Moving one of these calls changes the
    // arguments logged later.
    vexa_translate(4, 2, &matrix);
    const std::uint32_t part[4] = {0, 0, 4, 3};
    vexa_blit_rect(&target, &image, part, &matrix, VEXA_BLEND_SRC_OVER, 0x7FFFFFFF, VEXA_FILTER_POINT);
    vexa_disable_scissor();
    vexa_scale(2, 1.5f, &matrix);
    vexa_blit(&target, &map, &matrix, VEXA_BLEND_SRC_OVER, 0xFF0080FF, VEXA_FILTER_BILINEAR);
    vexa_flush();
    vexa_clear(nullptr, nullptr, 0);
    vexa_finish();

    std::string actual;
    for (const std::string &line : VexaSim::log())
        actual += line + "\n";
    // If the file cannot be opened, `golden` stays empty and the comparison fails, showing the
    // whole log.
    std::ifstream file(std::string(GPU_GOLDEN_DIR) + "/command_log.txt");
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(actual, golden.str());
}

} // namespace

namespace {

// Here the context is created while the scheduler is running, so the queue task is added to a run
// in progress. The run must still end once the task below returns.
TEST(GpuOnTheBoard, StartedFromTheGuiTaskItsTaskJoinsTheRunAndFinishCompletesTheFrame)
{
    RtosSim::reset();
    // A task function is a plain function pointer, so its lambda cannot capture. The arena and the
    // image pointer are static so that it can reach them.
    static std::vector<std::uint64_t> arena(2 * 1024 * 1024 / 8);
    static GpuTest::Image *layer;
    GpuTest::Image image(GpuTest::kBgr565, 8, 4);
    layer = &image;
    ASSERT_EQ(xTaskCreate(
                  [](void *) {
                      // A failed ASSERT returns from the lambda only; the checks after the
                      // scheduler still run.
                      ASSERT_EQ(vexa_init(arena.data(), 2 * 1024 * 1024), VEXA_ERROR_NONE);
                      ASSERT_EQ(vexa_enable_premultiply(), VEXA_ERROR_NONE);
                      vexa_buffer_t target = layer->buffer();
                      vexa_clear(&target, nullptr, 0xFF00FF00);
                      vTaskDelay(16);                             // a frame later, still not drawn
                      EXPECT_EQ(layer->pixel(0, 0), 0xFF000000u); // black 565
                      EXPECT_EQ(vexa_finish(), VEXA_ERROR_NONE);
                      // Green 255 is stored in six bits as 63 and read back as 63 * 4 = 252, or
                      // 0xFC. The last pixel is checked to show that the clear reached the far
                      // corner.
                      EXPECT_EQ(layer->pixel(7, 3), 0xFF00FC00u);
                      vexa_deinit();
                  },
                  "Oru_Thread", 0x8000, nullptr, 4, nullptr),
              pdPASS);
    // In the simulator this returns when the run ends, which makes the checks below possible.
    vTaskStartScheduler();
    EXPECT_EQ(RtosSim::lastRun().end, RtosSim::RunEnd::NoTasksLeft)
        << "the waiting queue task does not keep the run alive: " << RtosSim::lastRun().report;
    bool found = false;
    // The task list must still show the queue task after vexa_deinit has been called inside the
    // run.
    for (const RtosSim::TaskInfo &task : RtosSim::tasks())
        if (task.name == "queue_task")
            found = task.priority == 4 && task.stackDepth == 1024;
    EXPECT_TRUE(found);
    RtosSim::reset();
}

} // namespace
