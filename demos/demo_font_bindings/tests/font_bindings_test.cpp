// The font demo on the simulated board, driven by its own touch script: the
// start at the slider's 24 px, the slider drag, the italic, light and quality
// switches, the column's scrolling, reference frames, and the image program
// itself giving the same frames on every run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "font_bindings_run.h"
#include "tests/image_compare/board_image_run.h"
#include "tests/image_compare/reference_image.h"

namespace FontDemoTest {
namespace {

namespace fs = std::filesystem;
using Quiver::Testing::matchesReference;
using Quiver::Testing::RgbaImage;

// The moments the script leads to (see demo.touch), with the frame shown at
// each.
enum Moment { Start, Dragged, Italic, Light, QualityOff, Scrolling, End, MomentCount };
// Ascending, as the watcher needs, and in Moment order, so a Moment is also the index of its
// snapshot. The times fall exactly on blanks 24, 90, 132, 174, 216, 246 and 294.
constexpr std::uint64_t MomentMs[MomentCount] = {400, 1500, 2200, 2900, 3600, 4100, 4900};
// Leaves 100 ms after the last moment, so that its snapshot and frame fall inside the run.
constexpr std::uint64_t RunMs = 5000;

// Frames are composed from the same pixels in every build; rounding may
// differ by a step in the GPU stand-in's arithmetic at most.
constexpr int Tolerance = 2;

// In frame pixels; a width or height of 0 means nothing of the text is visible.
struct Region {
    int x, y, width, height;
};

// Clips the text's box to the frame, so the pixel loops below stay inside the buffer. A text at x
// -10 with width 100 gives x 0 and width 90; one wholly outside gives a size of 0, which the loops
// skip.
Region regionOf(const TextState &t)
{
    const int x0 = std::max(0, t.x), y0 = std::max(0, t.y);
    const int x1 = std::min(Width, t.x + t.width), y1 = std::min(Height, t.y + t.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Packs the pixel as 0xRRGGBB, the form background() uses. The coordinates are not checked here,
// so they have to come from a clipped region.
std::uint32_t pixel(const Frame &f, int x, int y)
{
    const std::uint8_t *p = &f.rgb[(std::size_t(y) * Width + x) * 3];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

std::set<std::uint32_t> coloursIn(const Frame &f, const Region &r)
{
    std::set<std::uint32_t> colours;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            colours.insert(pixel(f, x, y));
    return colours;
}

// Rows of the region holding anything but the background.
int inkRows(const Frame &f, const Region &r, std::uint32_t background)
{
    // The result is the span from the first to the last inked row, gaps included: ink first seen
    // in row 12 and last in row 30 gives 19. One inked pixel settles a row, hence the break.
    int first = -1, last = -1;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (pixel(f, x, y) != background) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// Compares relative to each region's corner, so the same glyphs at different places in the frame
// count as equal. Two empty regions of the same size are equal too, so a caller that wants proof
// of drawing has to check for ink as well.
bool samePixels(const Frame &a, const Region &ra, const Frame &b, const Region &rb)
{
    if (ra.width != rb.width || ra.height != rb.height)
        return false;
    for (int y = 0; y < ra.height; ++y)
        if (std::memcmp(&a.rgb[(std::size_t(ra.y + y) * Width + ra.x) * 3],
                        &b.rgb[(std::size_t(rb.y + y) * Width + rb.x) * 3], std::size_t(ra.width) * 3) != 0)
            return false;
    return true;
}

RgbaImage toImage(const Frame &f)
{
    RgbaImage image(Width, Height);
    for (std::size_t i = 0; i < std::size_t(Width) * Height; ++i) {
        image.rgba[i * 4 + 0] = f.rgb[i * 3 + 0];
        image.rgba[i * 4 + 1] = f.rgb[i * 3 + 1];
        image.rgba[i * 4 + 2] = f.rgb[i * 3 + 2];
        // The frames carry no alpha, so each pixel is made opaque for the comparison.
        image.rgba[i * 4 + 3] = 255;
    }
    return image;
}

// Runs the simulated board twice for the whole suite, once with the touch script and once with
// fixed sizes, and keeps both results in static members. The tests only read them, so their order
// does not matter.
class FontDemo : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunRequest demo;
        demo.touch = readTouchScript(DEMO_TOUCH_SCRIPT);
        for (std::uint64_t ms : MomentMs) {
            // One snapshot and one frame per moment; SetUp and the accessors rely on this pairing.
            demo.snapshotMs.push_back(ms);
            demo.frameBlanks.push_back(blankAt(ms));
        }
        demo.runMs = RunMs;
        scripted = new RunResult(runDemo(demo));

        RunRequest fixed;
        fixed.variant = Variant::ExplicitSizes;
        fixed.snapshotMs = {MomentMs[Start]};
        fixed.frameBlanks = {blankAt(MomentMs[Start])};
        // No touch script is needed here, since only the start is compared; the run ends at 500
        // ms, after the frame of blank 24.
        fixed.runMs = MomentMs[Start] + 100;
        explicitSizes = new RunResult(runDemo(fixed));
    }
    static void TearDownTestSuite()
    {
        delete scripted;
        delete explicitSizes;
        scripted = explicitSizes = nullptr;
    }

    void SetUp() override
    {
        // These checks come before each test body because at() and frameAt() index and dereference
        // without looking. A fatal failure here makes GoogleTest skip the body, so a failed run is
        // reported instead of being read.
        ASSERT_TRUE(scripted->ok) << scripted->error;
        ASSERT_EQ(scripted->snapshots.size(), std::size_t(MomentCount));
        ASSERT_EQ(scripted->frames.size(), std::size_t(MomentCount));
    }

    static const Snapshot &at(Moment m) { return scripted->snapshots[m]; }
    // Looks the frame up by blank number instead of by position, as frames are stored in order of
    // arrival.
    static const Frame &frameAt(Moment m) { return *scripted->frame(blankAt(MomentMs[m])); }
    static std::uint32_t background() { return 0xFFFFFF; }

    static RunResult *scripted;
    static RunResult *explicitSizes;
};

RunResult *FontDemo::scripted = nullptr;
RunResult *FontDemo::explicitSizes = nullptr;

TEST_F(FontDemo, AtStartEveryTextIs24PxTheSliderStartAndDrawnAsAt24Px)
{
    const Snapshot &s = at(Start);
    EXPECT_DOUBLE_EQ(s.sliderValue, 24.0);
    // SetUp checks the scripted run only, so the second run is checked here, where it is used.
    ASSERT_TRUE(explicitSizes->ok) << explicitSizes->error;
    ASSERT_EQ(explicitSizes->snapshots.size(), 1u);
    ASSERT_EQ(explicitSizes->frames.size(), 1u);
    const Snapshot &fixed = explicitSizes->snapshots[0];
    for (int i = 0; i < TextCount; ++i) {
        SCOPED_TRACE(textName(i));
        EXPECT_EQ(s.texts[i].pixelSize, 24);
        EXPECT_EQ(fixed.texts[i].pixelSize, 24);
        EXPECT_EQ(s.texts[i].height, fixed.texts[i].height);
        // Ink is required first, because two blank regions would also pass the pixel comparison
        // that follows.
        EXPECT_GT(inkRows(frameAt(Start), regionOf(s.texts[i]), background()), 0);
        EXPECT_TRUE(
            samePixels(frameAt(Start), regionOf(s.texts[i]), explicitSizes->frames[0], regionOf(fixed.texts[i])));
    }
}

TEST_F(FontDemo, DraggingTheSliderRaisesEveryTextsSizeAndItsHeightInTheFrame)
{
    const Snapshot &before = at(Start), &after = at(Dragged);
    // The end of the drag is held to a range, while the text sizes below are compared with the
    // value the slider really reached.
    EXPECT_GE(after.sliderValue, 55.0);
    EXPECT_LE(after.sliderValue, 65.0);
    for (int i = 0; i < TextCount; ++i) {
        SCOPED_TRACE(textName(i));
        // The integer part of the slider's value.
        EXPECT_EQ(after.texts[i].pixelSize, int(after.sliderValue));
        // Both the item's box and the ink drawn in it must grow: the first shows that the layout
        // followed the new size, the second that the glyphs did.
        EXPECT_GT(after.texts[i].height, before.texts[i].height);
        EXPECT_GT(inkRows(frameAt(Dragged), regionOf(after.texts[i]), background()),
                  inkRows(frameAt(Start), regionOf(before.texts[i]), background()));
    }
}

TEST_F(FontDemo, TheItalicSwitchMakesTheSecondTextsFamilyRobotoItalic)
{
    // The state before the switch is checked too, so the later values prove a change. The switch
    // acts in two ways: on the first text through the italic flag, on the second through the
    // family name.
    EXPECT_FALSE(at(Dragged).italicChecked);
    EXPECT_STREQ(at(Dragged).texts[FromKe].family, "Roboto");
    EXPECT_FALSE(at(Dragged).texts[HelloWorld].italic);
    EXPECT_TRUE(at(Italic).italicChecked);
    EXPECT_STREQ(at(Italic).texts[FromKe].family, "Roboto Italic");
    EXPECT_TRUE(at(Italic).texts[HelloWorld].italic);
    // Same size, other glyphs.
    EXPECT_EQ(at(Italic).texts[FromKe].pixelSize, at(Dragged).texts[FromKe].pixelSize);
    EXPECT_FALSE(samePixels(frameAt(Dragged), regionOf(at(Dragged).texts[FromKe]), frameAt(Italic),
                            regionOf(at(Italic).texts[FromKe])));
}

TEST_F(FontDemo, TheThirdTextFollowsLightTextsWeightThroughOneConfiguration)
{
    // Sharing is checked at every moment, so a switch that gave the third text a font of its own
    // would show up wherever it happened.
    for (int m = 0; m < MomentCount; ++m) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(at(Moment(m)).text3SharesLightFont);
    }
    EXPECT_EQ(at(Italic).texts[LightText].weight, 400);
    EXPECT_EQ(at(Italic).texts[FromKe3].weight, 400);
    EXPECT_TRUE(at(Light).lightChecked);
    EXPECT_EQ(at(Light).texts[LightText].weight, 300);
    EXPECT_EQ(at(Light).texts[FromKe3].weight, 300);
    // Both drawn lighter: the same sizes, other pixels.
    for (int i : {LightText, FromKe3}) {
        SCOPED_TRACE(textName(i));
        EXPECT_FALSE(
            samePixels(frameAt(Italic), regionOf(at(Italic).texts[i]), frameAt(Light), regionOf(at(Light).texts[i])));
    }
}

TEST_F(FontDemo, QualityOffDrawsOneBitGlyphsAndQualityOnEightBit)
{
    // Light is the last moment before the quality switch goes off, so it serves as the state with
    // quality on.
    const Snapshot &on = at(Light), &off = at(QualityOff);
    EXPECT_TRUE(on.qualityChecked);
    EXPECT_EQ(on.texts[QualityText].quality, 8);
    EXPECT_FALSE(off.qualityChecked);
    EXPECT_EQ(off.texts[QualityText].quality, 1);

    // Smooth glyph edges blend text and background, which gives more than two colours; one-bit
    // glyphs leave just black and white. Counting distinct colours therefore tells the two apart
    // without a reference frame.
    const std::set<std::uint32_t> eightBit = coloursIn(frameAt(Light), regionOf(on.texts[QualityText]));
    EXPECT_GT(eightBit.size(), 2u) << "coverage in between the text and background colours";
    const std::set<std::uint32_t> oneBit = coloursIn(frameAt(QualityOff), regionOf(off.texts[QualityText]));
    EXPECT_EQ(oneBit, (std::set<std::uint32_t>{0x000000, background()}));
    // The other texts keep their coverage.
    EXPECT_GT(coloursIn(frameAt(QualityOff), regionOf(off.texts[LightText])).size(), 2u);
}

TEST_F(FontDemo, DraggingTheColumnScrollsItAndItGlidesBack)
{
    EXPECT_EQ(at(QualityOff).contentY, 0);
    EXPECT_GT(at(Scrolling).contentY, 0);
    // The texts moved up with the content.
    EXPECT_EQ(at(Scrolling).texts[HelloWorld].y, at(QualityOff).texts[HelloWorld].y - at(Scrolling).contentY);
    EXPECT_EQ(at(End).contentY, 0);
}

TEST_F(FontDemo, FramesAtTheStartAfterTheDragAndWithQualityOffMatchTheReferences)
{
    for (Moment m : {Start, Dragged, QualityOff}) {
        char name[32];
        // File names carry the blank number padded to five digits: Start is frame_00024.png,
        // Dragged frame_00090.png and QualityOff frame_00216.png.
        std::snprintf(name, sizeof name, "frame_%05llu.png", static_cast<unsigned long long>(blankAt(MomentMs[m])));
        EXPECT_TRUE(matchesReference(toImage(frameAt(m)), std::string(DEMO_REFERENCE_DIR) + "/" + name, Tolerance))
            << name;
    }
}

// The image program with its touch script and the runner's default frames:
// the first presented blank (6; the blanks before it are black), every 30th
// after it and the last of the 5 s run, the same on both runs.
TEST(FontDemoImage, TwoRunsWithTheTouchScriptWriteTheSameFrames)
{
    // Five seconds at 60 blanks a second end at blank 300, which is both a 30th blank and the last
    // one.
    const std::vector<int> blanks{6, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300};
    const Quiver::Testing::BoardImageRun run = Quiver::Testing::runBoardImageTwice(
        DEMO_IMAGE_PROGRAM, "demo_font_bindings", {"ORU_SIM_TOUCH=" DEMO_TOUCH_SCRIPT}, blanks);
    ASSERT_TRUE(run.ok) << run.err;
    // Directory order is unspecified, so names are compared as sets; a missing file and an extra
    // one both fail the test.
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(run.dir / "frames"))
        names.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (const int blank : blanks)
        expected.insert(Quiver::Testing::frameName(blank));
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace FontDemoTest
