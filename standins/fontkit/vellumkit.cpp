// The kit's font half over FreeType: font maps are parsed here (every
// offset checked against the container), each component font is a FreeType
// memory face over the caller's bytes, and glyph maps, outlines and the
// glyph cache live in the kit's heap block or, without one, on the host heap.
#include "standins/fontkit/vellumkit.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "standins/fontkit/fontmapformat.h"

// The runtime's general allocator; a glyph cache without a block of its own
// comes from it.
void *oru_malloc(std::size_t size);
// Gives back what oru_malloc returned; VellumKit_exit uses it for a cache the kit allocated
// itself.
void oru_free(void *block);

namespace {

// Queued failure codes by operation name. The map is shared by all kits in the process and
// outlives each of them.
std::map<std::string, std::vector<std::int32_t>> &pendingFailures()
{
    static std::map<std::string, std::vector<std::int32_t>> failures;
    return failures;
}

// The code a test asked the next call of operation to fail with, or 0.
std::int32_t injected(const char *operation)
{
    auto &failures = pendingFailures();
    auto it = failures.find(operation);
    if (it == failures.end() || it->second.empty())
        return 0;
    const std::int32_t code = it->second.front();
    // Codes are used up in the order they were queued. A queued 0 is consumed too but lets its
    // call run normally, so 0 followed by 5 makes the second call fail.
    it->second.erase(it->second.begin());
    return code;
}

// First fit over the caller's block; without one, the host heap.
class KitHeap
{
public:
    void init(void *block, std::int32_t size)
    {
        m_base = static_cast<unsigned char *>(block);
        // A block with a size of zero or less still counts as a block: requests then fail instead
        // of falling back to the host heap.
        m_size = block && size > 0 ? std::size_t(size) : 0;
        m_used.clear();
    }
    void *allocate(std::size_t bytes)
    {
        if (!m_base)
            return std::malloc(bytes ? bytes : 1);
        // Rounds up to a multiple of 8: 13 becomes 16.
        bytes = (bytes + 7) & ~std::size_t(7);
        // Offsets stay 8-aligned in memory: lengths are multiples of 8.
        std::size_t start = (8 - reinterpret_cast<std::uintptr_t>(m_base) % 8) % 8;
        // The map is ordered by offset, so this walks the gaps from low to high. With 16 bytes
        // used at 0 and 8 at 40, a request for 24 moves start to 16, finds 40 - 16 = 24 free and
        // stops there.
        for (const auto &[offset, length] : m_used) {
            if (offset >= start && offset - start >= bytes)
                break;
            if (offset + length > start)
                start = offset + length;
        }
        // Comparing with m_size - start cannot wrap, unlike start + bytes. start alone can already
        // exceed m_size when the block is shorter than its alignment padding.
        if (start > m_size || bytes > m_size - start)
            return nullptr;
        // Bookkeeping is kept outside the block, so the caller's memory holds only the allocations
        // themselves.
        m_used[start] = bytes;
        return m_base + start;
    }
    // Takes only pointers that allocate of this same heap returned. Gaps are not recorded
    // anywhere, so neighbouring freed pieces join up by themselves.
    void free(void *p)
    {
        if (!p)
            return;
        if (!m_base) {
            std::free(p);
            return;
        }
        m_used.erase(std::size_t(static_cast<unsigned char *>(p) - m_base));
    }

private:
    unsigned char *m_base = nullptr;
    std::size_t m_size = 0;
    // Start offset of each live allocation to its rounded length; entries never overlap.
    std::map<std::size_t, std::size_t> m_used;
};

// One component font. The bytes are borrowed, and the FreeType memory face reads them for as long
// as it is open, so the caller must keep them in place until the font is unloaded.
struct Font {
    const std::uint8_t *data;
    std::uint32_t size;
    FT_Face face = nullptr;
    // The scale last given to this face, 0 before the first time; Kit::face() compares it with the
    // kit's scale.
    std::uint32_t sizedX = 0, sizedY = 0;
};

// A named list of fonts. The components are indexes into Kit::fonts in order of preference, at
// least one per class once parsed.
struct FontClass {
    std::string name;
    std::vector<std::uint32_t> components;
};

// A language and the index of the font it favours, or NoPreferredFont.
struct Language {
    std::string name;
    std::uint32_t preferred;
};

// Everything behind one VellumKitState: VellumKit_init creates it, VellumKit_exit deletes it, and
// state->impl is the link between the two.
struct Kit {
    FT_Library library = nullptr;
    VellumKitConfig config{};
    KitHeap heap;
    unsigned char *cache = nullptr;
    std::size_t cacheSize = 0;
    // Entries fill the cache from the front without gaps, so this is both the end of the last
    // entry and the place for the next.
    std::size_t cacheUsed = 0;
    // Set when the cache came from oru_malloc and must be released at exit; a cache supplied by
    // the caller is left alone.
    bool cacheOwned = false;
    bool loaded = false;
    bool isMap = false;
    std::vector<Font> fonts;
    std::vector<FontClass> classes;
    std::vector<Language> languages;
    std::size_t currentClass = 0;
    // Index into languages, or -1 when none is chosen.
    long language = -1;
    // Index of the font that glyph numbers refer to. Choosing a class or a component changes it,
    // and so does VellumKit_map_char.
    std::uint32_t selected = 0;
    // Zero means no scale has been set, which ready() tests for.
    std::uint32_t scaleX = 0, scaleY = 0;

    // Closes the faces and returns to the state before any font was loaded. Class, language and
    // scale are dropped as well, so callers set them again after each new font.
    void unload()
    {
        for (Font &f : fonts)
            if (f.face)
                FT_Done_Face(f.face);
        fonts.clear();
        classes.clear();
        languages.clear();
        loaded = isMap = false;
        currentClass = 0;
        language = -1;
        selected = 0;
        scaleX = scaleY = 0;
    }

    // The selected face at the current scale.
    FT_Face face()
    {
        Font &f = fonts[selected];
        // The scale is applied only when a face is next used, so changing it costs nothing for
        // fonts that stay unselected. With no scale set the face is returned as it is, which is
        // enough for values in font units.
        if (scaleX && (f.sizedX != scaleX || f.sizedY != scaleY)) {
            FT_Set_Pixel_Sizes(f.face, scaleX, scaleY);
            f.sizedX = scaleX;
            f.sizedY = scaleY;
        }
        return f.face;
    }
};

// A null state and one without a kit both give null, so callers need a single check.
Kit *kitOf(VellumKitState *state)
{
    return state ? static_cast<Kit *>(state->impl) : nullptr;
}

const Kit *kitOf(const VellumKitState *state)
{
    return state ? static_cast<const Kit *>(state->impl) : nullptr;
}

// Reads a little-endian value byte by byte, on any host and at any alignment: 01 02 00 00 gives
// 513.
std::uint32_t read32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A zero-terminated name wholly inside the container.
bool readName(const std::uint8_t *data, std::uint32_t size, std::uint32_t offset, std::string &name)
{
    // Rejecting offset == size as well keeps the search length below from being zero or wrapping.
    if (offset >= size)
        return false;
    const void *end = std::memchr(data + offset, 0, size - offset);
    if (!end)
        return false;
    name.assign(reinterpret_cast<const char *>(data + offset));
    return true;
}

// Only fonts with quadratic (TrueType) outlines are supported.
std::int32_t openFace(Kit &kit, Font &font)
{
    if (FT_New_Memory_Face(kit.library, font.data, FT_Long(font.size), 0, &font.face) != 0) {
        font.face = nullptr;
        return MS_ERR_NOT_SUPPORTED;
    }
    // With a null buffer and a length of 0, FreeType only reports the table's size, so this tests
    // for the table without loading it.
    FT_ULong length = 0;
    // The face stays open on this failure. parseFontMap uses that to tell an unsupported font from
    // a broken one, and unload() closes it later.
    if (!FT_IS_SCALABLE(font.face) ||
        FT_Load_Sfnt_Table(font.face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &length) != 0)
        return MS_ERR_NOT_SUPPORTED;
    return MS_NO_ERR;
}

std::int32_t parseFontMap(Kit &kit, const std::uint8_t *data, std::uint32_t size)
{
    using namespace FontKit;
    // The caller has already matched the magic. The size test must come first, since the reads
    // after it rely on a full header, and the stored size must equal the size passed in.
    if (size < FontMapHeaderSize || read32(data + 4) != FontMapVersion || read32(data + 8) != size)
        return MS_ERR_INVALID_FONTMAP;
    // 64-bit counts keep the table sum from wrapping: 0x20000000 fonts of 8 bytes each would come
    // to 0 in 32 bits and pass the size check.
    const std::uint64_t fontCount = read32(data + 12), classCount = read32(data + 16),
                        languageCount = read32(data + 20);
    const std::uint64_t tables = FontMapHeaderSize + 8 * fontCount + 12 * classCount + 8 * languageCount;
    if (fontCount == 0 || classCount == 0 || tables > size)
        return MS_ERR_INVALID_FONTMAP;
    const std::uint8_t *p = data + FontMapHeaderSize;
    for (std::uint64_t i = 0; i < fontCount; ++i, p += 8) {
        const std::uint32_t offset = read32(p), length = read32(p + 4);
        // Once offset is known to be within size, size - offset cannot wrap, whereas offset +
        // length could.
        if (offset > size || length > size - offset || length == 0)
            return MS_ERR_INVALID_FONTMAP;
        kit.fonts.push_back({data + offset, length});
    }
    for (std::uint64_t i = 0; i < classCount; ++i, p += 12) {
        FontClass c;
        const std::uint32_t count = read32(p + 4), list = read32(p + 8);
        // Dividing the remaining space avoids overflow in count * 4. With size 100 and the list at
        // 88, 12 / 4 allows three components at most.
        if (!readName(data, size, read32(p), c.name) || count == 0 || list > size || count > (size - list) / 4)
            return MS_ERR_INVALID_FONTMAP;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t font = read32(data + list + 4 * k);
            // Checked once here, so that later code can index fonts by component without testing
            // again.
            if (font >= fontCount)
                return MS_ERR_INVALID_FONTMAP;
            c.components.push_back(font);
        }
        kit.classes.push_back(std::move(c));
    }
    for (std::uint64_t i = 0; i < languageCount; ++i, p += 8) {
        Language l;
        l.preferred = read32(p + 4);
        if (!readName(data, size, read32(p), l.name) || (l.preferred != NoPreferredFont && l.preferred >= fontCount))
            return MS_ERR_INVALID_FONTMAP;
        kit.languages.push_back(std::move(l));
    }
    // Faces are opened only after all tables have passed, so a malformed container fails before
    // FreeType sees any of it.
    for (Font &f : kit.fonts) {
        const std::int32_t code = openFace(kit, f);
        // A font that opened but lacks the needed outlines is unsupported; one that did not open
        // at all makes the whole map invalid.
        if (code != MS_NO_ERR)
            return code == MS_ERR_NOT_SUPPORTED && f.face ? code : MS_ERR_INVALID_FONTMAP;
    }
    kit.isMap = true;
    return MS_NO_ERR;
}

// The components a character is looked for in, in order.
std::vector<std::uint32_t> candidates(const Kit &kit)
{
    // A plain font has no classes and is held at index 0.
    if (!kit.isMap)
        return {0};
    // A copy, so moving the preferred font forward leaves the class itself unchanged. With
    // components 2, 5, 7 and preferred font 5 the order becomes 5, 2, 7; a preferred font outside
    // the class changes nothing.
    std::vector<std::uint32_t> list = kit.classes[kit.currentClass].components;
    if (kit.language >= 0) {
        const std::uint32_t preferred = kit.languages[std::size_t(kit.language)].preferred;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == preferred) {
                list.erase(list.begin() + long(i));
                list.insert(list.begin(), preferred);
                break;
            }
        }
    }
    return list;
}

// Header and rows share one allocation, so a single free releases both. The rows are left unfilled
// for the caller to write; null means the heap had no room.
MsGlyphMap *newMap(Kit &kit, const MsGlyphRecord &r)
{
    const std::size_t rowsBytes = std::size_t(r.bytesPerRow) * r.rows;
    auto *map = static_cast<MsGlyphMap *>(kit.heap.allocate(sizeof(MsGlyphMap) + rowsBytes));
    if (!map)
        return nullptr;
    map->leftBearing = r.leftBearing;
    map->topBearing = r.topBearing;
    map->advanceX = r.advanceX;
    map->advanceY = r.advanceY;
    map->width = r.width;
    map->rows = r.rows;
    map->bytesPerRow = r.bytesPerRow;
    map->depth = r.depth;
    map->bits = reinterpret_cast<std::uint8_t *>(map + 1);
    return map;
}

// The key follows the current font and scale, so storing and finding a glyph need the same
// selection. The last member is set explicitly because findInCache compares the whole key byte by
// byte.
MsCacheKey keyFor(const Kit &kit, std::uint16_t glyph, std::uint16_t depth)
{
    return {kit.selected, glyph, kit.scaleY, depth, kit.config.rowAlignment, 0};
}

// Cache layout: key, record, rows; one after another.
unsigned char *findInCache(Kit &kit, const MsCacheKey &key)
{
    std::size_t at = 0;
    // Linear search. Entries vary in length, so each record must be read to find the next entry:
    // 10 rows of 3 bytes add 30 bytes to the two headers.
    while (at + sizeof(MsCacheKey) + sizeof(MsGlyphRecord) <= kit.cacheUsed) {
        MsGlyphRecord record;
        // Copied out because the row bytes of earlier entries can leave this one at any alignment.
        std::memcpy(&record, kit.cache + at + sizeof(MsCacheKey), sizeof record);
        if (std::memcmp(kit.cache + at, &key, sizeof key) == 0)
            return kit.cache + at;
        at += sizeof(MsCacheKey) + sizeof(MsGlyphRecord) + std::size_t(record.bytesPerRow) * record.rows;
    }
    return nullptr;
}

// Appends one entry. Nothing is evicted to make room, and a failed call leaves the cache
// unchanged. Duplicates are not looked for here; both callers do that first.
std::int32_t storeInCache(Kit &kit, const MsCacheKey &key, const MsGlyphRecord &record, const std::uint8_t *rows)
{
    const std::size_t rowsBytes = std::size_t(record.bytesPerRow) * record.rows;
    const std::size_t need = sizeof key + sizeof record + rowsBytes;
    if (!kit.cache || kit.cacheUsed + need > kit.cacheSize)
        return MS_ERR_CACHE_PUT;
    std::memcpy(kit.cache + kit.cacheUsed, &key, sizeof key);
    std::memcpy(kit.cache + kit.cacheUsed + sizeof key, &record, sizeof record);
    // An empty glyph may come with null rows, which must not reach memcpy.
    if (rowsBytes)
        std::memcpy(kit.cache + kit.cacheUsed + sizeof key + sizeof record, rows, rowsBytes);
    kit.cacheUsed += need;
    return MS_NO_ERR;
}

// Common check at the start of most calls. A missing kit and a kit without a font give the same
// error, and the font is checked before the scale. Testing scaleX suffices because both scales are
// set together.
std::int32_t ready(Kit *kit, bool needsScale)
{
    if (!kit || !kit->loaded)
        return MS_ERR_FONT_NOT_LOADED;
    if (needsScale && !kit->scaleX)
        return MS_ERR_SCALE_NOT_SET;
    return MS_NO_ERR;
}

// Monochrome glyphs are hinted for one-bit rendering, which can change both shape and advance, so
// every load picks its flags here.
FT_Int32 loadFlags(bool monochrome)
{
    return monochrome ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT;
}

// Passed through FT_Outline_Decompose as the user pointer; the callbacks below append to it.
struct OutlineWalk {
    std::vector<MsOutlineSegment> segments;
    bool cubic = false;
};

MsFixed fixed(FT_Pos v)
{
    // 26.6 counts 64ths and 16.16 counts 65536ths, a factor of 1024: 64, one pixel, becomes 65536.
    return MsFixed(v * 1024); // 26.6 to 16.16
}

int moveTo(const FT_Vector *to, void *user)
{
    static_cast<OutlineWalk *>(user)->segments.push_back({MS_SEGMENT_MOVE, {fixed(to->x), 0}, {fixed(to->y), 0}});
    return 0;
}

int lineTo(const FT_Vector *to, void *user)
{
    static_cast<OutlineWalk *>(user)->segments.push_back({MS_SEGMENT_LINE, {fixed(to->x), 0}, {fixed(to->y), 0}});
    return 0;
}

int conicTo(const FT_Vector *control, const FT_Vector *to, void *user)
{
    // The control point goes first and the end point second in the coordinate arrays.
    static_cast<OutlineWalk *>(user)->segments.push_back(
        {MS_SEGMENT_QUADRATIC, {fixed(control->x), fixed(to->x)}, {fixed(control->y), fixed(to->y)}});
    return 0;
}

int cubicTo(const FT_Vector *, const FT_Vector *, const FT_Vector *, void *user)
{
    static_cast<OutlineWalk *>(user)->cubic = true;
    // A nonzero result makes FreeType stop decomposing; the other callbacks return 0 to go on.
    return 1;
}

} // namespace

extern "C" {

// Queues one failure. The name must match the string the function passes to injected(), letter
// case included, or the code is never used.
void VellumKit_fail_next(const char *operation, int32_t code)
{
    pendingFailures()[operation].push_back(code);
}

int32_t VellumKit_init(VellumKitState *state, const VellumKitConfig *config)
{
    // Injected failures come before the argument checks, so nothing has been touched when one is
    // returned.
    if (const std::int32_t code = injected("VellumKit_init"))
        return code;
    if (!state || !config)
        return MS_ERR_INVALID_ARGUMENT;
    // Starting again closes the previous kit first. impl must therefore be null before the first
    // call, since any other value is taken for a live kit.
    if (state->impl)
        VellumKit_exit(state);
    auto *kit = new (std::nothrow) Kit;
    if (!kit)
        return MS_ERR_MALLOC_FAIL;
    if (FT_Init_FreeType(&kit->library) != 0) {
        delete kit;
        return MS_ERR_MALLOC_FAIL;
    }
    kit->config = *config;
    kit->heap.init(config->heap, config->heapSize);
    // With a smaller size the kit runs without a cache: lookups find nothing and storing returns
    // MS_ERR_CACHE_PUT.
    if (config->cacheSize >= 32) {
        kit->cacheSize = std::size_t(config->cacheSize);
        if (config->cache) {
            kit->cache = static_cast<unsigned char *>(config->cache);
        } else {
            kit->cache = static_cast<unsigned char *>(oru_malloc(kit->cacheSize));
            kit->cacheOwned = true;
            if (!kit->cache) {
                FT_Done_FreeType(kit->library);
                delete kit;
                return MS_ERR_MALLOC_FAIL;
            }
        }
    }
    // Set last, so a start that fails after the old kit was closed leaves impl null.
    state->impl = kit;
    return MS_NO_ERR;
}

// Does nothing without a kit, so a second call is harmless. Glyph maps and outlines must be given
// back before this, because freeing them needs the kit's heap.
void VellumKit_exit(VellumKitState *state)
{
    Kit *kit = kitOf(state);
    if (!kit)
        return;
    // Faces belong to the library and must be closed before it is.
    kit->unload();
    if (kit->cacheOwned)
        oru_free(kit->cache);
    FT_Done_FreeType(kit->library);
    delete kit;
    state->impl = nullptr;
}

int32_t Vellumkit_set_font(VellumKitState *state, const void *data, uint32_t size)
{
    if (const std::int32_t code = injected("Vellumkit_set_font"))
        return code;
    Kit *kit = kitOf(state);
    if (!kit)
        return MS_ERR_FONT_NOT_LOADED;
    if (!data || size < 4)
        return MS_ERR_INVALID_ARGUMENT;
    // The old font goes before the new data is examined, so a failure from here on leaves the kit
    // with no font at all.
    kit->unload();
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    std::int32_t code;
    // The first four bytes decide between a font map and a single font file, which becomes font 0.
    if (std::memcmp(bytes, FontKit::FontMapMagic, 4) == 0) {
        code = parseFontMap(*kit, bytes, size);
    } else {
        kit->fonts.push_back({bytes, size});
        code = openFace(*kit, kit->fonts.back());
    }
    if (code != MS_NO_ERR) {
        // Closes whatever faces were opened before the failure and drops the half-filled tables.
        kit->unload();
        return code;
    }
    kit->loaded = true;
    return MS_NO_ERR;
}

int32_t Vellumkit_set_scale(VellumKitState *state, uint32_t pixelsX, uint32_t pixelsY)
{
    if (const std::int32_t code = injected("Vellumkit_set_scale"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, false))
        return code;
    // Zero is refused because it stands for "not set" inside the kit.
    if (pixelsX == 0 || pixelsY == 0 || pixelsX > 0x7FFF || pixelsY > 0x7FFF)
        return MS_ERR_INVALID_ARGUMENT;
    // Only recorded here; Kit::face() passes it on to FreeType when a face is next needed.
    kit->scaleX = pixelsX;
    kit->scaleY = pixelsY;
    return MS_NO_ERR;
}

int32_t VellumKit_get_scale(VellumKitState *state, uint32_t *pixelsX, uint32_t *pixelsY)
{
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, true))
        return code;
    if (!pixelsX || !pixelsY)
        return MS_ERR_INVALID_ARGUMENT;
    *pixelsX = kit->scaleX;
    *pixelsY = kit->scaleY;
    return MS_NO_ERR;
}

int32_t VellumKit_set_language(VellumKitState *state, const char *language)
{
    if (const std::int32_t code = injected("VellumKit_set_language"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, false))
        return code;
    // Null removes the preference and returns to the plain class order.
    if (!language) {
        kit->language = -1;
        return MS_NO_ERR;
    }
    for (std::size_t i = 0; i < kit->languages.size(); ++i) {
        if (kit->languages[i].name == language) {
            kit->language = long(i);
            return MS_NO_ERR;
        }
    }
    // An unknown name leaves the earlier choice in force. A plain font has no languages, so every
    // name ends here.
    return MS_ERR_INVALID_ARGUMENT;
}

int32_t VellumKit_set_font_class(VellumKitState *state, const char *name)
{
    if (const std::int32_t code = injected("VellumKit_set_font_class"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, false))
        return code;
    if (!kit->isMap)
        return MS_ERR_NOT_SUPPORTED;
    // A null name skips the loop and is reported like an unknown one.
    for (std::size_t i = 0; name && i < kit->classes.size(); ++i) {
        if (kit->classes[i].name == name) {
            kit->currentClass = i;
            // Parsing refuses empty classes, so a first component exists. The language preference
            // plays no part here; it takes effect in VellumKit_map_char.
            kit->selected = kit->classes[i].components[0];
            return MS_NO_ERR;
        }
    }
    return MS_ERR_INVALID_ARGUMENT;
}

int32_t VellumKit_set_component_font(VellumKitState *state, uint32_t component)
{
    if (const std::int32_t code = injected("VellumKit_set_component_font"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, false))
        return code;
    // The number counts all fonts of the container, not just those of the current class.
    if (component >= kit->fonts.size())
        return MS_ERR_INVALID_ARGUMENT;
    kit->selected = component;
    return MS_NO_ERR;
}

// Finds the first candidate font that has the character and selects it, so calls that take the
// returned glyph number afterwards use the right face.
int32_t VellumKit_map_char(VellumKitState *state, uint32_t ch, uint16_t *glyph, uint16_t *component)
{
    if (const std::int32_t code = injected("VellumKit_map_char"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, false))
        return code;
    if (!glyph || !component)
        return MS_ERR_INVALID_ARGUMENT;
    const std::vector<std::uint32_t> list = candidates(*kit);
    for (std::uint32_t c : list) {
        const FT_UInt index = FT_Get_Char_Index(kit->fonts[c].face, ch);
        // Index 0 means the font lacks the character. Indexes beyond 16 bits do not fit the result
        // and count as lacking too.
        if (index != 0 && index <= 0xFFFF) {
            kit->selected = c;
            *glyph = std::uint16_t(index);
            *component = std::uint16_t(c);
            return MS_NO_ERR;
        }
    }
    // No font has the character: the result is glyph 0 of the first candidate and still a success,
    // so callers detect this by testing the glyph.
    kit->selected = list.front();
    *glyph = 0;
    *component = std::uint16_t(list.front());
    return MS_NO_ERR;
}

int32_t VellumKit_get_kerning(VellumKitState *state, uint16_t left, uint16_t right, int32_t *kerning)
{
    if (const std::int32_t code = injected("VellumKit_get_kerning"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, false))
        return code;
    if (!kerning)
        return MS_ERR_INVALID_ARGUMENT;
    *kerning = 0;
    FT_Face face = kit->face();
    // Glyph numbers are checked against the selected font, so both must come from that one.
    if (left >= face->num_glyphs || right >= face->num_glyphs)
        return MS_ERR_BAD_GLYPH_INDEX;
    FT_Vector v{};
    // The value is in font units, which is why no scale is needed. A font without kerning data
    // gives 0 and succeeds.
    if (FT_HAS_KERNING(face) && FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &v) == 0)
        *kerning = std::int32_t(v.x);
    return MS_NO_ERR;
}

int32_t VellumKit_get_units_per_em(VellumKitState *state, uint16_t *unitsPerEm)
{
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, false))
        return code;
    *unitsPerEm = kit->face()->units_per_EM;
    return MS_NO_ERR;
}

int32_t VellumKit_get_advance(VellumKitState *state, uint16_t glyph, int monochrome, MsFixed *x, MsFixed *y)
{
    if (const std::int32_t code = injected("VellumKit_get_advance"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, true))
        return code;
    FT_Face face = kit->face();
    if (glyph >= face->num_glyphs)
        return MS_ERR_BAD_GLYPH_INDEX;
    // The advance comes from a hinted load, so monochrome should match the depth the glyph will be
    // drawn with.
    if (FT_Load_Glyph(face, glyph, loadFlags(monochrome != 0)) != 0)
        return MS_ERR_BAD_GLYPH_INDEX;
    *x = fixed(face->glyph->advance.x);
    *y = fixed(face->glyph->advance.y);
    return MS_NO_ERR;
}

int32_t VellumKit_get_font_metrics(VellumKitState *state, MsFixed *ascent, MsFixed *descent, MsFixed *leading)
{
    if (const std::int32_t code = injected("VellumKit_get_font_metrics"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, true))
        return code;
    // FreeType's descender is negative below the baseline and is returned as a positive distance.
    // With ascender 768, descender -192 and height 1024, the leading is 1024 - 768 - 192 = 64, one
    // pixel.
    const FT_Size_Metrics &m = kit->face()->size->metrics;
    *ascent = fixed(m.ascender);
    *descent = fixed(-m.descender);
    *leading = fixed(m.height - m.ascender + m.descender);
    return MS_NO_ERR;
}

// Renders one glyph of the selected font into a new map that the caller gives back with
// VellumKit_free_glyph. Once map is known to be valid it is nulled, so later errors leave it null.
int32_t VellumKit_get_graymap(VellumKitState *state, uint16_t glyph, uint16_t depth, MsGlyphMap **map)
{
    if (const std::int32_t code = injected("VellumKit_get_graymap"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, true))
        return code;
    if (!map)
        return MS_ERR_INVALID_ARGUMENT;
    *map = nullptr;
    if (depth != 1 && depth != 8)
        return MS_ERR_INVALID_RENDER_MODE;
    FT_Face face = kit->face();
    if (glyph >= face->num_glyphs)
        return MS_ERR_BAD_GLYPH_INDEX;
    const bool mono = depth == 1;
    if (FT_Load_Glyph(face, glyph, loadFlags(mono)) != 0 ||
        FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return MS_ERR_BAD_GLYPH_INDEX;
    // The bitmap belongs to the face's glyph slot and is overwritten by the next load, hence the
    // copy below.
    const FT_Bitmap &b = face->glyph->bitmap;
    const unsigned align = kit->config.rowAlignment > 1 ? kit->config.rowAlignment : 1;
    // Bytes that hold pixels in a row, before padding. A width of 10 at depth 1 gives 17 / 8 = 2,
    // and an alignment of 4 then makes bytesPerRow 4.
    const unsigned packed = (b.width * depth + 7) / 8;
    MsGlyphRecord r;
    r.leftBearing = std::int16_t(face->glyph->bitmap_left);
    r.topBearing = std::int16_t(face->glyph->bitmap_top);
    r.advanceX = fixed(face->glyph->advance.x);
    r.advanceY = fixed(face->glyph->advance.y);
    r.width = std::uint16_t(b.width);
    r.rows = std::uint16_t(b.rows);
    r.bytesPerRow = std::uint16_t((packed + align - 1) / align * align);
    r.depth = depth;
    MsGlyphMap *out = newMap(*kit, r);
    if (!out)
        return MS_ERR_MALLOC_FAIL;
    // Only the packed bytes are copied below, so the padding at the end of each row has to be
    // cleared here.
    std::memset(out->bits, 0, std::size_t(r.bytesPerRow) * r.rows);
    for (unsigned row = 0; row < b.rows; ++row) {
        // With a negative pitch FreeType stores the bottom row first, so rows are read from the
        // end: of three rows, output row 0 comes from stored row 2. Output always runs from top to
        // bottom.
        const unsigned char *src = b.pitch >= 0 ? b.buffer + std::size_t(row) * unsigned(b.pitch)
                                                : b.buffer + std::size_t(b.rows - 1 - row) * unsigned(-b.pitch);
        std::memcpy(out->bits + std::size_t(row) * r.bytesPerRow, src, packed);
    }
    *map = out;
    return MS_NO_ERR;
}

int32_t VellumKit_get_outline(VellumKitState *state, uint16_t glyph, uint16_t depth, MsGlyphOutline **outline)
{
    if (const std::int32_t code = injected("VellumKit_get_outline"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, true))
        return code;
    if (!outline)
        return MS_ERR_INVALID_ARGUMENT;
    *outline = nullptr;
    FT_Face face = kit->face();
    if (glyph >= face->num_glyphs)
        return MS_ERR_BAD_GLYPH_INDEX;
    // Embedded bitmaps are skipped, since a glyph loaded as one has no outline to walk.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | loadFlags(depth == 1)) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return MS_ERR_BAD_GLYPH_INDEX;
    OutlineWalk walk;
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    FT_Outline *source = &face->glyph->outline;
    if (FT_Outline_Decompose(source, &funcs, &walk) != 0 || walk.cubic)
        return MS_ERR_NOT_SUPPORTED;
    // The end marker is counted in segmentCount, so a blank glyph has one segment.
    walk.segments.push_back({MS_SEGMENT_END, {0, 0}, {0, 0}});
    FT_BBox box;
    // This box encloses the control points too, so it can be larger than the drawn shape.
    FT_Outline_Get_CBox(source, &box);
    const std::size_t bytes = sizeof(MsGlyphOutline) + walk.segments.size() * sizeof(MsOutlineSegment);
    auto *out = static_cast<MsGlyphOutline *>(kit->heap.allocate(bytes));
    if (!out)
        return MS_ERR_MALLOC_FAIL;
    // The minimums are whole pixels rounded down, so -10 becomes -1, while the maximums below stay
    // in 16.16.
    out->minX = std::int16_t(box.xMin >> 6);
    out->minY = std::int16_t(box.yMin >> 6);
    out->maxX = fixed(box.xMax);
    out->maxY = fixed(box.yMax);
    out->advanceX = fixed(face->glyph->advance.x);
    out->advanceY = fixed(face->glyph->advance.y);
    out->pointCount = std::uint32_t(source->n_points);
    out->segmentCount = std::uint32_t(walk.segments.size());
    // The segments follow the header in the same block; one VellumKit_free releases both.
    out->segments = reinterpret_cast<MsOutlineSegment *>(out + 1);
    std::memcpy(out->segments, walk.segments.data(), walk.segments.size() * sizeof(MsOutlineSegment));
    *outline = out;
    return MS_NO_ERR;
}

// Must get the state the block came from: each kit's heap knows only its own allocations. Without
// a kit nothing is freed.
void VellumKit_free(VellumKitState *state, void *outline)
{
    if (Kit *kit = kitOf(state))
        kit->heap.free(outline);
}

void VellumKit_free_glyph(VellumKitState *state, MsGlyphMap *map)
{
    if (Kit *kit = kitOf(state))
        kit->heap.free(map);
}

// Looks the glyph up under the current font and scale. The caller receives its own copy and frees
// it like a rendered map.
int32_t VellumKit_get_cacheEntry(VellumKitState *state, uint16_t glyph, uint16_t depth, MsGlyphMap **map)
{
    if (const std::int32_t code = injected("VellumKit_get_cacheEntry"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, false))
        return code;
    *map = nullptr;
    const unsigned char *entry = findInCache(*kit, keyFor(*kit, glyph, depth));
    // A miss is a success with a null map, so callers have to test the map and not just the code.
    if (!entry)
        return MS_NO_ERR;
    MsGlyphRecord record;
    std::memcpy(&record, entry + sizeof(MsCacheKey), sizeof record);
    MsGlyphMap *out = newMap(*kit, record);
    if (!out)
        return MS_ERR_MALLOC_FAIL;
    std::memcpy(out->bits, entry + sizeof(MsCacheKey) + sizeof record, std::size_t(record.bytesPerRow) * record.rows);
    *map = out;
    return MS_NO_ERR;
}

int32_t VellumKit_put_cacheEntry(VellumKitState *state, uint16_t glyph, const MsGlyphMap *map)
{
    if (const std::int32_t code = injected("VellumKit_put_cacheEntry"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, false))
        return code;
    // A map does not record its font or scale, so both must still be selected as they were when it
    // was rendered, or it is filed under the wrong key.
    const MsCacheKey key = keyFor(*kit, glyph, map->depth);
    if (findInCache(*kit, key))
        return MS_ERR_GLYPH_ALREADY_IN_CACHE;
    const MsGlyphRecord record{map->leftBearing, map->topBearing, map->advanceX,    map->advanceY,
                               map->width,       map->rows,       map->bytesPerRow, map->depth};
    return storeInCache(*kit, key, record, map->bits);
}

// Puts in an entry under a key the caller supplies, without regard to the selected font or scale.
int32_t VellumKit_add_cacheEntry(VellumKitState *state, const MsCacheKey *key, const MsGlyphRecord *record,
                                 const uint8_t *rows)
{
    if (const std::int32_t code = injected("VellumKit_add_cacheEntry"))
        return code;
    Kit *kit = kitOf(state);
    if (const std::int32_t code = ready(kit, false))
        return code;
    // Missing rows are accepted only for a glyph with no row bytes.
    if (!key || !record || (!rows && record->rows && record->bytesPerRow))
        return MS_ERR_INVALID_ARGUMENT;
    // Keys built by keyFor carry the kit's own alignment, so an entry with another one could never
    // be found.
    if (key->rowAlignment != kit->config.rowAlignment || key->font >= kit->fonts.size())
        return MS_ERR_CONFIG_MISMATCH;
    if (findInCache(*kit, *key))
        return MS_ERR_GLYPH_ALREADY_IN_CACHE;
    return storeInCache(*kit, *key, *record, rows);
}

int VellumKit_is_fontmap(const VellumKitState *state)
{
    const Kit *kit = kitOf(state);
    return kit && kit->loaded && kit->isMap;
}

uint32_t VellumKit_get_font_count(const VellumKitState *state)
{
    const Kit *kit = kitOf(state);
    return kit && kit->loaded ? std::uint32_t(kit->fonts.size()) : 0;
}

uint32_t VellumKit_get_class_count(const VellumKitState *state)
{
    const Kit *kit = kitOf(state);
    return kit && kit->loaded ? std::uint32_t(kit->classes.size()) : 0;
}

// The string belongs to the kit and is valid until the font is replaced or the kit closed. An
// index out of range gives null.
const char *VellumKit_get_class_name(const VellumKitState *state, uint32_t index)
{
    const Kit *kit = kitOf(state);
    return kit && index < kit->classes.size() ? kit->classes[index].name.c_str() : nullptr;
}

uint32_t VellumKit_get_language_count(const VellumKitState *state)
{
    const Kit *kit = kitOf(state);
    return kit && kit->loaded ? std::uint32_t(kit->languages.size()) : 0;
}

const char *VellumKit_get_language_name(const VellumKitState *state, uint32_t index)
{
    const Kit *kit = kitOf(state);
    return kit && index < kit->languages.size() ? kit->languages[index].name.c_str() : nullptr;
}

// For a font map these are the bytes of the selected component, not the container. They point into
// the data given to Vellumkit_set_font.
const uint8_t *VellumKit_get_font_data(const VellumKitState *state, uint32_t *size)
{
    const Kit *kit = kitOf(state);
    if (!kit || !kit->loaded)
        return nullptr;
    // The size is optional, and it is left untouched when no font is loaded.
    if (size)
        *size = kit->fonts[kit->selected].size;
    return kit->fonts[kit->selected].data;
}

} // extern "C"
