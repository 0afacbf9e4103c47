// The text shaper the layout calls for paragraphs that need shaping, and
// the rule that one glyph iterator at a time holds it. This base never
// shapes: it serves builds without the kit's shaper.
#pragma once

#include <cstdint>

#include "runtime/text/glyphinfo.h"

namespace Oru::Private {

class GlyphIterator;
struct GlyphPositionHandler;
struct ParagraphInfo;

class TextShapingEngine
{
public:
    enum LayoutDirection : std::uint8_t { LeftToRight = 0, RightToLeft = 1, DirectionFromText = 2 };

    virtual ~TextShapingEngine();
    // Fills the paragraph's glyph count, direction and reordering byte.
    virtual bool shapeText(ParagraphInfo *paragraph, LayoutDirection direction);
    virtual GlyphInfo glyphInfo(int slot) const;
    virtual bool isShapingNeeded(const ParagraphInfo *paragraph) const;
    // Reorders each line of the paragraph after wrapping.
    virtual bool bidiReorder(ParagraphInfo *paragraph);
    virtual void calculateGlyphPositions(GlyphPositionHandler *handler, ParagraphInfo *paragraph);
    virtual bool prepareTextBuffer(const ParagraphInfo *paragraph);
    // Fatal when another iterator holds the shaper.
    virtual bool acquireIterator(GlyphIterator *iterator);
    // Fatal when no iterator holds it.
    virtual bool releaseIterator(GlyphIterator *iterator);

    const GlyphIterator *holder() const { return m_holder; }

protected:
    GlyphIterator *m_holder = nullptr;
};

// The shaper of the image; the text statics install it. Null: nothing is
// shaped and no iterator is tracked.
TextShapingEngine *currentTextShaper();
void installTextShaper(TextShapingEngine *shaper);

} // namespace Oru::Private
