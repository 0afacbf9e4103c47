/*
 * Builds one application with two screens of the same structure: a green screen, a layer on it,
 * and in the layer a rectangle behind a column of two texts. The constructor first pairs each
 * binding with its handler, then goes through the tree from parent to child, appending an item
 * before setting its properties. Sizes flow outwards from the columns: a column sizes its layer,
 * and the layer sizes its rectangle. Positions then follow from the sizes of an item and its
 * parent. The two trees share no items or bindings, only the colour and the fonts.
 */
#include "demos/demo_multiscreen/multiscreen.h"

#include "demos/demo_multiscreen/multiscreen_fonts.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::String;
using Oru::PlatformInterface::Rgba32;

namespace {
// Opaque, and used for the screens as well as the rectangles, so a layer's edges do not stand out
// from the screen around it.
constexpr std::uint32_t kGreen = 0xFF41CD52u;
} // namespace

// Each handler names its own binding member as a template argument, so a new binding needs a
// handler made for that member, with the property's type as the result: int for geometry,
// ColorDepth for the layers. The list follows the header's declaration order, which is the order
// the members are built in whatever is written here.
multiscreen::multiscreen()
    : itemlayer_width_binding(
          &handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::itemlayer_width_binding>),
      itemlayer_height_binding(
          &handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::itemlayer_height_binding>),
      itemlayer_colorDepth_binding(
          &handleInternalCallWithScopeObject<Oru::Private::Items::LayerBase::ColorDepth, multiscreen,
                                             &multiscreen::itemlayer_colorDepth_binding>),
      itemlayer_x_binding(&handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::itemlayer_x_binding>),
      itemlayer_y_binding(&handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::itemlayer_y_binding>),
      rectangle_width_binding(
          &handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::rectangle_height_binding>),
      textPrimary_x_binding(&handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::textPrimary_x_binding>),
      textPrimary_y_binding(&handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::textPrimary_y_binding>),
      text__x_binding(&handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::text__x_binding>),
      text__2_x_binding(&handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::text__2_x_binding>),
      itemlayer_2_width_binding(
          &handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::itemlayer_2_width_binding>),
      itemlayer_2_height_binding(
          &handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::itemlayer_2_height_binding>),
      itemlayer_2_colorDepth_binding(
          &handleInternalCallWithScopeObject<Oru::Private::Items::LayerBase::ColorDepth, multiscreen,
                                             &multiscreen::itemlayer_2_colorDepth_binding>),
      itemlayer_2_x_binding(&handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::itemlayer_2_x_binding>),
      itemlayer_2_y_binding(&handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::itemlayer_2_y_binding>),
      rectangle_2_width_binding(
          &handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::rectangle_2_width_binding>),
      rectangle_2_height_binding(
          &handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::rectangle_2_height_binding>),
      textSecondary_x_binding(
          &handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::textSecondary_x_binding>),
      textSecondary_y_binding(
          &handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::textSecondary_y_binding>),
      text__3_x_binding(&handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::text__3_x_binding>),
      text__4_x_binding(&handleInternalCallWithScopeObject<int, multiscreen, &multiscreen::text__4_x_binding>)
{
    // The items are members of this object, so appending links them into the tree and allocates no
    // item.
    ItemBase::appendChild(this, &screen);
    screen.backgroundColor.setValue(Rgba32(kGreen));

    ItemBase::appendChild(&screen, &itemlayer);
    // The layer is sized by textPrimary, the column inside it, and not by the screen, so it covers
    // just the area of the texts.
    itemlayer.width.setBindingImpl(&itemlayer_width_binding);
    itemlayer.height.setBindingImpl(&itemlayer_height_binding);
    itemlayer.colorDepth.setBindingImpl(&itemlayer_colorDepth_binding);
    itemlayer.x.setBindingImpl(&itemlayer_x_binding);
    itemlayer.y.setBindingImpl(&itemlayer_y_binding);

    // The opaque rectangle is the texts' background, so it goes in as the layer's first child,
    // ahead of the column.
    ItemBase::appendChild(&itemlayer, &rectangle);
    rectangle.color.setValue(Rgba32(kGreen));
    // Constant, as the rectangle starts at the layer's origin and takes its full size.
    rectangle.x.setValue(0);
    rectangle.y.setValue(0);
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    rectangle.height.setBindingImpl(&rectangle_height_binding);

    // Only the position and spacing are set here; the width and height that the layer's bindings
    // read are left to the column itself.
    ItemBase::appendChild(&itemlayer, &textPrimary);
    textPrimary.spacing.setValue(5);
    textPrimary.x.setBindingImpl(&textPrimary_x_binding);
    textPrimary.y.setBindingImpl(&textPrimary_y_binding);

    ItemBase::appendChild(&textPrimary, &text_);
    text_.text.setValue(String("Orvia"));
    text_.font.setValue(MultiscreenFonts::large());
    // Only x is bound. The vertical place is left to the column, which stacks its texts with the
    // spacing set above.
    text_.x.setBindingImpl(&text__x_binding);

    ItemBase::appendChild(&textPrimary, &text__2);
    text__2.text.setValue(String("first screen"));
    text__2.font.setValue(MultiscreenFonts::small());
    text__2.x.setBindingImpl(&text__2_x_binding);

    // The second tree repeats the first with its own items, bindings and column, so a change to
    // one screen's structure has to be made here too if both are to stay alike.
    ItemBase::appendChild(this, &screen_2);
    screen_2.backgroundColor.setValue(Rgba32(kGreen));

    ItemBase::appendChild(&screen_2, &itemlayer_2);
    itemlayer_2.width.setBindingImpl(&itemlayer_2_width_binding);
    itemlayer_2.height.setBindingImpl(&itemlayer_2_height_binding);
    itemlayer_2.colorDepth.setBindingImpl(&itemlayer_2_colorDepth_binding);
    itemlayer_2.x.setBindingImpl(&itemlayer_2_x_binding);
    itemlayer_2.y.setBindingImpl(&itemlayer_2_y_binding);
    // z is set through extras(), which goes with the itemlayer_2_extras member in the header. The
    // first layer sets no z and has no such member.
    itemlayer_2.extras()->z.setValue(1.0);

    ItemBase::appendChild(&itemlayer_2, &rectangle_2);
    rectangle_2.color.setValue(Rgba32(kGreen));
    rectangle_2.x.setValue(0);
    rectangle_2.y.setValue(0);
    rectangle_2.width.setBindingImpl(&rectangle_2_width_binding);
    rectangle_2.height.setBindingImpl(&rectangle_2_height_binding);

    // As on the first screen, the column's size drives the layer's, so it must not be bound to the
    // layer's size in turn, which would make a cycle.
    ItemBase::appendChild(&itemlayer_2, &textSecondary);
    textSecondary.spacing.setValue(5);
    textSecondary.x.setBindingImpl(&textSecondary_x_binding);
    textSecondary.y.setBindingImpl(&textSecondary_y_binding);

    ItemBase::appendChild(&textSecondary, &text__3);
    text__3.text.setValue(String("Orvia"));
    text__3.font.setValue(MultiscreenFonts::large());
    text__3.x.setBindingImpl(&text__3_x_binding);

    ItemBase::appendChild(&textSecondary, &text__4);
    text__4.text.setValue(String("second screen"));
    text__4.font.setValue(MultiscreenFonts::small());
    // Each text is centred by its own width, so the two lines of a column share a middle, not a
    // left edge.
    text__4.x.setBindingImpl(&text__4_x_binding);
}

// Members go in reverse order of declaration.
multiscreen::~multiscreen() {}
