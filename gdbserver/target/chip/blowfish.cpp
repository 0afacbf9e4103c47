#include "gdbserver/target/chip/blowfish.h"

#include <cstring>

namespace {

std::uint32_t load_le(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void store_le(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

}  // namespace

std::uint32_t Blowfish::F(std::uint32_t x) const {
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void Blowfish::EncipherBlock(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left, r = right;
  for (int i = 0; i < 16; ++i) {
    l ^= p_[i];
    r ^= F(l);
    std::uint32_t t = l;
    l = r;
    r = t;
  }
  std::uint32_t t = l;
  l = r;
  r = t;
  r ^= p_[16];
  l ^= p_[17];
  left = l;
  right = r;
}

void Blowfish::DecipherBlock(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left, r = right;
  for (int i = 17; i > 1; --i) {
    l ^= p_[i];
    r ^= F(l);
    std::uint32_t t = l;
    l = r;
    r = t;
  }
  std::uint32_t t = l;
  l = r;
  r = t;
  r ^= p_[1];
  l ^= p_[0];
  left = l;
  right = r;
}

void Blowfish::SetKey(const std::uint8_t* key, std::size_t length) {
  std::memcpy(p_, kInitialP, sizeof p_);
  std::memcpy(s_, kInitialS, sizeof s_);
  if (key != nullptr && length > 0) {
    std::size_t k = 0;
    for (auto& word : p_) {
      std::uint32_t data = 0;
      for (int b = 0; b < 4; ++b) {
        data = (data << 8) | key[k];
        k = (k + 1) % length;
      }
      word ^= data;
    }
  }
  std::uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    EncipherBlock(l, r);
    p_[i] = l;
    p_[i + 1] = r;
  }
  for (auto& box : s_) {
    for (int i = 0; i < 256; i += 2) {
      EncipherBlock(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void Blowfish::EncipherBuffer(std::uint8_t* data, std::size_t length) const {
  for (std::size_t i = 0; i + 8 <= length; i += 8) {
    std::uint32_t l = load_le(data + i), r = load_le(data + i + 4);
    EncipherBlock(l, r);
    store_le(data + i, l);
    store_le(data + i + 4, r);
  }
}

void Blowfish::DecipherBuffer(std::uint8_t* data, std::size_t length) const {
  for (std::size_t i = 0; i + 8 <= length; i += 8) {
    std::uint32_t l = load_le(data + i), r = load_le(data + i + 4);
    DecipherBlock(l, r);
    store_le(data + i, l);
    store_le(data + i + 4, r);
  }
}
