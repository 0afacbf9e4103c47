/*
 * Keeps a list of address regions and routes accesses to the one that holds the whole range: RAM
 * and flash go to page-aligned buffers owned by the map, devices get the call with an offset from
 * their base. The add functions build the list and lookups scan it in that order, so the first
 * match wins if regions overlap. Debug writes and loads change the bytes first and then call
 * onStorageChanged.
 */
#include "tests/targetsim/memory_map.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace TargetSim {

namespace {
constexpr uint32_t kPage = 4096;

void checkAligned(uint32_t base, uint32_t size)
{
    if (base % kPage != 0 || size % kPage != 0 || size == 0)
        throw std::invalid_argument("memory regions must be 4 KB aligned");
}
} // namespace

// The alignment must equal the one passed to operator new[] in allocate(); a plain delete would
// not match an aligned allocation.
void MemoryMap::AlignedFree::operator()(uint8_t *p) const
{
    ::operator delete[](p, std::align_val_t(kPage));
}

uint8_t *MemoryMap::allocate(uint32_t size, uint8_t fill)
{
    auto *p = static_cast<uint8_t *>(::operator new[](size, std::align_val_t(kPage)));
    std::memset(p, fill, size);
    // The raw pointer stays good when owned_ grows, because growth moves the unique_ptrs and not
    // the buffers.
    owned_.emplace_back(p);
    return p;
}

void MemoryMap::addRam(uint32_t base, uint32_t size)
{
    checkAligned(base, size);
    regions_.push_back({Kind::Ram, base, size, allocate(size, 0), nullptr});
}

void MemoryMap::addFlash(uint32_t base, uint32_t size)
{
    checkAligned(base, size);
    regions_.push_back({Kind::Flash, base, size, allocate(size, 0xFF), nullptr});
}

void MemoryMap::addDevice(uint32_t base, uint32_t size, BusDevice *device)
{
    checkAligned(base, size);
    regions_.push_back({Kind::Device, base, size, nullptr, device});
}

// A range that runs past a region's end does not match it, even if an adjacent region follows: 4
// bytes at offset 0xFFE of a 4 KB region end at 0x1002. The result points into regions_, so adding
// a region can invalidate it.
const MemoryMap::Region *MemoryMap::regionAt(uint32_t address, unsigned bytes) const
{
    for (const Region &r : regions_)
        if (r.contains(address, bytes))
            return &r;
    return nullptr;
}

uint8_t *MemoryMap::storageAt(uint32_t address, uint32_t bytes) const
{
    const Region *r = regionAt(address, bytes);
    if (r == nullptr || r->storage == nullptr)
        return nullptr;
    return r->storage + (address - r->base);
}

bool MemoryMap::read(uint32_t address, unsigned size, uint32_t &value) const
{
    const Region *r = regionAt(address, size);
    if (r == nullptr || address % size != 0)
        return false;
    if (r->kind == Kind::Device)
        return r->device->read(address - r->base, size, value);
    if (r->kind == Kind::Flash && refuseFlashRead && refuseFlashRead(address))
        return false;
    const uint8_t *p = r->storage + (address - r->base);
    value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return true;
}

bool MemoryMap::write(uint32_t address, unsigned size, uint32_t value)
{
    const Region *r = regionAt(address, size);
    if (r == nullptr || address % size != 0 || r->kind == Kind::Flash)
        return false;
    if (r->kind == Kind::Device)
        return r->device->debugWrite(address - r->base, size, value);
    uint8_t *p = r->storage + (address - r->base);
    for (unsigned i = 0; i < size; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    if (onStorageChanged)
        onStorageChanged(address, size);
    return true;
}

bool MemoryMap::load(uint32_t address, const Bytes &bytes)
{
    uint8_t *p = storageAt(address, static_cast<uint32_t>(bytes.size()));
    if (p == nullptr)
        return false;
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    // An empty load at an address in storage still succeeds and reports a change of zero bytes.
    if (onStorageChanged)
        onStorageChanged(address, static_cast<uint32_t>(bytes.size()));
    return true;
}

void MemoryMap::systemReset()
{
    for (Region &r : regions_)
        if (r.device != nullptr)
            r.device->systemReset();
}

} // namespace TargetSim
