/*
 * Stores text in one of several representations inside a tagged union: the low 8 bits of
 * m_lengthAndKind hold the kind, the upper 24 the length. The kind decides which union member is
 * live, so copying, moving and releasing must all agree on it. Text held by address is never
 * copied and has to outlive the strings that refer to it, while owned text is duplicated and
 * concatenations share a counted pair. Operations that need characters from a form without
 * contiguous bytes go through StringIterator.
 */
#include "runtime/core/stringvalue.h"

#include <cstring>
#include <new>
#include <utility>

#include "runtime/core/stringiterator.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"

namespace Oru::Private {

// A null pointer gives an empty string, and maybeUtf8() still returns a non-null address for it.
String::String(const char *utf8) : String(Utf8Literal, utf8 ? static_cast<unsigned>(std::strlen(utf8)) : 0u)
{
    m_storage.text = utf8 ? utf8 : "";
}

String::String(const String &other)
{
    copyFrom(other);
}

String::String(String &&other) noexcept : m_lengthAndKind(0)
{
    takeFrom(other);
}

String &String::operator=(const String &other)
{
    if (this != &other) {
        // other may live inside a pair that releasing this string frees.
        String copy(other);
        *this = std::move(copy);
    }
    return *this;
}

String &String::operator=(String &&other) noexcept
{
    if (this == &other)
        return *this;
    // This has to come first: takeFrom() overwrites the storage without destroying what it holds,
    // which would leak an owned text or leave a pair's count one too high.
    release();
    takeFrom(other);
    return *this;
}

String::~String()
{
    release();
}

// The length is the sum of both length fields, in the same units in which StringIterator counts
// its position. The new pair starts with one reference, which belongs to this string.
String::String(const String &first, const String &second)
    : String(Concatenation, first.lengthField() + second.lengthField())
{
    void *memory = oru_malloc(sizeof(SharedStringPair));
    if (!memory)
        PlatformInterface::error(440, 208, sizeof(SharedStringPair));
    m_storage.pair = new (memory) SharedStringPair{first, second, 1};
}

String::String(const FormattedNumberString &number)
{
    // A value that has a fixed text becomes an ordinary Latin1 string referring to it, so the
    // Number kind holds only values that went through formatNumber().
    if (const char *text = nonFiniteText(number.value)) {
        m_lengthAndKind = static_cast<std::uint32_t>(std::strlen(text)) << 8 | Latin1;
        m_storage.text = text;
        return;
    }
    unsigned length = 0;
    m_storage.number = formatNumber(number, length);
    m_lengthAndKind = length << 8 | Number;
}

String String::fromLatin1(const char *text, unsigned length)
{
    String s(Latin1, length);
    s.m_storage.text = text;
    return s;
}

String String::fromUtf8(const char *text, unsigned length)
{
    String s(Utf8Literal, length);
    s.m_storage.text = text;
    return s;
}

String String::fromOwnedCopy(const char *utf8, unsigned length)
{
    String s(Owned, length);
    new (&s.m_storage.owned) OwnedString(utf8, length);
    return s;
}

String String::fromNamedColor(const char *text, unsigned length, PlatformInterface::Rgba32 color)
{
    String s(NamedColor, length);
    s.m_storage.image.text = text;
    s.m_storage.image.second.color = color.value;
    return s;
}

String String::fromColor(PlatformInterface::Rgba32 color, unsigned digits)
{
    // The colour word has 32 bits, hence at most eight digits, and one more character for the "#":
    // 4 digits give length 5, 12 digits give length 9.
    String s(Color, (digits > 8 ? 8 : digits) + 1);
    s.m_storage.color = color.value;
    return s;
}

String String::fromImageSource(const char *utf8, unsigned length, const void *rasterBuffer)
{
    String s(ImageSource, length);
    s.m_storage.image.text = utf8;
    s.m_storage.image.second.pointer = rasterBuffer;
    return s;
}

String String::fromImageHandle(const char *utf8, unsigned length, std::uintptr_t handle)
{
    String s(ImageHandle, length);
    s.m_storage.image.text = utf8;
    s.m_storage.image.second.word = handle;
    return s;
}

// Owned text moves and leaves other an empty owned string; every other kind
// is shared or copied as copyFrom does.
void String::takeFrom(String &other)
{
    if (other.kind() == Owned) {
        m_lengthAndKind = other.m_lengthAndKind;
        new (&m_storage.owned) OwnedString(std::move(other.m_storage.owned));
        // The moved-from text is still a live object. Keeping the kind Owned lets other's
        // release() destroy it, and the zero length matches the cleared text.
        other.m_storage.owned.clear();
        other.m_lengthAndKind = Owned;
    } else {
        copyFrom(other);
    }
}

// Expects storage with nothing left to release, since it sets the kind and writes or constructs
// the matching member directly.
void String::copyFrom(const String &other)
{
    m_lengthAndKind = other.m_lengthAndKind;
    switch (kind()) {
    case Latin1:
    case Utf8Literal:
        m_storage.text = other.m_storage.text;
        break;
    case Owned:
        new (&m_storage.owned) OwnedString(other.m_storage.owned);
        break;
    case Number:
        m_storage.number = other.m_storage.number;
        break;
    case NamedColor:
    case ImageSource:
    case ImageHandle:
        m_storage.image = other.m_storage.image;
        break;
    case Color:
        m_storage.color = other.m_storage.color;
        break;
    case Concatenation:
        m_storage.pair = other.m_storage.pair;
        ++m_storage.pair->references;
        break;
    default:
        break;
    }
}

// Dropping the last reference to a pair destroys both halves, whose destructors come back here, so
// nested concatenations are freed recursively.
void String::release()
{
    if (kind() == Owned) {
        m_storage.owned.~OwnedString();
    } else if (kind() == Concatenation) {
        SharedStringPair *pair = m_storage.pair;
        if (--pair->references == 0) {
            pair->~SharedStringPair();
            oru_free(pair);
        }
    }
    // Leaves an empty string that owns nothing, so releasing it again has no effect.
    m_lengthAndKind = Latin1;
    m_storage.text = nullptr;
}

// Kinds with one character per length unit answer from the field. The others are walked, because a
// two-byte UTF-8 character counts 2 in the field but 1 here, and a concatenation may contain such
// parts.
unsigned String::length() const
{
    switch (kind()) {
    case Latin1:
    case Number:
    case NamedColor:
    case Color:
        return lengthField();
    default: {
        unsigned count = 0;
        for (StringIterator it(*this); it.hasNext(); it.next())
            ++count;
        return count;
    }
    }
}

// Read the result together with lengthField(): text supplied with an explicit length need not end
// in a zero byte.
const char *String::maybeUtf8() const
{
    switch (kind()) {
    case Utf8Literal:
        return m_storage.text;
    case Owned:
        return m_storage.owned.c_str();
    case NamedColor:
    case ImageSource:
    case ImageHandle:
        return m_storage.image.text;
    default:
        return nullptr;
    }
}

OwnedString &String::asStdString()
{
    if (kind() != Owned)
        PlatformInterface::error(626, 209);
    return m_storage.owned;
}

const OwnedString &String::asStdString() const
{
    if (kind() != Owned)
        PlatformInterface::error(621, 209);
    return m_storage.owned;
}

// The two colour kinds carry their value and skip parsing.
PlatformInterface::Rgba32 String::toRgba32() const
{
    if (kind() == NamedColor)
        return PlatformInterface::Rgba32(m_storage.image.second.color);
    if (kind() == Color)
        return PlatformInterface::Rgba32(m_storage.color);
    return parseColorString(*this);
}

bool operator==(const String &a, const String &b)
{
    const char *utf8A = a.maybeUtf8();
    const char *utf8B = b.maybeUtf8();
    // Equal UTF-8 bytes mean equal text whatever the two kinds are, so a literal and an owned copy
    // are compared here without decoding.
    if (utf8A && utf8B)
        return a.lengthField() == b.lengthField() && std::memcmp(utf8A, utf8B, a.lengthField()) == 0;

    if (a.kind() == b.kind()) {
        if (a.lengthField() != b.lengthField())
            return false;
        switch (a.kind()) {
        case String::Latin1:
            return std::memcmp(a.m_storage.text, b.m_storage.text, a.lengthField()) == 0;
        case String::Number:
            return a.m_storage.number == b.m_storage.number;
        case String::Color:
            return a.m_storage.color == b.m_storage.color;
        case String::Concatenation:
            if (a.m_storage.pair == b.m_storage.pair)
                return true;
            // Different pairs can still spell the same text, as "a" + "bc" and "ab" + "c" do, so
            // the character walk below decides.
            break;
        // Two named colours that both have a text address were already settled by the byte
        // comparison above.
        case String::NamedColor:
            PlatformInterface::error(412, 203);
        default:
            PlatformInterface::error(423, 209, a.kind());
        }
    }

    // Mixed kinds, such as a number and a literal, are compared by code point. Both must end
    // together: "12" against "123" matches twice, then fails because the second still has a
    // character.
    StringIterator itA(a);
    StringIterator itB(b);
    while (itA.hasNext() && itB.hasNext()) {
        if (itA.next() != itB.next())
            return false;
    }
    return !itA.hasNext() && !itB.hasNext();
}

} // namespace Oru::Private
