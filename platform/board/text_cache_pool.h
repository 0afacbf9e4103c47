// The text cache's pool on the board: a block heap of 1024-byte blocks.
#pragma once

#include "runtime/text/textcachepool.h"

namespace Oru::Platform {

extern const Private::TextCachePoolType boardTextCachePool;

} // namespace Oru::Platform
