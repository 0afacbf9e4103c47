/*
 * Serves memory reads from four blocks and fills them from the target on a miss or when a block
 * has gone stale. A read is cut at block ends and walks from block to block, while addresses
 * outside the known regions go directly to the target. Writes go through to the target, with
 * overlapping blocks either marked stale or patched. setTarget must come before the first access,
 * and whoever lets the target run has to call invalidateAll afterwards, or old RAM contents would
 * be served.
 */
#include "gdbserver/session/gdb/page_cache.h"

#include <cstring>

namespace {

// Region kinds in the order they are asked for, with whether blocks read
// from them outlive a run of the target.
struct CachedKind {
    // A bit number: findRegion turns kind 3 into the mask 1u << 3, which is 8.
    uint32_t kind;
    bool keep;
};
constexpr CachedKind CACHED_KINDS[] = {{1, true}, {2, true}, {3, false}, {4, true}, {8, false}, {9, false}};

// The largest item size (4, 2 or 1) that suits both the address and the length.
unsigned itemSizeFor(uint32_t address, uint32_t length, unsigned wanted)
{
    // Halving assumes that wanted is 4, 2 or 1. Address 0x1002 with length 8 gives 2, and an odd
    // length gives 1.
    unsigned size = wanted;
    while (size > 1 && (address % size != 0 || length % size != 0))
        size /= 2;
    return size;
}

bool holds(const GdbPageCache::Block &b, uint32_t address)
{
    return b.start <= b.end && address >= b.start && address <= b.end;
}

} // namespace

void GdbPageCache::setTarget(GdbTargetAccess *target)
{
    target_ = target;
    for (unsigned i = 0; i < BLOCK_COUNT; ++i) {
        // The order becomes 3, 2, 1, 0. Victims are taken from the end, so block 0 is filled
        // first.
        order_[i] = static_cast<uint8_t>(BLOCK_COUNT - 1 - i);
        // A start above the end marks the block as empty, a state that holds() and the overlap
        // test in write() both check.
        blocks_[i].start = 1;
        blocks_[i].end = 0;
        blocks_[i].invalid = true;
        blocks_[i].keep = false;
    }
}

// Moves one index to the front and shifts those before it down by one: 3, 2, 1, 0 becomes 1, 3, 2,
// 0 after touching 1.
void GdbPageCache::touch(unsigned index)
{
    unsigned at = 0;
    while (at < BLOCK_COUNT && order_[at] != index)
        ++at;
    for (; at > 0; --at)
        order_[at] = order_[at - 1];
    order_[0] = static_cast<uint8_t>(index);
}

bool GdbPageCache::findRegion(uint32_t address, uint32_t *first, uint32_t *last, bool *keep)
{
    for (const CachedKind &k : CACHED_KINDS) {
        uint32_t starts[REGIONS_PER_KIND];
        uint32_t ends[REGIONS_PER_KIND];
        int n = target_->memoryRegions(1u << k.kind, starts, ends, REGIONS_PER_KIND);
        // The count can come back negative. Its magnitude is still the number of ranges filled in.
        if (n < 0)
            n = -n;
        for (int i = 0; i < n; ++i) {
            if (address >= starts[i] && address <= ends[i]) {
                *first = starts[i];
                *last = ends[i];
                *keep = k.keep;
                return true;
            }
        }
    }
    return false;
}

// Reads the inclusive range into the block and sets its bounds only on success. The range may span
// at most BLOCK_SIZE bytes, which both callers ensure by clipping the end.
const char *GdbPageCache::fill(Block &block, uint32_t start, uint32_t end, unsigned size)
{
    const uint32_t length = end - start + 1;
    size = itemSizeFor(start, length, size);
    const unsigned items = length / size;
    if (const char *error = target_->readMemory(start, items, size, block.data))
        return error;
    block.start = start;
    block.end = start + items * size - 1;
    block.invalid = false;
    return nullptr;
}

const char *GdbPageCache::readBytes(uint32_t address, uint32_t length, unsigned size, unsigned char *out)
{
    while (length > 0) {
        // The item size can shrink during the loop but does not grow back.
        size = itemSizeFor(address, length, size);
        unsigned index = BLOCK_COUNT;
        for (unsigned i = 0; i < BLOCK_COUNT; ++i) {
            if (holds(blocks_[i], address)) {
                index = i;
                break;
            }
        }
        if (index < BLOCK_COUNT && blocks_[index].invalid && !blocks_[index].keep) {
            // Stale after a run: read again in place, from 1 KB before the
            // address when the block starts further back.
            Block &b = blocks_[index];
            // With a stale block at 0x20000000-0x20000FFF and address 0x20000800, the new start is
            // 0x20000400 and the end stays, so the block becomes shorter.
            const uint32_t start = address - b.start >= LEAD ? address - LEAD : b.start;
            const uint32_t end = b.end - start >= BLOCK_SIZE ? start + (BLOCK_SIZE - 1) : b.end;
            if (const char *error = fill(b, start, end, size)) {
                b.invalid = true;
                return error;
            }
        }
        if (index == BLOCK_COUNT) {
            uint32_t first = 0, last = 0;
            bool keep = false;
            // Outside the cached regions the whole remaining request goes to the target and no
            // block is changed.
            if (!findRegion(address, &first, &last, &keep))
                return target_->readMemory(address, length / size, size, out);
            index = order_[BLOCK_COUNT - 1];
            Block &b = blocks_[index];
            // In a region 0x08000000-0x0801FFFF, address 0x08001000 gives the block
            // 0x08000C00-0x08001BFF. Near the region's start the block begins at the region
            // itself.
            const uint32_t start = address - first > LEAD ? address - LEAD : first;
            const uint32_t end = last - start >= BLOCK_SIZE ? start + (BLOCK_SIZE - 1) : last;
            Block filled;
            filled.regionStart = first;
            filled.regionEnd = last;
            filled.keep = keep;
            if (const char *error = fill(filled, start, end, size))
                return error; // the old block stays as it was
            std::memcpy(&b, &filled, sizeof b);
        }
        Block &b = blocks_[index];
        touch(index);
        // What this block holds of the request; the rest is read on (through
        // another block, or from the target outside the cached regions).
        const uint32_t available = b.end - address + 1;
        // With a block ending at 0x08001BFF, a 32-byte read at 0x08001BF0 takes 16 bytes here and
        // goes on at 0x08001C00.
        const uint32_t taken = length < available ? length : available;
        std::memcpy(out, b.data + (address - b.start), taken);
        out += taken;
        address += taken;
        length -= taken;
    }
    return nullptr;
}

const char *GdbPageCache::read(uint32_t address, unsigned items, unsigned size, void *destination)
{
    if (!target_)
        return "Eg(08). Unknown target error.";
    const uint64_t length = uint64_t{items} * size;
    if (length == 0)
        return nullptr;
    if (address + (length - 1) < address) // wraps past the top of memory
        return target_->readMemory(address, items, size, destination);
    return readBytes(address, static_cast<uint32_t>(length), size, static_cast<unsigned char *>(destination));
}

const char *GdbPageCache::write(uint32_t address, unsigned items, unsigned size, const void *source)
{
    if (!target_)
        return "Eg(08). Unknown target error.";
    const uint64_t length = uint64_t{items} * size;
    // A zero length is passed on before the last address is computed, since length - 1 would wrap.
    if (length == 0)
        return target_->writeMemory(address, items, size, source);
    const uint64_t last = address + (length - 1);
    auto overlaps = [&](const Block &b) { return b.start <= b.end && last >= b.start && address <= b.end; };
    // Blocks that are read again after a run are read again after a write too.
    for (Block &b : blocks_)
        if (!b.keep && overlaps(b))
            b.invalid = true;
    // Stale marks are set before the write, so a write that fails halfway cannot leave old RAM
    // contents in use. Kept blocks are patched only after success.
    if (const char *error = target_->writeMemory(address, items, size, source))
        return error;
    // Blocks that outlive runs take the new bytes.
    for (Block &b : blocks_) {
        if (!b.keep || !overlaps(b))
            continue;
        // Only the overlap is copied. A write to 0x0FF0-0x100F against a block at 0x1000 copies 16
        // bytes, starting 16 bytes into the source.
        const uint32_t from = address > b.start ? address : b.start;
        const uint32_t to = last < b.end ? static_cast<uint32_t>(last) : b.end;
        std::memcpy(b.data + (from - b.start), static_cast<const unsigned char *>(source) + (from - address),
                    to - from + 1);
    }
    return nullptr;
}

void GdbPageCache::invalidateAll()
{
    for (Block &b : blocks_)
        b.invalid = true;
}
