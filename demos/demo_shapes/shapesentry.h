// The tile component of the shapes demo, written out by hand as the UI
// compiler would emit it. Its items, one per line, children indented under
// their parent:
//
//   Rectangle (the root) — 190 × 210, colour white; own values:
//                          caption (string), contentMargins 5,
//                          contentHeight and contentWidth = width − 2 × contentMargins,
//                          shapeScale = width / 190.0
//     Text — the caption in DejaVu Sans 16 px, vertically centred, centred horizontally;
//            y = contentHeight + 2 × contentMargins, height = the tile's height − y
#pragma once

#include "runtime/core/binding.h"
#include "runtime/core/property.h"
#include "runtime/core/stringvalue.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/textitem.h"

// Centring as the compiled anchors do it: the parent halved in integers,
// minus half the item, truncated toward zero.
inline int centredOn(int parentSize, int ownSize)
{
    const int halfParent = (parentSize + 1) / 2;
    return static_cast<int>(halfParent - ownSize * 0.5);
}

class ShapesEntry : public Oru::Private::Items::Rectangle
{
public:
    ShapesEntry();
    ~ShapesEntry() override;

    Oru::Property<Oru::Private::String> caption;
    Oru::Property<int> contentMargins;
    Oru::Property<int> contentHeight;
    Oru::Property<int> contentWidth;
    Oru::Property<double> shapeScale;

    class text__Text : public Oru::Private::Items::Text
    {
    public:
        ~text__Text() override {}
    };

    text__Text text_;

    struct contentHeight_bindingFunctor {
        int operator()(ShapesEntry *scope) const { return scope->width.value() - 2 * scope->contentMargins.value(); }
    };
    struct contentWidth_bindingFunctor {
        int operator()(ShapesEntry *scope) const { return scope->width.value() - 2 * scope->contentMargins.value(); }
    };
    struct shapeScale_bindingFunctor {
        double operator()(ShapesEntry *scope) const { return scope->width.value() / 190.0; }
    };
    struct text__text_bindingFunctor {
        Oru::Private::String operator()(ShapesEntry *scope) const { return scope->caption.value(); }
    };
    struct text__x_bindingFunctor {
        int operator()(ShapesEntry *scope) const { return centredOn(scope->width.value(), scope->text_.width.value()); }
    };
    struct text__y_bindingFunctor {
        int operator()(ShapesEntry *scope) const
        {
            return scope->contentHeight.value() + 2 * scope->contentMargins.value();
        }
    };
    struct text__height_bindingFunctor {
        int operator()(ShapesEntry *scope) const { return scope->height.value() - scope->text_.y.value(); }
    };

    Oru::Private::Binding<contentHeight_bindingFunctor, 2> contentHeight_binding;
    Oru::Private::Binding<contentWidth_bindingFunctor, 2> contentWidth_binding;
    Oru::Private::Binding<shapeScale_bindingFunctor, 1> shapeScale_binding;
    Oru::Private::Binding<text__text_bindingFunctor, 1> text__text_binding;
    Oru::Private::Binding<text__x_bindingFunctor, 2> text__x_binding;
    Oru::Private::Binding<text__y_bindingFunctor, 2> text__y_binding;
    Oru::Private::Binding<text__height_bindingFunctor, 2> text__height_binding;
};
