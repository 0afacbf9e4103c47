// The font demo's component class, written out by hand as the UI compiler
// would emit it. Its items, one per line, children indented under their
// parent; the texts' font values follow the controls:
//
//   Rectangle (the root) — the screen's default application size
//     Flickable flickable — fills the root, interactive, content the size of appLayout
//       Column appLayout
//         Switch italicSwitch "Italic style"
//         Slider pixelSizeSlider — from 24 to 100
//         Text "Hello world" — pixel size from the slider, italic while italicSwitch is on
//         Text "from Ke." — pixel size from the slider, family "Roboto Italic" while
//                           italicSwitch is on, else "Roboto"
//         Switch lightSwitch "Extra light style"
//         Text lightText "Hello again world" — pixel size from the slider, weight light while
//                                              lightSwitch is on, else normal
//         Text "from Ke." — the font of lightText
//         Switch qualitySwitch "High quality" — checked
//         Text qualityText "Variable glyph quality" — pixel size from the slider, glyph quality 8
//                                                     while qualitySwitch is on, else 1
#pragma once

#include "runtime/controls/styledefault_slider.h"
#include "runtime/controls/styledefault_switch.h"
#include "runtime/core/binding.h"
#include "runtime/core/stringvalue.h"
#include "runtime/items/flickable.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/fontconfig.h"
#include "runtime/text/textitem.h"

class font_bindings : public Oru::Private::Items::Rectangle
{
public:
    using FontConfig = Oru::Private::FontConfig;
    using FontPointer = Oru::Private::FontPointer;
    using String = Oru::Private::String;

    font_bindings();
    ~font_bindings() override;

    class flickable_Flickable : public Oru::Private::Items::Flickable
    {
    public:
        ~flickable_Flickable() override {}
    };
    class appLayout_Column : public Oru::Private::Items::Column
    {
    public:
        ~appLayout_Column() override {}
    };
    class italicSwitch_Switch : public Lumira::Controls::StyleDefault::Switch
    {
    public:
        ~italicSwitch_Switch() override {}
    };
    class pixelSizeSlider_Slider : public Lumira::Controls::StyleDefault::Slider
    {
    public:
        ~pixelSizeSlider_Slider() override {}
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
    class lightSwitch_Switch : public Lumira::Controls::StyleDefault::Switch
    {
    public:
        ~lightSwitch_Switch() override {}
    };
    class lightText_Text : public Oru::Private::Items::Text
    {
    public:
        ~lightText_Text() override {}
    };
    class text__3_Text : public Oru::Private::Items::Text
    {
    public:
        ~text__3_Text() override {}
    };
    class qualitySwitch_Switch : public Lumira::Controls::StyleDefault::Switch
    {
    public:
        ~qualitySwitch_Switch() override {}
    };
    class qualityText_Text : public Oru::Private::Items::Text
    {
    public:
        ~qualityText_Text() override {}
    };

    flickable_Flickable flickable;
    appLayout_Column appLayout;
    italicSwitch_Switch italicSwitch;
    pixelSizeSlider_Slider pixelSizeSlider;
    text__Text text_;
    text__2_Text text__2;
    lightSwitch_Switch lightSwitch;
    lightText_Text lightText;
    text__3_Text text__3;
    qualitySwitch_Switch qualitySwitch;
    qualityText_Text qualityText;

    // The font groups of text_, text__2, lightText (shared by text__3) and
    // qualityText.
    FontConfig font;
    FontConfig font_2;
    FontConfig font_3;
    FontConfig font_4;

    // The slider's value is a double; a font size is its integer part.
    static int sliderPixels(font_bindings *scope) { return static_cast<int>(scope->pixelSizeSlider.value.value()); }

    struct flickable_width_anchor_bindingFunctor {
        int operator()(font_bindings *scope) const { return scope->width.value(); }
    };
    struct flickable_height_anchor_bindingFunctor {
        int operator()(font_bindings *scope) const { return scope->height.value(); }
    };
    struct flickable_contentWidth_bindingFunctor {
        int operator()(font_bindings *scope) const { return scope->appLayout.width.value(); }
    };
    struct flickable_contentHeight_bindingFunctor {
        int operator()(font_bindings *scope) const { return scope->appLayout.height.value(); }
    };
    struct font_pixelSize_bindingFunctor {
        int operator()(font_bindings *scope) const { return sliderPixels(scope); }
    };
    struct font_italic_bindingFunctor {
        bool operator()(font_bindings *scope) const { return scope->italicSwitch.checked.value(); }
    };
    struct font_pixelSize_binding_2Functor {
        int operator()(font_bindings *scope) const { return sliderPixels(scope); }
    };
    struct font_family_bindingFunctor {
        String operator()(font_bindings *scope) const
        {
            return scope->italicSwitch.checked.value() ? String("Roboto Italic") : String("Roboto");
        }
    };
    struct font_weight_bindingFunctor {
        int operator()(font_bindings *scope) const { return scope->lightSwitch.checked.value() ? 300 : 400; }
    };
    struct font_pixelSize_binding_3Functor {
        int operator()(font_bindings *scope) const { return sliderPixels(scope); }
    };
    struct font_font_bindingFunctor {
        FontPointer operator()(font_bindings *scope) const { return scope->lightText.font.value(); }
    };
    // A font built in the binding: it writes its configuration's two
    // properties and yields that configuration.
    struct font_font_binding_2Functor {
        FontPointer operator()(font_bindings *scope) const
        {
            scope->font_4.pixelSize.setValue(sliderPixels(scope));
            scope->font_4.quality.setValue(scope->qualitySwitch.checked.value() ? 8 : 1);
            return FontPointer::fromConfig(&scope->font_4);
        }
    };

    Oru::Private::Binding<flickable_width_anchor_bindingFunctor, 1> flickable_width_anchor_binding;
    Oru::Private::Binding<flickable_height_anchor_bindingFunctor, 1> flickable_height_anchor_binding;
    Oru::Private::Binding<flickable_contentWidth_bindingFunctor, 1> flickable_contentWidth_binding;
    Oru::Private::Binding<flickable_contentHeight_bindingFunctor, 1> flickable_contentHeight_binding;
    Oru::Private::Binding<font_pixelSize_bindingFunctor, 1> font_pixelSize_binding;
    Oru::Private::Binding<font_italic_bindingFunctor, 1> font_italic_binding;
    Oru::Private::Binding<font_pixelSize_binding_2Functor, 1> font_pixelSize_binding_2;
    Oru::Private::Binding<font_family_bindingFunctor, 1> font_family_binding;
    Oru::Private::Binding<font_weight_bindingFunctor, 1> font_weight_binding;
    Oru::Private::Binding<font_pixelSize_binding_3Functor, 1> font_pixelSize_binding_3;
    Oru::Private::Binding<font_font_bindingFunctor, 1> font_font_binding;
    Oru::Private::Binding<font_font_binding_2Functor, 2> font_font_binding_2;
};
