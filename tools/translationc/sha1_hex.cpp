/*
 * Hashes the whole input in one go with Nettle and prints each digest byte as two digits,
 * zero-padded so that 0x0A gives "0a" and the length stays fixed.
 */
#include "sha1_hex.h"

#include <nettle/sha1.h>

#include <cstdint>
#include <cstdio>

namespace Quiver::Translations {

std::string sha1Hex(std::string_view data)
{
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, data.size(), reinterpret_cast<const std::uint8_t *>(data.data()));
    std::uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, SHA1_DIGEST_SIZE, digest);
    std::string hex;
    for (std::uint8_t b : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", unsigned(b));
        hex += two;
    }
    return hex;
}

} // namespace Quiver::Translations
