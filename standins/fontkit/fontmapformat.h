// The font map container ("FTMP"), as the packing tool writes it and the
// kit reads it. All numbers little-endian 32-bit; offsets from the start.
//   0  "FTMP"
//   4  version (1)
//   8  total size
//  12  font count F, 16 class count C, 20 language count L
//  24  F font entries: offset, size
//      C class entries: name offset, component count, offset of the
//        component list (one 32-bit font index each)
//      L language entries: name offset, preferred font index (or all ones)
//  names are zero-terminated UTF-8; the fonts are TrueType files.
#pragma once

#include <cstdint>

namespace FontKit {

inline constexpr char FontMapMagic[4] = {'F', 'T', 'M', 'P'};
inline constexpr std::uint32_t FontMapVersion = 1;
inline constexpr std::uint32_t FontMapHeaderSize = 24;
inline constexpr std::uint32_t NoPreferredFont = 0xFFFFFFFFu;

} // namespace FontKit
