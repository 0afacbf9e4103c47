/*
 * Assembles the slider from member items: it sets the fixed sizes, links parents to children and
 * installs the bindings that compute the rest. Both a horizontal and a vertical track are built,
 * and the orientation decides which one shows. The visual position places the handle item, and the
 * handle's x or y in turn sets the length of the filled part. The order of the calls matters for
 * stacking and for visibility.
 */
#include "runtime/controls/styledefault_slider.h"

namespace Lumira::Controls::StyleDefault {

Slider::Slider()
{
    using Oru::Private::Items::ItemBase;
    using S = Slider;

    leftPadding.setValue(4);
    rightPadding.setValue(4);
    topPadding.setValue(2);
    bottomPadding.setValue(2);
    leftInset.setValue(4);
    rightInset.setValue(4);
    topInset.setValue(2);
    bottomInset.setValue(2);
    // extras() is used without a null check here and below, so the Extras members in the header
    // have to stay.
    bindProperty<int, &S::implicitWidth_binding>(this, extras()->implicitWidth);
    bindProperty<int, &S::implicitHeight_binding>(this, extras()->implicitHeight);

    background.setValue(&item__2);
    bindProperty<int, &S::item__2_implicitWidth_binding>(this, item__2.extras()->implicitWidth);
    bindProperty<int, &S::item__2_implicitHeight_binding>(this, item__2.extras()->implicitHeight);

    // The horizontal track: item__3 holds the full bar and, above it, the filled part.
    ItemBase::appendChild(&item__2, &item__3);
    item__3.x.setValue(0);
    item__3.y.setValue(0);
    bindProperty<int, &S::item__3_width_binding>(this, item__3.width);
    bindProperty<int, &S::item__3_height_binding>(this, item__3.height);

    ItemBase::appendChild(&item__3, &borderimage);
    bindProperty<SharedImage, &S::borderimage_source_binding>(this, borderimage.source);
    // The outer 4 pixels at either end keep their shape while the middle stretches to the width.
    borderimage.borderLeft.setValue(4);
    borderimage.borderRight.setValue(4);
    bindProperty<int, &S::borderimage_width_binding>(this, borderimage.width);
    borderimage.height.setValue(9);
    bindProperty<int, &S::borderimage_y_binding>(this, borderimage.y);

    // Appended after the full bar so that it is painted over it.
    ItemBase::appendChild(&item__3, &borderimage_2);
    // A fixed source is enough: the visible binding hides this part when the slider is disabled,
    // so it has no disabled picture.
    borderimage_2.source.setValue(image("oxr:/images/slider-progress.png"));
    borderimage_2.borderLeft.setValue(4);
    borderimage_2.borderRight.setValue(4);
    borderimage_2.height.setValue(9);
    bindProperty<int, &S::borderimage_2_width_binding>(this, borderimage_2.width);
    bindProperty<int, &S::borderimage_2_y_binding>(this, borderimage_2.y);
    bindProperty<bool, &S::borderimage_2_visible_binding>(this, borderimage_2.visible);

    // The vertical track mirrors the one above: width is fixed at 9, the borders are at top and
    // bottom, and the height is bound.
    ItemBase::appendChild(&item__2, &item__4);
    item__4.x.setValue(0);
    item__4.y.setValue(0);
    bindProperty<int, &S::item__4_width_binding>(this, item__4.width);
    bindProperty<int, &S::item__4_height_binding>(this, item__4.height);

    ItemBase::appendChild(&item__4, &borderimage_3);
    bindProperty<SharedImage, &S::borderimage_3_source_binding>(this, borderimage_3.source);
    borderimage_3.borderTop.setValue(4);
    borderimage_3.borderBottom.setValue(4);
    borderimage_3.width.setValue(9);
    bindProperty<int, &S::borderimage_3_height_binding>(this, borderimage_3.height);
    bindProperty<int, &S::borderimage_3_x_binding>(this, borderimage_3.x);

    ItemBase::appendChild(&item__4, &borderimage_4);
    borderimage_4.source.setValue(image("oxr:/images/slider-progress-vertical.png"));
    borderimage_4.borderTop.setValue(4);
    borderimage_4.borderBottom.setValue(4);
    borderimage_4.width.setValue(9);
    bindProperty<int, &S::borderimage_4_height_binding>(this, borderimage_4.height);
    bindProperty<int, &S::borderimage_4_y_binding>(this, borderimage_4.y);
    bindProperty<int, &S::borderimage_4_x_binding>(this, borderimage_4.x);
    bindProperty<bool, &S::borderimage_4_visible_binding>(this, borderimage_4.visible);

    // The tracks' visibility after their parts': a part's own binding then
    // marks it explicitly hidden before the track's visibility reaches it.
    bindProperty<bool, &S::item__3_visible_binding>(this, item__3.visible);
    bindProperty<bool, &S::item__4_visible_binding>(this, item__4.visible);

    // Setting handle runs onHandleChanged in the base class, which makes item__ a child of the
    // slider; that is why no appendChild is needed for it here.
    handle.setValue(&item__);
    bindProperty<int, &S::item__implicitWidth_binding>(this, item__.extras()->implicitWidth);
    bindProperty<int, &S::item__implicitHeight_binding>(this, item__.extras()->implicitHeight);
    bindProperty<int, &S::item__x_binding>(this, item__.x);
    bindProperty<int, &S::item__y_binding>(this, item__.y);

    // The image is a child of the handle item, so it moves along when the bindings above change
    // the item's x or y.
    ItemBase::appendChild(&item__, &handleImage);
    bindProperty<SharedImage, &S::handleImage_source_binding>(this, handleImage.source);
    bindProperty<int, &S::handleImage_x_binding>(this, handleImage.x);
    bindProperty<int, &S::handleImage_y_binding>(this, handleImage.y);
}

Slider::~Slider() = default;

} // namespace Lumira::Controls::StyleDefault
