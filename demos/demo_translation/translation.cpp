/*
 * Builds the demo's item tree, binds its properties and reacts to clicks. The central shared state
 * is GlobalKeObject::uiLanguage: the language name, flag, fonts and right-to-left offset are
 * computed from it by bindings. A click on the mouse area writes the next code into it, provided
 * languageCycling was left true when the root completed. The StaticTexts have no text binding;
 * RetranslateStaticTexts hands them records, first from the constructor and later through an event
 * on translationIndex(). The check boxes write textElide and textBackground, which other bindings
 * read.
 */
#include "demos/demo_translation/translation.h"

#include "demos/demo_translation/fontconfiguration.h"
#include "demos/demo_translation/translation_flags.h"
#include "demos/demo_translation/translation_fonts.h"
#include "runtime/core/globalkeobject.h"
#include "translation_tables.h"

namespace translation {

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::Builtins::GlobalKeObject;
using Oru::Private::Items::ItemBase;
using Oru::Private::Items::Text;
using String = Oru::Private::String;

namespace {

bool languageIs(const String &language, const char *code)
{
    return language == String(code);
}

// Ties a language code to what the screen shows for it. A new language needs at least a row here,
// a step in nextLanguage's Cycle and a Flag with its path; getFont() needs a branch only if the
// default font does not serve.
struct LanguageEntry {
    const char *code;
    const char *name;
    Flag flag;
};

// Tested in this order; anything else is the source language.
const LanguageEntry Languages[] = {
    {"lv_LV", "Latviešu", LatviaFlag},      {"nb_NO", "Norsk", NorwayFlag}, {"ja_JP", "日本語", JapanFlag},
    {"ar_SA", " العربية", SaudiArabiaFlag}, {"th_TH", "ไทย", ThaiFlag},
};
// Stands in when no row of Languages matches, so its code is never compared. An unlisted code such
// as fr_FR also shows as English (US).
const LanguageEntry SourceLanguage = {"", "English (US)", UsaFlag};

// The result refers to a constant of static lifetime, so callers can read a field straight from
// it. There is no failure value to check for.
const LanguageEntry &languageEntry(const String &language)
{
    for (const LanguageEntry &entry : Languages)
        if (languageIs(language, entry.code))
            return entry;
    return SourceLanguage;
}

} // namespace

// Works from the code passed in and keeps no position of its own, so it carries on from a language
// set elsewhere. The result points to a string literal and must not be freed.
const char *nextLanguage(const String &language)
{
    // Each pair is a language and its successor. The source language heads no pair, so it reaches
    // the return below the loop, which closes the cycle of six: th_TH gives the source, the source
    // gives nb_NO.
    static const char *const Cycle[][2] = {
        {"nb_NO", "lv_LV"}, {"lv_LV", "ja_JP"}, {"ja_JP", "ar_SA"}, {"ar_SA", "th_TH"}, {"th_TH", ""},
    };
    for (const auto &step : Cycle)
        if (languageIs(language, step[0]))
            return step[1];
    return "nb_NO";
}

// The initialiser list gives each binding the function that evaluates it with this object as
// scope; the body installs the bindings and builds the tree. A new binding needs both steps. Each
// bound property has its own binding object even where the functor is shared: ten widths use
// textMaxWidth_user_bindingFunctor through ten bindings.
translation::translation()
    : textMaxWidth_binding(&handleInternalCallWithScopeObject<int, translation, &translation::textMaxWidth_binding>),
      column_x_binding(&handleInternalCallWithScopeObject<int, translation, &translation::column_x_binding>),
      text___text_binding(&handleInternalCallWithScopeObject<String, translation, &translation::text___text_binding>),
      image_source_binding(
          &handleInternalCallWithScopeObject<Oru::SharedImage, translation, &translation::image_source_binding>),
      image_horizontalScreen_binding(
          &handleInternalCallWithScopeObject<bool, translation, &translation::image_horizontalScreen_binding>),
      image_width_binding(&handleInternalCallWithScopeObject<int, translation, &translation::image_width_binding>),
      image_height_binding(&handleInternalCallWithScopeObject<int, translation, &translation::image_height_binding>),
      rectangle_x_binding(&handleInternalCallWithScopeObject<int, translation, &translation::rectangle_x_binding>),
      rectangle_width_binding(
          &handleInternalCallWithScopeObject<int, translation, &translation::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, translation, &translation::rectangle_height_binding>),
      rectangle_color_binding(
          &handleInternalCallWithScopeObject<Rgba32, translation, &translation::rectangle_color_binding>),
      statictext_width_binding(
          &handleInternalCallWithScopeObject<int, translation, &translation::statictext_width_binding>),
      statictext_2_width_binding(
          &handleInternalCallWithScopeObject<int, translation, &translation::statictext_2_width_binding>),
      statictext_3_width_binding(
          &handleInternalCallWithScopeObject<int, translation, &translation::statictext_3_width_binding>),
      statictext_4_width_binding(
          &handleInternalCallWithScopeObject<int, translation, &translation::statictext_4_width_binding>),
      rectangle_2_width_binding(
          &handleInternalCallWithScopeObject<int, translation, &translation::rectangle_2_width_binding>),
      rectangle_2_height_binding(
          &handleInternalCallWithScopeObject<int, translation, &translation::rectangle_2_height_binding>),
      rectangle_2_color_binding(
          &handleInternalCallWithScopeObject<Rgba32, translation, &translation::rectangle_2_color_binding>),
      text__3_text_binding(&handleInternalCallWithScopeObject<String, translation, &translation::text__3_text_binding>),
      text__4_text_binding(&handleInternalCallWithScopeObject<String, translation, &translation::text__4_text_binding>),
      text__5_text_binding(&handleInternalCallWithScopeObject<String, translation, &translation::text__5_text_binding>),
      text__6_text_binding(&handleInternalCallWithScopeObject<String, translation, &translation::text__6_text_binding>),
      text__3_elide_binding(
          &handleInternalCallWithScopeObject<Text::Elide, translation, &translation::text__3_elide_binding>),
      text__4_elide_binding(
          &handleInternalCallWithScopeObject<Text::Elide, translation, &translation::text__4_elide_binding>),
      text__5_elide_binding(
          &handleInternalCallWithScopeObject<Text::Elide, translation, &translation::text__5_elide_binding>),
      text__6_elide_binding(
          &handleInternalCallWithScopeObject<Text::Elide, translation, &translation::text__6_elide_binding>),
      text__3_font_binding(
          &handleInternalCallWithScopeObject<FontPointer, translation, &translation::text__3_font_binding>),
      text__4_font_binding(
          &handleInternalCallWithScopeObject<FontPointer, translation, &translation::text__4_font_binding>),
      text__5_font_binding(
          &handleInternalCallWithScopeObject<FontPointer, translation, &translation::text__5_font_binding>),
      text__6_font_binding(
          &handleInternalCallWithScopeObject<FontPointer, translation, &translation::text__6_font_binding>),
      text__3_width_binding(&handleInternalCallWithScopeObject<int, translation, &translation::text__3_width_binding>),
      text__4_width_binding(&handleInternalCallWithScopeObject<int, translation, &translation::text__4_width_binding>),
      text__5_width_binding(&handleInternalCallWithScopeObject<int, translation, &translation::text__5_width_binding>),
      text__6_width_binding(&handleInternalCallWithScopeObject<int, translation, &translation::text__6_width_binding>),
      mousearea_width_binding(
          &handleInternalCallWithScopeObject<int, translation, &translation::mousearea_width_binding>),
      mousearea_height_binding(
          &handleInternalCallWithScopeObject<int, translation, &translation::mousearea_height_binding>),
      doElide_onClicked_slot(this, &translation::doElide_onClicked_binding_slot),
      doBackground_onClicked_slot(this, &translation::doBackground_onClicked_binding_slot),
      mousearea_onClicked_slot(this, &translation::mousearea_onClicked_binding_slot),
      ComponentAttachedType_node_onCompleted_slot(this,
                                                  &translation::ComponentAttachedType_node_onCompleted_binding_slot)
#if !defined(DEMO_TRANSLATION_ONE_LANGUAGE)
      ,
      retranslateStaticTextsEvent(this, &translationIndex())
#endif
{
    // This handler decides languageCycling, which would otherwise keep its initial true whatever
    // the starting language.
    ComponentAttachedType_node.completed.connect(ComponentAttachedType_node_onCompleted_slot);
    doElide.clicked.connect(doElide_onClicked_slot);
    doBackground.clicked.connect(doBackground_onClicked_slot);
    mousearea.clicked.connect(mousearea_onClicked_slot);

    textMaxWidth.setBindingImpl(&textMaxWidth_binding);
    // The four fonts are stored up front as plain values; a language change only alters which one
    // getFont() picks.
    defaultFont.setValue(TranslationFonts::defaultFont());
    arabicFont.setValue(TranslationFonts::arabicFont());
    japaneseFont.setValue(TranslationFonts::japaneseFont());
    thaiFont.setValue(TranslationFonts::thaiFont());

    // A Row or Column places its children in the order they are appended, so the order of these
    // calls is also the layout order.
    ItemBase::appendChild(this, &column);
    column.x.setBindingImpl(&column_x_binding);
    column.y.setValue(33);
    // Negative spacing pulls the second box up: if the first is 50 high, the second starts at 40.
    column.spacing.setValue(-10);
    // The mouse area is appended later and covers the whole root, so without a higher z it would
    // lie over the check boxes and take their clicks.
    column.extras()->z.setValue(1);
    ItemBase::appendChild(&column, &doElide);
    doElide.text.setValue(String("Elide text"));
    // Both boxes start unchecked to agree with the initial textElide of 3 and the transparent
    // textBackground. Their handlers run on clicks, so a different start here would not be carried
    // over.
    doElide.checked.setValue(false);
    ItemBase::appendChild(&column, &doBackground);
    doBackground.text.setValue(String("Show text bounds"));
    doBackground.checked.setValue(false);

    ItemBase::appendChild(this, &column_2);
    column_2.spacing.setValue(14);
    ItemBase::appendChild(&column_2, &text__);
    text__.topPadding.setValue(8);
    text__.text.setBindingImpl(&text___text_binding);

    ItemBase::appendChild(&column_2, &row);
    row.spacing.setValue(30);
    ItemBase::appendChild(&row, &item__);
    ItemBase::appendChild(&row, &image);
    image.source.setBindingImpl(&image_source_binding);
    // The width and height bindings both read this flag, so the two sizes change factors together.
    image.horizontalScreen.setBindingImpl(&image_horizontalScreen_binding);
    image.width.setBindingImpl(&image_width_binding);
    image.height.setBindingImpl(&image_height_binding);

    ItemBase::appendChild(&column_2, &row_2);
    row_2.spacing.setValue(30);
    ItemBase::appendChild(&row_2, &item__2);
    ItemBase::appendChild(&row_2, &column_3);
    ItemBase::appendChild(&column_3, &staticTextItemsTitle);
    staticTextItemsTitle.text.setValue(String("StaticText items"));
    ItemBase::appendChild(&column_3, &rectangle);
    rectangle.x.setBindingImpl(&rectangle_x_binding);
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    // The rectangle takes its height from the column inside it, so that column's height must not
    // depend on the rectangle's, or the bindings would form a loop.
    rectangle.height.setBindingImpl(&rectangle_height_binding);
    rectangle.color.setBindingImpl(&rectangle_color_binding);
    ItemBase::appendChild(&rectangle, &staticTextColumn);
    ItemBase::appendChild(&staticTextColumn, &statictext);
    // Only the width is bound: the content is set through setStaticTextItem at the end of this
    // constructor, so textElide and getFont() are not applied to these four items.
    statictext.width.setBindingImpl(&statictext_width_binding);
    ItemBase::appendChild(&staticTextColumn, &statictext_2);
    statictext_2.width.setBindingImpl(&statictext_2_width_binding);
    ItemBase::appendChild(&staticTextColumn, &statictext_3);
    statictext_3.width.setBindingImpl(&statictext_3_width_binding);
    ItemBase::appendChild(&staticTextColumn, &statictext_4);
    statictext_4.width.setBindingImpl(&statictext_4_width_binding);

    ItemBase::appendChild(&row_2, &column_4);
    ItemBase::appendChild(&column_4, &text__2);
    text__2.text.setValue(String("Text items"));
    ItemBase::appendChild(&column_4, &rectangle_2);
    rectangle_2.width.setBindingImpl(&rectangle_2_width_binding);
    rectangle_2.height.setBindingImpl(&rectangle_2_height_binding);
    rectangle_2.color.setBindingImpl(&rectangle_2_color_binding);
    ItemBase::appendChild(&rectangle_2, &textColumn);
    ItemBase::appendChild(&textColumn, &text__3);
    // Rows 0 to 3 go to text__3 to text__6 in order.
    text__3.text.setBindingImpl(&text__3_text_binding);
    text__3.elide.setBindingImpl(&text__3_elide_binding);
    text__3.font.setBindingImpl(&text__3_font_binding);
    text__3.width.setBindingImpl(&text__3_width_binding);
    ItemBase::appendChild(&textColumn, &text__4);
    text__4.text.setBindingImpl(&text__4_text_binding);
    text__4.elide.setBindingImpl(&text__4_elide_binding);
    text__4.font.setBindingImpl(&text__4_font_binding);
    text__4.width.setBindingImpl(&text__4_width_binding);
    ItemBase::appendChild(&textColumn, &text__5);
    text__5.text.setBindingImpl(&text__5_text_binding);
    text__5.elide.setBindingImpl(&text__5_elide_binding);
    text__5.font.setBindingImpl(&text__5_font_binding);
    text__5.width.setBindingImpl(&text__5_width_binding);
    ItemBase::appendChild(&textColumn, &text__6);
    text__6.text.setBindingImpl(&text__6_text_binding);
    text__6.elide.setBindingImpl(&text__6_elide_binding);
    text__6.font.setBindingImpl(&text__6_font_binding);
    text__6.width.setBindingImpl(&text__6_width_binding);

    ItemBase::appendChild(this, &mousearea);
    mousearea.x.setValue(0);
    mousearea.y.setValue(0);
    mousearea.width.setBindingImpl(&mousearea_width_binding);
    mousearea.height.setBindingImpl(&mousearea_height_binding);

#if defined(DEMO_TRANSLATION_ONE_LANGUAGE)
    // One column: each StaticText keeps its record.
    for (int k = 0; k < 4; ++k)
        staticTexts[k]->setStaticTextItem(
            oru_601e72468b85aa9a90829de386b7f1f45f66c0df_translation_static_text_records[k]);
#else
    // Every item and binding exists: the StaticTexts show the current
    // language from the first frame.
    RetranslateStaticTexts()(this);
#endif
}

// Nothing is deleted by hand: the items, bindings and slots are members and go with the object.
translation::~translation() {}

// One evaluation reads two properties, uiLanguage and the chosen font, which matches the 2 in the
// declarations of the four font bindings.
translation::FontPointer translation::getFont() const
{
    const String &language = GlobalKeObject::uiLanguage.value();
    if (languageIs(language, "ja_JP"))
        return japaneseFont.value();
    if (languageIs(language, "ar_SA"))
        return arabicFont.value();
    if (languageIs(language, "th_TH"))
        return thaiFont.value();
    return defaultFont.value();
}

// The cast drops the fraction: a root 483 wide gives 96.6, stored as 96.
int translation::textMaxWidth_bindingFunctor::operator()(translation *scope) const
{
    return static_cast<int>(scope->width.value() * 0.2);
}

// A root 800 wide and a column 150 wide give 800 − 150 − 20 = 630. A root narrower than the column
// plus 20 gives a negative x.
int translation::column_x_bindingFunctor::operator()(translation *scope) const
{
    // Anchored to the root's right edge, margin 20.
    return scope->width.value() - scope->column.width.value() - 20;
}

// Uses a fixed prefix rather than the translation tables, so the label stays English while the
// name changes.
translation::String translation::text___text_bindingFunctor::operator()(translation *) const
{
    return String(String("  Current language: "), String(languageEntry(GlobalKeObject::uiLanguage.value()).name));
}

Oru::SharedImage translation::image_source_bindingFunctor::operator()(translation *) const
{
    return flagImage(languageEntry(GlobalKeObject::uiLanguage.value()).flag);
}

// The comparison is strict, so a square root counts as not horizontal.
bool translation::image_horizontalScreen_bindingFunctor::operator()(translation *scope) const
{
    return scope->height.value() < scope->width.value();
}

// An 800 × 480 root gives 800 × 0.25 = 200; a 480 × 800 root gives 480 / 3 = 160.
int translation::image_width_bindingFunctor::operator()(translation *scope) const
{
    return scope->image.horizontalScreen.value() ? static_cast<int>(scope->width.value() * 0.25)
                                                 : static_cast<int>(scope->width.value() / 3.0);
}

// The same two roots give 480 × 0.25 = 120 and 800 × 0.125 = 100. Each side is scaled from the
// root's own, so the item's proportions follow the root and not the picture.
int translation::image_height_bindingFunctor::operator()(translation *scope) const
{
    return scope->image.horizontalScreen.value() ? static_cast<int>(scope->height.value() * 0.25)
                                                 : static_cast<int>(scope->height.value() * 0.125);
}

int translation::textMaxWidth_user_bindingFunctor::operator()(translation *scope) const
{
    return scope->textMaxWidth.value();
}

// For ar_SA, a column_3 of 200 and a rectangle of 160 give x = 40. The longest path reads four
// properties, the 4 in this binding's declaration; the early return skips the other three.
int translation::rectangle_x_bindingFunctor::operator()(translation *scope) const
{
    // Right-to-left layouts put the Arabic column against the right edge.
    if (!fontconfiguration::FontConfiguration::instance().supportsRightToLeft.value())
        return 0;
    if (languageIs(GlobalKeObject::uiLanguage.value(), "ar_SA"))
        return scope->column_3.width.value() - scope->rectangle.width.value();
    return 0;
}

int translation::rectangle_height_bindingFunctor::operator()(translation *scope) const
{
    return scope->staticTextColumn.height.value();
}

int translation::rectangle_2_height_bindingFunctor::operator()(translation *scope) const
{
    return scope->textColumn.height.value();
}

translation::Rgba32 translation::textBackground_bindingFunctor::operator()(translation *scope) const
{
    return scope->textBackground.value();
}

// Row is fixed at compile time, so each Text gets its own functor type and no row has to be
// stored. The definition sits in this source file, so bindings that use it must be instantiated
// here, as the constructor does.
template <int Row>
translation::String translation::text_text_bindingFunctor<Row>::operator()(translation *) const
{
    return String(oru_translation(Row));
}

// The cast checks nothing, so textElide may hold only values that Text::Elide defines; the demo
// stores 1 and 3.
Text::Elide translation::textElide_bindingFunctor::operator()(translation *scope) const
{
    return static_cast<Text::Elide>(scope->textElide.value());
}

translation::FontPointer translation::getFont_bindingFunctor::operator()(translation *scope) const
{
    return scope->getFont();
}

int translation::mousearea_width_bindingFunctor::operator()(translation *scope) const
{
    return scope->width.value();
}

int translation::mousearea_height_bindingFunctor::operator()(translation *scope) const
{
    return scope->height.value();
}

// Reads the box's state instead of flipping textElide, so the two cannot drift apart.
void translation::doElide_onClicked_binding_slot(translation *scope)
{
    scope->textElide.setValue(scope->doElide.checked.value() ? 1 : 3);
}

// The top byte is alpha: 0xFF makes the pink opaque, 0x00 hides the rectangles. Both rectangles
// bind their colour to textBackground, so one click changes both columns.
void translation::doBackground_onClicked_binding_slot(translation *scope)
{
    scope->textBackground.setValue(scope->doBackground.checked.value() ? Rgba32(0xFFFFC0CBu) : Rgba32(0x00000000u));
}

// Writing uiLanguage is the handler's whole effect; the bindings that read it do the rest. The
// event is unused, so the click's position does not matter.
void translation::mousearea_onClicked_binding_slot(translation *scope, Oru::Private::Builtins::MouseEvent *)
{
    if (!scope->languageCycling.value())
        return;
    GlobalKeObject::uiLanguage.setValue(String(nextLanguage(GlobalKeObject::uiLanguage.value())));
}

// Decided at completion and not revisited by later clicks. Starting in the source language gives
// true, which still holds after the first click moves to nb_NO; starting in lv_LV gives false, and
// clicks leave the language alone. A binding on uiLanguage would instead stop the cycle after one
// click.
void translation::ComponentAttachedType_node_onCompleted_binding_slot(translation *scope)
{
    scope->languageCycling.setValue(languageIs(GlobalKeObject::uiLanguage.value(), ""));
}

#if !defined(DEMO_TRANSLATION_ONE_LANGUAGE)
void translation::RetranslateStaticTexts::operator()(translation *scope) const
{
    const int index = translationIndex().value();
    // translationStaticTextCount must not exceed four, the number of pointers in staticTexts.
    for (int k = 0; k < translationStaticTextCount; ++k) {
        // The table is flat, with one row per StaticText and one column per language. With six
        // columns, text 1 in column 2 is record 1 × 6 + 2 = 8. index must stay below
        // translationColumns, or the lookup lands in the next text's row.
        scope->staticTexts[k]->setStaticTextItem(
            oru_601e72468b85aa9a90829de386b7f1f45f66c0df_translation_translation_static_texts[k * translationColumns +
                                                                                              index]);
        scope->staticTexts[k]->update();
    }
}
#endif

} // namespace translation
