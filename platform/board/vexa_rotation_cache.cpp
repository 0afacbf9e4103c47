/*
 * Keeps tiled copies of textures under their pixel pointers, in memory from the preprocess
 * allocator. A caller looks a texture up with find, calls insert on a miss, fills the new copy
 * itself and takes the descriptor through buffer(), which records the time of use. When the
 * allocator has no room, insert evicts the node with the oldest time and tries again.
 */
#include "platform/board/vexa_rotation_cache.h"

#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Platform::Private {

using PlatformInterface::MemoryAllocator;

namespace {

MemoryAllocator *preprocessAllocator()
{
    return getPlatformInstance()->memoryAllocator(MemoryAllocator::GpuPreprocessCache);
}

std::uint32_t copyBytes(const vexa_buffer_t &buffer)
{
    return static_cast<std::uint32_t>(buffer.height) * static_cast<std::uint32_t>(buffer.stride);
}

} // namespace

vexa_buffer_t *VexaRotationCache::Node::buffer()
{
    lastUse = getPlatformInstance()->currentTimestamp();
    return &copy;
}

VexaRotationCache::~VexaRotationCache()
{
    clear();
}

// The node's address stays good while other nodes come and go, until this one is removed. A lookup
// alone does not count as a use.
VexaRotationCache::Node *VexaRotationCache::find(const void *pixels)
{
    const auto it = m_nodes.find(pixels);
    return it == m_nodes.end() ? nullptr : &it->second;
}

VexaRotationCache::Node *VexaRotationCache::insert(const void *pixels, const vexa_buffer_t &texture)
{
    MemoryAllocator *allocator = preprocessAllocator();
    if (!allocator)
        return nullptr;
    const std::uint32_t bytes = copyBytes(texture);
    const auto alignment = static_cast<std::uintptr_t>(oruPlatformConfig().memoryAlignment);
    void *memory = nullptr;
    for (;;) {
        memory = allocator->allocate(bytes, MemoryAllocator::DefaultUsage);
        // An alignment of 0 or 1 asks for nothing, and testing it first also avoids a division by
        // zero.
        if (memory && alignment > 1 && reinterpret_cast<std::uintptr_t>(memory) % alignment != 0) {
            // Blocks of the preprocess heap are aligned; a misaligned one
            // would be sampled wrongly, so it is not used.
            allocator->free(memory);
            return nullptr;
        }
        if (memory || m_nodes.empty())
            break;
        // Reached only with a node left, which evictOldest needs. A texture too large for the
        // region would empty the cache here, so callers check the size first.
        evictOldest();
    }
    if (!memory)
        return nullptr;
    // The entry is made after the allocation, so a failure leaves none behind. The pixels must not
    // have a node yet: its block would be overwritten here and lost.
    Node &node = m_nodes[pixels];
    node.copy = texture;
    node.copy.tiled = VEXA_TILED;
    node.copy.image_mode = VEXA_IMAGE_MULTIPLY;
    node.copy.transparency_mode = VEXA_IMAGE_TRANSPARENT;
    node.copy.memory = memory;
    node.copy.address = reinterpret_cast<std::uintptr_t>(memory);
    return &node;
}

void VexaRotationCache::remove(const void *pixels)
{
    const auto it = m_nodes.find(pixels);
    if (it == m_nodes.end())
        return;
    release(it->second);
    m_nodes.erase(it);
}

void VexaRotationCache::clear()
{
    for (auto &entry : m_nodes)
        release(entry.second);
    m_nodes.clear();
}

void VexaRotationCache::evictOldest()
{
    auto oldest = m_nodes.begin();
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it)
        if (it->second.lastUse < oldest->second.lastUse)
            oldest = it;
    // The range covers the whole copy: 100 rows with a stride of 256 give 25600 bytes.
    const auto *begin = static_cast<const unsigned char *>(oldest->second.copy.memory);
    // The GPU may still read the copy from commands queued this frame.
    getPlatformInstance()->waitUntilAsyncReadFinished(begin, begin + copyBytes(oldest->second.copy));
    release(oldest->second);
    m_nodes.erase(oldest);
}

void VexaRotationCache::release(Node &node)
{
    if (MemoryAllocator *allocator = preprocessAllocator())
        allocator->free(node.copy.memory);
    node.copy.memory = nullptr;
}

VexaRotationCache &vexaRotationCache()
{
    static VexaRotationCache cache;
    return cache;
}

} // namespace Oru::Platform::Private
