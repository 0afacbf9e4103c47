// The font quality demo's component class, written out by hand as the UI
// compiler would emit it (shared by demo_font_quality and
// demo_font_quality_small, which differ in their compiled fonts). Its items,
// one per line, children indented under their parent; "centred
// horizontally" is x = (root width + 1) / 2 − half the item's width:
//
//   Rectangle root — colour #41cd52, the screen's default application size;
//                    own fonts lowQualityFont (DejaVu Sans 30 px, 1 bit per pixel, compiled)
//                    and highQualityFont (DejaVu Sans 60 px, 8 bits per pixel, compiled)
//     Text lowQualityText "VeryLow 123" — lowQualityFont, centred horizontally, at the top
//     Text "13:59" — highQualityFont, centred horizontally and vertically
//     Text — the text of lowQualityText in highQualityFont, centred horizontally,
//            y = root height − its height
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
