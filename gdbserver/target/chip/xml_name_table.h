// Interned element and attribute names: 1,024 buckets keyed by a hash of the
// upper-cased name, so every name lookup is case-insensitive.
#pragma once

#include <cstddef>

class XmlNameTable
{
public:
    static constexpr int kBuckets = 1024;
    // Names hash over their first 63 characters; longer names are kept whole
    // and told apart by comparison.
    static constexpr std::size_t kHashedChars = 63;

    XmlNameTable();
    ~XmlNameTable();
    XmlNameTable(const XmlNameTable &) = delete;
    XmlNameTable &operator=(const XmlNameTable &) = delete;

    bool allocated() const { return buckets_ != nullptr; }
    // The identifier of the name (position in its chain << 10 | bucket),
    // interning it when absent; -1 without a table or memory.
    int Lookup(const char *name);

    static unsigned Bucket(const char *name);

private:
    struct Node {
        Node *next;
        const char *name;
        std::size_t length;
        char upper[1]; // upper-cased name, NUL-terminated (allocated to length)
    };
    Node **buckets_ = nullptr;
};
