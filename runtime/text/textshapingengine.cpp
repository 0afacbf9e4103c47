/*
 * Keeps one process-wide pointer to the installed shaper and gives the base shaper's neutral
 * answers: shaping, reordering and buffer preparation all report false, while acquiring and
 * releasing really track the holder that derived shapers inherit.
 */
#include "runtime/text/textshapingengine.h"

#include "runtime/platforminterface/log.h"

namespace Oru::Private {

namespace {

TextShapingEngine *installedShaper = nullptr;

} // namespace

TextShapingEngine *currentTextShaper()
{
    return installedShaper;
}

// Stores the pointer without taking ownership, so the shaper has to outlive its installation.
void installTextShaper(TextShapingEngine *shaper)
{
    installedShaper = shaper;
}

TextShapingEngine::~TextShapingEngine() = default;

bool TextShapingEngine::shapeText(ParagraphInfo *, LayoutDirection)
{
    return false;
}

GlyphInfo TextShapingEngine::glyphInfo(int slot) const
{
    GlyphInfo glyph;
    glyph.index = static_cast<std::uint16_t>(slot);
    return glyph;
}

bool TextShapingEngine::isShapingNeeded(const ParagraphInfo *) const
{
    return false;
}

bool TextShapingEngine::bidiReorder(ParagraphInfo *)
{
    return false;
}

void TextShapingEngine::calculateGlyphPositions(GlyphPositionHandler *, ParagraphInfo *) {}

bool TextShapingEngine::prepareTextBuffer(const ParagraphInfo *)
{
    return false;
}

// Any current holder counts, even the same iterator, so acquires do not nest.
bool TextShapingEngine::acquireIterator(GlyphIterator *iterator)
{
    if (m_holder)
        PlatformInterface::error(141, 192);
    m_holder = iterator;
    return true;
}

bool TextShapingEngine::releaseIterator(GlyphIterator *)
{
    if (!m_holder)
        PlatformInterface::error(154, 193);
    m_holder = nullptr;
    return true;
}

} // namespace Oru::Private
