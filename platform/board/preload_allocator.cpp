// The preload allocator's refusals. Their report lines are fixed: each
// error call below names its own line.
#include "platform/board/preload_allocator.h"

#include "platform/board/board_errors.h"

namespace Oru::Platform {

using PlatformInterface::error;

namespace {

constexpr std::uint32_t kReallocateLine = 36;
constexpr std::uint32_t kFreeLine = 43;
constexpr std::uint32_t kAcquireLine = 47;
constexpr std::uint32_t kReleaseLine = 51;

} // namespace

void *PreloadAllocator::reallocate(void *, unsigned)
{
    error(kReallocateLine, BoardError::kPreloadNotReleasable);
}

void PreloadAllocator::free(void *)
{
    error(kFreeLine, BoardError::kPreloadNotReleasable);
}

void PreloadAllocator::acquire(void *, unsigned, unsigned)
{
    error(kAcquireLine, BoardError::kPreloadNotReleasable);
}

void PreloadAllocator::release(void *, unsigned, unsigned)
{
    error(kReleaseLine, BoardError::kPreloadNotReleasable);
}

} // namespace Oru::Platform
