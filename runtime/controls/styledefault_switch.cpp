/*
 * Assembles the switch from member items and connects them by bindings. The content row holds an
 * empty item as wide as the indicator plus spacing, followed by the label, so the text starts
 * beside the track. The indicator carries the two marks and the knob as children, and changes of
 * the knob's x go through an animation.
 */
#include "runtime/controls/styledefault_switch.h"

namespace Lumira::Controls::StyleDefault {

Switch::Switch()
{
    using Oru::Private::Items::ItemBase;
    using S = Switch;

    spacing.setValue(10);
    leftInset.setValue(5);
    rightInset.setValue(5);
    topInset.setValue(5);
    bottomInset.setValue(5);
    leftPadding.setValue(5);
    rightPadding.setValue(5);
    topPadding.setValue(5);
    bottomPadding.setValue(5);
    bindProperty<int, &S::implicitWidth_binding>(this, extras()->implicitWidth);
    bindProperty<int, &S::implicitHeight_binding>(this, extras()->implicitHeight);

    // With its insets of 5 the background asks for 110 by 52, the least implicit size of the
    // switch.
    background.setValue(&item__);
    item__.extras()->implicitWidth.setValue(100);
    item__.extras()->implicitHeight.setValue(42);

    contentItem.setValue(&row);
    ItemBase::appendChild(&row, &item__2);
    bindProperty<int, &S::item__2_implicitWidth_binding>(this, item__2.extras()->implicitWidth);
    ItemBase::appendChild(&row, &text__);
    bindProperty<String, &S::text__text_binding>(this, text__.text);
    bindProperty<Rgba32, &S::text__color_binding>(this, text__.color);
    bindProperty<FontPointer, &S::text__font_binding>(this, text__.font);
    bindProperty<int, &S::text__y_binding>(this, text__.y);

    indicator.setValue(&colorizedimage);
    // The qualifier is required: inside this class the plain name image is the Image member, which
    // hides the function.
    colorizedimage.source.setValue(StyleDefault::image("oxr:/images/switch-bg.png"));
    bindProperty<Rgba32, &S::colorizedimage_color_binding>(this, colorizedimage.color);
    bindProperty<int, &S::colorizedimage_x_binding>(this, colorizedimage.x);
    bindProperty<int, &S::colorizedimage_y_binding>(this, colorizedimage.y);

    ItemBase::appendChild(&colorizedimage, &image);
    image.source.setValue(StyleDefault::image("oxr:/images/switch-i.png"));
    bindProperty<int, &S::image_x_binding>(this, image.x);
    bindProperty<int, &S::image_y_binding>(this, image.y);

    ItemBase::appendChild(&colorizedimage, &image_2);
    image_2.source.setValue(StyleDefault::image("oxr:/images/switch-o.png"));
    bindProperty<int, &S::image_2_x_binding>(this, image_2.x);
    bindProperty<int, &S::image_2_y_binding>(this, image_2.y);

    // Appended after both marks so that the knob is painted over them.
    ItemBase::appendChild(&colorizedimage, &image_3);
    image_3.source.setValue(StyleDefault::image("oxr:/images/switch-handle.png"));
    bindProperty<int, &S::image_3_x_binding>(this, image_3.x);
    bindProperty<int, &S::image_3_y_binding>(this, image_3.y);
    // The knob slides: 150 ms, linear.
    numberanimation.duration.setValue(150);
    // The animation and the behavior must be given the same property; change both if something
    // other than x is to slide.
    numberanimation.setProperty(&image_3.x);
    behavior.setAnimation(&numberanimation);
    behavior.installOn(image_3.x);
}

Switch::~Switch() = default;

} // namespace Lumira::Controls::StyleDefault
