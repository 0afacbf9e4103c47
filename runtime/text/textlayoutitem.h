// What the layout reads from a text item, as a plain view, so that layout
// and measuring run without items. The Text item fills it.
#pragma once

#include <cstdint>

namespace Oru::Private {

class FontEngine;
class String;

struct TextLayoutItem {
    // The item's extra flag bits the layout reads.
    enum ExtraFlags : std::uint16_t {
        FirstParagraphRightToLeft = 0x4,
        MultiLine = 0x8, // at least one line break was passed
        MixedDirections = 0x10,
        Elided = 0x20, // the last measurement elided a line
    };
    enum HAlignment : std::uint8_t { AlignLeft = 0, AlignRight = 1, AlignCenter = 2, NoLineOffset = 3 };

    const FontEngine *engine = nullptr; // null: nothing is laid out
    const String *text = nullptr;
    std::uint16_t extraFlags = 0;
    std::uint8_t elide = 3;    // 3 for an item without the property
    std::uint8_t wrapMode = 0; // 0 for an item without the property
    int width = -1;            // when set explicitly, else -1
    int height = -1;           // when set explicitly, else -1
    std::uint8_t alignmentExplicit = 0;
    std::uint8_t horizontalAlignment = AlignLeft;
    int contentWidth = 0; // pixels the lines are aligned in
};

} // namespace Oru::Private
