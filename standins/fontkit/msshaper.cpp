// The shaper's objects inside the caller's block: a first-fit manager whose
// chunks carry their size and state in an 8-byte header, the shaper with
// its options, the reference-counted shaper font and the slot buffer.
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "standins/fontkit/msshaper_internal.h"

// Placed near the start of the caller's block, with the chunks right behind it. size is a multiple
// of 8.
struct MsMemMgr {
    unsigned char *base; // first chunk
    std::uint32_t size;  // bytes of chunks
};

namespace {

// Chunks lie back to back and fill the area exactly. The next header is found by adding HeaderSize
// and size, so a wrong size breaks the walk from there on.
struct Chunk {
    std::uint32_t size; // bytes after the header
    std::uint32_t used;
};
constexpr std::uint32_t HeaderSize = sizeof(Chunk);

std::map<std::string, std::vector<std::int32_t>> &pendingFailures()
{
    static std::map<std::string, std::vector<std::int32_t>> failures;
    return failures;
}

std::map<std::string, std::uint32_t> &callCounts()
{
    static std::map<std::string, std::uint32_t> counts;
    return counts;
}

Chunk *chunkAt(MsMemMgr *m, std::uint32_t offset)
{
    return reinterpret_cast<Chunk *>(m->base + offset);
}

void *allocate(MsMemMgr *m, std::uint32_t size)
{
    if (!m)
        return nullptr;
    // Sizes are rounded up to 8, 13 becoming 16, to keep the headers and memory that follow
    // aligned.
    size = (size + 7) & ~7u;
    for (std::uint32_t offset = 0; offset < m->size;) {
        Chunk *c = chunkAt(m, offset);
        if (!c->used && c->size >= size) {
            // Split off the rest when it can hold a header and some bytes.
            if (c->size - size >= HeaderSize + 8) {
                *chunkAt(m, offset + HeaderSize + size) = Chunk{c->size - size - HeaderSize, 0};
                // Shrunk after the new header is written, because that one is worked out from the
                // old size. Taking 16 out of 64 bytes leaves 64 - 16 - 8 = 40 in the new chunk.
                c->size = size;
            }
            c->used = 1;
            return m->base + offset + HeaderSize;
        }
        offset += HeaderSize + c->size;
    }
    return nullptr;
}

// Goes to allocate directly, so these objects neither count as MsMemMgr_malloc calls nor use up
// its planned failures.
template <typename T>
T *construct(MsMemMgr *manager)
{
    void *memory = allocate(manager, sizeof(T));
    if (!memory)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    return new (memory) T{};
}

} // namespace

namespace FontKit {

// Counts the call, then takes the oldest planned code; 0 means go ahead. After MsShaper_fail_next
// with 5 and then 7, the next two calls get 5 and 7 and the third gets 0. A planned 0 lets one
// call through.
std::int32_t shaperFailure(const char *operation)
{
    ++callCounts()[operation];
    auto &failures = pendingFailures();
    auto it = failures.find(operation);
    if (it == failures.end() || it->second.empty())
        return 0;
    const std::int32_t code = it->second.front();
    it->second.erase(it->second.begin());
    return code;
}

} // namespace FontKit

extern "C" {

void MsShaper_fail_next(const char *operation, int32_t code)
{
    pendingFailures()[operation].push_back(code);
}

uint32_t MsShaper_calls(const char *operation)
{
    auto it = callCounts().find(operation);
    return it == callCounts().end() ? 0 : it->second;
}

// Skips to an 8-byte boundary, then places the manager record and one free chunk. With 8-byte
// pointers, a 100-byte block that starts 4 past a boundary loses 4, uses 16 for the record and
// leaves 80: one header and 72 free bytes.
MsMemMgr *MsMemMgr_new(void *block, uint32_t size)
{
    if (FontKit::shaperFailure("MsMemMgr_new") || !block)
        return nullptr;
    auto *start = static_cast<unsigned char *>(block);
    const std::uintptr_t misalignment = reinterpret_cast<std::uintptr_t>(start) % 8;
    const std::uint32_t skip = misalignment ? std::uint32_t(8 - misalignment) : 0;
    const std::uint32_t record = (sizeof(MsMemMgr) + 7) & ~7u;
    if (size < skip + record + HeaderSize + 8)
        return nullptr;
    auto *m = new (start + skip) MsMemMgr{start + skip + record, (size - skip - record) & ~7u};
    *chunkAt(m, 0) = Chunk{m->size - HeaderSize, 0};
    return m;
}

void *MsMemMgr_malloc(MsMemMgr *m, uint32_t size)
{
    if (FontKit::shaperFailure("MsMemMgr_malloc"))
        return nullptr;
    return allocate(m, size);
}

// memory must be a pointer that allocate returned, since the 8 bytes before it are taken as the
// header. Null and addresses outside the chunk area are ignored.
void MsMemMgr_free(MsMemMgr *m, void *memory)
{
    if (!m || !memory)
        return;
    auto *p = static_cast<unsigned char *>(memory);
    if (p < m->base + HeaderSize || p >= m->base + m->size)
        return;
    reinterpret_cast<Chunk *>(p - HeaderSize)->used = 0;
    // Merge free neighbours so that the block does not fragment.
    for (std::uint32_t offset = 0; offset < m->size;) {
        Chunk *c = chunkAt(m, offset);
        const std::uint32_t next = offset + HeaderSize + c->size;
        if (!c->used && next < m->size && !chunkAt(m, next)->used) {
            // offset stays put after a merge, so a run of free chunks collapses in one pass. Sizes
            // 16 and 24 become 48, the second header included.
            c->size += HeaderSize + chunkAt(m, next)->size;
            continue;
        }
        offset = next;
    }
}

// The block belongs to the caller, so there is nothing to give back.
void MsMemMgr_delete(MsMemMgr *) {}

MsShaper *MsShaper_new(MsMemMgr *manager, const MsBidiAccessors *accessors)
{
    if (FontKit::shaperFailure("MsShaper_new") || !accessors)
        return nullptr;
    auto *s = construct<MsShaper>(manager);
    if (!s)
        return nullptr;
    s->manager = manager;
    // Copied, so the caller's structure need not outlive this call.
    s->accessors = *accessors;
    s->options = MsShaperOptions{1, 1, 1};
    return s;
}

void MsShaper_delete(MsShaper *shaper)
{
    if (shaper)
        MsMemMgr_free(shaper->manager, shaper);
}

void MsShaper_setOptions(MsShaper *shaper, const MsShaperOptions *options)
{
    if (shaper && options)
        shaper->options = *options;
}

void MsShaper_getOptions(const MsShaper *shaper, MsShaperOptions *options)
{
    if (shaper && options)
        *options = shaper->options;
}

MsShaperFont *MsShaperFont_new(MsMemMgr *manager, const MsShaperFontFuncs *funcs)
{
    if (FontKit::shaperFailure("MsShaperFont_new") || !funcs)
        return nullptr;
    auto *f = construct<MsShaperFont>(manager);
    if (!f)
        return nullptr;
    f->manager = manager;
    // The pointer is kept, not a copy, so the table must outlive the font.
    f->funcs = funcs;
    // The creator holds the first reference and gives it up with MsShaperFont_release.
    f->references = 1;
    return f;
}

void MsShaperFont_reference(MsShaperFont *font)
{
    if (font)
        ++font->references;
}

void MsShaperFont_release(MsShaperFont *font)
{
    if (font && --font->references == 0)
        MsMemMgr_free(font->manager, font);
}

void MsShaperFont_setContext(MsShaperFont *font, void *context)
{
    if (font)
        font->context = context;
}

MsShaperText *MsShaperText_new(MsMemMgr *manager)
{
    if (FontKit::shaperFailure("MsShaperText_new"))
        return nullptr;
    auto *t = construct<MsShaperText>(manager);
    if (t)
        t->manager = manager;
    return t;
}

void MsShaperText_delete(MsShaperText *text)
{
    if (!text)
        return;
    // The slots go first, as their pointer is read from the text.
    MsMemMgr_free(text->manager, text->slots);
    MsMemMgr_free(text->manager, text);
}

int32_t MsShaperText_init(MsShaperText *text, uint32_t capacity)
{
    // A planned failure wins even over a null text.
    if (const std::int32_t code = FontKit::shaperFailure("MsShaperText_init"))
        return code;
    if (!text)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    if (capacity == 0 || capacity > 0xFFFF)
        return MS_SHAPER_ERR_ARGUMENT_OUT_OF_RANGE;
    // The old slots go before the new ones are allocated, so their space can be reused. Their
    // contents are lost, and pointers from MsShaperText_slots no longer hold.
    MsMemMgr_free(text->manager, text->slots);
    text->slots = static_cast<MsShaperSlot *>(allocate(text->manager, capacity * sizeof(MsShaperSlot)));
    if (!text->slots) {
        // With capacity 0, MsShaperText_setCount accepts no count but 0 until a later init
        // succeeds.
        text->capacity = text->count = 0;
        return MS_SHAPER_ERR_MALLOC_FAIL;
    }
    std::memset(text->slots, 0, capacity * sizeof(MsShaperSlot));
    text->capacity = capacity;
    text->count = 0;
    return MS_SHAPER_OK;
}

MsShaperSlot *MsShaperText_slots(MsShaperText *text)
{
    return text ? text->slots : nullptr;
}

uint32_t MsShaperText_capacity(const MsShaperText *text)
{
    return text ? text->capacity : 0;
}

uint32_t MsShaperText_count(const MsShaperText *text)
{
    return text ? text->count : 0;
}

int32_t MsShaperText_setCount(MsShaperText *text, uint32_t count)
{
    if (!text)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    // count may equal the capacity; a refused count leaves the old one in place.
    if (count > text->capacity)
        return MS_SHAPER_ERR_ARGUMENT_OUT_OF_RANGE;
    text->count = count;
    return MS_SHAPER_OK;
}

} // extern "C"
