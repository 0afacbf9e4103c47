/*
 * Shapes one paragraph at a time in a slot buffer that the kit owns. shapeText copies the
 * characters into the slots, and each later step, from bidirectional levels to glyphs, works in
 * place on the same slots, which glyphInfo then reads. bidiReorder swaps slots line by line once
 * line ends are known, and calculateGlyphPositions turns the slots into points. Preparing another
 * paragraph overwrites all of this. The first paragraph creates the kit objects inside one
 * allocated block, and they stay until releaseKitObjects.
 */
#include "runtime/text/embertextshaper.h"

#include <cstring>

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/text/fontengineember.h"
#include "runtime/text/glyphiterator.h"
#include "runtime/text/paragraphinfo.h"
#include "runtime/text/shaperbidiaccessors.h"
#include "runtime/text/textengine.h"
#include "runtime/text/textreading.h"
#include "standins/fontkit/msunicode.h"

namespace Oru::Private {

namespace {

EmberTextShaper *theShaper = nullptr;

// The classes whose presence makes shapeText ask for reordering; the numbers must match what the
// kit stores in a slot's bidiClass.
enum BidiClass : std::uint8_t { R = 1, AN = 5, LRE = 11, LRO = 12, AL = 13, RLE = 14, RLO = 15 };

const FontEngineEmber *emberEngine(const ParagraphInfo *paragraph)
{
    // The kit build lays text out only with kit engines.
    return static_cast<const FontEngineEmber *>(paragraph->engine);
}

bool isHiddenCharacter(std::uint32_t c)
{
    // Soft hyphen, tab, the Mongolian variation selectors and vowel separator, and both ranges of
    // variation selectors.
    return c == 0x00AD || c == 0x0009 || (c >= 0x180B && c <= 0x180E) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

// Format characters that the font draws (number signs and the end of ayah).
bool isDrawnFormatCharacter(std::uint32_t c)
{
    return (c >= 0x0600 && c <= 0x0603) || c == 0x06DD;
}

} // namespace

EmberTextShaper *textShaper()
{
    return theShaper;
}

EmberTextShaper::EmberTextShaper()
{
    // Counts constructions and is not lowered by the destructor, so a second shaper is an error
    // even after the first is gone.
    static int instanceCounter = 0;
    if (++instanceCounter > 1)
        PlatformInterface::error(304, 159);
    theShaper = this;
}

EmberTextShaper::~EmberTextShaper()
{
    releaseKitObjects();
    if (theShaper == this)
        theShaper = nullptr;
}

// The kit objects live inside the block the memory manager divides up, so they go first, then the
// manager, then the block. Clearing the pointers and m_initialised lets prepareTextBuffer build
// everything anew.
void EmberTextShaper::releaseKitObjects()
{
    if (m_memory) {
        MsMemMgr_free(m_memory, m_positions);
        MsShaperText_delete(m_shaperText);
        MsShaperFont_release(m_shaperFont);
        MsShaper_delete(m_shaper);
        MsMemMgr_delete(m_memory);
    }
    m_positions = nullptr;
    m_shaperText = nullptr;
    m_shaperFont = nullptr;
    m_shaper = nullptr;
    m_memory = nullptr;
    if (m_shaperMemory)
        oru_free(m_shaperMemory);
    m_shaperMemory = nullptr;
    m_initialised = 0;
}

MsShaperSlot *EmberTextShaper::slots() const
{
    return MsShaperText_slots(m_shaperText);
}

int EmberTextShaper::slotsUsed() const
{
    return static_cast<int>(MsShaperText_count(m_shaperText));
}

// Returns false so that initialise can return the call itself. The code text is that of
// MS_SHAPER_ERR_MALLOC_FAIL whichever step failed.
bool EmberTextShaper::initialisationFailed(const char *step, bool withCode)
{
    PlatformInterface::log("error: %s failed during Ember text shaper initialization%s%s\n", step,
                           withCode ? " - " : "", withCode ? shaperError(MS_SHAPER_ERR_MALLOC_FAIL) : "");
    releaseKitObjects();
    return false;
}

// Probes the font through the first paragraph's engine; the results hold until the next
// initialisation. A failure leaves m_initialised at 0, so the next paragraph starts over.
bool EmberTextShaper::initialise(const ParagraphInfo *paragraph)
{
    const FontEngineEmber *engine = emberEngine(paragraph);
    EmberState *state = engine->emberState();
    {
        EmberState::MemoryLocker lock(state);
        engine->updateStateImpl();
        m_context = ShaperCallbackContext{state, this};
        // Fonts with AAT private-use glyphs map the whole range.
        m_privateUseProbe = 1;
        // All 27 code points must map: the first error or glyph 0 clears the flag and ends the
        // loop.
        for (std::uint32_t ch = 0xF700; ch <= 0xF71A; ++ch) {
            std::uint16_t glyph = 0;
            std::int16_t component = -1;
            if (oru_mapChar(&m_context, std::int32_t(ch), &glyph, &component) != MS_SHAPER_OK || glyph == 0) {
                m_privateUseProbe = 0;
                break;
            }
        }
        VellumKitState *kit = state->state();
        // A plain font counts as one component. In a font map, a single component with the table
        // is enough to switch positions on for all.
        const std::uint32_t fonts = kit && VellumKit_is_fontmap(kit) ? VellumKit_get_font_count(kit) : 1;
        m_positionsNeeded = 0;
        for (std::uint32_t i = 0; i < fonts; ++i) {
            oru_setComponentFont(&m_context, std::int32_t(i));
            if (oru_getTable(&m_context, 0x6B657278u /* 'kerx' */, nullptr))
                m_positionsNeeded = 1;
        }
    }

    // The larger block has 6000 - 5392 = 608 bytes more, 4 for each of the 152 slots, to hold
    // m_positions.
    const int size = m_positionsNeeded ? MemoryWithPositions : MemoryWithoutPositions;
    m_shaperMemory = oru_malloc(std::size_t(size));
    if (!m_shaperMemory) {
        PlatformInterface::log("error: %s failed during Ember text shaper initialization%s%s\n", "oru_malloc", "", "");
        PlatformInterface::log("  while trying to allocate: %d\n", size);
        return false;
    }
    m_memory = MsMemMgr_new(m_shaperMemory, std::uint32_t(size));
    if (!m_memory)
        return initialisationFailed("MsMemMgr_new", true);
    // Takes the address of the member, not its value: the text buffer is created only further
    // down, after the shaper.
    const MsBidiAccessors accessors = shaperBidiAccessors(&m_shaperText);
    m_shaper = MsShaper_new(m_memory, &accessors);
    if (!m_shaper)
        return initialisationFailed("MsShaper_new", true);
    const MsShaperOptions options{1, 1, 1};
    MsShaper_setOptions(m_shaper, &options);
    m_shaperFont = MsShaperFont_new(m_memory, &shaperfontFuncs);
    if (!m_shaperFont)
        return initialisationFailed("MsShaperFont_new", true);
    m_shaperText = MsShaperText_new(m_memory);
    if (!m_shaperText)
        return initialisationFailed("MsShaperText_new", true);
    if (MsShaperText_init(m_shaperText, SlotCount) != MS_SHAPER_OK)
        return initialisationFailed("MsShaperText_init", true);
    if (m_positionsNeeded) {
        m_positions = static_cast<PlatformInterface::Point *>(
            MsMemMgr_malloc(m_memory, SlotCount * sizeof(PlatformInterface::Point)));
        if (!m_positions)
            return initialisationFailed("MsMemMgr_malloc", false);
    }
    m_initialised = 1;
    return true;
}

// Fills the slots from the paragraph, creating the kit objects if needed. An empty paragraph
// passes; a null text or a length out of range is refused before any slot is touched.
bool EmberTextShaper::prepareTextBuffer(const ParagraphInfo *paragraph)
{
    if (!m_initialised && !initialise(paragraph))
        return false;
    // The layout caps paragraphs at 100 characters; the buffer relies on it.
    if (!paragraph->text || paragraph->length < 0 || paragraph->length > MAX_PARAGRAPH_SIZE)
        return false;
    MsShaperSlot *s = slots();
    // Clears the whole buffer, not just the slots in use, so that no flags or offsets of the
    // previous paragraph survive.
    std::memset(s, 0, SlotCount * sizeof(MsShaperSlot));
    MsShaperText_setCount(m_shaperText, std::uint32_t(paragraph->length));
    unsigned position = paragraph->startUnit;
    // The index counts characters while position counts text units. If the text ends early, the
    // remaining slots keep character 0.
    for (int i = 0; i < paragraph->length && position < paragraph->text->lengthField(); ++i)
        s[i].character = readTextCharacter(*paragraph->text, position);
    return true;
}

// Reads the text directly and leaves the slots alone, so it works before initialisation and does
// not disturb a shaped paragraph.
bool EmberTextShaper::isShapingNeeded(const ParagraphInfo *paragraph) const
{
    if (!paragraph->text)
        return false;
    unsigned position = paragraph->startUnit;
    for (int i = 0; i < paragraph->length && position < paragraph->text->lengthField(); ++i) {
        const std::uint32_t c = readTextCharacter(*paragraph->text, position);
        if (c < 0x10000 && (MsShaper_charProperties(c) & MS_PROPERTY_NEEDS_SHAPING))
            return true;
    }
    return false;
}

bool EmberTextShaper::shapeText(ParagraphInfo *paragraph, LayoutDirection direction)
{
    if (!prepareTextBuffer(paragraph) || !m_initialised)
        return false;
    const FontEngineEmber *engine = emberEngine(paragraph);
    // Held until every return below, because the kit reaches the font through the callbacks while
    // it maps and shapes.
    EmberState::MemoryLocker lock(engine->emberState());
    engine->updateStateImpl();
    m_context = ShaperCallbackContext{engine->emberState(), this};
    MsShaperFont_setContext(m_shaperFont, &m_context);

    const std::int32_t kitDirection = direction == LeftToRight   ? MS_DIRECTION_LTR
                                      : direction == RightToLeft ? MS_DIRECTION_RTL
                                                                 : MS_DIRECTION_FROM_TEXT;
    const std::int32_t count = slotsUsed();
    MsShaperOptions options{};
    MsShaper_getOptions(m_shaper, &options);
    if (options.bidi) {
        std::uint8_t level = 0;
        if (const std::int32_t code = MsShaper_bidiSetLevels(m_shaper, count, kitDirection, &level))
            return shapingFailed("MsShaper_bidiSetLevels", code);
        // An explicit direction always asks for reordering. With the direction taken from the
        // text, a purely Latin paragraph does not, but a single Hebrew letter (class R) does.
        bool reorder = kitDirection != MS_DIRECTION_FROM_TEXT;
        const MsShaperSlot *s = slots();
        for (std::int32_t i = 0; i < count && !reorder; ++i) {
            const std::uint8_t c = s[i].bidiClass;
            reorder = c == R || c == AL || c == AN || c == LRE || c == LRO || c == RLE || c == RLO;
        }
        if (reorder)
            paragraph->needsReordering = 1;
        // Stores the resolved paragraph level, even for left to right and odd for right to left;
        // bidiReorder reads it back for each line.
        paragraph->direction = level;
        // Needs the levels set above and must precede the glyph mapping, so that a bracket in
        // right-to-left text gets its mirrored glyph.
        if (const std::int32_t code = MsShaper_bidiMirrorChars(m_shaper, count))
            return shapingFailed("MsShaper_bidiMirrorChars", code);
    }
    if (const std::int32_t code = MsShaper_markBoundaries(m_shaper, m_shaperText))
        return shapingFailed("MsShaper_markBoundaries", code);
    if (const std::int32_t code = MsShaperFont_mapChars(m_shaperFont, m_shaperText))
        return shapingFailed("MsShaperFont_mapChars", code);
    if (const std::int32_t code = MsShaper_shape(m_shaper, m_shaperFont, m_shaperText))
        return shapingFailed("MsShaper_shape", code);
    // Comes after shaping, so the kit still sees joiners and variation selectors when it chooses
    // glyphs.
    hideInvisibleCharacters();
    paragraph->glyphCount = slotsUsed();
    return true;
}

// Replaces only the glyph and keeps the slot, so slot numbers stay valid; glyphInfo then leaves
// out the Visible attribute.
void EmberTextShaper::hideInvisibleCharacters()
{
    MsShaperSlot *s = slots();
    const int count = slotsUsed();
    for (int i = 0; i < count; ++i) {
        const std::uint32_t c = s[i].character;
        bool hide = isHiddenCharacter(c) || (s[i].flags & MS_SLOT_MANDATORY_BREAK);
        const std::uint8_t category = MsShaper_generalCategory(c);
        // In these categories only a drawn format character with a real glyph stays: U+0600 mapped
        // to glyph 57 is kept, mapped to glyph 0 it is hidden.
        if (!hide && category >= 26 && category <= 28)
            hide = !(isDrawnFormatCharacter(c) && s[i].glyph != 0 && s[i].glyph != MS_SHAPER_NO_GLYPH);
        if (hide)
            s[i].glyph = MS_SHAPER_NO_GLYPH;
    }
}

GlyphInfo EmberTextShaper::glyphInfo(int slot) const
{
    if (!m_initialised)
        PlatformInterface::error(775, 155);
    GlyphInfo g;
    g.index = static_cast<std::uint16_t>(slot);
    // The limit is the buffer, not slotsUsed(). Outside it the caller gets a default glyph that
    // carries only the index.
    if (slot < 0 || slot >= SlotCount)
        return g;
    const MsShaperSlot &s = slots()[slot];
    g.ucs4 = s.character;
    // The component font goes into the high 16 bits: component 2 with glyph 0x41 gives 0x20041.
    g.glyph = std::int32_t(std::uint32_t(s.componentFont) << 16 | s.glyph);
    g.attributes = glyphInfoAttributes(s.flags);
    if (s.glyph != MS_SHAPER_NO_GLYPH)
        g.attributes |= GlyphInfo::Visible;
    // Converts whole pixels to 26.6, so 3 becomes 192. It stays 0 for fonts whose positions the
    // kit does not supply.
    g.advance = m_positionsNeeded ? 64 * s.advanceAdjustment : 0;
    return g;
}

// Both ends are inclusive.
bool EmberTextShaper::reorderLine(int first, int last, std::uint8_t paragraphLevel)
{
    if (!m_shaper || !m_shaperText) {
        PlatformInterface::log("error: MsShaper_bidiReorder failed\n");
        return false;
    }
    MsShaperOptions options{};
    MsShaper_getOptions(m_shaper, &options);
    MsShaperSlot *s = slots();
    if (options.bidi) {
        if (MsShaper_bidiReorder(m_shaper, first, last, paragraphLevel) != MS_SHAPER_OK) {
            PlatformInterface::log("error: MsShaper_bidiReorder failed\n");
            return false;
        }
        for (int i = first; i <= last; ++i) {
            // Odd levels run right to left, so neighbours have changed sides: an attachment of -1,
            // the slot before, becomes +1.
            if (s[i].level & 1) {
                s[i].attachment = static_cast<std::int8_t>(-s[i].attachment);
                s[i].flags = static_cast<std::uint16_t>(s[i].flags | MS_SLOT_REVERSED);
            }
        }
    }
    // Reversal can bring the break slot to the front of the line. The flag moves to the last slot,
    // so that a walk over the reordered line still meets the break at its end.
    if (first != last && (s[first].flags & MS_SLOT_MANDATORY_BREAK)) {
        s[first].flags = static_cast<std::uint16_t>(s[first].flags & ~MS_SLOT_MANDATORY_BREAK);
        s[last].flags = static_cast<std::uint16_t>(s[last].flags | MS_SLOT_MANDATORY_BREAK);
    }
    return true;
}

bool EmberTextShaper::bidiReorder(ParagraphInfo *paragraph)
{
    GlyphIterator *owner = paragraph->owner;
    // Glyphs already handed out would no longer match their slots after reordering.
    if (owner->glyphsReturned() != 0)
        PlatformInterface::error(247, 182);
    // Walks a copy, so the owner's own progress stays untouched. Lines over slots 0 to 9 and 10 to
    // 14 lead to reorderLine(0, 9) and reorderLine(10, 14).
    GlyphIterator line(owner, GlyphIterator::ParagraphCopy);
    const auto level = static_cast<std::uint8_t>(paragraph->direction & 0xFF);
    int start = 0;
    while (line.hasNext()) {
        const GlyphInfo g = line.next();
        if (g.has(GlyphInfo::LineStart))
            start = g.index;
        if (g.has(GlyphInfo::LineEnd) && !reorderLine(start, g.index, level))
            return false;
    }
    return true;
}

void EmberTextShaper::calculateGlyphPositions(GlyphPositionHandler *handler, ParagraphInfo *paragraph)
{
    if (!m_positionsNeeded || !m_positions)
        return;
    const int count = slotsUsed();
    for (int i = 0; i < SlotCount; ++i)
        m_positions[i] = PlatformInterface::Point();
    // Detached during the first pass, so that the half-filled array cannot pass for finished
    // positions.
    paragraph->positions = nullptr;
    GlyphAttributeSetter setter;
    setter.paragraph = paragraph;
    setter.reset();
    for (int i = 0; i < count; ++i) {
        GlyphInfo g = glyphInfo(i);
        setter.setAttributes(&g);
        TextEngine::updateGlyphPosition(&g, handler, paragraph);
        m_positions[i] = PlatformInterface::Point(g.x, g.y);
    }
    paragraph->positions = m_positions;

    const MsShaperSlot *s = slots();
    // A target outside the paragraph counts as no attachment.
    auto place = [&](int i) {
        const int target = i + s[i].attachment;
        PlatformInterface::Point &p = m_positions[i];
        // With attachment -2, slot 5 hangs on slot 3. For a target at (20, 30) and offsets 3 and 4
        // the mark lands at (23, 26): y grows downwards, the kit's offset upwards.
        if ((s[i].flags & MS_SLOT_ATTACHED_MARK) && s[i].attachment != 0 && target >= 0 && target < count) {
            p.x = static_cast<std::int16_t>(s[i].xOffset + m_positions[target].x);
            p.y = static_cast<std::int16_t>(m_positions[target].y - s[i].yOffset);
        } else {
            p.x = static_cast<std::int16_t>(p.x + s[i].xOffset);
            p.y = static_cast<std::int16_t>(p.y - s[i].yOffset);
        }
    };
    // Backward attachments are placed in ascending order and forward ones in descending order, so
    // in a chain that runs one way each target is final before the mark that needs it. Each slot
    // is placed exactly once, as the offsets would otherwise add up.
    for (int i = 0; i < count; ++i)
        if (s[i].attachment <= 0)
            place(i);
    for (int i = count; i-- > 0;)
        if (s[i].attachment > 0)
            place(i);
}

} // namespace Oru::Private
