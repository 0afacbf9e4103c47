// Blowfish block cipher (16 rounds), used to decipher enciphered description
// files. Enciphering is here too so that tests can make such files.
#pragma once

#include <cstddef>
#include <cstdint>

class Blowfish {
 public:
  // Standard key schedule over key bytes (1 to 56 of them, cycled).
  void SetKey(const std::uint8_t* key, std::size_t length);

  void EncipherBlock(std::uint32_t& left, std::uint32_t& right) const;
  void DecipherBlock(std::uint32_t& left, std::uint32_t& right) const;

  // ECB over whole 8-byte blocks in place; each block is two 32-bit words
  // stored little-endian, the first four bytes being the left half.
  void EncipherBuffer(std::uint8_t* data, std::size_t length) const;
  void DecipherBuffer(std::uint8_t* data, std::size_t length) const;

  static const std::uint32_t kInitialP[18];
  static const std::uint32_t kInitialS[4][256];

 private:
  std::uint32_t F(std::uint32_t x) const;

  std::uint32_t p_[18];
  std::uint32_t s_[4][256];
};
