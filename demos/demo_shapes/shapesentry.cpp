/*
 * Builds one tile: a white rectangle with a caption below a square content area. The initialiser
 * list gives each binding its evaluation call, and the body then ties the bindings to their
 * properties, so later changes of width, margins or caption need no code here. The plain values
 * are starting ones that an owner can replace; shapes declares bindings for the size and the
 * margins.
 */
#include "demos/demo_shapes/shapesentry.h"

#include "demos/demo_shapes/shapes_fonts.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::String;
using Oru::Private::Items::ItemBase;

ShapesEntry::ShapesEntry()
    : contentHeight_binding(&handleInternalCallWithScopeObject<int, ShapesEntry, &ShapesEntry::contentHeight_binding>),
      contentWidth_binding(&handleInternalCallWithScopeObject<int, ShapesEntry, &ShapesEntry::contentWidth_binding>),
      shapeScale_binding(&handleInternalCallWithScopeObject<double, ShapesEntry, &ShapesEntry::shapeScale_binding>),
      text__text_binding(&handleInternalCallWithScopeObject<String, ShapesEntry, &ShapesEntry::text__text_binding>),
      text__x_binding(&handleInternalCallWithScopeObject<int, ShapesEntry, &ShapesEntry::text__x_binding>),
      text__y_binding(&handleInternalCallWithScopeObject<int, ShapesEntry, &ShapesEntry::text__y_binding>),
      text__height_binding(&handleInternalCallWithScopeObject<int, ShapesEntry, &ShapesEntry::text__height_binding>)
{
    contentMargins.setValue(5);
    contentHeight.setBindingImpl(&contentHeight_binding);
    contentWidth.setBindingImpl(&contentWidth_binding);
    shapeScale.setBindingImpl(&shapeScale_binding);
    // At this size the caption starts at y = 180 + 2 × 5 = 190 and is 210 − 190 = 20 high.
    width.setValue(190);
    height.setValue(210);
    color.setValue(Oru::PlatformInterface::Rgba32(0xFFFFFFFFu));

    ItemBase::appendChild(this, &text_);
    text_.text.setBindingImpl(&text__text_binding);
    text_.font.setValue(ShapesFonts::caption());
    text_.verticalAlignment.setValue(Oru::Private::Items::Text::AlignVCenter);
    text_.x.setBindingImpl(&text__x_binding);
    text_.y.setBindingImpl(&text__y_binding);
    text_.height.setBindingImpl(&text__height_binding);
}

ShapesEntry::~ShapesEntry() {}
