// The display controller's eight hardware layers as the runtime's layer
// engine: item layers (double-buffered frame buffers drawn by the GPU
// engine), image layers (an image scanned directly) and sprites (groups that
// move, show and hide their members together). Register writes land in the
// shadow registers; presentFrame arms the shadow load and the controller
// latches them at the next vertical blank.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/layerengine.h"
#include "runtime/platforminterface/screen.h"
#include "standins/gpu/vexa.h"

namespace Oru::Platform::Private {

class DisplaySprite;

class DisplayObserver
{
public:
    virtual void onUpdated() = 0;

protected:
    ~DisplayObserver() = default;
};

// What the hardware shows of a layer, in the order of the layer's table of
// virtual operations: these come first, the observer's after them.
class DisplayLayerProperties
{
public:
    virtual bool enabled() const = 0;
    virtual float opacity() const = 0;
    virtual PlatformInterface::Point position() const = 0;
    virtual std::uint8_t bpp() const = 0;
    // The pixels the hardware shall scan, and those on screen.
    virtual const std::uint8_t *data() const = 0;
    virtual const std::uint8_t *frontBuffer() const = 0;
    virtual PixelFormat format() const = 0;
    virtual PlatformInterface::Size size() const = 0;
    virtual std::int32_t platformId() const = 0;

    std::uint16_t stride() const { return static_cast<std::uint16_t>((size().width * bpp() + 7) / 8); }

protected:
    ~DisplayLayerProperties() = default;
};

class DisplayLayer : public DisplayLayerProperties, public DisplayObserver
{
public:
    // Enable, blend mode, size and position, combined with the sprite's.
    void driverCommonUpdate();
    // Stride, pixel format and buffer address.
    void driverBufferUpdate();
    // The first free hardware index from preferred on, wrapping 7 to 0.
    static std::uint8_t requestIndex(std::uint8_t preferred);

    std::uint8_t pendingLoad = 0;
    std::uint8_t index = 0;
    DisplaySprite *sprite = nullptr;
    const PlatformInterface::Screen *screen = nullptr;
    DisplayLayer *next = nullptr;
    std::uint32_t presentedFrame = 0;

    static DisplayLayer *_head;
    static std::uint8_t _count;

protected:
    ~DisplayLayer() = default;
};

template <typename Properties>
class DisplayLayerCommon : public DisplayLayer
{
public:
    bool enabled() const override { return properties.enabled != 0; }
    float opacity() const override { return properties.opacity; }
    PlatformInterface::Point position() const override { return properties.position; }
    std::int32_t platformId() const override { return properties.platformId; }

    Properties properties;

protected:
    ~DisplayLayerCommon() = default;
};

struct DisplayFrameBuffer {
    std::uint8_t *aligned;
    void *raw;
    vexa_buffer_t descriptor;
};

class DisplayItemLayer final : public DisplayLayerCommon<PlatformInterface::ItemLayerProperties>
{
public:
    DisplayItemLayer(const PlatformInterface::Screen *screen, const PlatformInterface::ItemLayerProperties &p);

    void onUpdated() override;
    std::uint8_t bpp() const override;
    const std::uint8_t *data() const override { return buffers[backBuffer].aligned; }
    const std::uint8_t *frontBuffer() const override { return buffers[backBuffer ^ 1].aligned; }
    PixelFormat format() const override;
    PlatformInterface::Size size() const override { return properties.size; }

    // Gives both buffers back; they are kept until a shadow load of the
    // layer's index (armed already when switchedOff) has been latched.
    void releaseBuffers(bool switchedOff);

    DisplayFrameBuffer buffers[2];
    std::uint8_t backBuffer = 0;
    std::uint32_t targetFrame = 0;
    PlatformInterface::DrawingDevice device;

private:
    void allocateBuffers();
    // Bytes each buffer holds, for the size and format they were made for.
    std::uint32_t m_capacity = 0;
};

class DisplayImageLayer final : public DisplayLayerCommon<PlatformInterface::ImageLayerProperties>
{
public:
    DisplayImageLayer(const PlatformInterface::Screen *screen, const PlatformInterface::ImageLayerProperties &p);

    void onUpdated() override;
    std::uint8_t bpp() const override;
    const std::uint8_t *data() const override;
    const std::uint8_t *frontBuffer() const override { return data(); }
    PixelFormat format() const override;
    PlatformInterface::Size size() const override;
};

class DisplaySpriteProperties
{
public:
    virtual bool enabled() const = 0;
    virtual float opacity() const = 0;
    virtual PlatformInterface::Point position() const = 0;

protected:
    ~DisplaySpriteProperties() = default;
};

class DisplaySprite final : public DisplayObserver, public DisplaySpriteProperties
{
public:
    explicit DisplaySprite(const PlatformInterface::SpriteLayerProperties &p) : properties(p) {}

    void onUpdated() override;
    bool enabled() const override { return properties.enabled != 0; }
    float opacity() const override { return properties.opacity; }
    PlatformInterface::Point position() const override { return properties.position; }

    // Adds a member; with 8 members already the layer stays outside.
    void registerObserver(DisplayLayer *layer);

    PlatformInterface::SpriteLayerProperties properties;
};

// The layers that belong to some sprite, shared by all sprites.
struct DisplayObservers {
    DisplayLayer *layers[8];
    std::uint8_t count;
};
extern DisplayObservers _observers;

class DisplayLayerEngine final : public PlatformInterface::LayerEngine
{
public:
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

    static DisplayItemLayer *itemLayer(ItemLayer *handle) { return reinterpret_cast<DisplayItemLayer *>(handle); }

    // Frees buffers of switched-off layers once the hardware has latched
    // the switch-off; every engine operation and each frame call this.
    static void releaseRetiredBuffers();
    // Arms the shadow load of every layer with changes and clears their
    // pending flags (what presentFrame does for the layers).
    static void armPendingLayers();
    // presentFrame arms a layer's shadow load: buffers retired from that
    // index may go once it is latched.
    static void noteShadowLoadArmed(std::uint8_t index);
    // Buffers waiting for their layer's switch-off to be latched.
    static unsigned retiredBufferCount();
};

DisplayLayerEngine &displayLayerEngine();

// The hardware pixel format of a pixel format; fatal 100051 for others.
std::uint8_t hardwarePixelFormat(PixelFormat format);

} // namespace Oru::Platform::Private
