#include "gdbserver/target/chip/xml_name_table.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

XmlNameTable::XmlNameTable()
{
    buckets_ = static_cast<Node **>(std::calloc(kBuckets, sizeof(Node *)));
}

XmlNameTable::~XmlNameTable()
{
    if (buckets_ == nullptr)
        return;
    for (int b = 0; b < kBuckets; ++b) {
        for (Node *n = buckets_[b]; n != nullptr;) {
            Node *next = n->next;
            std::free(n);
            n = next;
        }
    }
    std::free(buckets_);
}

unsigned XmlNameTable::Bucket(const char *name)
{
    // Upper-cased into zero-filled whole words, XORed little-endian.
    std::uint8_t buffer[kHashedChars + 1] = {};
    for (std::size_t i = 0; i < kHashedChars && name[i] != '\0'; ++i)
        buffer[i] = static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(name[i])));
    std::uint32_t a = 0;
    for (std::size_t i = 0; i < sizeof buffer; i += 4)
        a ^= std::uint32_t(buffer[i]) | std::uint32_t(buffer[i + 1]) << 8 | std::uint32_t(buffer[i + 2]) << 16 |
             std::uint32_t(buffer[i + 3]) << 24;
    return (a ^ a >> 10 ^ a >> 20 ^ a >> 30) & 0x3FF;
}

int XmlNameTable::Lookup(const char *name)
{
    if (buckets_ == nullptr || name == nullptr)
        return -1;
    const unsigned bucket = Bucket(name);
    const std::size_t length = std::strlen(name);
    Node **link = &buckets_[bucket];
    int position = 0;
    for (; *link != nullptr; link = &(*link)->next, ++position) {
        const Node *n = *link;
        if (n->length == length && strcasecmp(n->upper, name) == 0)
            return position << 10 | int(bucket);
    }
    if (position > (INT_MAX >> 10))
        return -1;
    auto *node = static_cast<Node *>(std::malloc(sizeof(Node) + length));
    if (node == nullptr)
        return -1;
    node->next = nullptr;
    for (std::size_t i = 0; i < length; ++i)
        node->upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    node->upper[length] = '\0';
    node->name = node->upper;
    node->length = length;
    *link = node;
    return position << 10 | int(bucket);
}
