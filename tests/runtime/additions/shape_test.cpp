// Shapes on a counting engine: which brushes each path gets, when the
// engine's path is allocated, freed and told the pen, the drawing order and
// transform, the bounding rectangle, and the fatal cases.
#include "demos/runtime-additions/shape.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "demos/runtime-additions/path_bounds.h"
#include "demos/runtime-additions/rotation.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/strokestyle.h"
#include "tests/runtime/additions/additionstestsupport.h"
#include "tests/runtime/items/itemtestsupport.h"
#include "tests/runtime/support/memorydrawingdevice.h"

namespace {

using namespace ItemTest;
using Oru::PlatformInterface::Brush;
using Oru::PlatformInterface::DrawingDevice;
using Oru::PlatformInterface::DrawingEngine;
using Oru::PlatformInterface::PathData;
using Oru::PlatformInterface::PathFillRule;
using Oru::PlatformInterface::RectF;
using Oru::PlatformInterface::Rgba32;
using Oru::PlatformInterface::StrokeProperties;
using Oru::PlatformInterface::Transform;
using Oru::Private::String;
namespace Platform = Oru::PlatformInterface;

// Records what the shape asks of an engine, in order.
class CountingEngine : public DrawingEngine
{
public:
    // Stands for the engine's own path. It keeps the pointer to the path data, not a copy, so the
    // data has to stay alive until the last draw with it.
    class FakePath final : public DrawingEngine::Path
    {
    public:
        FakePath(CountingEngine *owner, const PathData *pathData, PathFillRule fillRule)
            : engine(owner), data(pathData), rule(fillRule)
        {
        }
        void free() override
        {
            // The counter and the log are reached through a member, so they are updated before the
            // object deletes itself.
            ++engine->frees;
            engine->log.push_back("free");
            delete this;
        }
        CountingEngine *engine;
        const PathData *data;
        PathFillRule rule;
    };

    // The values are copied at the time of the draw. The path pointer only tells paths apart and
    // must not be followed later, as the path may have been freed since.
    struct Draw {
        const FakePath *path;
        // The path's first coordinate names it.
        float name;
        bool filled;
        bool stroked;
        Rgba32 fill;
        Rgba32 stroke;
        int opacity;
        BlendMode mode;
        Transform transform;
        Platform::Rect clip;
    };

    Path *allocatePath(const PathData *data, PathFillRule rule) override
    {
        // Counted and logged before the refusal, so a refused request still shows up as one
        // allocation.
        ++allocations;
        log.push_back("allocate");
        if (refusing)
            return nullptr;
        lastRule = rule;
        return new FakePath(this, data, rule);
    }
    void setStrokeProperties(Path *, const StrokeProperties &properties) override
    {
        pens.push_back(properties);
        log.push_back("pen");
    }
    void blendPath(DrawingDevice *, Path *path, const Transform &transform, const Platform::Rect &clip,
                   const Brush *fillBrush, const Brush *strokeBrush, int opacity, BlendMode mode) override
    {
        // The cast holds because every path this engine is handed came from its own allocatePath.
        auto *fake = static_cast<FakePath *>(path);
        const PathData *d = fake->data;
        // An empty path has no coordinates and gets the name 0. A null brush means that the part
        // is not painted, and its recorded colour is then only a default.
        draws.push_back({fake, d->coordinateCount > 0 ? d->coordinates[0] : 0.f, fillBrush != nullptr,
                         strokeBrush != nullptr, fillBrush ? fillBrush->color() : Rgba32(),
                         strokeBrush ? strokeBrush->color() : Rgba32(), opacity, mode, transform, clip});
        log.push_back("draw");
    }

    int allocations = 0;
    int frees = 0;
    bool refusing = false;
    PathFillRule lastRule = Platform::PathFillRule_OddEven;
    std::vector<StrokeProperties> pens;
    std::vector<Draw> draws;
    std::vector<std::string> log;
};

class ShapeTest : public ItemFixture
{
protected:
    // The fixture's usual tree: the shape holds the path, and the path holds one SVG element whose
    // text is still empty until a test sets it.
    ShapeTest()
    {
        appendChild(&shape, &path);
        appendChild(&path, &svg);
    }
    ~ShapeTest() override
    {
        // Engine paths still held go back before the engine does.
        path.freePathHandle();
    }

    // One square from (x, 10) to (x + 40, 50), its change settled.
    static void square(PathSvg &element, int x)
    {
        // The x of the move is the first coordinate, so it becomes the name of the recorded draw
        // and tells the paths apart.
        const std::string text = "M " + std::to_string(x) + " 10 h 40 v 40 h -40 z";
        element.path.setValue(String::fromOwnedCopy(text.data(), static_cast<unsigned>(text.size())));
        settle();
    }

    void draw(Platform::Point position = Platform::Point(0, 0))
    {
        // Calls the node directly, so a test decides by itself when changes are settled and when a
        // frame is drawn. The clip is the whole 100 by 100 device, with inclusive edges.
        shape.node().render(&device.device(), position, Platform::Rect(0, 0, 99, 99));
    }

    // The device takes the address of the engine, so the engine is declared first and is also
    // destroyed after it.
    CountingEngine engine;
    Oru::Testing::MemoryDrawingDevice device{Oru::PixelFormat_RGB32, 100, 100, 0, &engine};
    Shape shape;
    ShapePath path;
    PathSvg svg;
};

TEST_F(ShapeTest, DefaultsAreAWhiteOneWideSquareCappedBevelledOddEvenPath)
{
    EXPECT_EQ(path.fillColor.value(), Rgba32(0xFFFFFFFFu));
    EXPECT_EQ(path.strokeColor.value(), Rgba32(0xFFFFFFFFu));
    EXPECT_EQ(path.strokeWidth.value(), 1.0);
    EXPECT_EQ(path.fillRule.value(), ShapePath::OddEvenFill);
    EXPECT_EQ(path.joinStyle.value(), ShapePath::BevelJoin);
    EXPECT_EQ(path.capStyle.value(), ShapePath::SquareCap);
    EXPECT_EQ(path.miterLimit.value(), 2);
    EXPECT_EQ(path.handle, nullptr);
    // The pen counts as changed from the start, which makes the first stroked draw send it.
    EXPECT_TRUE(path.strokePropertiesChanged);
}

TEST_F(ShapeTest, BrushesFollowAlphaAndWidth)
{
    struct Case {
        const char *name;
        std::uint32_t fill;
        std::uint32_t stroke;
        double width;
        bool filled;
        bool stroked;
    };
    const Case cases[] = {
        {"both", 0xFF102030u, 0x80405060u, 2, true, true},
        {"stroke width 0 only fills", 0xFF102030u, 0xFF405060u, 0, true, false},
        {"a negative width only fills", 0xFF102030u, 0xFF405060u, -1, true, false},
        {"a transparent fill is only stroked", 0x00FFFFFFu, 0xFF405060u, 1, false, true},
        {"a transparent stroke is only filled", 0xFF102030u, 0x00FFFFFFu, 1, true, false},
        {"both transparent draw nothing", 0x00FFFFFFu, 0x00FFFFFFu, 1, false, false},
    };
    square(svg, 10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        path.fillColor.setValue(Rgba32(c.fill));
        path.strokeColor.setValue(Rgba32(c.stroke));
        path.strokeWidth.setValue(c.width);
        settle();
        // One path goes through all the cases, so the draws of the case before are dropped, while
        // the allocation count runs on for the check at the end.
        engine.draws.clear();
        draw();
        // The engine is called even when both colours are transparent; it then gets two null
        // brushes.
        ASSERT_EQ(engine.draws.size(), 1u);
        EXPECT_EQ(engine.draws[0].filled, c.filled);
        EXPECT_EQ(engine.draws[0].stroked, c.stroked);
        if (c.filled) {
            EXPECT_EQ(engine.draws[0].fill, Rgba32(c.fill));
        }
        if (c.stroked) {
            EXPECT_EQ(engine.draws[0].stroke, Rgba32(c.stroke));
        }
        EXPECT_EQ(engine.draws[0].mode, DrawingEngine::BlendMode_SourceOver);
    }
    // Colour and width changes never needed a new engine path.
    EXPECT_EQ(engine.allocations, 1);
}

TEST_F(ShapeTest, BothTransparentStillAllocates)
{
    path.fillColor.setValue(Rgba32(0));
    path.strokeColor.setValue(Rgba32(0));
    settle();
    draw();
    EXPECT_EQ(engine.allocations, 1);
    EXPECT_NE(path.handle, nullptr);
    // The pen is sent for a stroke only, so a path that paints nothing has an engine path but no
    // pen.
    EXPECT_TRUE(engine.pens.empty());
}

TEST_F(ShapeTest, AStrokeColourChangeRepaintsWithoutReallocating)
{
    square(svg, 10);
    draw();
    // The flags are cleared so that the Dirty flag checked below can only come from the colour
    // change.
    shape.clearFlag(ItemBase::Dirty | ItemBase::SubtreeDirty);
    path.strokeColor.setValue(Rgba32(0xFF00FF00u));
    settle();
    EXPECT_TRUE(shape.testFlag(ItemBase::Dirty));
    draw();
    EXPECT_EQ(engine.allocations, 1);
    EXPECT_EQ(engine.frees, 0);
    EXPECT_EQ(engine.draws.back().stroke, Rgba32(0xFF00FF00u));
    // The pen did not change: it is not sent again.
    EXPECT_EQ(engine.pens.size(), 1u);
}

TEST_F(ShapeTest, AStrokeChangeSendsThePenBeforeTheNextDraw)
{
    square(svg, 10);
    draw();
    draw();
    // Two draws but one pen: the first draw sends it and clears the pending state, so the second
    // has nothing to send.
    ASSERT_EQ(engine.pens.size(), 1u);
    struct Change {
        const char *name;
        std::function<void()> write;
    };
    const Change changes[] = {
        {"width", [&] { path.strokeWidth.setValue(3); }},
        {"join", [&] { path.joinStyle.setValue(ShapePath::RoundJoin); }},
        {"cap", [&] { path.capStyle.setValue(ShapePath::FlatCap); }},
        {"miter limit", [&] { path.miterLimit.setValue(5); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        shape.clearFlag(ItemBase::Dirty | ItemBase::SubtreeDirty);
        c.write();
        settle();
        EXPECT_TRUE(shape.testFlag(ItemBase::Dirty));
        engine.log.clear();
        draw();
        // The exact log shows three things at once: the pen goes out again, it precedes the draw,
        // and no new engine path is allocated.
        EXPECT_EQ(engine.log, (std::vector<std::string>{"pen", "draw"}));
    }
    // The changes add up, so the last pen carries the values of all four.
    const StrokeProperties &pen = engine.pens.back();
    EXPECT_EQ(pen.width, 3.f);
    EXPECT_EQ(pen.miterLimit, 5.f);
    EXPECT_EQ(pen.capStyle, Platform::FlatCap);
    EXPECT_EQ(pen.joinStyle, Platform::RoundJoin);
    EXPECT_EQ(engine.allocations, 1);
}

TEST_F(ShapeTest, AnUnstrokedPathKeepsThePenPendingUntilItStrokes)
{
    square(svg, 10);
    path.strokeWidth.setValue(0);
    settle();
    draw();
    // Drawing without a stroke must not use up the pending pen, or the stroke that follows would
    // be drawn without one.
    EXPECT_TRUE(engine.pens.empty());
    path.strokeWidth.setValue(2);
    settle();
    draw();
    ASSERT_EQ(engine.pens.size(), 1u);
    EXPECT_EQ(engine.pens[0].width, 2.f);
}

TEST_F(ShapeTest, AFillRuleChangeReallocatesAndResendsThePen)
{
    square(svg, 10);
    draw();
    EXPECT_EQ(engine.lastRule, Platform::PathFillRule_OddEven);
    path.fillRule.setValue(ShapePath::WindingFill);
    settle();
    // The engine takes the fill rule only when a path is allocated, so the old path cannot be
    // kept. It is freed when the change settles, not at the next draw.
    EXPECT_EQ(engine.frees, 1);
    EXPECT_EQ(path.handle, nullptr);
    engine.log.clear();
    draw();
    EXPECT_EQ(engine.allocations, 2);
    EXPECT_EQ(engine.lastRule, Platform::PathFillRule_NonZero);
    // The new engine path knows no pen, so the pen is sent again although no stroke property
    // changed.
    EXPECT_EQ(engine.log, (std::vector<std::string>{"allocate", "pen", "draw"}));
}

TEST_F(ShapeTest, APathChangeFreesTheEnginePath)
{
    square(svg, 10);
    draw();
    square(svg, 20);
    settle();
    // The helper has already settled once; settling again must not free the path a second time.
    EXPECT_EQ(engine.frees, 1);
    draw();
    EXPECT_EQ(engine.allocations, 2);
    // The name 20 shows that the new engine path was made from the new data and not from the
    // square at 10.
    EXPECT_EQ(engine.draws.back().name, 20.f);
}

TEST_F(ShapeTest, ARefusedEnginePathIsSkipped)
{
    engine.refusing = true;
    draw();
    // The request was made and counted, but without a path there is nothing to send a pen for or
    // to draw.
    EXPECT_EQ(engine.allocations, 1);
    EXPECT_TRUE(engine.draws.empty());
    EXPECT_TRUE(engine.pens.empty());
    // Asked again on the next frame.
    engine.refusing = false;
    draw();
    EXPECT_EQ(engine.draws.size(), 1u);
}

TEST_F(ShapeTest, PathsDrawInDeclarationOrderAndTheListIsKept)
{
    ShapePath second;
    PathSvg secondSvg;
    ShapePath third;
    PathSvg thirdSvg;
    appendChild(&second, &secondSvg);
    appendChild(&third, &thirdSvg);
    appendChild(&shape, &second);
    appendChild(&shape, &third);
    square(svg, 1);
    square(secondSvg, 2);
    square(thirdSvg, 3);
    draw();
    ASSERT_EQ(engine.draws.size(), 3u);
    EXPECT_EQ(engine.draws[0].name, 1.f);
    EXPECT_EQ(engine.draws[1].name, 2.f);
    EXPECT_EQ(engine.draws[2].name, 3.f);
    // Children are inserted at the front, so the list runs third, second, first while drawing has
    // to go from the oldest to the newest. Drawing must leave these links as they were.
    EXPECT_EQ(shape.paths.first(), &third);
    EXPECT_EQ(third.LinkedListNode<ShapePath>::next(), &second);
    EXPECT_EQ(second.LinkedListNode<ShapePath>::next(), &path);
    // The fixture frees only its own path. These two are locals and hold engine paths that have to
    // go back before they are destroyed.
    second.freePathHandle();
    third.freePathHandle();
}

TEST_F(ShapeTest, TheNodeOpacityAndPositionReachTheEngine)
{
    square(svg, 10);
    shape.node().setOpacity(0);
    draw();
    EXPECT_TRUE(engine.draws.empty());
    // A fully transparent node stops before the paths are looked at, so it does not even allocate.
    EXPECT_EQ(engine.allocations, 0);

    shape.node().setOpacity(128);
    draw(Platform::Point(5, 7));
    ASSERT_EQ(engine.draws.size(), 1u);
    EXPECT_EQ(engine.draws[0].opacity, 128);
    // With no item transform only the position counts: (1, 2) + (5, 7) = (6, 9).
    EXPECT_EQ(engine.draws[0].transform.map(PointF(1, 2)), PointF(6, 9));
    EXPECT_EQ(engine.draws[0].clip, Platform::Rect(0, 0, 99, 99));
}

TEST_F(ShapeTest, TheItemTransformComesBeforeThePosition)
{
    square(svg, 10);
    Rotation quarter;
    quarter.angle.setValue(90);
    shape.transform.append(&quarter);
    draw(Platform::Point(5, 7));
    ASSERT_EQ(engine.draws.size(), 1u);
    // A quarter turn clockwise on the y-down screen, then the position.
    EXPECT_EQ(engine.draws[0].transform.map(PointF(1, 0)), PointF(5, 8));

    // A list that folds to the identity leaves the plain translation.
    quarter.angle.setValue(0);
    settle();
    draw(Platform::Point(5, 7));
    EXPECT_EQ(engine.draws[1].transform.type(), Transform::Translate);
}

TEST(ShapePathStyles, CapsAndJoinsMapToThePlatformStyles)
{
    EXPECT_EQ(platformCapStyle(ShapePath::FlatCap), Platform::FlatCap);
    EXPECT_EQ(platformCapStyle(ShapePath::SquareCap), Platform::SquareCap);
    EXPECT_EQ(platformCapStyle(ShapePath::RoundCap), Platform::RoundCap);
    EXPECT_EQ(platformJoinStyle(ShapePath::MiterJoin), Platform::MiterJoin);
    EXPECT_EQ(platformJoinStyle(ShapePath::BevelJoin), Platform::BevelJoin);
    EXPECT_EQ(platformJoinStyle(ShapePath::RoundJoin), Platform::RoundJoin);
}

// Bounding rectangles.

RectF boundsOf(const char *svgText)
{
    // A plain Path is enough, as the bounds are measured from the path data alone, without fill,
    // stroke or shape.
    Path path;
    PathSvg element;
    element.path.setValue(String(svgText));
    appendChild(&path, &element);
    return pathDataBounds(*path.pathData());
}

TEST(PathBounds, PointsCountByTheirSegment)
{
    struct Case {
        const char *name;
        const char *data;
        RectF bounds;
    };
    // A RectF is given by its corner and its size, so the lines from y -3 to 22 have the height
    // 25. Arc radii count by magnitude: with -8 the half-size is 2 x 8 = 16 about the chord's
    // centre (5, 0), hence -11 and 32. After a close the current point is the sub-path's start, so
    // the last arc has the chord (0, 0)-(0, 2) and reaches from -2 to 2 and from -1 to 3.
    const Case cases[] = {
        {"no segments", "", RectF()},
        {"a lone move", "M 5 5", RectF()},
        {"lines", "M 1 2 L 11 -3 L 4 22", RectF(1, -3, 10, 25)},
        {"a move followed by a move does not count", "M 100 100 M 0 0 L 10 10", RectF(0, 0, 10, 10)},
        {"a trailing move does not count", "M 0 0 L 10 10 M 100 100", RectF(0, 0, 10, 10)},
        {"close adds nothing", "M 0 0 L 10 0 L 10 10 Z", RectF(0, 0, 10, 10)},
        {"quadratic control points count", "M 0 0 Q 5 -20 10 0", RectF(0, -20, 10, 20)},
        {"cubic control points count", "M 0 0 C -5 3 15 8 10 0", RectF(-5, 0, 20, 8)},
        // Chord (0, 0)-(10, 0): half chord 5, radius 3: half-size 2 x 5.
        {"an arc adds a square on its chord", "M 0 0 A 3 3 0 0 1 10 0", RectF(-5, -10, 20, 20)},
        {"the larger radius rules", "M 0 0 A 2 -8 0 0 1 10 0", RectF(-11, -16, 32, 32)},
        {"an arc after close starts at the sub-path", "M 0 0 L 50 50 Z A 1 1 0 0 1 0 2", RectF(-2, -1, 52, 51)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundsOf(c.data), c.bounds);
    }
}

TEST_F(ShapeTest, AnEmptyPathHasEmptyBounds)
{
    // The rectangle starts out non-empty, so a null result proves that the call wrote it.
    Platform::Rect rect(1, 1, 5, 5);
    shape.renderNode(ItemBase::RefreshNode, &rect);
    EXPECT_TRUE(rect.isNull());
}

TEST_F(ShapeTest, TheStrokeGrowsTheBounds)
{
    svg.path.setValue(String("M 20 20 h 40 v 40 h -40 z"));
    path.strokeWidth.setValue(10);
    settle();
    // Half the width times the square root of 2, as a square cap's corner lies that far from the
    // end of the line: 5 x 1.41421.
    EXPECT_NEAR(strokeMargin(path), 7.0711, 1e-6);
    Platform::Rect rect;
    shape.renderNode(ItemBase::RefreshNode, &rect);
    // 20 - 7.0711 and 60 + 7.0711, outwards to whole pixels.
    EXPECT_EQ(rect, Platform::Rect(12, 12, 67, 67));

    path.joinStyle.setValue(ShapePath::MiterJoin);
    settle();
    // The width 10 times the default miter limit 2. The cap is still square, but its 7.07 is
    // smaller and is not added on top.
    EXPECT_EQ(strokeMargin(path), 20.0);
    shape.renderNode(ItemBase::RefreshNode, &rect);
    EXPECT_EQ(rect, Platform::Rect(0, 0, 79, 79));

    path.capStyle.setValue(ShapePath::FlatCap);
    path.joinStyle.setValue(ShapePath::RoundJoin);
    settle();
    // With neither a miter nor a square cap the stroke reaches just half its width from the line.
    EXPECT_EQ(strokeMargin(path), 5.0);

    path.strokeColor.setValue(Rgba32(0x00FFFFFFu));
    settle();
    // A transparent stroke paints nothing and so adds no margin, though its width is still 10. The
    // square's far edge 60 then becomes the inclusive 59.
    EXPECT_EQ(strokeMargin(path), 0.0);
    shape.renderNode(ItemBase::RefreshNode, &rect);
    EXPECT_EQ(rect, Platform::Rect(20, 20, 59, 59));
}

TEST_F(ShapeTest, BoundsUniteThePathsThroughTheTransform)
{
    svg.path.setValue(String("M 0 0 L 10 10"));
    path.strokeWidth.setValue(0);
    ShapePath other;
    PathSvg otherSvg;
    otherSvg.path.setValue(String("M 30 5 L 40 20"));
    other.strokeWidth.setValue(0);
    appendChild(&other, &otherSvg);
    appendChild(&shape, &other);
    settle();
    Platform::Rect rect;
    shape.renderNode(ItemBase::RefreshNode, &rect);
    // The two paths together span 0 to 40 by 0 to 20, less one at the far ends for the inclusive
    // edges.
    EXPECT_EQ(rect, Platform::Rect(0, 0, 39, 19));

    Rotation quarter;
    quarter.angle.setValue(90);
    shape.transform.append(&quarter);
    shape.renderNode(ItemBase::RefreshNode, &rect);
    // A quarter turn takes (x, y) to (-y, x), so the united 40 by 20 area becomes -20 to 0 by 0 to
    // 40.
    EXPECT_EQ(rect, Platform::Rect(-20, 0, -1, 39));

    // Bounds are measured again only after a change.
    otherSvg.path.setValue(String("M 30 5 L 40 30"));
    // Writing the text alone does not mark the bounds; that happens when the change is delivered
    // by settling, so a refresh before it would still use the old rectangle.
    EXPECT_FALSE(other.boundsDirty);
    settle();
    EXPECT_TRUE(other.boundsDirty);
    shape.renderNode(ItemBase::RefreshNode, &rect);
    // The second path now reaches down to y = 30, which the turn makes the left edge at -30.
    EXPECT_EQ(rect, Platform::Rect(-30, 0, -1, 39));
}

using ShapeDeathTest = ShapeTest;

TEST_F(ShapeDeathTest, FatalCases)
{
    square(svg, 10);
    Oru::Testing::MemoryDrawingDevice noEngine{Oru::PixelFormat_RGB32, 10, 10};
    // The engine is set to null by hand, so the case does not depend on what the device has by
    // default.
    noEngine.device().drawingEngine = nullptr;
    EXPECT_DEATH(shape.node().render(&noEngine.device(), Platform::Point(), Platform::Rect(0, 0, 9, 9)),
                 AdditionsTest::fatalReport(149, 224));
    EXPECT_DEATH(
        {
            Shape::ShapeNode loose(nullptr);
            loose.render(&device.device(), Platform::Point(), Platform::Rect(0, 0, 9, 9));
        },
        AdditionsTest::fatalReport(150, 226));
    // Nothing has been drawn yet in this test, so the pen is still pending and the draw has to
    // translate the cap style, where the unknown value 3 is reported. The statement runs in a
    // child process, so the bad value does not stay in the fixture for the join case below.
    EXPECT_DEATH(
        {
            path.capStyle.setValue(static_cast<ShapePath::CapStyle>(3));
            draw();
        },
        AdditionsTest::fatalReport(151, 89) + " params: 3,");
    EXPECT_DEATH(
        {
            path.joinStyle.setValue(static_cast<ShapePath::JoinStyle>(3));
            draw();
        },
        AdditionsTest::fatalReport(152, 103) + " params: 3,");
}

} // namespace
