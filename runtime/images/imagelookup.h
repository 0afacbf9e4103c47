// The generated tables that map an image path to its raster buffer: by path
// length, then by a 16-bit hash of the path, then confirmed by the path itself.
#pragma once

#include <cstdint>

namespace Oru::Private {

struct RasterBuffer;

// Size table: {path length, first, last index into the hash table}, sorted by
// length. Hash table: {hash, index into the direct table, 0xFFFF}, sorted by
// hash within each length.
struct ImageAssetLookupEntry {
    std::uint16_t key;
    std::uint16_t first;
    std::uint16_t second;
};

struct ImageLookupTables {
    const ImageAssetLookupEntry *sizes;
    unsigned sizeCount;
    const ImageAssetLookupEntry *hashes;
    unsigned hashCount;
    // Raster buffer and path of each image, in the same order.
    const RasterBuffer *const *direct;
    const char *const *names;
    unsigned directCount;
};

// The image's tables; the generated asset source installs them. Null: no images.
extern const ImageLookupTables *oxrImageLookup;

// Index of the entry whose first word is key between the inclusive indices
// first and last, or -1.
int binarySearch(const ImageAssetLookupEntry *entries, int first, int last, unsigned short key);

// h = 5381, then h = (h * 33) ^ byte per byte, in 16 bits.
std::uint16_t imagePathHash(const char *path, unsigned length);

// The raster buffer of the path, or null.
const RasterBuffer *lookupImagePath(const ImageLookupTables &tables, const char *path, unsigned length);

// The raster buffer of the image whose path has this length and hash; used
// where only those are stored (asset segment records), so the asset compiler
// refuses segment images whose length and hash are not unique.
const RasterBuffer *lookupImageHash(const ImageLookupTables &tables, unsigned length, std::uint16_t hash);

} // namespace Oru::Private
