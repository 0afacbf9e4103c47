// The root of the translation demo, written out by hand as the UI compiler
// would emit it. Its items, one per line, children indented under their
// parent; "the language" is the image's current UI language:
//
//   Rectangle translation (the root) — own values textMaxWidth = 0.2 × width, textElide 3 (none),
//                                      textBackground transparent, fonts defaultFont, arabicFont,
//                                      japaneseFont and thaiFont, bool languageCycling; once the
//                                      root is complete languageCycling is true exactly when no UI
//                                      language is set. getFont() gives japaneseFont for ja_JP,
//                                      arabicFont for ar_SA, thaiFont for th_TH, else defaultFont
//     Column — x = root width − its width − 20 (against the right edge), y 33, spacing −10, z 1
//       CheckBox doElide "Elide text" — a click sets textElide to 1 when checked, else 3
//       CheckBox doBackground "Show text bounds" — a click sets textBackground to pink when
//                                                 checked, else transparent
//     Column — spacing 14
//       Text "  Current language: " + the language's name — top padding 8
//       Row — spacing 30
//         Item
//         Image image — the language's flag; horizontalScreen while root height < root width;
//                       0.25 × the root's width and height on a horizontal screen, else
//                       a third of its width and 0.125 × its height
//       Row — spacing 30
//         Item
//         Column
//           Text staticTextItemsTitle "StaticText items"
//           Rectangle rectangle — width textMaxWidth, height staticTextColumn's, colour
//                                 textBackground; x against the column's right edge for ar_SA
//                                 when FontConfiguration supports right-to-left, else 0
//             Column staticTextColumn
//               StaticText (four) — width textMaxWidth; the colour names translated ("orange", ...)
//         Column
//           Text "Text items"
//           Rectangle — width textMaxWidth, height textColumn's, colour textBackground
//             Column textColumn
//               Text (four) — the colour names translated ("orange", ...), elide textElide,
//                             font getFont(), width textMaxWidth
//     MouseArea — at 0, 0, the root's width and height; a click moves to the next language
//                 while languageCycling
//
// The six-language builds swap the StaticTexts' records when the language
// changes; the one-language build (DEMO_TRANSLATION_ONE_LANGUAGE) gives each
// its Latvian record once.
#pragma once

#include "demos/runtime-additions/button_templates.h"
#include "demos/runtime-additions/mousearea.h"
#include "demos/runtime-additions/statictext.h"
#include "demos/runtime-additions/styledefault_buttons.h"
#include "runtime/core/binding.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/componentattached.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/stringvalue.h"
#include "runtime/images/sharedimage.h"
#include "runtime/items/image.h"
#include "runtime/items/item.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/fontconfig.h"
#include "runtime/text/textitem.h"

namespace translation {

class translation : public Oru::Private::Items::Rectangle
{
public:
    using Rgba32 = Oru::PlatformInterface::Rgba32;
    using String = Oru::Private::String;
    using FontPointer = Oru::Private::FontPointer;

    translation();
    ~translation() override;

    // Own properties.
    Oru::Property<int> textMaxWidth;
    Oru::Property<int> textElide{3};
    Oru::Property<Rgba32> textBackground{Rgba32(0x00000000u)};
    Oru::Property<FontPointer> defaultFont;
    Oru::Property<FontPointer> arabicFont;
    Oru::Property<FontPointer> japaneseFont;
    Oru::Property<FontPointer> thaiFont;
    Oru::Property<bool> languageCycling{true};

    // The font of the current language's texts.
    FontPointer getFont() const;

    class column_Column : public Oru::Private::Items::Column
    {
    public:
        ~column_Column() override {}
        // z lives in the extra properties.
        ExtraStorage_itemExtraProperties<column_Column> extraStorage{this};
    };
    class doElide_CheckBox : public Lumira::Controls::StyleDefault::CheckBox
    {
    public:
        ~doElide_CheckBox() override {}
    };
    class doBackground_CheckBox : public Lumira::Controls::StyleDefault::CheckBox
    {
    public:
        ~doBackground_CheckBox() override {}
    };
    class image_Image : public Oru::Private::Items::Image
    {
    public:
        ~image_Image() override {}
        Oru::Property<bool> horizontalScreen;
    };

    column_Column column;
    doElide_CheckBox doElide;
    doBackground_CheckBox doBackground;
    Oru::Private::Items::Column column_2;
    Oru::Private::Items::Text text__;
    Oru::Private::Items::Row row;
    Oru::Private::Items::Item item__;
    image_Image image;
    Oru::Private::Items::Row row_2;
    Oru::Private::Items::Item item__2;
    Oru::Private::Items::Column column_3;
    Oru::Private::Items::Text staticTextItemsTitle;
    Oru::Private::Items::Rectangle rectangle;
    Oru::Private::Items::Column staticTextColumn;
    Oru::Private::Items::StaticText statictext;
    Oru::Private::Items::StaticText statictext_2;
    Oru::Private::Items::StaticText statictext_3;
    Oru::Private::Items::StaticText statictext_4;
    Oru::Private::Items::Column column_4;
    Oru::Private::Items::Text text__2;
    Oru::Private::Items::Rectangle rectangle_2;
    Oru::Private::Items::Column textColumn;
    Oru::Private::Items::Text text__3;
    Oru::Private::Items::Text text__4;
    Oru::Private::Items::Text text__5;
    Oru::Private::Items::Text text__6;
    Oru::Private::Items::MouseArea mousearea;

    // The four StaticTexts and the four translated Texts, in order.
    Oru::Private::Items::StaticText *staticTexts[4] = {&statictext, &statictext_2, &statictext_3, &statictext_4};
    Oru::Private::Items::Text *texts[4] = {&text__3, &text__4, &text__5, &text__6};

    struct textMaxWidth_bindingFunctor {
        int operator()(translation *scope) const;
    };
    struct column_x_bindingFunctor {
        int operator()(translation *scope) const;
    };
    struct text___text_bindingFunctor {
        String operator()(translation *scope) const;
    };
    struct image_source_bindingFunctor {
        Oru::SharedImage operator()(translation *scope) const;
    };
    struct image_horizontalScreen_bindingFunctor {
        bool operator()(translation *scope) const;
    };
    struct image_width_bindingFunctor {
        int operator()(translation *scope) const;
    };
    struct image_height_bindingFunctor {
        int operator()(translation *scope) const;
    };
    struct textMaxWidth_user_bindingFunctor {
        int operator()(translation *scope) const;
    };
    struct rectangle_x_bindingFunctor {
        int operator()(translation *scope) const;
    };
    struct rectangle_height_bindingFunctor {
        int operator()(translation *scope) const;
    };
    struct rectangle_2_height_bindingFunctor {
        int operator()(translation *scope) const;
    };
    struct textBackground_bindingFunctor {
        Rgba32 operator()(translation *scope) const;
    };
    template <int Row>
    struct text_text_bindingFunctor {
        String operator()(translation *scope) const;
    };
    struct textElide_bindingFunctor {
        Oru::Private::Items::Text::Elide operator()(translation *scope) const;
    };
    struct getFont_bindingFunctor {
        FontPointer operator()(translation *scope) const;
    };
    struct mousearea_width_bindingFunctor {
        int operator()(translation *scope) const;
    };
    struct mousearea_height_bindingFunctor {
        int operator()(translation *scope) const;
    };

    Oru::Private::Binding<textMaxWidth_bindingFunctor, 1> textMaxWidth_binding;
    Oru::Private::Binding<column_x_bindingFunctor, 2> column_x_binding;
    Oru::Private::Binding<text___text_bindingFunctor, 1> text___text_binding;
    Oru::Private::Binding<image_source_bindingFunctor, 1> image_source_binding;
    Oru::Private::Binding<image_horizontalScreen_bindingFunctor, 2> image_horizontalScreen_binding;
    Oru::Private::Binding<image_width_bindingFunctor, 2> image_width_binding;
    Oru::Private::Binding<image_height_bindingFunctor, 2> image_height_binding;
    Oru::Private::Binding<rectangle_x_bindingFunctor, 4> rectangle_x_binding;
    Oru::Private::Binding<textMaxWidth_user_bindingFunctor, 1> rectangle_width_binding;
    Oru::Private::Binding<rectangle_height_bindingFunctor, 1> rectangle_height_binding;
    Oru::Private::Binding<textBackground_bindingFunctor, 1> rectangle_color_binding;
    Oru::Private::Binding<textMaxWidth_user_bindingFunctor, 1> statictext_width_binding;
    Oru::Private::Binding<textMaxWidth_user_bindingFunctor, 1> statictext_2_width_binding;
    Oru::Private::Binding<textMaxWidth_user_bindingFunctor, 1> statictext_3_width_binding;
    Oru::Private::Binding<textMaxWidth_user_bindingFunctor, 1> statictext_4_width_binding;
    Oru::Private::Binding<textMaxWidth_user_bindingFunctor, 1> rectangle_2_width_binding;
    Oru::Private::Binding<rectangle_2_height_bindingFunctor, 1> rectangle_2_height_binding;
    Oru::Private::Binding<textBackground_bindingFunctor, 1> rectangle_2_color_binding;
    Oru::Private::Binding<text_text_bindingFunctor<0>, 1> text__3_text_binding;
    Oru::Private::Binding<text_text_bindingFunctor<1>, 1> text__4_text_binding;
    Oru::Private::Binding<text_text_bindingFunctor<2>, 1> text__5_text_binding;
    Oru::Private::Binding<text_text_bindingFunctor<3>, 1> text__6_text_binding;
    Oru::Private::Binding<textElide_bindingFunctor, 1> text__3_elide_binding;
    Oru::Private::Binding<textElide_bindingFunctor, 1> text__4_elide_binding;
    Oru::Private::Binding<textElide_bindingFunctor, 1> text__5_elide_binding;
    Oru::Private::Binding<textElide_bindingFunctor, 1> text__6_elide_binding;
    Oru::Private::Binding<getFont_bindingFunctor, 2> text__3_font_binding;
    Oru::Private::Binding<getFont_bindingFunctor, 2> text__4_font_binding;
    Oru::Private::Binding<getFont_bindingFunctor, 2> text__5_font_binding;
    Oru::Private::Binding<getFont_bindingFunctor, 2> text__6_font_binding;
    Oru::Private::Binding<textMaxWidth_user_bindingFunctor, 1> text__3_width_binding;
    Oru::Private::Binding<textMaxWidth_user_bindingFunctor, 1> text__4_width_binding;
    Oru::Private::Binding<textMaxWidth_user_bindingFunctor, 1> text__5_width_binding;
    Oru::Private::Binding<textMaxWidth_user_bindingFunctor, 1> text__6_width_binding;
    Oru::Private::Binding<mousearea_width_bindingFunctor, 1> mousearea_width_binding;
    Oru::Private::Binding<mousearea_height_bindingFunctor, 1> mousearea_height_binding;

    static void doElide_onClicked_binding_slot(translation *scope);
    static void doBackground_onClicked_binding_slot(translation *scope);
    static void mousearea_onClicked_binding_slot(translation *scope, Oru::Private::Builtins::MouseEvent *mouse);
    static void ComponentAttachedType_node_onCompleted_binding_slot(translation *scope);
    Oru::Private::Slot<translation, void()> doElide_onClicked_slot;
    Oru::Private::Slot<translation, void()> doBackground_onClicked_slot;
    Oru::Private::Slot<translation, void(Oru::Private::Builtins::MouseEvent *)> mousearea_onClicked_slot;
    Oru::Private::ComponentAttachedType ComponentAttachedType_node;
    Oru::Private::Slot<translation, void()> ComponentAttachedType_node_onCompleted_slot;

#if !defined(DEMO_TRANSLATION_ONE_LANGUAGE)
    // Gives each StaticText its record in the current language and repaints it.
    struct RetranslateStaticTexts {
        void operator()(translation *scope) const;
    };
    Oru::Private::DirtyEvent<RetranslateStaticTexts, 1> retranslateStaticTextsEvent;
#endif
};

// The language after `language` in the demo's cycle: nb_NO, lv_LV, ja_JP,
// ar_SA, th_TH, then the source; anything else starts it at nb_NO.
const char *nextLanguage(const Oru::Private::String &language);

} // namespace translation
