// Control over the test build's oru_malloc heap.
#pragma once

namespace Oru::Testing {

// While set, oru_malloc returns null.
void setHeapFailing(bool failing);
// Blocks handed out by oru_malloc and not yet freed.
long liveHeapBlocks();

} // namespace Oru::Testing
