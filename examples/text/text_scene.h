// The text example's scene, written out by hand as the UI compiler would
// emit it. Its items, one per line, children indented under their parent:
//
//   Item (the root) — 320 × 240
//     FontConfig small — family "DejaVu Sans", pixel size 14
//     FontConfig stepped — family "DejaVu Sans", weight 700, pixel size 12
//     Rectangle background — at 0, 0, 320 × 240, colour #ffffff
//     Rectangle boxes (three) — at x 8, 112 and 216, y 8, 96 × 32, colour #dde4ee
//     Text "Left" — over the first box, font small, left padding 6, vertically centred
//     Text "Centre" — over the second box, font small, centred horizontally, padding 4
//     Text "Right" — over the third box, font small, right-aligned with right padding 6,
//                    at the bottom with bottom padding 3
//     Rectangle paragraphBox — at 8, 48, 304 × 70, colour #f4efe0
//     Text paragraph — at 8, 48, width 304, font small, wrapped at words, padding 4
//     Text elided (three, i = 0, 1, 2) — at 8, 126 + 22 × i, width 150, font small,
//                                        elided at the left, right and middle
//     Text sized "Size" — at 170, 126, font stepped, colour #b03020
//     Text arabic — at 8, 194, width 304, font small, the Arabic for "hello, world"
//     Text accents — at 8, 216, font small, "Accents: " and e, a, o, n and A with combining marks
//     Timer stepTimer — every 250 ms, repeating, running; each tick makes stepped 4 px larger
//
// Built with TEXT_EXAMPLE_COMPILED_FONTS the fonts are compiled tables (a
// font configuration would draw nothing there): the timer steps through
// compiled bold sizes and the Arabic line is a StaticText shaped at build
// time.
#pragma once

#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/timer.h"
#include "runtime/items/item.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/fontconfig.h"
#include "runtime/text/textitem.h"

#ifdef TEXT_EXAMPLE_COMPILED_FONTS
#include "demos/runtime-additions/statictext.h"
#include "text_compiled_fonts.h"
#endif

class text_example : public Oru::Private::Items::Item
{
public:
    using Rgba32 = Oru::PlatformInterface::Rgba32;
    using Text = Oru::Private::Items::Text;
    using Rectangle = Oru::Private::Items::Rectangle;
    using FontPointer = Oru::Private::FontPointer;

    text_example();
    ~text_example() override {}

    Oru::Private::FontConfig small;
    Oru::Private::FontConfig stepped;
    Rectangle background;
    Rectangle boxes[3];
    Text aligned[3];
    Rectangle paragraphBox;
    Text paragraph;
    Text elided[3];
    Text sized;
#ifdef TEXT_EXAMPLE_COMPILED_FONTS
    Oru::Private::Items::StaticText arabic;
    int sizeStep = 0;
#else
    Text arabic;
#endif
    Text accents;
    Oru::Private::Items::Timer stepTimer;

    static void stepTimer_onTriggered_slot(text_example *scope)
    {
#ifdef TEXT_EXAMPLE_COMPILED_FONTS
        scope->sized.font.setValue(TextExampleCompiledFonts::stepped(++scope->sizeStep));
#else
        scope->stepped.pixelSize.setValue(scope->stepped.pixelSize.value() + 4);
#endif
    }
    Oru::Private::Slot<text_example, void()> stepTimer_slot;

private:
    FontPointer smallFont()
    {
#ifdef TEXT_EXAMPLE_COMPILED_FONTS
        return TextExampleCompiledFonts::small();
#else
        return FontPointer::fromConfig(&small);
#endif
    }

    static void place(Oru::Private::Items::ItemBase &item, int x, int y, int w, int h)
    {
        item.x.setValue(x);
        item.y.setValue(y);
        if (w >= 0)
            item.width.setValue(w);
        if (h >= 0)
            item.height.setValue(h);
    }
};

inline text_example::text_example() : stepTimer_slot(this, &text_example::stepTimer_onTriggered_slot)
{
    using Oru::Private::Items::ItemBase;
    using Oru::Private::String;

    width.setValue(320);
    height.setValue(240);
    small.family.setValue(String("DejaVu Sans"));
    small.pixelSize.setValue(14);
    stepped.family.setValue(String("DejaVu Sans"));
    stepped.weight.setValue(700);
    stepped.pixelSize.setValue(12);

    ItemBase::appendChild(this, &background);
    place(background, 0, 0, 320, 240);
    background.color.setValue(Rgba32(0xFFFFFFFFu));

    const char *labels[3] = {"Left", "Centre", "Right"};
    for (int i = 0; i < 3; ++i) {
        ItemBase::appendChild(this, &boxes[i]);
        place(boxes[i], 8 + 104 * i, 8, 96, 32);
        boxes[i].color.setValue(Rgba32(0xFFDDE4EEu));
        ItemBase::appendChild(this, &aligned[i]);
        place(aligned[i], 8 + 104 * i, 8, 96, 32);
        aligned[i].font.setValue(smallFont());
        aligned[i].text.setValue(String(labels[i]));
    }
    aligned[0].leftPadding.setValue(6);
    aligned[0].verticalAlignment.setValue(Text::AlignVCenter);
    aligned[1].horizontalAlignment.setValue(Text::AlignHCenter);
    aligned[1].padding.setValue(4);
    aligned[2].horizontalAlignment.setValue(Text::AlignRight);
    aligned[2].rightPadding.setValue(6);
    aligned[2].verticalAlignment.setValue(Text::AlignBottom);
    aligned[2].bottomPadding.setValue(3);

    ItemBase::appendChild(this, &paragraphBox);
    place(paragraphBox, 8, 48, 304, 70);
    paragraphBox.color.setValue(Rgba32(0xFFF4EFE0u));
    ItemBase::appendChild(this, &paragraph);
    place(paragraph, 8, 48, 304, -1);
    paragraph.font.setValue(smallFont());
    paragraph.wrapMode.setValue(Text::WordWrap);
    paragraph.padding.setValue(4);
    paragraph.text.setValue(String("A wrapped paragraph: its words break at spaces so that each line stays "
                                   "in the box."));

    for (int i = 0; i < 3; ++i) {
        ItemBase::appendChild(this, &elided[i]);
        place(elided[i], 8, 126 + 22 * i, 150, -1);
        elided[i].font.setValue(smallFont());
        elided[i].elide.setValue(static_cast<Text::Elide>(i));
        elided[i].text.setValue(String("Elided: the start, the middle or the end goes"));
    }

    ItemBase::appendChild(this, &sized);
    place(sized, 170, 126, -1, -1);
#ifdef TEXT_EXAMPLE_COMPILED_FONTS
    sized.font.setValue(TextExampleCompiledFonts::stepped(0));
#else
    sized.font.setValue(FontPointer::fromConfig(&stepped));
#endif
    sized.color.setValue(Rgba32(0xFFB03020u));
    sized.text.setValue(String("Size"));

    // Right to left: laid out by the kit's shaper, aligned right by its
    // direction.
    ItemBase::appendChild(this, &arabic);
    place(arabic, 8, 194, 304, -1);
#ifdef TEXT_EXAMPLE_COMPILED_FONTS
    arabic.setStaticTextItem(&TextExampleCompiledFonts::arabic());
#else
    arabic.font.setValue(smallFont());
    arabic.text.setValue(String("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"));
#endif
    ItemBase::appendChild(this, &accents);
    place(accents, 8, 216, -1, -1);
    accents.font.setValue(smallFont());
    accents.text.setValue(String("Accents: e\u0301 a\u0300 o\u0308 n\u0303 A\u030A"));

    stepTimer.triggered.connect(stepTimer_slot);
    stepTimer.setParentObject(this);
    stepTimer.interval.setValue(250);
    stepTimer.repeat.setValue(true);
    stepTimer.running.setValue(true);
}
