// The default style's Slider, in the generator's form: a horizontal and a
// vertical track of border images with their filled parts, and a handle
// image that follows the visual position.
#pragma once

#include <algorithm>

#include "runtime/controls/slider.h"
#include "runtime/controls/stylebinding.h"
#include "runtime/items/image.h"
#include "runtime/items/item.h"

namespace Lumira::Controls::StyleDefault {

// The items are plain members, so the tree lives and dies with the slider. Each functor below
// computes one property from the slider passed to it, and the binding member after it is what the
// constructor installs on that property.
class Slider : public Oru::Private::Controls::Templates::Slider
{
public:
    using Item = Oru::Private::Items::Item;
    using Image = Oru::Private::Items::Image;
    using BorderImage = Oru::Private::Items::BorderImage;
    using SharedImage = Oru::SharedImage;
    template <typename C>
    using Extras = Oru::Private::Items::ExtraStorage_itemExtraProperties<C>;
    static constexpr auto Horizontal = Oru::Private::Builtins::GlobalKeObject::Horizontal;

    Slider();
    ~Slider() override;

    // Supplies the implicit size storage that the constructor reaches through extras().
    Extras<Slider> rootExtras{this};
    Item item__2;
    // Needed because the implicit size of item__2 is bound and read. The border images go without
    // extras, as nothing here asks for their implicit size.
    Extras<Item> item__2_extras{&item__2};
    Item item__3;
    BorderImage borderimage;
    BorderImage borderimage_2;
    Item item__4;
    BorderImage borderimage_3;
    BorderImage borderimage_4;
    Item item__;
    Extras<Item> item__extras{&item__};
    Image handleImage;
    // Without these extras implicitWidthOf would return 0 for the image, and the handle's size and
    // travel would be wrong.
    Extras<Image> handleImage_extras{&handleImage};

    // The larger of background plus insets and handle plus paddings. Horizontally the background
    // gives 200 + 4 + 4 = 208; with a handle image 40 wide the handle gives 20 + 4 + 4 = 28, so
    // the result is 208. Vertically the background gives only 11 and the handle decides.
    struct implicitWidth_binding_functor {
        auto operator()(Slider *s) const
        {
            return std::max(implicitWidthOf(s->background.value()) + s->leftInset.value() + s->rightInset.value(),
                            implicitWidthOf(s->handle.value()) + s->leftPadding.value() + s->rightPadding.value());
        }
    };
    // The property is given the address of this member, so the binding must stay in place as long
    // as the property uses it.
    StyleBinding<implicitWidth_binding_functor> implicitWidth_binding;
    // Same rule for the height: horizontally 3 + 2 + 2 = 7 from the background against 20 + 2 + 2
    // = 24 from a handle 20 high, so 24.
    struct implicitHeight_binding_functor {
        auto operator()(Slider *s) const
        {
            return std::max(implicitHeightOf(s->background.value()) + s->topInset.value() + s->bottomInset.value(),
                            implicitHeightOf(s->handle.value()) + s->topPadding.value() + s->bottomPadding.value());
        }
    };
    StyleBinding<implicitHeight_binding_functor> implicitHeight_binding;
    // The track is 200 long and 3 thick; this and the height functor swap the two numbers with the
    // orientation.
    struct item__2_implicitWidth_binding_functor {
        auto operator()(Slider *s) const { return s->orientation.value() == Horizontal ? 200 : 3; }
    };
    StyleBinding<item__2_implicitWidth_binding_functor> item__2_implicitWidth_binding;
    struct item__2_implicitHeight_binding_functor {
        auto operator()(Slider *s) const { return s->orientation.value() == Horizontal ? 3 : 200; }
    };
    StyleBinding<item__2_implicitHeight_binding_functor> item__2_implicitHeight_binding;
    // Both track items copy the background's size, so the bars inside them can be laid out against
    // their own parent.
    struct item__3_width_binding_functor {
        auto operator()(Slider *s) const { return s->item__2.width.value(); }
    };
    StyleBinding<item__3_width_binding_functor> item__3_width_binding;
    struct item__3_height_binding_functor {
        auto operator()(Slider *s) const { return s->item__2.height.value(); }
    };
    StyleBinding<item__3_height_binding_functor> item__3_height_binding;
    // The exact opposite of the item__4 test, so one track shows at a time.
    struct item__3_visible_binding_functor {
        auto operator()(Slider *s) const { return s->orientation.value() == Horizontal; }
    };
    StyleBinding<item__3_visible_binding_functor> item__3_visible_binding;
    struct borderimage_source_binding_functor {
        auto operator()(Slider *s) const
        {
            return image(s->enabled.value() ? "oxr:/images/slider-background.png"
                                            : "oxr:/images/slider-background-disabled.png");
        }
    };
    StyleBinding<borderimage_source_binding_functor> borderimage_source_binding;
    struct borderimage_width_binding_functor {
        auto operator()(Slider *s) const { return s->item__3.width.value(); }
    };
    StyleBinding<borderimage_width_binding_functor> borderimage_width_binding;
    // The image is thicker than the track and overhangs it: for a track 3 high and an image 9
    // high, 2 - 4.5 is cut to -2.
    struct borderimage_y_binding_functor {
        auto operator()(Slider *s) const { return centred(s->item__3.height.value(), s->borderimage.height.value()); }
    };
    StyleBinding<borderimage_y_binding_functor> borderimage_y_binding;
    // Ends the filled part at the handle's x plus half its implicit width: with x = 50 and a width
    // of 20 it is 60 wide, so the end stays hidden under the handle.
    struct borderimage_2_width_binding_functor {
        auto operator()(Slider *s) const
        {
            return static_cast<int>(s->item__.x.value() + implicitWidthOf(&s->item__) * 0.5);
        }
    };
    StyleBinding<borderimage_2_width_binding_functor> borderimage_2_width_binding;
    struct borderimage_2_y_binding_functor {
        auto operator()(Slider *s) const { return centred(s->item__3.height.value(), s->borderimage_2.height.value()); }
    };
    StyleBinding<borderimage_2_y_binding_functor> borderimage_2_y_binding;
    // Hidden at the left end, where nothing is filled, and while disabled, which leaves just the
    // disabled background.
    struct borderimage_2_visible_binding_functor {
        auto operator()(Slider *s) const { return s->enabled.value() && s->visualPosition.value() > 0; }
    };
    StyleBinding<borderimage_2_visible_binding_functor> borderimage_2_visible_binding;
    struct item__4_width_binding_functor {
        auto operator()(Slider *s) const { return s->item__2.width.value(); }
    };
    StyleBinding<item__4_width_binding_functor> item__4_width_binding;
    struct item__4_height_binding_functor {
        auto operator()(Slider *s) const { return s->item__2.height.value(); }
    };
    StyleBinding<item__4_height_binding_functor> item__4_height_binding;
    struct item__4_visible_binding_functor {
        auto operator()(Slider *s) const { return s->orientation.value() != Horizontal; }
    };
    StyleBinding<item__4_visible_binding_functor> item__4_visible_binding;
    struct borderimage_3_source_binding_functor {
        auto operator()(Slider *s) const
        {
            return image(s->enabled.value() ? "oxr:/images/slider-background-vertical.png"
                                            : "oxr:/images/slider-background-disabled-vertical.png");
        }
    };
    StyleBinding<borderimage_3_source_binding_functor> borderimage_3_source_binding;
    struct borderimage_3_height_binding_functor {
        auto operator()(Slider *s) const { return s->item__4.height.value(); }
    };
    StyleBinding<borderimage_3_height_binding_functor> borderimage_3_height_binding;
    struct borderimage_3_x_binding_functor {
        auto operator()(Slider *s) const { return centred(s->item__4.width.value(), s->borderimage_3.width.value()); }
    };
    StyleBinding<borderimage_3_x_binding_functor> borderimage_3_x_binding;
    // The vertical part fills from the handle's middle down to the bottom. With a track 196 high,
    // the handle at y = 50 and 20 high, it is 196 - 50 - 10 = 136 high.
    struct borderimage_4_height_binding_functor {
        auto operator()(Slider *s) const
        {
            return static_cast<int>(s->item__4.height.value() - s->item__.y.value() -
                                    implicitHeightOf(&s->item__) * 0.5);
        }
    };
    StyleBinding<borderimage_4_height_binding_functor> borderimage_4_height_binding;
    // Keeps the lower edge on the bottom of the track: 196 - 136 = 60 in the example above. It
    // depends on the height binding, so the two must be changed together.
    struct borderimage_4_y_binding_functor {
        auto operator()(Slider *s) const { return s->item__4.height.value() - s->borderimage_4.height.value(); }
    };
    StyleBinding<borderimage_4_y_binding_functor> borderimage_4_y_binding;
    struct borderimage_4_x_binding_functor {
        auto operator()(Slider *s) const { return centred(s->item__4.width.value(), s->borderimage_4.width.value()); }
    };
    StyleBinding<borderimage_4_x_binding_functor> borderimage_4_x_binding;
    // visualPosition is flipped when vertical, so 1 is the bottom end, where nothing is filled.
    // Hence the test against 1 and not 0.
    struct borderimage_4_visible_binding_functor {
        auto operator()(Slider *s) const { return s->enabled.value() && s->visualPosition.value() < 1; }
    };
    StyleBinding<borderimage_4_visible_binding_functor> borderimage_4_visible_binding;
    // The handle item is 20 smaller than its picture, in width here and in height below, so the
    // picture overhangs it. positionAt takes the actual size of this item, not of the picture.
    struct item__implicitWidth_binding_functor {
        auto operator()(Slider *s) const { return implicitWidthOf(&s->handleImage) - 20; }
    };
    StyleBinding<item__implicitWidth_binding_functor> item__implicitWidth_binding;
    struct item__implicitHeight_binding_functor {
        auto operator()(Slider *s) const { return implicitHeightOf(&s->handleImage) - 20; }
    };
    StyleBinding<item__implicitHeight_binding_functor> item__implicitHeight_binding;
    // Horizontally the travel is the available width less half the picture: with 200 available, a
    // picture 40 wide and visualPosition 0.5 it is 4 + 0.5 * 180 = 94. Vertically the handle is
    // centred across the slider. The sum is done in double and cut to an integer once, at the end.
    struct item__x_binding_functor {
        auto operator()(Slider *s) const
        {
            if (s->orientation.value() == Horizontal)
                return static_cast<int>(s->leftInset.value() +
                                        s->visualPosition.value() *
                                            (s->availableWidth.value() - implicitWidthOf(&s->handleImage) * 0.5));
            return static_cast<int>(s->width.value() * 0.5 - implicitWidthOf(&s->item__) * 0.5);
        }
    };
    StyleBinding<item__x_binding_functor> item__x_binding;
    // The roles are swapped: centred when horizontal, moving when vertical. visualPosition is
    // already flipped, so a position of 1 puts the handle at the top inset without another
    // inversion here.
    struct item__y_binding_functor {
        auto operator()(Slider *s) const
        {
            if (s->orientation.value() == Horizontal)
                return static_cast<int>(s->height.value() * 0.5 - implicitHeightOf(&s->item__) * 0.5);
            return static_cast<int>(s->topInset.value() +
                                    s->visualPosition.value() *
                                        (s->availableHeight.value() - implicitHeightOf(&s->handleImage) * 0.5));
        }
    };
    StyleBinding<item__y_binding_functor> item__y_binding;
    // Enabled is tested first, then pressed, which gives four pictures.
    struct handleImage_source_binding_functor {
        auto operator()(Slider *s) const
        {
            if (s->enabled.value())
                return image(s->pressed.value() ? "oxr:/images/slider-handle-pressed.png"
                                                : "oxr:/images/slider-handle.png");
            return image(s->pressed.value() ? "oxr:/images/slider-handle-disabled-pressed.png"
                                            : "oxr:/images/slider-handle-disabled.png");
        }
    };
    StyleBinding<handleImage_source_binding_functor> handleImage_source_binding;
    // Negative when the picture is wider than the item: an item of 20 and a picture of 40 give 10
    // - 20 = -10, an overhang of 10 on both sides.
    struct handleImage_x_binding_functor {
        auto operator()(Slider *s) const { return centred(s->item__.width.value(), s->handleImage.width.value()); }
    };
    StyleBinding<handleImage_x_binding_functor> handleImage_x_binding;
    // Sits 5 below true centre: an item 20 high and a picture 40 high give 10 + 5 - 20 = -5, where
    // plain centring would give -10.
    struct handleImage_y_binding_functor {
        auto operator()(Slider *s) const
        {
            // The track's half in integers, as the style writes it.
            const int halfTrack = (s->item__.height.value() + 1) / 2;
            return static_cast<int>(halfTrack + 5 - s->handleImage.height.value() * 0.5);
        }
    };
    StyleBinding<handleImage_y_binding_functor> handleImage_y_binding;
};

} // namespace Lumira::Controls::StyleDefault
