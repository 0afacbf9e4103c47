#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quiver::test {

// Loopback ports that were free a moment ago, all different.
std::vector<std::uint16_t> freeLoopbackPorts(std::size_t count);
std::uint16_t freeLoopbackPort();

// Whether the loopback port can be bound right now.
bool loopbackPortFree(std::uint16_t port);

} // namespace quiver::test
