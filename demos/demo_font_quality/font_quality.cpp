/*
 * Builds the component's item tree in its constructor. Three Text items are attached to the
 * rectangle, and each property gets either a fixed value or a binding whose functor computes it
 * from the component's current sizes and texts.
 */
#include "demos/demo_font_quality/font_quality.h"

#include "demos/demo_font_quality/font_quality_fonts.h"

// The component's source directory (this file's static construction).
static Oru::Private::String oruCurrentFileDir = Oru::Private::String::fromLatin1(".", 1);

// Each binding is given the evaluation function made for that same member; its first template
// argument has to match the type of the property the binding drives, int for positions and String
// for the text.
font_quality::font_quality()
    : lowQualityText_x_anchor_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_quality,
                                                           &font_quality::lowQualityText_x_anchor_binding>),
      text__x_anchor_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_quality, &font_quality::text__x_anchor_binding>),
      text__y_anchor_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_quality, &font_quality::text__y_anchor_binding>),
      text_2_x_anchor_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_quality, &font_quality::text_2_x_anchor_binding>),
      text_2_y_anchor_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_quality, &font_quality::text_2_y_anchor_binding>),
      text_2_text_binding(
          &Oru::Private::handleInternalCallWithScopeObject<String, font_quality, &font_quality::text_2_text_binding>)
{
    using Oru::Private::Items::ItemBase;

    lowQualityFont.setValue(FontQualityFonts::low());
    highQualityFont.setValue(FontQualityFonts::high());
    color.setValue(Oru::PlatformInterface::Rgba32(0xFF41CD52u));

    ItemBase::appendChild(this, &lowQualityText);
    lowQualityText.text.setValue(String("VeryLow 123"));
    lowQualityText.font.setValue(FontQualityFonts::low());
    // With a root 480 wide and a text 101 wide, centred gives 240 - 50.5, cut to 189. No y is set,
    // so this text keeps its default vertical position.
    lowQualityText.x.setBindingImpl(&lowQualityText_x_anchor_binding);

    ItemBase::appendChild(this, &text_);
    text_.text.setValue(String("13:59"));
    text_.font.setValue(FontQualityFonts::high());
    text_.x.setBindingImpl(&text__x_anchor_binding);
    text_.y.setBindingImpl(&text__y_anchor_binding);

    ItemBase::appendChild(this, &text_2);
    // Bound rather than copied, so the value is read from lowQualityText whenever the binding is
    // evaluated.
    text_2.text.setBindingImpl(&text_2_text_binding);
    text_2.font.setValue(FontQualityFonts::high());
    text_2.x.setBindingImpl(&text_2_x_anchor_binding);
    text_2.y.setBindingImpl(&text_2_y_anchor_binding);
}

font_quality::~font_quality() {}
