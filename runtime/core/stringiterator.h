// Reading a String as Unicode code points, or as UTF-8 bytes.
#pragma once

#include "runtime/core/stringvalue.h"

namespace Oru::Private {

class StringIterator
{
public:
    explicit StringIterator(const String &string) : m_string(&string) {}
    // Resumes at a position an earlier iterator reported.
    StringIterator(const String &string, unsigned position) : m_string(&string), m_position(position) {}

    bool hasNext() const { return m_position < m_string->lengthField(); }
    // The next code point; call only while hasNext().
    char32_t next();
    // As next(), but an invalid UTF-8 lead byte reads as U+FFFD and is
    // skipped instead of halting: for texts that may come from outside.
    char32_t nextOrReplacement();
    // Bytes for the UTF-8 kinds, characters otherwise.
    unsigned position() const { return m_position; }

private:
    char32_t read(bool lenient);

    const String *m_string;
    unsigned m_position = 0;
};

class StringIteratorUtf8
{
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
