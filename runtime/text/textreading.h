// Reading a text value as characters for the layout. Invalid UTF-8 reads as
// U+FFFD instead of halting: texts may come from outside the image.
#pragma once

#include "runtime/core/stringvalue.h"

namespace Oru::Private {

// The character at position (a StringIterator position: bytes of UTF-8
// kinds, characters otherwise); position moves past it. Call only while
// position < text.lengthField().
char32_t readTextCharacter(const String &text, unsigned &position);
// The number of characters readTextCharacter finds.
int textCharacterCount(const String &text);

} // namespace Oru::Private
