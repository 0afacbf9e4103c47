// Allocation of memory with special placement (images, caches, GPU and font
// buffers), handed out by the platform per allocation type.
#pragma once

namespace Oru::PlatformInterface {

class MemoryAllocator
{
public:
    enum AllocationType : int {
        DefaultHeap = 0,
        ImageResourceCache = 1,
        TextCachePool = 2,
        PreloadedImageData = 3,
        FontEngineBuffer = 4,
        FontEngineBuffer2 = 5,
        GpuPreprocessCache = 128,
    };

    // A hint; the runtime always passes DefaultUsage.
    enum UsagePattern : int { DefaultUsage = 1 };

    // The default implementation sits on oru_malloc and oru_free.
    virtual void *allocate(unsigned size, UsagePattern pattern);
    // Failure returns null and leaves the old block allocated and untouched.
    // The default reads the size oru_malloc records before each block, so an
    // allocator with its own allocate overrides this too.
    virtual void *reallocate(void *block, unsigned size);
    virtual void free(void *block);
    // Brackets a CPU write into part of a block; nothing by default.
    virtual void acquire(void *block, unsigned offset, unsigned size);
    virtual void release(void *block, unsigned offset, unsigned size);
};

} // namespace Oru::PlatformInterface
