// The root of the multiscreen demo, written out by hand as the UI compiler
// would emit it. Its items, one per line, children indented under their
// parent:
//
//   Application (the root)
//     Screen — background colour #41CD52
//       ItemLayer — the size of textPrimary, 32 bits per pixel with alpha, centred on the screen
//         Rectangle — colour #41CD52, at 0, 0, the layer's width and height
//         Column textPrimary — spacing 5, centred in the layer
//           Text "Orvia" — DejaVu Sans 30 px, centred horizontally
//           Text "first screen" — DejaVu Sans 20 px, centred horizontally
//     Screen — background colour #41CD52
//       ItemLayer — the size of textSecondary, 32 bits per pixel with alpha, centred on the screen, z 1.0
//         Rectangle — colour #41CD52, at 0, 0, the layer's width and height
//         Column textSecondary — spacing 5, centred in the layer
//           Text "Orvia" — DejaVu Sans 30 px, centred horizontally
//           Text "second screen" — DejaVu Sans 20 px, centred horizontally
#pragma once

#include "runtime/core/binding.h"
#include "runtime/core/stringvalue.h"
#include "runtime/items/applicationitem.h"
#include "runtime/items/itembase.h"
#include "runtime/items/itemlayer.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"
#include "runtime/items/screenitem.h"
#include "runtime/text/textitem.h"

// Holds the whole tree by value: the items, then the functors that compute their geometry, then
// the bindings that tie the two together. The functors get the root as their scope and reach the
// items through it, so items, functors and bindings refer to each other by member name, and
// renaming an item means changing its functors and the constructor too.
class multiscreen : public Oru::Private::Items::Application
{
public:
    using ItemBase = Oru::Private::Items::ItemBase;
    using LayerBase = Oru::Private::Items::LayerBase;

    multiscreen();
    ~multiscreen() override;

    // Each item has a class of its own that adds nothing to its base but the destructor. The same
    // holds for the item classes below.
    class screen_Screen : public Oru::Private::Items::Screen
    {
    public:
        ~screen_Screen() override {}
    };
    class itemlayer_ItemLayer : public Oru::Private::Items::ItemLayer
    {
    public:
        ~itemlayer_ItemLayer() override {}
    };
    class rectangle_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~rectangle_Rectangle() override {}
    };
    class textPrimary_Column : public Oru::Private::Items::Column
    {
    public:
        ~textPrimary_Column() override {}
    };
    class text__Text : public Oru::Private::Items::Text
    {
    public:
        ~text__Text() override {}
    };
    class text__2_Text : public Oru::Private::Items::Text
    {
    public:
        ~text__2_Text() override {}
    };
    // The second screen's items get separate classes even where the base is the same as on the
    // first.
    class screen_2_Screen : public Oru::Private::Items::Screen
    {
    public:
        ~screen_2_Screen() override {}
    };
    class itemlayer_2_ItemLayer : public Oru::Private::Items::ItemLayer
    {
    public:
        ~itemlayer_2_ItemLayer() override {}
    };
    class rectangle_2_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~rectangle_2_Rectangle() override {}
    };
    class textSecondary_Column : public Oru::Private::Items::Column
    {
    public:
        ~textSecondary_Column() override {}
    };
    class text__3_Text : public Oru::Private::Items::Text
    {
    public:
        ~text__3_Text() override {}
    };
    class text__4_Text : public Oru::Private::Items::Text
    {
    public:
        ~text__4_Text() override {}
    };

    // Parents are declared before their children. Members are destroyed in reverse, so a child
    // goes before the parent it was appended to.
    screen_Screen screen;
    itemlayer_ItemLayer itemlayer;
    rectangle_Rectangle rectangle;
    textPrimary_Column textPrimary;
    text__Text text_;
    text__2_Text text__2;
    screen_2_Screen screen_2;
    itemlayer_2_ItemLayer itemlayer_2;
    // Takes the address of itemlayer_2, so it is declared after it and destroyed before it. It is
    // there for the z value, which the constructor sets on this layer alone.
    Oru::Private::Items::ExtraStorage_itemExtraProperties<itemlayer_2_ItemLayer> itemlayer_2_extras{&itemlayer_2};
    rectangle_2_Rectangle rectangle_2;
    textSecondary_Column textSecondary;
    text__3_Text text__3;
    text__4_Text text__4;

    // Centred on an axis: half the parent (rounded up), less half the item.
    static int centred(int parentSize, int size)
    {
        // Integer division after adding 1 rounds an odd parent's half up: 721 gives 361, 720 gives
        // 360.
        const int half = (parentSize + 1) / 2;
        // The cast drops the fraction toward zero. With a parent of 540 and a size of 121, 270 -
        // 60.5 = 209.5 gives 209. An item larger than its parent gets a negative position: 100 and
        // 301 give 50 - 150.5 = -100.5, so -100.
        return static_cast<int>(half - size * 0.5);
    }

    // The layer takes its width from a descendant. This does not loop, because the column's
    // position depends on the layer but its size is not bound to it.
    struct itemlayer_width_bindingFunctor {
        int operator()(multiscreen *scope) const { return scope->textPrimary.width.value(); }
    };
    struct itemlayer_height_bindingFunctor {
        int operator()(multiscreen *scope) const { return scope->textPrimary.height.value(); }
    };
    // A constant result, so the scope is left unnamed; it is a parameter because the handlers call
    // all functors in the same form.
    struct itemlayer_colorDepth_bindingFunctor {
        LayerBase::ColorDepth operator()(multiscreen *) const { return LayerBase::Bpp32Alpha; }
    };
    // Depends on the column indirectly: textPrimary's width sets the layer's width, and that moves
    // the layer. A layer 121 wide on a screen 540 wide starts at 209.
    struct itemlayer_x_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->screen.width.value(), scope->itemlayer.width.value());
        }
    };
    struct itemlayer_y_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->screen.height.value(), scope->itemlayer.height.value());
        }
    };
    // Follows the layer and not the column, so the rectangle still fills the layer if the layer's
    // own size rule is changed.
    struct rectangle_width_bindingFunctor {
        int operator()(multiscreen *scope) const { return scope->itemlayer.width.value(); }
    };
    struct rectangle_height_bindingFunctor {
        int operator()(multiscreen *scope) const { return scope->itemlayer.height.value(); }
    };
    // The layer is as wide as the column, so this comes to 0 once both are settled: for 100, 50 -
    // 50 = 0; for 101, 51 - 50.5 = 0.5, cut to 0. It would matter if the layer were made larger
    // than its column.
    struct textPrimary_x_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->itemlayer.width.value(), scope->textPrimary.width.value());
        }
    };
    // Settles at 0 like x, as the layer's height is the column's.
    struct textPrimary_y_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->itemlayer.height.value(), scope->textPrimary.height.value());
        }
    };
    // Centres the text within the column, not the layer. In a column 120 wide, a text 80 wide
    // starts at 60 - 40 = 20, and one as wide as the column starts at 0.
    struct text__x_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->textPrimary.width.value(), scope->text_.width.value());
        }
    };
    // Uses this text's own width, so the narrower of the two lines is the one indented.
    struct text__2_x_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->textPrimary.width.value(), scope->text__2.width.value());
        }
    };
    // From here on the functors repeat the first screen's rules for the second tree. Each must
    // name only second-tree items; a mix would still compile but tie the two screens together.
    struct itemlayer_2_width_bindingFunctor {
        int operator()(multiscreen *scope) const { return scope->textSecondary.width.value(); }
    };
    struct itemlayer_2_height_bindingFunctor {
        int operator()(multiscreen *scope) const { return scope->textSecondary.height.value(); }
    };
    struct itemlayer_2_colorDepth_bindingFunctor {
        LayerBase::ColorDepth operator()(multiscreen *) const { return LayerBase::Bpp32Alpha; }
    };
    // Reads screen_2, so each layer is centred by its own screen's size, and the two screens may
    // differ.
    struct itemlayer_2_x_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->screen_2.width.value(), scope->itemlayer_2.width.value());
        }
    };
    struct itemlayer_2_y_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->screen_2.height.value(), scope->itemlayer_2.height.value());
        }
    };
    // Fills the second layer, whose size comes from textSecondary.
    struct rectangle_2_width_bindingFunctor {
        int operator()(multiscreen *scope) const { return scope->itemlayer_2.width.value(); }
    };
    struct rectangle_2_height_bindingFunctor {
        int operator()(multiscreen *scope) const { return scope->itemlayer_2.height.value(); }
    };
    // Comes to 0 once settled, as for textPrimary, since this layer also has its column's size.
    struct textSecondary_x_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->itemlayer_2.width.value(), scope->textSecondary.width.value());
        }
    };
    struct textSecondary_y_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->itemlayer_2.height.value(), scope->textSecondary.height.value());
        }
    };
    // Same text and font as text_, but centred in the second column, so its x can differ from the
    // first screen's when the lower lines differ in width.
    struct text__3_x_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->textSecondary.width.value(), scope->text__3.width.value());
        }
    };
    struct text__4_x_bindingFunctor {
        int operator()(multiscreen *scope) const
        {
            return centred(scope->textSecondary.width.value(), scope->text__4.width.value());
        }
    };

    // Declared after the items, so they are destroyed before the items whose properties they were
    // set on. A new binding needs four matching pieces: its functor, its member here, its handler
    // in the constructor's initialiser list at the same position, and the setBindingImpl call.
    Oru::Private::Binding<itemlayer_width_bindingFunctor, 2> itemlayer_width_binding;
    Oru::Private::Binding<itemlayer_height_bindingFunctor, 2> itemlayer_height_binding;
    Oru::Private::Binding<itemlayer_colorDepth_bindingFunctor, 2> itemlayer_colorDepth_binding;
    Oru::Private::Binding<itemlayer_x_bindingFunctor, 2> itemlayer_x_binding;
    Oru::Private::Binding<itemlayer_y_bindingFunctor, 2> itemlayer_y_binding;
    Oru::Private::Binding<rectangle_width_bindingFunctor, 2> rectangle_width_binding;
    Oru::Private::Binding<rectangle_height_bindingFunctor, 2> rectangle_height_binding;
    Oru::Private::Binding<textPrimary_x_bindingFunctor, 2> textPrimary_x_binding;
    Oru::Private::Binding<textPrimary_y_bindingFunctor, 2> textPrimary_y_binding;
    Oru::Private::Binding<text__x_bindingFunctor, 2> text__x_binding;
    Oru::Private::Binding<text__2_x_bindingFunctor, 2> text__2_x_binding;
    // The second screen's bindings, in the same order as the first's; the constructor's
    // initialisers keep to it.
    Oru::Private::Binding<itemlayer_2_width_bindingFunctor, 2> itemlayer_2_width_binding;
    Oru::Private::Binding<itemlayer_2_height_bindingFunctor, 2> itemlayer_2_height_binding;
    Oru::Private::Binding<itemlayer_2_colorDepth_bindingFunctor, 2> itemlayer_2_colorDepth_binding;
    Oru::Private::Binding<itemlayer_2_x_bindingFunctor, 2> itemlayer_2_x_binding;
    Oru::Private::Binding<itemlayer_2_y_bindingFunctor, 2> itemlayer_2_y_binding;
    Oru::Private::Binding<rectangle_2_width_bindingFunctor, 2> rectangle_2_width_binding;
    Oru::Private::Binding<rectangle_2_height_bindingFunctor, 2> rectangle_2_height_binding;
    Oru::Private::Binding<textSecondary_x_bindingFunctor, 2> textSecondary_x_binding;
    Oru::Private::Binding<textSecondary_y_bindingFunctor, 2> textSecondary_y_binding;
    Oru::Private::Binding<text__3_x_bindingFunctor, 2> text__3_x_binding;
    Oru::Private::Binding<text__4_x_bindingFunctor, 2> text__4_x_binding;
};
