// Control over the test build's oru_malloc heap.
#pragma once

namespace Oru::Testing {

// While set, oru_malloc returns null.
void setHeapFailing(bool failing);
// oru_malloc hands out that many more blocks, then returns null until
// setHeapFailing(false).
void setHeapFailingAfter(long blocks);
// Blocks handed out by oru_malloc so far.
long heapAllocations();
// Blocks handed out by oru_malloc and not yet freed.
long liveHeapBlocks();

} // namespace Oru::Testing
