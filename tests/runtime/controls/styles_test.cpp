// The default style's controls drawn through the frame pipeline: sizes,
// state images, the Switch's knob animation in virtual time, and every
// control idle, pressed, checked and disabled against a reference image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "demos/runtime-additions/styledefault_buttons.h"
#include "runtime/controls/styledefault_slider.h"
#include "runtime/controls/styledefault_switch.h"
#include "runtime/core/application.h"
#include "runtime/core/changeevent.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "tests/image_compare/reference_image.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using namespace Lumira::Controls::StyleDefault;
using Oru::PlatformInterface::Rgba32;
using Oru::Testing::TestPlatform;
using Quiver::Testing::matchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::writePng;
namespace Items = Oru::Private::Items;

// The screen, the drawing device, the gallery and the pixel readback share this size, so a change
// here also needs a new reference image.
constexpr int W = 720;
constexpr int H = 400;

// Compares the two handles' words, not pixels, so a control passes when its source is the very
// image that image() returns for that path.
bool sameImage(const Oru::SharedImage &a, const char *path)
{
    return a.word() == image(path).word();
}

// A change event can dirty a layout and a layout can raise further change events, so the passes
// repeat until one finds nothing to do. A handler that changes something on each pass would keep
// this from returning.
void settle()
{
    bool again = true;
    while (again) {
        again = Oru::Private::ChangeEventBase::emitChangeEvents();
        // The call stands left of the || so that it runs even when the first emission already set
        // again; with the operands swapped, the short circuit would skip the layouts.
        again = Items::LayoutItem::processDirtyLayouts() || again;
        again = Oru::Private::ChangeEventBase::emitChangeEvents() || again;
    }
}

class Styles : public ::testing::Test
{
protected:
    // The platform is reset first and configured before the application is built, because the
    // constructor reads the configuration. The device and the runtime are in place by then as
    // well.
    void SetUp() override
    {
        TestPlatform::instance().reset();
        TestPlatform::configuration().textCacheEnabled = 0;
        // Screen and device must agree in size and pixel format, as the frame is read back from
        // the device.
        TestPlatform::instance().screens()[0].size = Oru::PlatformInterface::Size(W, H);
        TestPlatform::instance().screens()[0].pixelFormat = Oru::PixelFormat_ARGB32;
        device = std::make_unique<Oru::Testing::CpuDevice>(Oru::PixelFormat_ARGB32, W, H);
        TestPlatform::instance().setFrameDevice(&device->device());
        Oru::Private::installRuntime(Oru::Private::constructEmberTextBuild());
        Oru::Private::oruDefaultFontFamily = "DejaVu Sans";
        app = std::make_unique<Oru::Application>();
    }
    void TearDown() override
    {
        // Pending changes are drained while the application still exists, and the application goes
        // before the runtime it uses.
        settle();
        app.reset();
        // This flag is global and the Switch test clears it. Setting it again keeps the next
        // test's controls from animating while they are built.
        Oru::Private::allBehaviorDisabled = true;
        Oru::Private::uninstallRuntime();
    }

    // The platform clock and the update get the same time, and the trailing settle() applies what
    // the update's animations and timers changed.
    static void runTo(std::uint64_t t)
    {
        TestPlatform::instance().setTimestamp(t);
        Oru::PlatformInterface::updateEngine(t);
        settle();
    }

    // The platform holds a plain pointer to this device, so it is declared before app and outlives
    // it.
    std::unique_ptr<Oru::Testing::CpuDevice> device;
    std::unique_ptr<Oru::Application> app;
};

TEST_F(Styles, SliderSizeProgressAndDisabledImages)
{
    Slider slider;
    settle();
    // 200 along plus paddings of 4 at each end gives 208; the handle's 20 plus 2 above and below
    // gives 24.
    EXPECT_EQ(slider.width.value(), 208);
    EXPECT_EQ(slider.height.value(), 24);
    EXPECT_EQ(slider.item__.width.value(), 20);
    EXPECT_FALSE(slider.borderimage_2.visible.value());
    slider.value.setValue(0.5);
    settle();
    EXPECT_TRUE(slider.borderimage_2.visible.value());
    EXPECT_TRUE(sameImage(slider.borderimage.source.value(), "oxr:/images/slider-background.png"));
    EXPECT_TRUE(sameImage(slider.handleImage.source.value(), "oxr:/images/slider-handle.png"));
    slider.enabled.setValue(false);
    settle();
    EXPECT_TRUE(sameImage(slider.borderimage.source.value(), "oxr:/images/slider-background-disabled.png"));
    EXPECT_TRUE(sameImage(slider.handleImage.source.value(), "oxr:/images/slider-handle-disabled.png"));
    // The value is still 0.5 here, so it is the disabled state that hides the progress image.
    EXPECT_FALSE(slider.borderimage_2.visible.value());

    Slider vertical;
    vertical.orientation.setValue(Oru::Private::Builtins::GlobalKeObject::Vertical);
    settle();
    // Paddings 4 across and 2 along: 3 + 8 and 200 + 4, or the handle's 20 plus them.
    EXPECT_EQ(vertical.width.value(), 28);
    EXPECT_EQ(vertical.height.value(), 204);
    EXPECT_TRUE(vertical.item__4.visible.value());
    EXPECT_FALSE(vertical.item__3.visible.value());
    // Vertically the visual position runs from the top: 1 at value 0.
    EXPECT_DOUBLE_EQ(vertical.visualPosition.value(), 1.0);
    // Hidden because the value is 0, although visualPosition is 1 at the same moment: the progress
    // image follows the value, not the visual position.
    EXPECT_FALSE(vertical.borderimage_4.visible.value());
    vertical.value.setValue(0.5);
    settle();
    EXPECT_TRUE(vertical.borderimage_4.visible.value());
}

TEST_F(Styles, CheckedSwitchIsGreenAndItsKnobSlidesIn150Ms)
{
    Switch sw;
    settle();
    EXPECT_EQ(sw.colorizedimage.color.value().value, 0xFFC4C9CCu);
    const int left = sw.image_3.x.value();
    EXPECT_EQ(left, -8);
    // Brings the application's last update to 1000 before anything animates. Otherwise the first
    // update below would count the whole 1000 ms as elapsed and finish the 150 ms slide at once.
    runTo(1000);
    Oru::Private::allBehaviorDisabled = false; // the scene is built
    sw.checked.setValue(true);
    settle();
    // The colour has changed with no time passed; only the knob is animated.
    EXPECT_EQ(sw.colorizedimage.color.value().value, 0xFF5AE0AAu);
    std::vector<int> xs;
    // The repeated 1000 is an update with no elapsed time, so the knob is still at -8. At 1075
    // half of the 150 ms is over: -8 + 48 / 2 = 16. The update at 1300 shows that the knob stays
    // put after its end.
    for (std::uint64_t t : {1000, 1075, 1150, 1300}) {
        runTo(t);
        xs.push_back(sw.image_3.x.value());
    }
    // 100 px track, 68 px knob: from -8 to the right edge 40.
    EXPECT_EQ(xs, (std::vector<int>{-8, 16, 40, 40}));
}

TEST_F(Styles, ButtonRadioButtonAndCheckBoxImages)
{
    Button button;
    button.text.setValue(Oru::Private::String("OK"));
    settle();
    EXPECT_GE(button.width.value(), 122);
    EXPECT_TRUE(sameImage(button.borderimage.source.value(), "oxr:/images/button.png"));
    button.pressed.setValue(true);
    settle();
    EXPECT_TRUE(sameImage(button.borderimage.source.value(), "oxr:/images/button-pressed.png"));
    // The button is still pressed, so this also checks that disabled takes precedence over
    // pressed.
    button.enabled.setValue(false);
    settle();
    EXPECT_TRUE(sameImage(button.borderimage.source.value(), "oxr:/images/button-disabled.png"));

    RadioButton radio;
    settle();
    EXPECT_TRUE(sameImage(radio.image.source.value(), "oxr:/images/radiobutton.png"));
    radio.nextCheckState();
    settle();
    EXPECT_TRUE(sameImage(radio.image.source.value(), "oxr:/images/radiobutton-checked.png"));
    // A second step leaves the radio button checked: it does not toggle itself off.
    radio.nextCheckState();
    settle();
    EXPECT_TRUE(radio.checked.value());

    CheckBox box;
    box.pressed.setValue(true);
    settle();
    EXPECT_TRUE(sameImage(box.image.source.value(), "oxr:/images/checkbox.png")); // no pressed image unchecked
    box.checkState.setValue(Oru::Private::Controls::Templates::CheckBox::PartiallyChecked);
    settle();
    EXPECT_TRUE(sameImage(box.image.source.value(), "oxr:/images/checkbox-partially-checked-pressed.png"));
    // The box is still pressed and partially checked; the disabled image replaces both.
    box.enabled.setValue(false);
    settle();
    EXPECT_TRUE(sameImage(box.image.source.value(), "oxr:/images/checkbox-disabled.png"));
}

// Every control in four columns: idle, pressed, checked, disabled.
struct Gallery : Items::Item {
    Items::Rectangle background;
    Button buttons[4];
    RadioButton radios[4];
    CheckBox boxes[4];
    Switch switches[4];
    Slider sliders[4];

    // Columns start at 10, 188, 366 and 544, so the last 160 wide slider ends at 704, inside the
    // 720 of the frame. States are set after all controls are placed, one column at a time.
    Gallery()
    {
        width.setValue(W);
        height.setValue(H);
        Items::ItemBase::appendChild(this, &background);
        background.width.setValue(W);
        background.height.setValue(H);
        background.color.setValue(Rgba32(0xFFFFFFFFu));
        for (int c = 0; c < 4; ++c) {
            const int x = 10 + c * 178;
            place(buttons[c], x + 7, 10);
            buttons[c].text.setValue(Oru::Private::String("Button"));
            place(radios[c], x, 80);
            radios[c].text.setValue(Oru::Private::String("Radio"));
            place(boxes[c], x, 140);
            boxes[c].text.setValue(Oru::Private::String("Check"));
            place(switches[c], x, 200);
            switches[c].text.setValue(Oru::Private::String("On"));
            place(sliders[c], x, 270);
            sliders[c].width.setValue(160);
            sliders[c].value.setValue(0.4);
        }
        buttons[1].pressed.setValue(true);
        radios[1].pressed.setValue(true);
        boxes[1].pressed.setValue(true);
        // A pressed box without a check shows the idle image, so this one is partially checked to
        // make its pressed state visible.
        boxes[1].checkState.setValue(Oru::Private::Controls::Templates::CheckBox::PartiallyChecked);
        switches[1].pressed.setValue(true);
        sliders[1].pressed.setValue(true);
        radios[2].checked.setValue(true);
        boxes[2].checked.setValue(true);
        switches[2].checked.setValue(true);
        // A slider has no checked state, so its third column shows the full value instead.
        sliders[2].value.setValue(1);
        using Control = Oru::Private::Controls::Templates::Control;
        // The list's type is spelled out because the pointers are of five different classes and a
        // bare braced list could not deduce a common one.
        for (Control *control :
             std::initializer_list<Control *>{&buttons[3], &radios[3], &boxes[3], &switches[3], &sliders[3]})
            control->enabled.setValue(false);
        radios[3].checked.setValue(true);
        switches[3].checked.setValue(true);
    }

    void place(Items::ItemBase &item, int x, int y)
    {
        Items::ItemBase::appendChild(this, &item);
        item.x.setValue(x);
        item.y.setValue(y);
    }
};

TEST_F(Styles, EveryControlMatchesTheReferenceImage)
{
    static Gallery gallery; // lives past the application, as a root object does
    app->setRootItem(&gallery);
    settle();
    // Opaque black under a white background makes a pixel that the repaint missed stand out in the
    // comparison.
    device->fill<std::uint32_t>(0xFF000000u);
    app->repaint();

    std::vector<std::uint32_t> actual;
    // Rows are the outer loop, so the pixels lie row by row, W to a row, as the conversion below
    // is told.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            actual.push_back(device->pixel32(x, y));
    const RgbaImage produced = RgbaImage::fromArgb32(actual.data(), W, H);
    const std::string reference = std::string(CONTROLS_REFERENCE_DIR) + "/controls.png";
    // Any value of the variable, even an empty one, rewrites the reference before the comparison,
    // which then reads the image just written. A failed write ends the test there.
    if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
        ASSERT_TRUE(writePng(reference, produced)) << reference;
    }
    EXPECT_TRUE(matchesReference(produced, reference, 2));
}

} // namespace
