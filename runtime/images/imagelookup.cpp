/*
 * Finds an image's raster buffer by narrowing the tables in steps: a binary search by path length
 * gives a range of hash entries, and a second one within it gives the entries with the wanted
 * hash. lookupImagePath then compares stored paths, while lookupImageHash takes the first entry
 * with a valid index.
 */
#include "runtime/images/imagelookup.h"

#include <cstring>

namespace Oru::Private {

const ImageLookupTables *oxrImageLookup = nullptr;

// With duplicate keys this may return any of them, so findHashRange widens the hit itself. An
// empty range, last < first, gives -1.
int binarySearch(const ImageAssetLookupEntry *entries, int first, int last, unsigned short key)
{
    while (first <= last) {
        const int middle = first + (last - first) / 2;
        const unsigned short value = entries[middle].key;
        if (value == key)
            return middle;
        if (value < key)
            first = middle + 1;
        else
            last = middle - 1;
    }
    return -1;
}

// The result has to agree with the keys stored in the hash table. For "a", 5381 * 33 is 46501 in
// 16 bits, and XOR with 97 gives 46532. The unsigned char cast keeps bytes above 127 from changing
// the upper bits through sign extension.
std::uint16_t imagePathHash(const char *path, unsigned length)
{
    std::uint16_t h = 5381;
    for (unsigned i = 0; i < length; ++i)
        h = static_cast<std::uint16_t>((h * 33u) ^ static_cast<unsigned char>(path[i]));
    return h;
}

namespace {

struct HashRange {
    int first;
    int last;
};

// The hash entries of this length and hash, or first > last when none. The
// tables are checked as they are read: a damaged entry gives no image.
HashRange findHashRange(const ImageLookupTables &tables, unsigned length, std::uint16_t hash)
{
    if (!tables.sizes || !tables.hashes || tables.sizeCount == 0 || length > 0xFFFF)
        return {0, -1};
    const int size = binarySearch(tables.sizes, 0, int(tables.sizeCount) - 1, static_cast<unsigned short>(length));
    if (size < 0)
        return {0, -1};
    const int first = tables.sizes[size].first;
    const int last = tables.sizes[size].second;
    if (first > last || unsigned(last) >= tables.hashCount)
        return {0, -1};
    const int hit = binarySearch(tables.hashes, first, last, hash);
    if (hit < 0)
        return {0, -1};
    // For hashes 10, 20, 20, 30 at indices 4 to 7, a search for 20 hits 5 and widens to {5, 6}.
    // The bounds keep it from entering another length's entries.
    int low = hit;
    while (low > first && tables.hashes[low - 1].key == hash)
        --low;
    int high = hit;
    while (high < last && tables.hashes[high + 1].key == hash)
        ++high;
    return {low, high};
}

} // namespace

// Different paths can share a length and a hash; the stored path decides.
const RasterBuffer *lookupImagePath(const ImageLookupTables &tables, const char *path, unsigned length)
{
    const HashRange range = findHashRange(tables, length, imagePathHash(path, length));
    for (int i = range.first; i <= range.last; ++i) {
        const unsigned index = tables.hashes[i].first;
        if (index >= tables.directCount)
            continue;
        const char *name = tables.names ? tables.names[index] : nullptr;
        // Comparing lengths first keeps memcmp within the stored name.
        if (name && std::strlen(name) == length && std::memcmp(name, path, length) == 0)
            return tables.direct[index];
    }
    return nullptr;
}

const RasterBuffer *lookupImageHash(const ImageLookupTables &tables, unsigned length, std::uint16_t hash)
{
    const HashRange range = findHashRange(tables, length, hash);
    for (int i = range.first; i <= range.last; ++i) {
        const unsigned index = tables.hashes[i].first;
        if (index < tables.directCount)
            return tables.direct[index];
    }
    return nullptr;
}

} // namespace Oru::Private
