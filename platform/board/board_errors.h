// The board port's fatal error codes.
#pragma once

#include "runtime/platforminterface/log.h"

namespace Oru::Platform::BoardError {

constexpr OruError kPreloadNotReleasable = 100071;
// A block heap was given a pointer it never handed out: outside the heap,
// off a block boundary, on a free entry (a double free), or inside a run
// whose table entries do not describe one allocation.
constexpr OruError kBlockOutsideHeap = 100072;
constexpr OruError kBlockMisaligned = 100073;
constexpr OruError kBlockNotAllocated = 100074;
constexpr OruError kBlockNotAllocationStart = 100075;

} // namespace Oru::Platform::BoardError
