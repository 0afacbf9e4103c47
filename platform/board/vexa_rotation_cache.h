// Tiled copies of textures the GPU draws transformed, kept in the preprocess
// region (allocation type 128) and evicted least recently used first.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "runtime/platforminterface/allocator.h"
#include "standins/gpu/vexa.h"

namespace Oru::Platform::Private {

class VexaRotationCache
{
public:
    struct Node {
        std::uint64_t lastUse = 0;
        vexa_buffer_t copy{};

        // Every lookup through here counts as a use.
        vexa_buffer_t *buffer();
    };

    VexaRotationCache() = default;
    ~VexaRotationCache();
    VexaRotationCache(const VexaRotationCache &) = delete;
    VexaRotationCache &operator=(const VexaRotationCache &) = delete;

    Node *find(const void *pixels);
    // Allocates height x stride bytes for a copy of the texture, evicting
    // the oldest nodes while that fails. Null when nothing is left to evict.
    Node *insert(const void *pixels, const vexa_buffer_t &texture);
    // Drops the texture's node (its pixels are about to change or go).
    void remove(const void *pixels);
    // Every node: their copies go back to the preprocess allocator.
    void clear();

    unsigned size() const { return static_cast<unsigned>(m_nodes.size()); }
    bool contains(const void *pixels) const { return m_nodes.count(pixels) != 0; }

private:
    using Map = std::map<const void *, Node, std::less<const void *>,
                         PlatformInterface::Allocator<std::pair<const void *const, Node>>>;
    void evictOldest();
    static void release(Node &node);

    Map m_nodes;
};

// The engine's one cache; the platform context drops nodes through it.
VexaRotationCache &vexaRotationCache();

// Bytes the preprocess allocator can hand out at most: its 512 KB region of
// 16 KB blocks less the block holding its table.
constexpr std::uint32_t kPreprocessUsableBytes = 512u * 1024u - 16u * 1024u;
// The region's size as the console reports it.
constexpr std::uint32_t kPreprocessRegionBytes = 512u * 1024u;

} // namespace Oru::Platform::Private
