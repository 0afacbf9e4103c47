// The runtime's text value: refers to text compiled into flash without
// copying, owns a heap copy, joins two texts lazily, or stands for a number
// or a colour whose characters are produced only when read.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/core/formattednumber.h"
#include "runtime/platforminterface/allocator.h"
#include "runtime/platforminterface/rgba32.h"

namespace Oru::Private {

using OwnedString = std::basic_string<char, std::char_traits<char>, PlatformInterface::Allocator<char>>;

struct SharedStringPair;

class String
{
public:
    enum Kind : std::uint8_t {
        Latin1 = 0,        // 8-bit characters by address
        Utf8Literal = 1,   // UTF-8 by address, not owned
        Owned = 2,         // owned UTF-8 bytes
        Number = 3,        // a formatted number
        NamedColor = 4,    // 7-bit text by address and the colour it names
        Color = 5,         // a colour read as "#" and hexadecimal digits
        Concatenation = 6, // a shared pair of strings
        ImageSource = 7,   // UTF-8 by address and the compiled raster buffer it names
        ImageHandle = 8,   // UTF-8 by address and an image handle
    };

    String() : String("") {}
    String(const char *utf8);
    String(const String &other);
    String(String &&other) noexcept;
    String &operator=(const String &other);
    String &operator=(String &&other) noexcept;
    ~String();

    // Lazy concatenation: shares copies of both parts; no memory is fatal.
    String(const String &first, const String &second);
    explicit String(const FormattedNumberString &number);

    static String fromLatin1(const char *text, unsigned length);
    static String fromUtf8(const char *text, unsigned length);
    static String fromOwnedCopy(const char *utf8, unsigned length);
    static String fromNamedColor(const char *text, unsigned length, PlatformInterface::Rgba32 color);
    // "#" and digits hexadecimal digits, the last one the lowest nibble.
    static String fromColor(PlatformInterface::Rgba32 color, unsigned digits = 8);
    static String fromImageSource(const char *utf8, unsigned length, const void *rasterBuffer);
    static String fromImageHandle(const char *utf8, unsigned length, std::uintptr_t handle);

    Kind kind() const { return static_cast<Kind>(m_lengthAndKind & 0xFFu); }
    // Bytes for the UTF-8 kinds, characters otherwise.
    unsigned lengthField() const { return m_lengthAndKind >> 8; }
    // Number of code points.
    unsigned length() const;
    // The UTF-8 bytes of kinds 1, 2, 4, 7 and 8, else null.
    const char *maybeUtf8() const;
    // Only for owned strings; any other kind is fatal.
    OwnedString &asStdString();
    const OwnedString &asStdString() const;
    PlatformInterface::Rgba32 toRgba32() const;

    const void *rasterBuffer() const { return kind() == ImageSource ? m_storage.image.second.pointer : nullptr; }
    std::uintptr_t imageHandle() const { return kind() == ImageHandle ? m_storage.image.second.word : 0; }

    friend bool operator==(const String &a, const String &b);

private:
    friend class StringIterator;

    struct TextAndWord {
        const char *text;
        union {
            const void *pointer;
            std::uintptr_t word;
            std::uint32_t color;
        } second;
    };
    union Storage {
        Storage() : text(nullptr) {}
        ~Storage() {}
        const char *text;
        OwnedString owned;
        FormattedNumber number;
        TextAndWord image; // also the named colour
        std::uint32_t color;
        SharedStringPair *pair;
    };

    String(Kind kind, unsigned lengthField) : m_lengthAndKind((lengthField & 0xFFFFFFu) << 8 | kind) {}
    void copyFrom(const String &other);
    void takeFrom(String &other);
    void release();

    Storage m_storage;
    std::uint32_t m_lengthAndKind;
};

struct SharedStringPair {
    String first;
    String second;
    std::uint32_t references;
};

static_assert(sizeof(void *) != 4 || (sizeof(String) == 28 && sizeof(SharedStringPair) == 60),
              "a string is 24 bytes of storage and one length-and-kind word on the board");

PlatformInterface::Rgba32 parseColorString(const String &text);

} // namespace Oru::Private
