// The key of enciphered description files (.xme): 8 bytes chosen when the
// program is built (CMake cache setting QUIVER_XME_KEY, 16 hex digits).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kXmeKeyLength = 8;
namespace gdbstub {

const std::uint8_t *XmeKey();

} // namespace gdbstub
