// The text shaper over the font kit's shaper: fills the kit's 152-slot
// text buffer with a paragraph, has the kit resolve bidirectional levels,
// boundaries and glyphs, hides invisible characters, reorders each line
// after wrapping and, for fonts whose positions the kit supplies, places
// the glyphs. One instance, textShaper(); a second is fatal.
#pragma once

#include <cstdint>

#include "runtime/text/shaperfontcallbacks.h"
#include "runtime/text/textshapingengine.h"
#include "runtime/text/vellumunicode.h"

namespace Oru::Private {

class EmberTextShaper : public TextShapingEngine
{
public:
    static constexpr int SlotCount = 152;
    static constexpr int MemoryWithPositions = 6000;
    static constexpr int MemoryWithoutPositions = 5392;
    // Where VellumUnicode finds a slot's character and flags.
    static constexpr VellumUnicode::SlotLayout Slots{sizeof(MsShaperSlot), 0, 6};

    EmberTextShaper();
    ~EmberTextShaper() override;
    EmberTextShaper(const EmberTextShaper &) = delete;
    EmberTextShaper &operator=(const EmberTextShaper &) = delete;

    bool shapeText(ParagraphInfo *paragraph, LayoutDirection direction) override;
    GlyphInfo glyphInfo(int slot) const override;
    bool isShapingNeeded(const ParagraphInfo *paragraph) const override;
    bool bidiReorder(ParagraphInfo *paragraph) override;
    void calculateGlyphPositions(GlyphPositionHandler *handler, ParagraphInfo *paragraph) override;
    bool prepareTextBuffer(const ParagraphInfo *paragraph) override;

    // Frees the kit's objects and the block: the next paragraph initialises
    // again (the image's static destruction; tests start afresh with it).
    void releaseKitObjects();

    bool initialised() const { return m_initialised != 0; }
    bool positionsNeeded() const { return m_positionsNeeded != 0; }
    bool privateUseProbe() const { return m_privateUseProbe != 0; }
    // The kit's buffer; null before initialisation.
    MsShaperSlot *slots() const;
    int slotsUsed() const;
    MsShaper *kitShaper() const { return m_shaper; }

private:
    bool initialise(const ParagraphInfo *paragraph);
    bool initialisationFailed(const char *step, bool withCode);
    bool reorderLine(int first, int last, std::uint8_t paragraphLevel);
    void hideInvisibleCharacters();

    std::uint8_t m_initialised = 0;
    std::uint8_t m_positionsNeeded = 0;
    std::uint8_t m_privateUseProbe = 0;
    MsShaper *m_shaper = nullptr;
    MsShaperFont *m_shaperFont = nullptr;
    MsShaperText *m_shaperText = nullptr;
    PlatformInterface::Point *m_positions = nullptr;
    void *m_shaperMemory = nullptr;
    MsMemMgr *m_memory = nullptr;
    ShaperCallbackContext m_context{nullptr, nullptr};
};

// The image's shaper; built by installShaperTextStatics.
EmberTextShaper *textShaper();

} // namespace Oru::Private
