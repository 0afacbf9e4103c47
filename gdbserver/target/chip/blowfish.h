// Blowfish in ECB mode over libgcrypt, used to decipher enciphered description
// files. Enciphering is here too so that tests can make such files.
#pragma once

#include <cstddef>
#include <cstdint>

struct gcry_cipher_handle;

class Blowfish
{
public:
    Blowfish();
    ~Blowfish();
    Blowfish(Blowfish &&other) noexcept;
    Blowfish &operator=(Blowfish &&other) noexcept;
    Blowfish(const Blowfish &) = delete;
    Blowfish &operator=(const Blowfish &) = delete;

    // Standard key schedule over key bytes (1 to 56 of them). Returns false when
    // the cipher library refuses the key.
    bool SetKey(const std::uint8_t *key, std::size_t length);

    // One block as two 32-bit halves, the cipher's own big-endian view.
    void EncipherBlock(std::uint32_t &left, std::uint32_t &right) const;
    void DecipherBlock(std::uint32_t &left, std::uint32_t &right) const;

    // ECB over whole 8-byte blocks in place; each block is two 32-bit words
    // stored little-endian, the first four bytes being the left half. A partial
    // block at the end is left as it is.
    void EncipherBuffer(std::uint8_t *data, std::size_t length) const;
    void DecipherBuffer(std::uint8_t *data, std::size_t length) const;

private:
    void Run(std::uint8_t *data, std::size_t length, bool encipher) const;

    gcry_cipher_handle *handle_ = nullptr;
    bool keyed_ = false;
};
