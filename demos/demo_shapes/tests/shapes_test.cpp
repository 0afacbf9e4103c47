// The shapes demo's tree on an 800 x 480 test screen: the grid's geometry,
// the tiles' timers and animations in virtual time, the arc delegates, and
// each tile drawn against its reference image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "demos/demo_shapes/shapes.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "runtime/core/application.h"
#include "runtime/core/changeevent.h"
#include "runtime/items/layoutitem.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textstatics.h"
#include "tests/image_compare/reference_image.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using Oru::PlatformInterface::PathData;
using Oru::Private::String;
using Oru::Private::Items::ItemBase;
using Oru::Private::Items::PathArc;
using Oru::Private::Items::ShapePath;
using Oru::Testing::TestPlatform;
using Quiver::Testing::matchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::writePng;
namespace Items = Oru::Private::Items;

// At these sizes the root's formulas give whole numbers, so the grid test sees no truncation.
constexpr int W = 800;
constexpr int H = 480;

// Repeats rounds of change events and layouts until a whole round reports no work. Layouts can
// alter geometry that bindings read, and change handlers can make layouts dirty again, so a single
// pass could leave stale values. Two handlers that keep triggering each other would make this loop
// endless.
void settle()
{
    bool again = true;
    while (again) {
        again = Oru::Private::ChangeEventBase::emitChangeEvents();
        // The call stands left of the || so that it runs even when again is already true; the
        // other way round it would be skipped.
        again = Items::LayoutItem::processDirtyLayouts() || again;
        again = Oru::Private::ChangeEventBase::emitChangeEvents() || again;
    }
}

// Copies by pointer and length instead of looking for a terminator. A null pointer becomes an
// empty string, so a comparison fails normally and no std::string is built from null.
std::string text(const Items::TextLight &item)
{
    const String value = item.text.value();
    const char *utf8 = value.maybeUtf8();
    return utf8 ? std::string(utf8, value.lengthField()) : std::string();
}

// Gives each test a fresh tree on a software-drawn screen with a clock that stands at 0. SetUp
// leaves the tree settled, runTo moves time on, and the tests then read properties directly or
// take pixels with grab.
class ShapesDemo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPlatform::instance().reset();
        TestPlatform::configuration().textCacheEnabled = 0;
        TestPlatform::instance().screens()[0].size = Oru::PlatformInterface::Size(W, H);
        TestPlatform::instance().screens()[0].pixelFormat = Oru::PixelFormat_ARGB32;
        // Same format and size as the screen configured above; grab reads its pixels from this
        // device with screen coordinates.
        device = std::make_unique<Oru::Testing::CpuDevice>(Oru::PixelFormat_ARGB32, W, H);
        TestPlatform::instance().setFrameDevice(&device->device());
        // The runtime is installed before the application and the tree are built, and TearDown
        // removes it after both are gone.
        Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
        app = std::make_unique<Oru::Application>();
        root = std::make_unique<shapes>();
        // Passes a bare pointer; the fixture keeps ownership of the tree.
        app->setRootItem(root.get());
        // Lets the first bindings and layouts finish, so a test can check geometry without running
        // time.
        settle();
    }
    void TearDown() override
    {
        // Works off pending changes while the items they refer to still exist; after that things
        // are taken down in the reverse order of SetUp.
        settle();
        root.reset();
        app.reset();
        Oru::Private::allBehaviorDisabled = true;
        Oru::Private::uninstallRuntime();
    }

    // The platform's loop reaching t in frame-sized steps from where it is.
    void runTo(std::uint64_t t)
    {
        // The target is absolute, counted from SetUp, and a target already reached does nothing.
        // Steps are 20 long and the last is cut to land on t: runTo(1250) makes 62 steps to 1240
        // and one of 10.
        while (now < t) {
            now = std::min<std::uint64_t>(t, now + 20);
            // The platform's clock and the engine get the same time, the clock first, so code run
            // by the update finds the new time there.
            TestPlatform::instance().setTimestamp(now);
            Oru::PlatformInterface::updateEngine(now);
            // Settling after each step lets the effects of one step spread before the next begins.
            settle();
        }
    }

    // The screen's pixels inside the item.
    RgbaImage grab(const ItemBase &item) const
    {
        // Positions are relative to the parent, so the sum up to the root gives the screen
        // position: 205, 10 for the second tile. Nothing is drawn here; the pixels are those the
        // device already holds.
        int x = 0;
        int y = 0;
        for (const ItemBase *i = &item; i; i = i->parentItem()) {
            x += i->x.value();
            y += i->y.value();
        }
        std::vector<std::uint32_t> pixels;
        // Row by row from the top, the order that goes with the width and height passed on below.
        for (int row = 0; row < item.height.value(); ++row)
            for (int column = 0; column < item.width.value(); ++column)
                pixels.push_back(device->pixel32(x + column, y + row));
        return RgbaImage::fromArgb32(pixels.data(), item.width.value(), item.height.value());
    }

    // Row by row from the left, so i % 4 is the column and i < 4 means the upper row. The image
    // test's name list relies on the same order. The tiles belong to root, so the pointers are
    // valid only while it lives.
    std::vector<ShapesEntry *> tiles() const
    {
        return {&root->fillrules,  &root->joinstyles,   &root->capstyles,     &root->quadraticcurve,
                &root->cubiccurve, &root->arcdirection, &root->largesmallarc, &root->arcrotation};
    }

    std::unique_ptr<Oru::Testing::CpuDevice> device;
    std::unique_ptr<Oru::Application> app;
    std::unique_ptr<shapes> root;
    // Virtual milliseconds; only runTo changes it.
    std::uint64_t now = 0;
};

TEST_F(ShapesDemo, TheGridAt800x480)
{
    // 800 × 5 / 800 = 5, then 200 − 10 = 190 and 240 − 10 = 230.
    EXPECT_EQ(root->spacing.value(), 5);
    EXPECT_EQ(root->entryWidth.value(), 190);
    EXPECT_EQ(root->entryHeight.value(), 230);
    // Column and row padding give 5 + 5 = 10; each further tile adds 190 + 5 = 195.
    const int xs[] = {10, 205, 400, 595};
    const std::vector<ShapesEntry *> all = tiles();
    for (std::size_t i = 0; i < all.size(); ++i) {
        ShapesEntry *tile = all[i];
        SCOPED_TRACE(text(tile->text_));
        EXPECT_EQ(tile->width.value(), 190);
        EXPECT_EQ(tile->height.value(), 230);
        EXPECT_EQ(tile->contentMargins.value(), 5);
        // Derived from the tile's width, 190 − 10, and not from its height of 230; this keeps the
        // content area square.
        EXPECT_EQ(tile->contentHeight.value(), 180);
        EXPECT_EQ(tile->contentWidth.value(), 180);
        EXPECT_EQ(tile->shapeScale.value(), 1.0);
        // 180 + 10 = 190, which leaves 230 − 190 = 40 for the caption's height.
        EXPECT_EQ(tile->text_.y.value(), 190);
        EXPECT_EQ(tile->text_.height.value(), 40);
        // In the root's coordinates: the column's padding plus the row's.
        EXPECT_EQ(tile->x.value() + tile->parentItem()->x.value(), xs[i % 4]);
        // The first row is 5 + 230 + 5 = 240 high and starts at 5, so the second starts at 245 and
        // its tiles 5 lower.
        EXPECT_EQ(tile->y.value() + tile->parentItem()->y.value(), i < 4 ? 10 : 250);
    }
    // FillRules and ArcRotation have a text_ of their own that hides the caption, hence the
    // qualified name. The loop above reaches the caption through the ShapesEntry pointer.
    EXPECT_EQ(text(root->fillrules.ShapesEntry::text_), "Fill rules");
    EXPECT_EQ(text(root->arcrotation.ShapesEntry::text_), "Arc rotation");
    // The caption is centred on the tile.
    const ShapesEntry &entry = root->joinstyles;
    // 95 is half of 190 in whole numbers, (190 + 1) / 2; the cast truncates just as centredOn
    // does.
    EXPECT_EQ(entry.text_.x.value(), int(95 - entry.text_.width.value() * 0.5));
    // The frame square is centred under the margin.
    EXPECT_EQ(root->joinstyles.rectangle.x.value(), 5);
    EXPECT_EQ(root->joinstyles.rectangle.y.value(), 5);
    EXPECT_EQ(root->joinstyles.rectangle.width.value(), 180);
}

TEST_F(ShapesDemo, AWiderRootWidensTheTiles)
{
    root->width.setValue(1000);
    settle();
    // 1000 × 5 / 800 = 6.25 is cut to 6, then 250 − 12 = 238, and the content is 238 − 12 = 226.
    EXPECT_EQ(root->spacing.value(), 6);
    EXPECT_EQ(root->entryWidth.value(), 238);
    EXPECT_EQ(root->fillrules.width.value(), 238);
    EXPECT_EQ(root->fillrules.contentHeight.value(), 226);
    EXPECT_DOUBLE_EQ(root->fillrules.shapeScale.value(), 238 / 190.0);
    // The star's shape carries a factor of 1.4 on top of the tile's scale; the join shape takes
    // the scale as it is.
    EXPECT_DOUBLE_EQ(root->fillrules.shape_inlineTransform.scale.value(), 238 / 190.0 * 1.4);
    EXPECT_DOUBLE_EQ(root->joinstyles.shape_inlineTransform.scale.value(), 238 / 190.0);
}

TEST_F(ShapesDemo, JoinAndCapLabelsStepWithTheDrawnStyle)
{
    struct Step {
        std::uint64_t at;
        const char *join;
        ShapePath::JoinStyle joinStyle;
        const char *cap;
        ShapePath::CapStyle capStyle;
    };
    // Three styles at one second each; the row at 3000 checks that the cycle starts again. For the
    // row at 0 runTo does nothing, so it tests the state SetUp left.
    const Step steps[] = {
        {0, "BevelJoin", ShapePath::BevelJoin, "FlatCap", ShapePath::FlatCap},
        {1000, "MiterJoin", ShapePath::MiterJoin, "SquareCap", ShapePath::SquareCap},
        {2000, "RoundJoin", ShapePath::RoundJoin, "RoundCap", ShapePath::RoundCap},
        {3000, "BevelJoin", ShapePath::BevelJoin, "FlatCap", ShapePath::FlatCap},
    };
    for (const Step &step : steps) {
        runTo(step.at);
        SCOPED_TRACE(step.at);
        // One batch: the label and the drawn style change together.
        EXPECT_EQ(text(root->joinstyles.text_), step.join);
        EXPECT_EQ(root->joinstyles.joinTest.joinStyle.value(), step.joinStyle);
        EXPECT_EQ(text(root->capstyles.text_), step.cap);
        EXPECT_EQ(root->capstyles.capTest.capStyle.value(), step.capStyle);
    }
}

TEST_F(ShapesDemo, TheFillRuleAlternatesEveryTwoSeconds)
{
    EXPECT_EQ(text(root->fillrules.text_), "OddEvenFill");
    // One step before the change, so the next call advances exactly 20 and pins the switch to that
    // step.
    runTo(1980);
    EXPECT_EQ(text(root->fillrules.text_), "OddEvenFill");
    runTo(2000);
    EXPECT_EQ(text(root->fillrules.text_), "WindingFill");
    EXPECT_EQ(root->fillrules.star.fillRule.value(), ShapePath::WindingFill);
    runTo(4000);
    EXPECT_EQ(text(root->fillrules.text_), "OddEvenFill");
}

TEST_F(ShapesDemo, TheStarIsAPentagramAndTurnsOncePerFiveSeconds)
{
    const PathData *data = root->fillrules.star.pathData();
    // One move and five lines, the last back at the starting point.
    ASSERT_EQ(data->segmentCount, 6u);
    // The corners lie on a circle of radius 40 around (50, 50), each 144 degrees after the last.
    // The second is 50 + 40 × cos 144° = 17.64 and 50 + 40 × sin 144° = 73.51.
    const float expected[][2] = {{90, 50},         {17.64f, 73.51f}, {62.36f, 11.96f},
                                 {62.36f, 88.04f}, {17.64f, 26.49f}, {90, 50}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data->segmentAt(i), i == 0 ? PathData::Move : PathData::Line);
        // Each segment here has one point, x at 2i and y at 2i + 1.
        EXPECT_NEAR(data->coordinates[2 * i], expected[i][0], 0.01);
        EXPECT_NEAR(data->coordinates[2 * i + 1], expected[i][1], 0.01);
    }
    runTo(1250);
    // A quarter of 5000 gives 90 degrees. One 20 ms step turns the star by 1.44 degrees, so the
    // tolerance of 0.5 would show a lag of a single step.
    EXPECT_NEAR(root->fillrules.shape_inlineTransform.rotation.value(), 90.0, 0.5);
    runTo(5000 + 2500);
    // One and a half turns read as 180, not 540: the angle starts again with each turn.
    EXPECT_NEAR(root->fillrules.shape_inlineTransform.rotation.value(), 180.0, 0.5);
}

TEST_F(ShapesDemo, TheControlPointsTravelWhileTheEndsStay)
{
    QuadraticCurve &quad = root->quadraticcurve;
    EXPECT_EQ(quad.shape.y.value(), 40);
    EXPECT_EQ(root->cubiccurve.cp2.x.value(), 170); // top right before it moves
    EXPECT_EQ(root->cubiccurve.cp2.y.value(), 0);
    runTo(5000);
    EXPECT_EQ(quad.cp.x.value(), 170);
    // The path's control point follows the moving cp, while the start and end points checked below
    // stay fixed.
    EXPECT_DOUBLE_EQ(quad.pathquad.controlX.value(), 170.0);
    runTo(10000);
    EXPECT_EQ(quad.cp.x.value(), 0);
    EXPECT_EQ(quad.shapepath.startX.value(), 50.0);
    EXPECT_EQ(quad.shapepath.startY.value(), 100.0);
    EXPECT_EQ(quad.pathquad.x.value(), 150.0);
    EXPECT_EQ(quad.pathquad.y.value(), 100.0);
    // The cubic's first point went along the top and back, then down the left.
    CubicCurve &cubic = root->cubiccurve;
    // Still at 10000: the point is back at the left edge and has yet to go down.
    EXPECT_EQ(cubic.cp1.x.value(), 0);
    runTo(15000);
    EXPECT_EQ(cubic.cp1.y.value(), 170);
    EXPECT_EQ(cubic.cp2.x.value(), 0); // the second went down, up and left
}

TEST_F(ShapesDemo, ArcDelegatesStandCentredInTheirSquare)
{
    ArcDirection &direction = root->arcdirection;
    // An assert, since the loop would otherwise index delegates that do not exist.
    ASSERT_EQ(direction.repeater.delegates.count(), 2);
    for (int i = 0; i < 2; ++i) {
        // In a square of 180 an item of 100 is centred at 90 − 50 = 40 and one of 200 at 90 − 100
        // = −10, so a negative position is expected here.
        EXPECT_EQ(direction.repeater.delegates.at(i)->x.value(), 40);
        EXPECT_EQ(direction.repeater.delegates.at(i)->y.value(), 40);
        EXPECT_EQ(root->largesmallarc.repeater.delegates.at(i)->x.value(), -10);
        EXPECT_EQ(root->arcrotation.repeater_2.delegates.at(i)->y.value(), -10);
    }
    // Index 1 is red with the sweep flag, index 0 blue without.
    for (int i = 0; i < 2; ++i) {
        ArcDirection::shape *d = direction.repeater.delegates.at(i);
        // The colour is tied to the delegate's index, not to its place in the list, which can
        // differ: see ArcRotation below.
        const bool red = d->index.value() == 1;
        EXPECT_EQ(d->shapepath.strokeColor.value().value, red ? 0xFFFF0000u : 0xFF0000FFu);
        // Segment 0 is the move to the start, segment 1 the arc.
        EXPECT_EQ(d->shapepath.pathData()->segmentAt(1),
                  red ? PathData::SmallClockwiseArc : PathData::SmallCounterClockwiseArc);
    }
    for (int i = 0; i < 2; ++i) {
        LargeSmallArc::shape *d = root->largesmallarc.repeater.delegates.at(i);
        // Here index 0 is the red one, the reverse of ArcDirection; red takes the small arc and
        // blue the large.
        const bool red = d->index.value() == 0;
        EXPECT_EQ(d->shapepath.strokeColor.value().value, red ? 0xFFFF0000u : 0xFF0000FFu);
        EXPECT_EQ(d->patharc.useLargeArc.value(), !red);
    }
}

TEST_F(ShapesDemo, ArcRotationHasSevenChildrenAndItsRedArcsCloseAnEllipse)
{
    ArcRotation &rotation = root->arcrotation;
    std::vector<ItemBase *> children;
    for (ItemBase *child : rotation.rectangle.children())
        children.push_back(child);
    // Two groups of a placeholder and two delegates, then the column: seven. The delegates appear
    // as at(1), at(0) because the list holds index 1 first, so among the children index 0 comes
    // before index 1.
    const std::vector<ItemBase *> expected = {&rotation.repeater.common.placeholder,
                                              rotation.repeater.delegates.at(1),
                                              rotation.repeater.delegates.at(0),
                                              &rotation.repeater_2.common.placeholder,
                                              rotation.repeater_2.delegates.at(1),
                                              rotation.repeater_2.delegates.at(0),
                                              &rotation.column};
    EXPECT_EQ(children, expected);
    // Index 1 of each Repeater: red, unrotated, between the same two points,
    // one with the sweep flag and one without: together one ellipse.
    ArcRotation::shape *a = rotation.repeater.delegates.at(0);
    ArcRotation::shape_2 *b = rotation.repeater_2.delegates.at(0);
    // The checks below hold only for index 1, so the test stops if position 0 holds another
    // delegate.
    ASSERT_EQ(a->index.value(), 1);
    ASSERT_EQ(b->index.value(), 1);
    // The casts give both list entries one pointer type; patharc and patharc_2 belong to different
    // delegate classes.
    for (const PathArc *arc :
         {static_cast<const PathArc *>(&a->patharc), static_cast<const PathArc *>(&b->patharc_2)}) {
        EXPECT_EQ(arc->xAxisRotation.value(), 0.0);
        EXPECT_EQ(arc->radiusX.value(), 50.0);
        EXPECT_EQ(arc->radiusY.value(), 20.0);
    }
    EXPECT_EQ(a->shapepath.strokeColor.value().value, 0xFFFF0000u);
    EXPECT_EQ(b->shapepath.strokeColor.value().value, 0xFFFF0000u);
    // Equal radii and no rotation, but opposite directions: each arc is one half of the ellipse.
    EXPECT_EQ(a->shapepath.pathData()->segmentAt(1), PathData::SmallClockwiseArc);
    EXPECT_EQ(b->shapepath.pathData()->segmentAt(1), PathData::SmallCounterClockwiseArc);
    EXPECT_EQ(a->shapepath.strokeWidth.value(), 4.0);
    EXPECT_EQ(b->shapepath.strokeWidth.value(), 1.0);
    // The other delegate is the tilted one, matching the second label.
    EXPECT_EQ(rotation.repeater.delegates.at(1)->patharc.xAxisRotation.value(), 45.0);
    EXPECT_EQ(text(rotation.text_), "0 degrees");
    EXPECT_EQ(text(rotation.text__2), "45 degrees");
}

// Each tile at fixed times against its reference images: at 1.5 s (odd-even
// fill, miter join, square cap) and 2.5 s (winding fill, round join and cap).
TEST_F(ShapesDemo, EveryTileMatchesItsReferenceImages)
{
    // Must stay in the order of tiles(), since the index picks both the tile and its file, such as
    // tile_fillrules_1500ms.png.
    const char *names[] = {"fillrules",  "joinstyles",   "capstyles",     "quadraticcurve",
                           "cubiccurve", "arcdirection", "largesmallarc", "arcrotation"};
    const std::vector<ShapesEntry *> all = tiles();
    for (const int ms : {1500, 2500}) {
        runTo(std::uint64_t(ms));
        for (std::size_t i = 0; i < all.size(); ++i) {
            const RgbaImage produced = grab(*all[i]);
            const std::string reference = std::string(SHAPES_REFERENCE_DIR) + "/tile_" + names[i] + "_" +
                                          std::to_string(ms) + "ms.png";
            // Only the variable's presence counts, even with an empty value. The produced image
            // then replaces the reference, and the comparison below reads the file just written.
            if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
                ASSERT_TRUE(writePng(reference, produced)) << reference;
            }
            // An expectation rather than an assert, so one differing tile does not keep the others
            // from being compared.
            EXPECT_TRUE(matchesReference(produced, reference, 2)) << names[i] << " at " << ms << " ms";
        }
    }
}

} // namespace
