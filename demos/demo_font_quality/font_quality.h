// The font quality demo's component class as the UI compiler emits it,
// written out by hand from this source (shared by demo_font_quality and
// demo_font_quality_small, which differ in their compiled fonts):
//
//   Rectangle {
//       id: root
//       property font lowQualityFont: DejaVuSans 30 px, 1 bit per pixel (compiled)
//       property font highQualityFont: DejaVuSans 60 px, 8 bits per pixel (compiled)
//       color: "#41cd52"
//       Text {
//           id: lowQualityText
//           text: "VeryLow 123"
//           font: DejaVuSans 30 px, 1 bit
//           x: (root.width + 1) / 2 - width * 0.5
//       }
//       Text {
//           text: "13:59"
//           font: DejaVuSans 60 px, 8 bits
//           x: (root.width + 1) / 2 - width * 0.5
//           y: (root.height + 1) / 2 - height * 0.5
//       }
//       Text {
//           text: lowQualityText.text
//           font: DejaVuSans 60 px, 8 bits
//           x: (root.width + 1) / 2 - width * 0.5
//           y: root.height - height
//       }
//   }
//
// The root takes the screen's default application size (no size of its own).
#pragma once

#include "runtime/core/binding.h"
#include "runtime/core/property.h"
#include "runtime/core/stringvalue.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/fontconfig.h"
#include "runtime/text/textitem.h"

class font_quality : public Oru::Private::Items::Rectangle
{
public:
    using String = Oru::Private::String;

    font_quality();
    ~font_quality() override;

    Oru::Property<Oru::Private::FontPointer> lowQualityFont;
    Oru::Property<Oru::Private::FontPointer> highQualityFont;

    class lowQualityText_Text : public Oru::Private::Items::Text
    {
    public:
        ~lowQualityText_Text() override {}
    };
    class text__Text : public Oru::Private::Items::Text
    {
    public:
        ~text__Text() override {}
    };
    class text_2_Text : public Oru::Private::Items::Text
    {
    public:
        ~text_2_Text() override {}
    };

    lowQualityText_Text lowQualityText;
    text__Text text_;
    text_2_Text text_2;

    // Centring: half the parent in integers, minus half the own size, truncated.
    static int centred(int parentSize, int ownSize)
    {
        const int halfParent = (parentSize + 1) / 2;
        return static_cast<int>(halfParent - ownSize * 0.5);
    }

    struct lowQualityText_x_anchor_bindingFunctor {
        int operator()(font_quality *scope) const
        {
            return centred(scope->width.value(), scope->lowQualityText.width.value());
        }
    };
    struct text__x_anchor_bindingFunctor {
        int operator()(font_quality *scope) const { return centred(scope->width.value(), scope->text_.width.value()); }
    };
    struct text__y_anchor_bindingFunctor {
        int operator()(font_quality *scope) const
        {
            return centred(scope->height.value(), scope->text_.height.value());
        }
    };
    struct text_2_x_anchor_bindingFunctor {
        int operator()(font_quality *scope) const { return centred(scope->width.value(), scope->text_2.width.value()); }
    };
    struct text_2_y_anchor_bindingFunctor {
        int operator()(font_quality *scope) const { return scope->height.value() - scope->text_2.height.value(); }
    };
    struct text_2_text_bindingFunctor {
        String operator()(font_quality *scope) const { return scope->lowQualityText.text.value(); }
    };

    Oru::Private::Binding<lowQualityText_x_anchor_bindingFunctor, 2> lowQualityText_x_anchor_binding;
    Oru::Private::Binding<text__x_anchor_bindingFunctor, 2> text__x_anchor_binding;
    Oru::Private::Binding<text__y_anchor_bindingFunctor, 2> text__y_anchor_binding;
    Oru::Private::Binding<text_2_x_anchor_bindingFunctor, 2> text_2_x_anchor_binding;
    Oru::Private::Binding<text_2_y_anchor_bindingFunctor, 2> text_2_y_anchor_binding;
    Oru::Private::Binding<text_2_text_bindingFunctor, 1> text_2_text_binding;
};
