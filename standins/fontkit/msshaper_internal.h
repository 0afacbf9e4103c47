// What the shaper stand-in's files share: the objects' records and the
// test equipment's queue of failures.
#pragma once

#include <cstdint>

#include "standins/fontkit/msshaper.h"

struct MsShaper {
    MsMemMgr *manager;
    MsBidiAccessors accessors;
    MsShaperOptions options;
};

struct MsShaperFont {
    MsMemMgr *manager;
    const MsShaperFontFuncs *funcs;
    void *context;
    std::int32_t references;
};

struct MsShaperText {
    MsMemMgr *manager;
    MsShaperSlot *slots;
    std::uint32_t capacity;
    std::uint32_t count;
};

namespace FontKit {

// The code a test asked the next call of operation to fail with, or 0.
std::int32_t shaperFailure(const char *operation);

} // namespace FontKit
