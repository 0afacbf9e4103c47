/*
 * Manages up to eight hardware display layers for the runtime: item layers with two buffers of
 * their own, image layers that show a texture in place, and sprites that shift and switch a group
 * of layers together. Live layers form one list, from which free hardware indices are worked out.
 * Updates write the layer registers and set pendingLoad; armPendingLayers later arms the shadow
 * load that makes the hardware take them. Item buffers given up go into a retired table, and
 * releaseRetiredBuffers frees them only when their index has no load outstanding.
 */
#include "platform/board/display_layer_engine.h"

#include <new>

#include "platform/board/board_allocators.h"
#include "platform/board/freertos_heap.h"
#include "platform/board/vexa_engine.h"
#include "runtime/images/texture.h"
#include "runtime/platforminterface/log.h"
#include "standins/mcu/mcu_display.h"

namespace Oru::Platform::Private {

using namespace PlatformInterface;

namespace {

constexpr OruError AllocationFailed = 100048;
constexpr OruError NoLayerIndex = 100049;
constexpr OruError NoHardwareFormat = 100051;
constexpr std::uint8_t kBlendPixelAlpha = 2;
constexpr std::uintptr_t kBufferAlignment = 32;

// Frame buffers of switched-off layers, freed once the hardware no longer
// scans them (their switch-off has been latched).
struct RetiredBuffer {
    void *raw;
    std::uint8_t index;
    // A shadow load of the index has been armed since: once it is latched
    // the hardware scans other memory.
    bool armed;
};
constexpr unsigned kMaxRetired = 32;
RetiredBuffer retired[kMaxRetired];
unsigned retiredCount = 0;

void retire(void *raw, std::uint8_t index, bool armed)
{
    // A buffer slot that was already released holds null and needs no entry.
    if (!raw)
        return;
    if (retiredCount == kMaxRetired) {
        // Never expected (at most 8 layers, 2 buffers each, a few updates
        // per frame); rather than free a scanned buffer, keep it.
        return;
    }
    retired[retiredCount++] = {raw, index, armed};
}

// The line argument is the number reported with the fatal error when the heap is exhausted.
// Objects made here must be given back through destroyOnRtosHeap, not with delete.
template <typename T, typename... Args>
T *createOnRtosHeap(std::uint32_t line, Args &&...args)
{
    void *memory = FreeRtos::allocate(sizeof(T));
    if (!memory)
        error(line, AllocationFailed);
    return new (memory) T(static_cast<Args &&>(args)...);
}

// The pointer must be the one createOnRtosHeap returned, with the type it was created as, since
// its address goes straight back to the heap.
template <typename T>
void destroyOnRtosHeap(T *object)
{
    object->~T();
    FreeRtos::deallocate(object);
}

// Without a screen every size fits; a layer exactly as large as the screen fits too.
bool fitsScreen(const Screen *screen, Size size)
{
    return !screen || (size.width <= screen->size.width && size.height <= screen->size.height);
}

void pushLayer(DisplayLayer *layer)
{
    layer->next = DisplayLayer::_head;
    DisplayLayer::_head = layer;
    // The count must match the list's length, because the allocation functions refuse new layers
    // on the count alone.
    ++DisplayLayer::_count;
}

void unlinkLayer(DisplayLayer *layer)
{
    // Walking the links rather than the layers lets the head be removed like any other entry.
    for (DisplayLayer **link = &DisplayLayer::_head; *link; link = &(*link)->next)
        if (*link == layer) {
            *link = layer->next;
            --DisplayLayer::_count;
            break;
        }
    // The layer must also leave the observer table, or a later sprite update would write through a
    // pointer to a destroyed layer. The entries behind it move down one place, which keeps the
    // table dense and in order.
    for (unsigned i = 0; i < _observers.count; ++i)
        if (_observers.layers[i] == layer) {
            for (unsigned j = i + 1; j < _observers.count; ++j)
                _observers.layers[j - 1] = _observers.layers[j];
            --_observers.count;
            break;
        }
    layer->sprite = nullptr;
}

// Off at the next vertical blank: the hardware drops the layer even though
// no presentFrame will arm it again.
void switchOff(DisplayLayer *layer)
{
    Mcu::display_layer_enable(layer->index, false);
    Mcu::display_layer_arm_shadow_load(layer->index);
}

// The layer index from the low byte of z; a byte above 7 is reduced into 0..7.
std::uint8_t preferredIndex(std::int32_t z)
{
    // For example, z = 10 gives 2 and z = -1, whose low byte is 255, gives 7.
    return static_cast<std::uint8_t>(z & 0xFF) % 8;
}

} // namespace

DisplayLayer *DisplayLayer::_head = nullptr;
std::uint8_t DisplayLayer::_count = 0;
DisplayObservers _observers{};

// Straight and premultiplied alpha share one hardware code, and RGB32 is treated as ARGB8888. A
// format outside the cases is a fatal error.
std::uint8_t hardwarePixelFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat_ARGB32:
    case PixelFormat_ARGB32_Premultiplied:
    case PixelFormat_RGB32:
        return Mcu::kFormatArgb8888;
    case PixelFormat_RGB888:
        return Mcu::kFormatRgb888;
    case PixelFormat_RGB565:
        return Mcu::kFormatRgb565;
    case PixelFormat_ARGB4444:
    case PixelFormat_ARGB4444_Premultiplied:
        return Mcu::kFormatArgb4444;
    default:
        error(63, NoHardwareFormat, format);
    }
}

// Takes the preferred index if it is free, otherwise the next free one upwards, wrapping after 7:
// with 6 and 7 taken, a preference of 6 gives 0. The caller must not have put the new layer on the
// list yet, or its own index field would count as taken.
std::uint8_t DisplayLayer::requestIndex(std::uint8_t preferred)
{
    if (_count > 7)
        error(409, NoLayerIndex);
    std::uint8_t taken = 0;
    // Each live layer sets the bit of its index, so 0xFF means that all eight are in use.
    for (DisplayLayer *l = _head; l; l = l->next)
        taken = static_cast<std::uint8_t>(taken | 1u << l->index);
    if (taken == 0xFF)
        error(419, NoLayerIndex);
    for (unsigned i = 0; i < 8; ++i) {
        const auto candidate = static_cast<std::uint8_t>((preferred + i) % 8);
        if (!(taken & (1u << candidate)))
            return candidate;
    }
    error(428, NoLayerIndex);
}

// Writes visibility, size and position, but not the pixel source. A sprite's position is added to
// the layer's own, and the layer shows only when both are enabled. The values wait for
// armPendingLayers, which looks at pendingLoad.
void DisplayLayer::driverCommonUpdate()
{
    pendingLoad = 1;
    bool on = enabled();
    Point p = position();
    const Size s = size();
    if (sprite) {
        on = on && sprite->enabled();
        p = p + sprite->position();
    }
    if (screen) {
        // Limits the position so that the layer does not pass the right or bottom edge: on a 540
        // pixel wide screen, a 200 pixel wide layer asked to be at x = 400 is put at 340. There is
        // no limit at the left or top, so negative positions pass through.
        p.x = static_cast<std::int16_t>(p.x < screen->size.width - s.width ? p.x : screen->size.width - s.width);
        p.y = static_cast<std::int16_t>(p.y < screen->size.height - s.height ? p.y : screen->size.height - s.height);
    }
    Mcu::display_layer_enable(index, on);
    Mcu::display_layer_set_blend_mode(index, kBlendPixelAlpha);
    Mcu::display_layer_set_size(index, static_cast<std::uint16_t>(s.width), static_cast<std::uint16_t>(s.height));
    Mcu::display_layer_set_position(index, p.x, p.y);
}

void DisplayLayer::driverBufferUpdate()
{
    pendingLoad = 1;
    const std::uint8_t *address = data();
    // Worked out before the first register write, so an unsupported format stops here with the
    // registers untouched.
    const std::uint8_t hardware = hardwarePixelFormat(format());
    Mcu::display_layer_set_stride(index, stride());
    Mcu::display_layer_set_format(index, hardware);
    Mcu::display_layer_set_address(index, address);
}

// The device starts as a 1 x 1 placeholder because the real format, size and stride come from
// properties, which is set only in the body. The index is requested before the layer joins the
// list, and properties must be in place before allocateBuffers computes the buffer size.
DisplayItemLayer::DisplayItemLayer(const Screen *s, const ItemLayerProperties &p)
    : buffers{}, device(PixelFormat_RGB565, Size(1, 1), nullptr, 2, &vexaEngine)
{
    properties = p;
    screen = s;
    pendingLoad = 1;
    index = requestIndex(preferredIndex(p.z));
    pushLayer(this);
    device = DrawingDevice(format(), size(), nullptr, stride(), &vexaEngine);
    allocateBuffers();
}

std::uint8_t DisplayItemLayer::bpp() const
{
    // Must agree with format: RGB565 and ARGB4444, chosen for depths up to 2, both take 16 bits,
    // and ARGB32 takes 32.
    return properties.colorDepth <= 2 ? 16 : 32;
}

PixelFormat DisplayItemLayer::format() const
{
    if (properties.colorDepth <= 1)
        return PixelFormat_RGB565;
    return properties.colorDepth == 2 ? PixelFormat_ARGB4444 : PixelFormat_ARGB32;
}

// Gives both buffers fresh memory for the current size and format and points drawing back at
// buffer 0. Old buffers must have been released first, because the slots are overwritten without
// being freed.
void DisplayItemLayer::allocateBuffers()
{
    const std::uint32_t bytes = static_cast<std::uint32_t>(size().height) * stride();
    for (DisplayFrameBuffer &b : buffers) {
        b = DisplayFrameBuffer{};
        // The 31 spare bytes leave room to round the start up to a multiple of 32: a raw address
        // of 0x1004 becomes 0x1020.
        void *raw = nonCacheableAllocator.allocate(bytes + kBufferAlignment - 1, MemoryAllocator::DefaultUsage);
        auto *aligned = reinterpret_cast<std::uint8_t *>(
            (reinterpret_cast<std::uintptr_t>(raw) + kBufferAlignment - 1) & ~(kBufferAlignment - 1));
        if (!raw || !aligned)
            error(492, AllocationFailed);
        // The unrounded address is kept because that is the one the allocator must get back.
        b.raw = raw;
        b.aligned = aligned;
        b.descriptor.width = size().width;
        b.descriptor.height = size().height;
        b.descriptor.stride = stride();
        b.descriptor.format = static_cast<std::uint8_t>(vexaFormatFor(format()));
        b.descriptor.handle = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(aligned));
        b.descriptor.memory = aligned;
        b.descriptor.address = reinterpret_cast<std::uintptr_t>(aligned);
    }
    // Bytes usable in each buffer, without the alignment slack; onUpdated compares new shapes with
    // it.
    m_capacity = bytes;
    backBuffer = 0;
    device = DrawingDevice(format(), size(), nullptr, stride(), &vexaEngine);
}

// Hands both buffers to the retired table instead of freeing them. Pass true only when a shadow
// load for this index has already been armed, as switchOff does; with false the buffers wait until
// noteShadowLoadArmed marks them. Clearing the slots keeps a buffer from being retired twice.
void DisplayItemLayer::releaseBuffers(bool switchedOff)
{
    for (DisplayFrameBuffer &b : buffers) {
        retire(b.raw, index, switchedOff);
        b = DisplayFrameBuffer{};
    }
    m_capacity = 0;
}

void DisplayItemLayer::onUpdated()
{
    // The runtime may change the size or depth of a layer. The registers
    // must never describe more than the buffers hold: when the new size or
    // format needs more, the layer gets new buffers (the old ones stay
    // until the hardware stops scanning them) and the hardware is pointed
    // at them now; any change of stride is programmed with the size.
    const bool reshaped = device.format != format() || device.size.width != size().width ||
                          device.size.height != size().height || device.bytesPerLine != stride();
    if (reshaped) {
        // With a stride of 200 bytes, growing from 100 to 120 lines needs 24000 bytes where 20000
        // are held, so new buffers are made. Shrinking keeps the old capacity, so growing back
        // later needs no allocation.
        if (static_cast<std::uint32_t>(size().height) * stride() > m_capacity) {
            releaseBuffers(false);
            allocateBuffers();
        } else {
            // The memory stays where it is, so only the shape in the descriptors changes and their
            // addresses remain valid.
            for (DisplayFrameBuffer &b : buffers) {
                b.descriptor.width = size().width;
                b.descriptor.height = size().height;
                b.descriptor.stride = stride();
                b.descriptor.format = static_cast<std::uint8_t>(vexaFormatFor(format()));
            }
            device = DrawingDevice(format(), size(), nullptr, stride(), &vexaEngine);
        }
        driverBufferUpdate();
    }
    driverCommonUpdate();
}

// Only claims an index and joins the list; the registers are written by the onUpdated call that
// allocateImageLayer makes afterwards.
DisplayImageLayer::DisplayImageLayer(const Screen *s, const ImageLayerProperties &p)
{
    properties = p;
    screen = s;
    pendingLoad = 1;
    index = requestIndex(preferredIndex(p.z));
    pushLayer(this);
}

void DisplayImageLayer::onUpdated()
{
    driverCommonUpdate();
    // The raster buffer may have been exchanged along with the properties, so stride, format and
    // address are written on each update.
    driverBufferUpdate();
}

std::uint8_t DisplayImageLayer::bpp() const
{
    return static_cast<std::uint8_t>(bitsPerPixel(format()));
}

const std::uint8_t *DisplayImageLayer::data() const
{
    const Oru::Private::RasterBuffer *r = properties.rasterBuffer;
    // Null when there is no raster buffer or it has no textures.
    return r && r->textureCount > 0 ? r->textures[0].data : nullptr;
}

PixelFormat DisplayImageLayer::format() const
{
    const Oru::Private::RasterBuffer *r = properties.rasterBuffer;
    // Falls back to ARGB32 without a texture, so that hardwarePixelFormat still gets a format it
    // can map.
    return r && r->textureCount > 0 ? static_cast<PixelFormat>(r->textures[0].format) : PixelFormat_ARGB32;
}

Size DisplayImageLayer::size() const
{
    const Oru::Private::RasterBuffer *r = properties.rasterBuffer;
    return r ? Size(static_cast<std::int16_t>(r->width), static_cast<std::int16_t>(r->height)) : Size(0, 0);
}

// The observer table is shared by all sprites, so only the layers attached to this one are written
// again.
void DisplaySprite::onUpdated()
{
    for (unsigned i = 0; i < _observers.count; ++i)
        if (_observers.layers[i]->sprite == this)
            _observers.layers[i]->driverCommonUpdate();
}

void DisplaySprite::registerObserver(DisplayLayer *layer)
{
    // When the table is full the layer stays unattached and keeps showing at its own position.
    if (_observers.count >= 8)
        return;
    _observers.layers[_observers.count++] = layer;
    // Set before the update below, which adds the sprite's position and enabled state.
    layer->sprite = this;
    layer->driverCommonUpdate();
}

// Answers null when eight layers exist or the size exceeds the screen, while running out of memory
// is a fatal error. Retired buffers are released first, so their memory can serve the new layer.
LayerEngine::ItemLayer *DisplayLayerEngine::allocateItemLayer(const Screen *screen,
                                                              const ItemLayerProperties &properties,
                                                              SpriteLayer *spriteLayer)
{
    releaseRetiredBuffers();
    if (DisplayLayer::_count > 7 || !fitsScreen(screen, properties.size))
        return nullptr;
    auto *layer = createOnRtosHeap<DisplayItemLayer>(56, screen, properties);
    // Point the hardware at the (cleared) back buffer at once, so no stale
    // address of an earlier layer on this index can be latched with it.
    layer->driverBufferUpdate();
    layer->driverCommonUpdate();
    // The handle is a DisplaySprite in disguise, as allocateSpriteLayer made it. Registering
    // writes the common registers again, now with the sprite's offset.
    if (spriteLayer)
        reinterpret_cast<DisplaySprite *>(spriteLayer)->registerObserver(layer);
    return reinterpret_cast<ItemLayer *>(layer);
}

LayerEngine::ImageLayer *DisplayLayerEngine::allocateImageLayer(const Screen *screen,
                                                                const ImageLayerProperties &properties,
                                                                SpriteLayer *spriteLayer)
{
    releaseRetiredBuffers();
    const Oru::Private::RasterBuffer *r = properties.rasterBuffer;
    const Size imageSize = r ? Size(static_cast<std::int16_t>(r->width), static_cast<std::int16_t>(r->height))
                             : Size(0, 0);
    // The image's size is checked before the object is created, so a refusal leaves nothing to
    // undo.
    if (DisplayLayer::_count > 7 || !fitsScreen(screen, imageSize))
        return nullptr;
    auto *layer = createOnRtosHeap<DisplayImageLayer>(74, screen, properties);
    layer->onUpdated();
    if (spriteLayer)
        reinterpret_cast<DisplaySprite *>(spriteLayer)->registerObserver(layer);
    return reinterpret_cast<ImageLayer *>(layer);
}

LayerEngine::SpriteLayer *DisplayLayerEngine::allocateSpriteLayer(const Screen *,
                                                                  const SpriteLayerProperties &properties)
{
    // A sprite takes no hardware index and is not counted, but it is still refused while eight
    // layers exist.
    if (DisplayLayer::_count > 7)
        return nullptr;
    return reinterpret_cast<SpriteLayer *>(createOnRtosHeap<DisplaySprite>(90, properties));
}

// The layer is destroyed only after switchOff and releaseBuffers, since both still read its index.
// A null handle is ignored.
void DisplayLayerEngine::deallocateItemLayer(ItemLayer *handle)
{
    if (!handle)
        return;
    DisplayItemLayer *layer = itemLayer(handle);
    unlinkLayer(layer);
    switchOff(layer);
    // The switch-off is latched at the next vertical blank; until then the
    // hardware still scans these buffers.
    layer->releaseBuffers(true);
    destroyOnRtosHeap(layer);
    releaseRetiredBuffers();
}

// An image layer owns no pixel memory, as its data lies in the raster buffer, so nothing is
// retired here.
void DisplayLayerEngine::deallocateImageLayer(ImageLayer *handle)
{
    if (!handle)
        return;
    auto *layer = reinterpret_cast<DisplayImageLayer *>(handle);
    unlinkLayer(layer);
    switchOff(layer);
    destroyOnRtosHeap(layer);
}

void DisplayLayerEngine::deallocateSpriteLayer(SpriteLayer *handle)
{
    if (!handle)
        return;
    auto *sprite = reinterpret_cast<DisplaySprite *>(handle);
    // Members leave the sprite and show as themselves again.
    for (unsigned i = 0; i < _observers.count;) {
        DisplayLayer *layer = _observers.layers[i];
        if (layer->sprite != sprite) {
            ++i;
            continue;
        }
        // Closing the gap moves the next entry into place i, so i is not advanced; otherwise the
        // second of two neighbouring members would be skipped.
        for (unsigned j = i + 1; j < _observers.count; ++j)
            _observers.layers[j - 1] = _observers.layers[j];
        --_observers.count;
        // Cleared before the update, so that the position is written without the sprite's offset.
        layer->sprite = nullptr;
        layer->driverCommonUpdate();
    }
    destroyOnRtosHeap(sprite);
}

void DisplayLayerEngine::updateItemLayer(ItemLayer *handle, const ItemLayerProperties &properties)
{
    if (!handle)
        return;
    releaseRetiredBuffers();
    // Unlike an allocation, an update is never refused: a size beyond the
    // screen still takes the rest of the update (a move, a switch-off) with
    // it, and onUpdated gives the layer buffers that hold the new size.
    DisplayItemLayer *layer = itemLayer(handle);
    // The device still describes the old shape at this point, which is how onUpdated notices a
    // change.
    layer->properties = properties;
    layer->onUpdated();
}

void DisplayLayerEngine::updateImageLayer(ImageLayer *handle, const ImageLayerProperties &properties)
{
    if (!handle)
        return;
    auto *layer = reinterpret_cast<DisplayImageLayer *>(handle);
    layer->properties = properties;
    layer->onUpdated();
}

void DisplayLayerEngine::updateSpriteLayer(SpriteLayer *handle, const SpriteLayerProperties &properties)
{
    if (!handle)
        return;
    auto *sprite = reinterpret_cast<DisplaySprite *>(handle);
    sprite->properties = properties;
    sprite->onUpdated();
}

// Frees the retired buffers whose shadow load was armed and is no longer pending, and packs the
// rest to the front. kept never runs ahead of i, so no entry is overwritten before it has been
// looked at.
void DisplayLayerEngine::releaseRetiredBuffers()
{
    unsigned kept = 0;
    for (unsigned i = 0; i < retiredCount; ++i) {
        if (!retired[i].armed || Mcu::display_layer_shadow_load_pending(retired[i].index))
            retired[kept++] = retired[i];
        else
            nonCacheableAllocator.free(retired[i].raw);
    }
    retiredCount = kept;
}

// Arms the shadow load of each layer changed since the last call and clears its mark, so unchanged
// layers are left alone.
void DisplayLayerEngine::armPendingLayers()
{
    for (DisplayLayer *l = DisplayLayer::_head; l; l = l->next) {
        if (!l->pendingLoad)
            continue;
        Mcu::display_layer_arm_shadow_load(l->index);
        l->pendingLoad = 0;
        // Must follow the arming: a buffer marked armed with no load pending counts as free to
        // release, though the hardware may still scan it.
        noteShadowLoadArmed(l->index);
    }
}

// Matches by hardware index, not by layer, so it also covers buffers left by an earlier layer on
// the same index.
void DisplayLayerEngine::noteShadowLoadArmed(std::uint8_t index)
{
    for (unsigned i = 0; i < retiredCount; ++i)
        if (retired[i].index == index)
            retired[i].armed = true;
}

unsigned DisplayLayerEngine::retiredBufferCount()
{
    return retiredCount;
}

DisplayLayerEngine &displayLayerEngine()
{
    // Constructed on the first call; later calls share the same engine.
    static DisplayLayerEngine engine;
    return engine;
}

} // namespace Oru::Platform::Private
