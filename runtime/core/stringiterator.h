// Reading a String as Unicode code points, or as UTF-8 bytes.
#pragma once

#include "runtime/core/stringvalue.h"

namespace Oru::Private {

class StringIterator {
public:
    explicit StringIterator(const String &string) : m_string(&string) {}

    bool hasNext() const { return m_position < m_string->lengthField(); }
    // The next code point; call only while hasNext().
    char32_t next();
    // Bytes for the UTF-8 kinds, characters otherwise.
    unsigned position() const { return m_position; }

private:
    const String *m_string;
    unsigned m_position = 0;
};

class StringIteratorUtf8 {
public:
    explicit StringIteratorUtf8(const String &string) : m_iterator(string) {}

    bool hasNext() const { return m_pendingBytes > 0 || m_iterator.hasNext(); }
    unsigned char next();

private:
    StringIterator m_iterator;
    char32_t m_pending = 0;
    unsigned m_pendingBytes = 0;
};

} // namespace Oru::Private
