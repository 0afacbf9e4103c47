// Aligns a pointer inside a buffer of known space (like std::align, with an
// unsigned space count).
#pragma once

namespace Oru::PlatformInterface {

// alignment must be a power of two. Returns null and changes nothing when
// the aligned block of size bytes does not fit.
void *stdalign(unsigned alignment, unsigned size, void *&ptr, unsigned &space);

} // namespace Oru::PlatformInterface
