/*
 * Decodes a String one character at a time through a temporary StringIterator; counting reads the
 * whole text on each call and ends because every read moves position forward.
 */
#include "runtime/text/textreading.h"

#include "runtime/core/stringiterator.h"

namespace Oru::Private {

char32_t readTextCharacter(const String &text, unsigned &position)
{
    StringIterator it(text, position);
    const char32_t c = it.nextOrReplacement();
    position = it.position();
    return c;
}

int textCharacterCount(const String &text)
{
    int count = 0;
    for (unsigned position = 0; position < text.lengthField(); ++count)
        readTextCharacter(text, position);
    return count;
}

} // namespace Oru::Private
