// The minimal demo's component class as the UI compiler emits it, written out
// by hand from this source:
//
//   Rectangle {
//       color: "#41cd52"
//       Text {
//           text: "Orvia"
//           font: DejaVuSans 30 px, 8 bits per pixel (compiled)
//           x: (parent.width + 1) / 2 - width * 0.5
//           y: (parent.height + 1) / 2 - height * 0.5
//       }
//   }
//
// The root takes the screen's default application size (no size of its own).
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
