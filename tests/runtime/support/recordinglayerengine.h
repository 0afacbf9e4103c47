// A layer engine for tests: hands out distinct handles, records every call
// with the properties it was given and can be told to refuse allocations.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "runtime/platforminterface/layerengine.h"

namespace Oru::Testing {

class RecordingLayerEngine : public PlatformInterface::LayerEngine
{
public:
    // Calls in order, e.g. "allocateItemLayer 1: z 0 enabled 1 opacity 1 at 0 0 size 540 960 hints 4 depth 2".
    const std::vector<std::string> &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // While set, every allocate operation returns null.
    void setRefusing(bool refusing) { m_refusing = refusing; }
    // The number a handle was given (1, 2, ...); 0 for null.
    static int handleNumber(const void *handle) { return handle ? *static_cast<const int *>(handle) : 0; }

    ItemLayer *allocateItemLayer(const PlatformInterface::Screen *screen,
                                 const PlatformInterface::ItemLayerProperties &properties,
                                 SpriteLayer *spriteLayer) override;
    ImageLayer *allocateImageLayer(const PlatformInterface::Screen *screen,
                                   const PlatformInterface::ImageLayerProperties &properties,
                                   SpriteLayer *spriteLayer) override;
    SpriteLayer *allocateSpriteLayer(const PlatformInterface::Screen *screen,
                                     const PlatformInterface::SpriteLayerProperties &properties) override;
    void deallocateItemLayer(ItemLayer *layer) override;
    void deallocateImageLayer(ImageLayer *layer) override;
    void deallocateSpriteLayer(SpriteLayer *layer) override;
    void updateItemLayer(ItemLayer *layer, const PlatformInterface::ItemLayerProperties &properties) override;
    void updateImageLayer(ImageLayer *layer, const PlatformInterface::ImageLayerProperties &properties) override;
    void updateSpriteLayer(SpriteLayer *layer, const PlatformInterface::SpriteLayerProperties &properties) override;

private:
    void *newHandle();

    std::vector<std::string> m_calls;
    std::deque<int> m_handles;
    bool m_refusing = false;
};

} // namespace Oru::Testing
