/*
 * Builds the controls by wiring member items into the slots of their template base classes. Fixed
 * metrics are set as plain values, while everything that depends on state or on another item's
 * size is bound to a functor declared in the class. RadioButton and CheckBox share one constructor
 * through IndicatorButton and add only indicatorPath, which the image source binding calls to pick
 * a picture for the current state.
 */
#include "demos/runtime-additions/styledefault_buttons.h"

namespace Lumira::Controls::StyleDefault {

namespace {
// Each style source file's directory, as the generator records it.
const Oru::Private::String oruCurrentFileDir("oxr:/Lumira/Controls/StyleDefault");
} // namespace

// The negative insets make the background larger than the control, leaving a margin around it.
// They also lower the size the background asks for: 136 - 7 - 7 = 122 wide and 66 - 1 - 13 = 52
// high.
Button::Button()
{
    using Oru::Private::Items::ItemBase;
    using S = Button;

    leftPadding.setValue(16);
    rightPadding.setValue(16);
    topPadding.setValue(22);
    bottomPadding.setValue(16);
    leftInset.setValue(-7);
    rightInset.setValue(-7);
    topInset.setValue(-1);
    bottomInset.setValue(-13);
    bindProperty<int, &S::implicitWidth_binding>(this, extras()->implicitWidth);
    bindProperty<int, &S::implicitHeight_binding>(this, extras()->implicitHeight);

    background.setValue(&item);
    item.extras()->implicitWidth.setValue(136);
    item.extras()->implicitHeight.setValue(66);
    ItemBase::appendChild(&item, &borderimage);
    borderimage.x.setValue(0);
    borderimage.y.setValue(0);
    // The image is a child of the background item and not the background itself, so its size has
    // to be bound to the item's.
    bindProperty<int, &S::borderimage_width_binding>(this, borderimage.width);
    bindProperty<int, &S::borderimage_height_binding>(this, borderimage.height);
    // The borders take 44 of the width and 45 of the height, which fits within the 136 by 66
    // implicit size.
    borderimage.borderLeft.setValue(22);
    borderimage.borderRight.setValue(22);
    borderimage.borderTop.setValue(18);
    borderimage.borderBottom.setValue(27);
    bindProperty<Oru::SharedImage, &S::borderimage_source_binding>(this, borderimage.source);

    contentItem.setValue(&text__);
    text__.horizontalAlignment.setValue(Oru::Private::Items::Text::AlignHCenter);
    text__.verticalAlignment.setValue(Oru::Private::Items::Text::AlignVCenter);
    bindProperty<Oru::Private::String, &S::text__text_binding>(this, text__.text);
    bindProperty<Oru::PlatformInterface::Rgba32, &S::text__color_binding>(this, text__.color);
    bindProperty<Oru::Private::FontPointer, &S::text__font_binding>(this, text__.font);
}

Button::~Button() = default;

// Members of the base are reached through this-> because the base depends on Template, and
// unqualified names would not be looked up in it.
template <typename Template, typename Self>
IndicatorButton<Template, Self>::IndicatorButton()
{
    using Oru::Private::Items::ItemBase;
    using S = IndicatorButton;

    this->spacing.setValue(10);
    for (Oru::Property<int> *p : {&this->leftInset, &this->rightInset, &this->topInset, &this->bottomInset,
                                  &this->leftPadding, &this->rightPadding, &this->topPadding, &this->bottomPadding})
        p->setValue(5);
    bindProperty<int, &S::implicitWidth_binding>(this, this->extras()->implicitWidth);
    bindProperty<int, &S::implicitHeight_binding>(this, this->extras()->implicitHeight);

    // The background is a plain item that only contributes a minimum size: with insets of 5 on
    // each side, 110 by 52.
    this->background.setValue(&item__);
    item__.extras()->implicitWidth.setValue(100);
    item__.extras()->implicitHeight.setValue(42);

    this->contentItem.setValue(&row);
    // The order of the two children matters: the spacer goes in before the label, so the label
    // starts to the right of the space kept for the indicator.
    ItemBase::appendChild(&row, &item__2);
    bindProperty<int, &S::item__2_implicitWidth_binding>(this, item__2.extras()->implicitWidth);
    ItemBase::appendChild(&row, &text__);
    bindProperty<Oru::Private::String, &S::text__text_binding>(this, text__.text);
    bindProperty<Oru::PlatformInterface::Rgba32, &S::text__color_binding>(this, text__.color);
    bindProperty<Oru::Private::FontPointer, &S::text__font_binding>(this, text__.font);
    bindProperty<int, &S::text__y_binding>(this, text__.y);

    // The indicator is not a child of the row. It gets its own position and lies over the spacer.
    this->indicator.setValue(&image);
    bindProperty<int, &S::image_x_binding>(this, image.x);
    bindProperty<int, &S::image_y_binding>(this, image.y);
    bindProperty<Oru::SharedImage, &S::image_source_binding>(this, image.source);
}

RadioButton::RadioButton() = default;
RadioButton::~RadioButton() = default;

// Disabled is tested first and hides the checked and pressed states. The other four combinations
// each have their own image.
const char *RadioButton::indicatorPath(RadioButton *s)
{
    if (!s->enabled.value())
        return "oxr:/images/radiobutton-disabled.png";
    if (s->checked.value())
        return s->pressed.value() ? "oxr:/images/radiobutton-checked-pressed.png"
                                  : "oxr:/images/radiobutton-checked.png";
    return s->pressed.value() ? "oxr:/images/radiobutton-pressed.png" : "oxr:/images/radiobutton.png";
}

CheckBox::CheckBox() = default;
CheckBox::~CheckBox() = default;

// Chosen by checkState and not by checked, as there is a third, partial state. Disabled again
// comes before everything else.
const char *CheckBox::indicatorPath(CheckBox *s)
{
    if (!s->enabled.value())
        return "oxr:/images/checkbox-disabled.png";
    switch (s->checkState.value()) {
    case PartiallyChecked:
        return s->pressed.value() ? "oxr:/images/checkbox-partially-checked-pressed.png"
                                  : "oxr:/images/checkbox-partially-checked.png";
    case Checked:
        return s->pressed.value() ? "oxr:/images/checkbox-checked-pressed.png" : "oxr:/images/checkbox-checked.png";
    default:
        // An unchecked box has no pressed image.
        return "oxr:/images/checkbox.png";
    }
}

// The constructor template is defined in this source file, so it is instantiated here for both
// controls. Another control built on IndicatorButton needs its own line.
template class IndicatorButton<Oru::Private::Controls::Templates::RadioButton, RadioButton>;
template class IndicatorButton<Oru::Private::Controls::Templates::CheckBox, CheckBox>;

} // namespace Lumira::Controls::StyleDefault
