/*
 * Builds a green root with one text in it. The constructor sets the fixed properties, then
 * attaches the bindings that place the text; their functors in the header compute its position
 * from the current sizes.
 */
#include "demos/demo_minimal/minimal.h"

#include "demos/demo_minimal/minimal_fonts.h"
#include "runtime/core/stringvalue.h"

// The component's source directory (this file's static construction).
static Oru::Private::String oruCurrentFileDir = Oru::Private::String::fromLatin1(".", 1);

minimal::minimal()
    : text__x_anchor_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, minimal, &minimal::text__x_anchor_binding>),
      text__y_anchor_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, minimal, &minimal::text__y_anchor_binding>)
{
    using Oru::Private::Items::ItemBase;

    // Opaque #41CD52: the top byte is the alpha.
    color.setValue(Oru::PlatformInterface::Rgba32(0xFF41CD52u));

    ItemBase::appendChild(this, &text_);
    text_.text.setValue(Oru::Private::String("Orvia"));
    text_.font.setValue(MinimalFonts::text());
    text_.x.setBindingImpl(&text__x_anchor_binding);
    text_.y.setBindingImpl(&text__y_anchor_binding);
}

minimal::~minimal() {}
