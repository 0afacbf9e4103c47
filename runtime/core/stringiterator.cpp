/*
 * Reads a String of any kind one code point at a time, and re-encodes those code points as UTF-8
 * bytes on request. Each read walks from the root of a concatenation to the part that holds the
 * position, decodes one character there and stores the advanced position relative to the whole
 * string. The byte reader sits on top: it fetches a code point only when no bytes of the previous
 * one are pending.
 */
#include "runtime/core/stringiterator.h"

#include "runtime/platforminterface/log.h"

namespace Oru::Private {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one UTF-8 sequence. A sequence cut off by the end of the text
// stops at the end instead of reading past it.
char32_t decodeUtf8(const char *text, unsigned end, unsigned &position, bool lenient)
{
    const unsigned char lead = static_cast<unsigned char>(text[position]);
    unsigned continuation;
    char32_t codePoint;
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        continuation = 1;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        continuation = 2;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        continuation = 3;
        codePoint = lead & 0x07;
    } else {
        if (!lenient)
            PlatformInterface::error(181, 204);
        ++position;
        return kReplacementCharacter;
    }
    // The difference counts the lead byte too, so a complete sequence needs more than continuation
    // bytes left. If the text ends in E2 82, then 2 <= 2 holds and the remainder reads as one
    // U+FFFD.
    if (end - position <= continuation) {
        position = end;
        return kReplacementCharacter;
    }
    // Each following byte adds its low six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    for (unsigned i = 1; i <= continuation; ++i)
        codePoint = codePoint << 6 | (static_cast<unsigned char>(text[position + i]) & 0x3F);
    position += 1 + continuation;
    return codePoint;
}

char hexDigit(unsigned nibble)
{
    return "0123456789abcdef"[nibble & 0xF];
}

} // namespace

char32_t StringIterator::next()
{
    return read(false);
}

char32_t StringIterator::nextOrReplacement()
{
    return read(true);
}

char32_t StringIterator::read(bool lenient)
{
    // Concatenations: descend to the part that holds the position.
    const String *leaf = m_string;
    unsigned base = 0;
    // base sums the lengths of the parts to the left of the current one. With parts of length 3
    // and 4 and position 5, the first is skipped, base becomes 3 and the second is read at 2.
    while (leaf->kind() == String::Concatenation) {
        const SharedStringPair *pair = leaf->m_storage.pair;
        if (m_position - base < pair->first.lengthField()) {
            leaf = &pair->first;
        } else {
            base += pair->first.lengthField();
            leaf = &pair->second;
        }
    }

    unsigned position = m_position - base;
    char32_t codePoint;
    switch (leaf->kind()) {
    case String::Latin1:
        codePoint = static_cast<unsigned char>(leaf->m_storage.text[position++]);
        break;
    case String::Utf8Literal:
    case String::Owned:
    case String::NamedColor:
    case String::ImageSource:
    case String::ImageHandle:
        codePoint = decodeUtf8(leaf->maybeUtf8(), leaf->lengthField(), position, lenient);
        break;
    case String::Color:
        // Digits come out highest nibble first. For eight digits the length is 9, so position 1
        // shifts by 28 and position 8 by 0.
        codePoint = position == 0 ? '#' : hexDigit(leaf->m_storage.color >> (4 * (leaf->lengthField() - position - 1)));
        ++position;
        break;
    case String::Number:
        codePoint = formattedNumberCharAt(leaf->m_storage.number, leaf->lengthField(), position++);
        break;
    default:
        PlatformInterface::error(215, 206, leaf->kind());
    }
    m_position = base + position;
    return codePoint;
}

unsigned char StringIteratorUtf8::next()
{
    if (m_pendingBytes > 0) {
        --m_pendingBytes;
        return static_cast<unsigned char>(0x80 | ((m_pending >> (6 * m_pendingBytes)) & 0x3F));
    }
    const char32_t c = m_iterator.next();
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    // The lead byte is returned now and the count says how many six-bit groups remain. U+20AC
    // gives E2 here, then 82 and AC from the branch above.
    m_pending = c;
    if (c < 0x800) {
        m_pendingBytes = 1;
        return static_cast<unsigned char>(0xC0 | (c >> 6));
    }
    if (c < 0x10000) {
        m_pendingBytes = 2;
        return static_cast<unsigned char>(0xE0 | (c >> 12));
    }
    m_pendingBytes = 3;
    return static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
}

} // namespace Oru::Private
