/*
 * Builds a scrolling column of switches, a slider and texts, and ties the texts' fonts to the
 * controls through bindings. Values flow one way: a functor reads a control's property, and its
 * result becomes a font setting or a whole font pointer on a text. Items, font configurations and
 * bindings are all members of one component, so the addresses passed between them point into the
 * same object.
 */
#include "font_bindings.h"

#include "runtime/core/binding.h"

// The component's source directory (this file's static construction).
static Oru::Private::String oruCurrentFileDir = Oru::Private::String::fromLatin1(".", 1);

// Each handler is instantiated with the binding member it initialises and the type that member's
// functor returns, so a new binding needs both to agree. Items and fonts are declared before the
// bindings and are therefore constructed first.
font_bindings::font_bindings()
    : flickable_width_anchor_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_bindings,
                                                           &font_bindings::flickable_width_anchor_binding>),
      flickable_height_anchor_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_bindings,
                                                           &font_bindings::flickable_height_anchor_binding>),
      flickable_contentWidth_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_bindings,
                                                           &font_bindings::flickable_contentWidth_binding>),
      flickable_contentHeight_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_bindings,
                                                           &font_bindings::flickable_contentHeight_binding>),
      font_pixelSize_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_bindings, &font_bindings::font_pixelSize_binding>),
      font_italic_binding(
          &Oru::Private::handleInternalCallWithScopeObject<bool, font_bindings, &font_bindings::font_italic_binding>),
      font_pixelSize_binding_2(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_bindings,
                                                           &font_bindings::font_pixelSize_binding_2>),
      font_family_binding(
          &Oru::Private::handleInternalCallWithScopeObject<String, font_bindings, &font_bindings::font_family_binding>),
      font_weight_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_bindings, &font_bindings::font_weight_binding>),
      font_pixelSize_binding_3(
          &Oru::Private::handleInternalCallWithScopeObject<int, font_bindings,
                                                           &font_bindings::font_pixelSize_binding_3>),
      font_font_binding(&Oru::Private::handleInternalCallWithScopeObject<FontPointer, font_bindings,
                                                                         &font_bindings::font_font_binding>),
      font_font_binding_2(&Oru::Private::handleInternalCallWithScopeObject<FontPointer, font_bindings,
                                                                           &font_bindings::font_font_binding_2>)
{
    using Oru::Private::Items::ItemBase;

    // Tree assembly in source order, each object's values and bindings after
    // it joins its parent.
    ItemBase::appendChild(this, &flickable);
    flickable.x.setValue(0);
    flickable.y.setValue(0);
    flickable.width.setBindingImpl(&flickable_width_anchor_binding);
    flickable.height.setBindingImpl(&flickable_height_anchor_binding);
    flickable.interactive.setValue(true);
    // The content follows the column's size, not the screen's, so larger text extends the area to
    // scroll. The binding is installed on what target() returns.
    flickable.contentWidth.target()->setBindingImpl(&flickable_contentWidth_binding);
    flickable.contentHeight.target()->setBindingImpl(&flickable_contentHeight_binding);

    // A Flickable's children go to its content item.
    ItemBase::appendChild(&flickable, &appLayout);

    ItemBase::appendChild(&appLayout, &italicSwitch);
    italicSwitch.text.setValue(String("Italic style"));

    ItemBase::appendChild(&appLayout, &pixelSizeSlider);
    // These limits are pixel sizes: sliderPixels cuts off the fraction, so a value of 37.9 gives
    // all four font configurations size 37.
    pixelSizeSlider.from.setValue(24);
    pixelSizeSlider.to.setValue(100);

    ItemBase::appendChild(&appLayout, &text_);
    text_.font.setValue(FontPointer::fromConfig(&font));
    font.pixelSize.setBindingImpl(&font_pixelSize_binding);
    font.italic.setBindingImpl(&font_italic_binding);
    text_.text.setValue(String("Hello world"));

    ItemBase::appendChild(&appLayout, &text__2);
    text__2.font.setValue(FontPointer::fromConfig(&font_2));
    font_2.pixelSize.setBindingImpl(&font_pixelSize_binding_2);
    // Unlike text_, which sets the italic property, this text changes style by switching to
    // another family name.
    font_2.family.setBindingImpl(&font_family_binding);
    text__2.text.setValue(String("from Ke."));

    ItemBase::appendChild(&appLayout, &lightSwitch);
    lightSwitch.text.setValue(String("Extra light style"));

    ItemBase::appendChild(&appLayout, &lightText);
    lightText.font.setValue(FontPointer::fromConfig(&font_3));
    font_3.weight.setBindingImpl(&font_weight_binding);
    font_3.pixelSize.setBindingImpl(&font_pixelSize_binding_3);
    lightText.text.setValue(String("Hello again world"));

    ItemBase::appendChild(&appLayout, &text__3);
    // Takes lightText's font pointer, which refers to font_3, so there is no configuration of its
    // own to set: with lightSwitch on, both texts get weight 300.
    text__3.font.setBindingImpl(&font_font_binding);
    text__3.text.setValue(String("from Ke."));

    ItemBase::appendChild(&appLayout, &qualitySwitch);
    qualitySwitch.checked.setValue(true);
    qualitySwitch.text.setValue(String("High quality"));

    ItemBase::appendChild(&appLayout, &qualityText);
    // No fromConfig call is needed here, because the binding fills font_4 and returns its pointer.
    // With the slider at 24 it writes size 24 and quality 8, or quality 1 once qualitySwitch is
    // off.
    qualityText.font.setBindingImpl(&font_font_binding_2);
    qualityText.text.setValue(String("Variable glyph quality"));
}

// Members are destroyed in reverse order of declaration: bindings, then font configurations, then
// items. Reordering the declarations changes which outlives which.
font_bindings::~font_bindings() {}
