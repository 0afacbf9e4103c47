/*
 * Turns each engine call into one line of text and appends it to a log shared by all layer kinds.
 * Allocations draw their handles from a single numbered sequence, and the log names layers by
 * those numbers. Updates and deallocations just log: they neither look up the layer nor change any
 * state besides the log. The screen argument is left out of the text.
 */
#include "tests/runtime/support/recordinglayerengine.h"

#include <cstdio>

namespace Oru::Testing {

namespace {

std::string baseText(const PlatformInterface::LayerPropertiesBase &p)
{
    char text[128];
    std::snprintf(text, sizeof text, "z %d enabled %d opacity %g at %d %d", int(p.z), int(p.enabled), double(p.opacity),
                  int(p.position.x), int(p.position.y));
    return text;
}

// Serves sprite layers too: their properties are passed here as ItemLayerProperties.
std::string itemText(const PlatformInterface::ItemLayerProperties &p)
{
    return baseText(p) + " size " + std::to_string(p.size.width) + " " + std::to_string(p.size.height) + " hints " +
           std::to_string(p.renderingHints) + " depth " + std::to_string(p.colorDepth);
}

std::string imageText(const PlatformInterface::ImageLayerProperties &p)
{
    return baseText(p) + " value " + std::to_string(p.renderNodeValue);
}

// Null becomes "0", which marks a refused allocation or an absent sprite layer in the log.
std::string handleText(const void *handle)
{
    return std::to_string(RecordingLayerEngine::handleNumber(handle));
}

} // namespace

void *RecordingLayerEngine::newHandle()
{
    // Refusing comes before the push, so a refused allocation uses up no number.
    if (m_refusing)
        return nullptr;
    // Size plus one numbers the handles 1, 2, 3; nothing is removed from the deque, so no number
    // comes up twice.
    m_handles.push_back(static_cast<int>(m_handles.size()) + 1);
    // push_back on a deque leaves the addresses of existing elements valid, so earlier handles
    // survive later allocations; a vector could move them.
    return &m_handles.back();
}

PlatformInterface::LayerEngine::ItemLayer *
RecordingLayerEngine::allocateItemLayer(const PlatformInterface::Screen *,
                                        const PlatformInterface::ItemLayerProperties &properties,
                                        SpriteLayer *spriteLayer)
{
    auto *handle = static_cast<ItemLayer *>(newHandle());
    // Logged even when refused: the line then starts "allocateItemLayer 0 in".
    m_calls.push_back("allocateItemLayer " + handleText(handle) + " in " + handleText(spriteLayer) + ": " +
                      itemText(properties));
    return handle;
}

PlatformInterface::LayerEngine::ImageLayer *
RecordingLayerEngine::allocateImageLayer(const PlatformInterface::Screen *,
                                         const PlatformInterface::ImageLayerProperties &properties,
                                         SpriteLayer *spriteLayer)
{
    auto *handle = static_cast<ImageLayer *>(newHandle());
    m_calls.push_back("allocateImageLayer " + handleText(handle) + " in " + handleText(spriteLayer) + ": " +
                      imageText(properties));
    return handle;
}

PlatformInterface::LayerEngine::SpriteLayer *
RecordingLayerEngine::allocateSpriteLayer(const PlatformInterface::Screen *,
                                          const PlatformInterface::SpriteLayerProperties &properties)
{
    auto *handle = static_cast<SpriteLayer *>(newHandle());
    m_calls.push_back("allocateSpriteLayer " + handleText(handle) + ": " + itemText(properties));
    return handle;
}

void RecordingLayerEngine::deallocateItemLayer(ItemLayer *layer)
{
    // The number stays in m_handles, so handleNumber still works on this pointer afterwards.
    m_calls.push_back("deallocateItemLayer " + handleText(layer));
}

void RecordingLayerEngine::deallocateImageLayer(ImageLayer *layer)
{
    m_calls.push_back("deallocateImageLayer " + handleText(layer));
}

void RecordingLayerEngine::deallocateSpriteLayer(SpriteLayer *layer)
{
    m_calls.push_back("deallocateSpriteLayer " + handleText(layer));
}

void RecordingLayerEngine::updateItemLayer(ItemLayer *layer, const PlatformInterface::ItemLayerProperties &properties)
{
    m_calls.push_back("updateItemLayer " + handleText(layer) + ": " + itemText(properties));
}

void RecordingLayerEngine::updateImageLayer(ImageLayer *layer,
                                            const PlatformInterface::ImageLayerProperties &properties)
{
    m_calls.push_back("updateImageLayer " + handleText(layer) + ": " + imageText(properties));
}

void RecordingLayerEngine::updateSpriteLayer(SpriteLayer *layer,
                                             const PlatformInterface::SpriteLayerProperties &properties)
{
    m_calls.push_back("updateSpriteLayer " + handleText(layer) + ": " + itemText(properties));
}

} // namespace Oru::Testing
