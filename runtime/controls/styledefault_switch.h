// The default style's Switch, in the generator's form: a tinted track as the
// indicator with on and off marks and a knob that slides with the visual
// position, and a row with room for the indicator and the label.
#pragma once

#include <algorithm>

#include "runtime/controls/defaultstyle.h"
#include "runtime/controls/stylebinding.h"
#include "runtime/controls/switchbutton.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/propertyanimation.h"
#include "runtime/core/stringvalue.h"
#include "runtime/items/image.h"
#include "runtime/items/item.h"
#include "runtime/items/layoutitem.h"
#include "runtime/text/textitem.h"

namespace Lumira::Controls::StyleDefault {

// Checked, enabled and visualPosition come from the base class; the functors below turn them into
// colours and places. Sizes are worked out in double where halves occur and are cut to integers at
// the end.
class Switch : public Oru::Private::Controls::Templates::Switch
{
public:
    using Item = Oru::Private::Items::Item;
    using Image = Oru::Private::Items::Image;
    using ColorizedImage = Oru::Private::Items::ColorizedImage;
    using Row = Oru::Private::Items::Row;
    using Text = Oru::Private::Items::Text;
    using Rgba32 = Oru::PlatformInterface::Rgba32;
    using String = Oru::Private::String;
    using FontPointer = Oru::Private::FontPointer;
    template <typename C>
    using Extras = Oru::Private::Items::ExtraStorage_itemExtraProperties<C>;

    Switch();
    ~Switch() override;

    // The constructor and implicitWidthOf reach implicit sizes through extras, so the items
    // measured that way have such a member beside them.
    Extras<Switch> rootExtras{this};
    Item item__;
    Extras<Item> item__extras{&item__};
    Row row;
    Extras<Row> row_extras{&row};
    // Draws nothing; it reserves the indicator's room at the start of the row.
    Item item__2;
    Extras<Item> item__2_extras{&item__2};
    Text text__;
    ColorizedImage colorizedimage;
    Extras<ColorizedImage> colorizedimage_extras{&colorizedimage};
    // This name hides the image() function of the namespace within the class.
    Image image;
    Image image_2;
    Image image_3;
    Oru::Private::BehaviorLight<int> behavior;
    Oru::Private::NumberAnimation<int> numberanimation;

    // The larger of background plus insets and content plus paddings. The indicator is not counted
    // separately, because item__2 already reserves its width inside the content row.
    struct implicitWidth_functor {
        int operator()(Switch *s) const
        {
            return std::max(implicitWidthOf(s->background.value()) + s->leftInset.value() + s->rightInset.value(),
                            implicitWidthOf(s->contentItem.value()) + s->leftPadding.value() + s->rightPadding.value());
        }
    };
    // Here the indicator is a third candidate, since the row reserves only its width. An indicator
    // 60 high gives 60 + 5 + 5 = 70, more than the 52 of the background.
    struct implicitHeight_functor {
        int operator()(Switch *s) const
        {
            return std::max(
                {implicitHeightOf(s->background.value()) + s->topInset.value() + s->bottomInset.value(),
                 implicitHeightOf(s->contentItem.value()) + s->topPadding.value() + s->bottomPadding.value(),
                 implicitHeightOf(s->indicator.value()) + s->topPadding.value() + s->bottomPadding.value()});
        }
    };
    // An indicator 80 wide with a spacing of 10 reserves 90. Without an indicator the result is 0,
    // so the spacing is dropped too.
    struct item__2_implicitWidth_functor {
        int operator()(Switch *s) const
        {
            const Oru::Private::Items::ItemBase *i = s->indicator.value();
            return i ? i->width.value() + s->spacing.value() : 0;
        }
    };
    struct text__text_functor {
        String operator()(Switch *s) const { return s->text.value(); }
    };
    // Both colours are read from the shared style object, so they are not fixed in this class.
    struct text__color_functor {
        Rgba32 operator()(Switch *s) const
        {
            return s->enabled.value() ? DefaultStyle::instance().textColor.value()
                                      : DefaultStyle::instance().disabledTextColor.value();
        }
    };
    struct text__font_functor {
        FontPointer operator()(Switch *s) const { return s->font.value(); }
    };
    struct text__y_functor {
        int operator()(Switch *s) const { return centred(s->row.height.value(), s->text__.height.value()); }
    };
    // The track's tint depends on checked alone; being disabled does not alter it.
    struct colorizedimage_color_functor {
        Rgba32 operator()(Switch *s) const
        {
            return Oru::Private::parseColorString(String(s->checked.value() ? "#5ae0aa" : "#c4c9cc"));
        }
    };
    struct colorizedimage_x_functor {
        int operator()(Switch *s) const { return s->leftPadding.value(); }
    };
    // Centres the track in the space between the paddings: with 42 available and a track 30 high,
    // 5 + 6 = 11.
    struct colorizedimage_y_functor {
        int operator()(Switch *s) const
        {
            return static_cast<int>(s->topPadding.value() +
                                    (s->availableHeight.value() - s->colorizedimage.height.value()) * 0.5);
        }
    };
    // Puts the mark's centre at a quarter of the track: 80 * 0.25 - 5 = 15 for a mark 10 wide. The
    // other mark uses three quarters and lands at 55.
    struct image_x_functor {
        int operator()(Switch *s) const
        {
            return static_cast<int>(s->colorizedimage.width.value() * 0.25 - s->image.width.value() * 0.5);
        }
    };
    struct image_y_functor {
        int operator()(Switch *s) const { return centred(s->colorizedimage.height.value(), s->image.height.value()); }
    };
    struct image_2_x_functor {
        int operator()(Switch *s) const
        {
            return static_cast<int>(s->colorizedimage.width.value() * 0.75 - s->image_2.width.value() * 0.5);
        }
    };
    struct image_2_y_functor {
        int operator()(Switch *s) const { return centred(s->colorizedimage.height.value(), s->image_2.height.value()); }
    };
    // Centres the knob on the visual position, then lets it overhang the track by at most 8 at
    // either end. For a track of 80 and a knob of 40, position 0 gives -20, raised to -8; 0.5
    // gives 20; 1 gives 60, lowered to 48.
    struct image_3_x_functor {
        int operator()(Switch *s) const
        {
            const double w = s->colorizedimage.width.value();
            const double own = s->image_3.width.value();
            return static_cast<int>(std::max(-8.0, std::min(w - own + 8, w * s->visualPosition.value() - own * 0.5)));
        }
    };
    // Placed 5 below centre, as with the slider's handle: a track 30 high and a knob 40 high give
    // 15 + 5 - 20 = 0.
    struct image_3_y_functor {
        int operator()(Switch *s) const
        {
            // The track's half in integers, as the style writes it.
            const int halfTrack = (s->colorizedimage.height.value() + 1) / 2;
            return static_cast<int>(halfTrack + 5 - s->image_3.height.value() * 0.5);
        }
    };

    // The constructor passes the addresses of these members to the properties, so they have to
    // live inside the switch.
    StyleBinding<implicitWidth_functor> implicitWidth_binding;
    StyleBinding<implicitHeight_functor> implicitHeight_binding;
    StyleBinding<item__2_implicitWidth_functor> item__2_implicitWidth_binding;
    StyleBinding<text__text_functor> text__text_binding;
    StyleBinding<text__color_functor> text__color_binding;
    StyleBinding<text__font_functor> text__font_binding;
    StyleBinding<text__y_functor> text__y_binding;
    StyleBinding<colorizedimage_color_functor> colorizedimage_color_binding;
    StyleBinding<colorizedimage_x_functor> colorizedimage_x_binding;
    StyleBinding<colorizedimage_y_functor> colorizedimage_y_binding;
    StyleBinding<image_x_functor> image_x_binding;
    StyleBinding<image_y_functor> image_y_binding;
    StyleBinding<image_2_x_functor> image_2_x_binding;
    StyleBinding<image_2_y_functor> image_2_y_binding;
    StyleBinding<image_3_x_functor> image_3_x_binding;
    StyleBinding<image_3_y_functor> image_3_y_binding;
};

} // namespace Lumira::Controls::StyleDefault
