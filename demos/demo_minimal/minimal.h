// The minimal demo's component class, written out by hand as the UI compiler
// would emit it. Its items, one per line, children indented under their
// parent:
//
//   Rectangle (the root) — colour #41cd52, the screen's default application size
//     Text "Orvia" — DejaVu Sans 30 px, 8 bits per pixel (compiled); centred in the root:
//                     x = (root width + 1) / 2 − half its width, y likewise from the heights
#pragma once

#include "runtime/core/binding.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/textitem.h"

class minimal : public Oru::Private::Items::Rectangle
{
public:
    minimal();
    ~minimal() override;

    class text__Text : public Oru::Private::Items::Text
    {
    public:
        ~text__Text() override {}
    };

    text__Text text_;

    // Centring: half the parent in integers, minus half the own size, truncated.
    static int centred(int parentSize, int ownSize)
    {
        const int halfParent = (parentSize + 1) / 2;
        return static_cast<int>(halfParent - ownSize * 0.5);
    }

    struct text__x_anchor_bindingFunctor {
        int operator()(minimal *scope) const { return centred(scope->width.value(), scope->text_.width.value()); }
    };
    struct text__y_anchor_bindingFunctor {
        int operator()(minimal *scope) const { return centred(scope->height.value(), scope->text_.height.value()); }
    };

    Oru::Private::Binding<text__x_anchor_bindingFunctor, 2> text__x_anchor_binding;
    Oru::Private::Binding<text__y_anchor_bindingFunctor, 2> text__y_anchor_binding;
};
