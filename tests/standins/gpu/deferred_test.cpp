// Deferred execution: commands run at flush or finish (or when the buffer
// fills), with what the call passed, reading pixel and path memory then.
#include <cstring>

#include "tests/standins/gpu/gpu_images.h"

namespace {

using namespace GpuTest;

class Deferred : public GpuFixture
{
};

constexpr vexa_color_t kOpaqueRed = 0xFF0000FF; // 0xAABBGGRR

std::uint32_t word(const Image &image, int x, int y)
{
    return image.pixel(x, y);
}

TEST_F(Deferred, PixelsStayUnchangedUntilFlushOrFinish)
{
    // Both functions must have the pixels in place when they return. A new image for each keeps
    // the stale check from seeing the earlier clear.
    for (vexa_error_t (*complete)() : {vexa_flush, vexa_finish}) {
        Image image(kBgra8888, 8, 8);
        vexa_buffer_t target = image.buffer();
        ASSERT_EQ(vexa_clear(&target, nullptr, kOpaqueRed), VEXA_ERROR_NONE);
        EXPECT_EQ(word(image, 3, 3), 0u) << "stale until the commands run";
        EXPECT_EQ(VexaSim::pendingCommands(), 1u);
        ASSERT_EQ(complete(), VEXA_ERROR_NONE);
        EXPECT_EQ(word(image, 3, 3), 0xFFFF0000u);
        EXPECT_EQ(VexaSim::pendingCommands(), 0u);
    }
}

TEST_F(Deferred, AFullCommandBufferRunsOnItsOwn)
{
    // With room for two commands, the second clear fills the buffer and both run before that call
    // returns. The setting is not put back here because GpuFixture::SetUp restores the default.
    VexaSim::setCommandCapacity(2);
    Image image(kBgra8888, 4, 4);
    vexa_buffer_t target = image.buffer();
    const vexa_rectangle_t first{0, 0, 1, 1}, second{1, 0, 1, 1};
    ASSERT_EQ(vexa_clear(&target, &first, kOpaqueRed), VEXA_ERROR_NONE);
    EXPECT_EQ(word(image, 0, 0), 0u);
    ASSERT_EQ(vexa_clear(&target, &second, kOpaqueRed), VEXA_ERROR_NONE);
    EXPECT_EQ(word(image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(word(image, 1, 0), 0xFFFF0000u);
}

// Draws the same blit twice, first undisturbed and then with its arguments overwritten between the
// call and vexa_finish. Equal images show that the call took copies of both descriptors and the
// matrix.
TEST_F(Deferred, ChangingTheDescriptorsMatrixOrColourAfterTheCallChangesNothing)
{
    Image source(kBgra8888, 6, 6);
    fillRandom(source, 9);
    Image expected(kBgra8888, 16, 16);
    Image actual(kBgra8888, 16, 16);
    vexa_matrix_t matrix;
    vexa_identity(&matrix);
    vexa_translate(5, 4, &matrix);

    vexa_buffer_t texture = source.buffer();
    vexa_buffer_t target = expected.buffer();
    ASSERT_EQ(vexa_blit(&target, &texture, &matrix, VEXA_BLEND_SRC_OVER, 0xFFFFFFFF, VEXA_FILTER_POINT),
              VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);

    target = actual.buffer();
    ASSERT_EQ(vexa_blit(&target, &texture, &matrix, VEXA_BLEND_SRC_OVER, 0xFFFFFFFF, VEXA_FILTER_POINT),
              VEXA_ERROR_NONE);
    // The engine reuses its descriptor ring and its one matrix at once.
    texture.width = 2;
    texture.format = VEXA_BGR565;
    // Points at real pixels, so a command that read the descriptor late would draw the wrong
    // picture rather than read a bad address.
    texture.address = reinterpret_cast<std::uintptr_t>(expected.bytes());
    target.address = 0;
    // A matrix read late would put the image at (0, 0) instead of (5, 4).
    vexa_identity(&matrix);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    EXPECT_EQ(compare(actual, expected, 0).pixelsOver, 0);
}

// The counterpart of the test above: descriptors are copied at the call, but the memory they point
// to is not. Pixels and path data must stay alive and unchanged until the commands have run.
TEST_F(Deferred, PixelAndPathMemoryIsReadWhenTheCommandRuns)
{
    Image source(kBgra8888, 2, 2);
    Image image(kBgra8888, 8, 8);
    vexa_buffer_t texture = source.buffer();
    vexa_buffer_t target = image.buffer();
    // The source is still all zero here. VEXA_BLEND_NONE copies it, so green at (0, 0) later can
    // only come from a read when the command runs.
    ASSERT_EQ(vexa_blit(&target, &texture, nullptr, VEXA_BLEND_NONE, 0xFFFFFFFF, VEXA_FILTER_POINT), VEXA_ERROR_NONE);
    std::int16_t rect[] = {VEXA_MOVE, 4, 4, VEXA_LINE, 4, 5, VEXA_LINE, 5, 5, VEXA_LINE, 5, 4, VEXA_END};
    vexa_path_t path{{0, 0, 8, 8}, VEXA_QUALITY_MEDIUM, VEXA_COORD_S16, sizeof rect, rect, 1, nullptr};
    ASSERT_EQ(vexa_draw_path(&target, &path, VEXA_FILL_NON_ZERO, nullptr, VEXA_BLEND_SRC_OVER, kOpaqueRed),
              VEXA_ERROR_NONE);
    // Written after the calls, before the commands run.
    const std::uint32_t green = 0xFF00FF00;
    std::memcpy(source.bytes(), &green, 4);
    // With three elements to a segment, the x values are elements 1, 4, 7 and 10. The square goes
    // from columns 4..5 to 6..7 and keeps its rows.
    rect[1] = 6; // the square moves to x 6
    rect[4] = 6;
    rect[7] = 7;
    rect[10] = 7;
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    EXPECT_EQ(word(image, 0, 0), green);
    EXPECT_EQ(word(image, 6, 4), 0xFFFF0000u);
    // Nothing at the old place: the path was not drawn as it stood at the call.
    EXPECT_EQ(word(image, 4, 4), 0u);
}

// Uploading lifts the rule that path data must stay unchanged until the draw runs, but the
// uploaded copy then has to last that long.
TEST_F(Deferred, AnUploadedPathIsDrawnFromItsUploadedCopy)
{
    Image image(kBgra8888, 8, 8);
    vexa_buffer_t target = image.buffer();
    std::int16_t rect[] = {VEXA_MOVE, 1, 1, VEXA_LINE, 1, 2, VEXA_LINE, 2, 2, VEXA_LINE, 2, 1, VEXA_END};
    vexa_path_t path{{0, 0, 8, 8}, VEXA_QUALITY_MEDIUM, VEXA_COORD_S16, sizeof rect, rect, 1, nullptr};
    ASSERT_EQ(vexa_upload_path(&path), VEXA_ERROR_NONE);
    ASSERT_NE(path.uploaded, nullptr);
    EXPECT_EQ(path.path_changed, 0);
    std::memset(rect, 0, sizeof rect); // the caller's list may go: the GPU has its copy
    ASSERT_EQ(vexa_draw_path(&target, &path, VEXA_FILL_NON_ZERO, nullptr, VEXA_BLEND_SRC_OVER, kOpaqueRed),
              VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    EXPECT_EQ(word(image, 1, 1), 0xFFFF0000u);
    // Released after vexa_finish, when no queued draw needs the copy.
    ASSERT_EQ(vexa_clear_path(&path), VEXA_ERROR_NONE);
    EXPECT_EQ(path.uploaded, nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
// Releases the uploaded copy while the draw that reads it is still queued, which callers must not
// do. It is meant for the child process of the death test below.
void drawAClearedPath()
{
    Image image(kBgra8888, 8, 8);
    vexa_buffer_t target = image.buffer();
    std::int16_t rect[] = {VEXA_MOVE, 1, 1, VEXA_LINE, 1, 2, VEXA_LINE, 2, 2, VEXA_END};
    vexa_path_t path{{0, 0, 8, 8}, VEXA_QUALITY_MEDIUM, VEXA_COORD_S16, sizeof rect, rect, 1, nullptr};
    vexa_upload_path(&path);
    vexa_draw_path(&target, &path, VEXA_FILL_NON_ZERO, nullptr, VEXA_BLEND_SRC_OVER, kOpaqueRed);
    vexa_clear_path(&path);
    vexa_finish();
}

TEST_F(Deferred, AnUploadedPathClearedBeforeItsDrawRunsShowsUnderAddressSanitizer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the GPU's task thread is waiting
    // Use-after-poison is the report for memory marked by hand. The copy lives inside the arena,
    // one live allocation to the sanitizer, so a plain use-after-free could not be reported for
    // it.
    EXPECT_DEATH(drawAClearedPath(), "use-after-poison");
}
#endif

// In this mode calls still succeed and are logged, the finish line with its count included, but
// the pixels stay as they were.
TEST_F(Deferred, RecordOnlyLogsEverythingAndRendersNothing)
{
    VexaSim::setRecordOnly(true);
    Image image(kBgra8888, 4, 4);
    vexa_buffer_t target = image.buffer();
    ASSERT_EQ(vexa_clear(&target, nullptr, kOpaqueRed), VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    EXPECT_EQ(word(image, 0, 0), 0u);
    EXPECT_EQ(VexaSim::log().back(), "finish 1 commands");
    VexaSim::setRecordOnly(false);
}

} // namespace
