#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quiver::server {

// Script variables a% to z%, then the last error code.
using VariableBlock = std::array<std::int32_t, 27>;
inline constexpr std::size_t kLastErrorVariable = 26;

} // namespace quiver::server
