// The default style's Button, RadioButton and CheckBox, in the generator's
// form. The button is a border image behind a centred label; the radio
// button and the check box lay out like the Switch: an image indicator and a
// row with room for it and the label.
#pragma once

#include <algorithm>

#include "demos/runtime-additions/button_templates.h"
#include "runtime/controls/defaultstyle.h"
#include "runtime/controls/stylebinding.h"
#include "runtime/core/stringvalue.h"
#include "runtime/items/image.h"
#include "runtime/items/item.h"
#include "runtime/items/layoutitem.h"
#include "runtime/text/textitem.h"

namespace Lumira::Controls::StyleDefault {

// Storage for an item's extra properties, such as its implicit sizes. It is held by value beside
// the item and constructed with that item's address.
template <typename C>
using Extras = Oru::Private::Items::ExtraStorage_itemExtraProperties<C>;

// Takes the bare enabled flag so that Button and IndicatorButton, which have no common style base
// here, can share it.
inline Oru::PlatformInterface::Rgba32 labelColour(bool enabled)
{
    return enabled ? DefaultStyle::instance().textColor.value() : DefaultStyle::instance().disabledTextColor.value();
}

// The items are held by value, and the base's background and contentItem slots point at them. The
// functors carry no state: each receives the button and reads what it needs from it.
class Button : public Oru::Private::Controls::Templates::Button
{
public:
    Button();
    ~Button() override;

    Extras<Button> rootExtras{this};
    Oru::Private::Items::Item item;
    Extras<Oru::Private::Items::Item> item_extras{&item};
    Oru::Private::Items::BorderImage borderimage;
    Oru::Private::Items::Text text__;
    Extras<Oru::Private::Items::Text> text___extras{&text__};

    // The larger of what the background and the padded label need. A label 80 wide gives max(136 -
    // 14, 80 + 32) = 122, so the background decides; one 100 wide gives max(122, 132) = 132.
    struct implicitWidth_functor {
        int operator()(Button *s) const
        {
            return std::max(implicitWidthOf(s->background.value()) + s->leftInset.value() + s->rightInset.value(),
                            implicitWidthOf(s->contentItem.value()) + s->leftPadding.value() + s->rightPadding.value());
        }
    };
    // The same rule for the height: a label 20 high gives max(66 - 14, 20 + 38) = 58.
    struct implicitHeight_functor {
        int operator()(Button *s) const
        {
            return std::max(implicitHeightOf(s->background.value()) + s->topInset.value() + s->bottomInset.value(),
                            implicitHeightOf(s->contentItem.value()) + s->topPadding.value() +
                                s->bottomPadding.value());
        }
    };
    // Reads the background item's width and not the button's, because the insets make the two
    // differ.
    struct borderimage_width_functor {
        int operator()(Button *s) const { return s->item.width.value(); }
    };
    struct borderimage_height_functor {
        int operator()(Button *s) const { return s->item.height.value(); }
    };
    // Disabled comes first, so a button that is both disabled and pressed shows the disabled
    // image.
    struct borderimage_source_functor {
        Oru::SharedImage operator()(Button *s) const
        {
            if (!s->enabled.value())
                return image("oxr:/images/button-disabled.png");
            return image(s->pressed.value() ? "oxr:/images/button-pressed.png" : "oxr:/images/button.png");
        }
    };
    struct text__text_functor {
        Oru::Private::String operator()(Button *s) const { return s->text.value(); }
    };
    struct text__color_functor {
        Oru::PlatformInterface::Rgba32 operator()(Button *s) const { return labelColour(s->enabled.value()); }
    };
    struct text__font_functor {
        Oru::Private::FontPointer operator()(Button *s) const { return s->font.value(); }
    };

    // One binding for each bound property. The constructor names them as pointers to members in
    // its bindProperty calls, so a new bound property needs a functor, a member here and a call
    // there.
    StyleBinding<implicitWidth_functor> implicitWidth_binding;
    StyleBinding<implicitHeight_functor> implicitHeight_binding;
    StyleBinding<borderimage_width_functor> borderimage_width_binding;
    StyleBinding<borderimage_height_functor> borderimage_height_binding;
    StyleBinding<borderimage_source_functor> borderimage_source_binding;
    StyleBinding<text__text_functor> text__text_binding;
    StyleBinding<text__color_functor> text__color_binding;
    StyleBinding<text__font_functor> text__font_binding;
};

// The indicator-and-label layout of RadioButton and CheckBox over Template.
template <typename Template, typename Self>
class IndicatorButton : public Template
{
public:
    // Runs before the constructor of Self, as part of building its base.
    IndicatorButton();
    ~IndicatorButton() override = default;

    Extras<IndicatorButton> rootExtras{this};
    Oru::Private::Items::Item item__;
    Extras<Oru::Private::Items::Item> item__extras{&item__};
    Oru::Private::Items::Row row;
    Extras<Oru::Private::Items::Row> row_extras{&row};
    // An empty spacer in the row that reserves the indicator's width plus the spacing.
    Oru::Private::Items::Item item__2;
    Extras<Oru::Private::Items::Item> item__2_extras{&item__2};
    Oru::Private::Items::Text text__;
    // Serves as the indicator. It sits outside the row, which is why the row needs the spacer.
    Oru::Private::Items::Image image;
    Extras<Oru::Private::Items::Image> image_extras{&image};

    // The indicator has no term of its own, since the spacer already counts it within the row.
    // With a row 98 wide the result is max(100 + 10, 98 + 10) = 110.
    struct implicitWidth_functor {
        int operator()(IndicatorButton *s) const
        {
            return std::max(implicitWidthOf(s->background.value()) + s->leftInset.value() + s->rightInset.value(),
                            implicitWidthOf(s->contentItem.value()) + s->leftPadding.value() + s->rightPadding.value());
        }
    };
    // Here the indicator needs its own term, because the spacer reserves only width. An indicator
    // 50 high gives 50 + 10 = 60, more than the background's 42 + 10 = 52.
    struct implicitHeight_functor {
        int operator()(IndicatorButton *s) const
        {
            return std::max(
                {implicitHeightOf(s->background.value()) + s->topInset.value() + s->bottomInset.value(),
                 implicitHeightOf(s->contentItem.value()) + s->topPadding.value() + s->bottomPadding.value(),
                 implicitHeightOf(s->indicator.value()) + s->topPadding.value() + s->bottomPadding.value()});
        }
    };
    // An indicator 28 wide with a spacing of 10 reserves 38. Without an indicator the spacing goes
    // too, and the label starts at the row's left edge.
    struct item__2_implicitWidth_functor {
        int operator()(IndicatorButton *s) const
        {
            const Oru::Private::Items::ItemBase *i = s->indicator.value();
            return i ? i->width.value() + s->spacing.value() : 0;
        }
    };
    struct text__text_functor {
        Oru::Private::String operator()(IndicatorButton *s) const { return s->text.value(); }
    };
    struct text__color_functor {
        Oru::PlatformInterface::Rgba32 operator()(IndicatorButton *s) const { return labelColour(s->enabled.value()); }
    };
    struct text__font_functor {
        Oru::Private::FontPointer operator()(IndicatorButton *s) const { return s->font.value(); }
    };
    // Uses the actual heights, so the label is centred again whenever the row or the text changes
    // height.
    struct text__y_functor {
        int operator()(IndicatorButton *s) const { return centred(s->row.height.value(), s->text__.height.value()); }
    };
    struct image_x_functor {
        int operator()(IndicatorButton *s) const { return s->leftPadding.value(); }
    };
    // Centres the image in the available height below the top padding. The sum is truncated as a
    // whole: 5 + (41 - 28) * 0.5 = 11.5 becomes 11.
    struct image_y_functor {
        int operator()(IndicatorButton *s) const
        {
            return static_cast<int>(s->topPadding.value() +
                                    (s->availableHeight.value() - s->image.height.value()) * 0.5);
        }
    };
    struct image_source_functor {
        Oru::SharedImage operator()(IndicatorButton *s) const
        {
            // The cast requires Self to be the class derived from this very instantiation. The
            // qualified name is needed because the member called image hides the function.
            return StyleDefault::image(Self::indicatorPath(static_cast<Self *>(s)));
        }
    };

    StyleBinding<implicitWidth_functor> implicitWidth_binding;
    StyleBinding<implicitHeight_functor> implicitHeight_binding;
    StyleBinding<item__2_implicitWidth_functor> item__2_implicitWidth_binding;
    StyleBinding<text__text_functor> text__text_binding;
    StyleBinding<text__color_functor> text__color_binding;
    StyleBinding<text__font_functor> text__font_binding;
    StyleBinding<text__y_functor> text__y_binding;
    StyleBinding<image_x_functor> image_x_binding;
    StyleBinding<image_y_functor> image_y_binding;
    StyleBinding<image_source_functor> image_source_binding;
};

// Passes itself as Self, so the shared image binding reaches its indicatorPath without a virtual
// call.
class RadioButton : public IndicatorButton<Oru::Private::Controls::Templates::RadioButton, RadioButton>
{
public:
    RadioButton();
    ~RadioButton() override;
    static const char *indicatorPath(RadioButton *s);
};

// Takes the same layout and bindings as RadioButton, over a different template base and with its
// own choice of image.
class CheckBox : public IndicatorButton<Oru::Private::Controls::Templates::CheckBox, CheckBox>
{
public:
    CheckBox();
    ~CheckBox() override;
    static const char *indicatorPath(CheckBox *s);
};

} // namespace Lumira::Controls::StyleDefault
