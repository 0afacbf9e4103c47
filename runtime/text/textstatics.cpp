/*
 * Builds two sets of text statics, a plain one and one for the kit's shaper, and switches the
 * engine between them. Each object is created in static storage the first time its set is asked
 * for and is reused by later calls. Installing a set redirects three shared pointers: the current
 * shaper, oru_unicode_engine and the buffer that textCharAttributes() returns.
 */
#include "runtime/text/textstatics.h"

#include <new>

#include "runtime/text/charattributebuffer.h"
#include "runtime/text/embertextshaper.h"
#include "runtime/text/shapercharattributebuffer.h"
#include "runtime/text/textshapingengine.h"
#include "runtime/text/vellumunicode.h"

namespace Oru::Private {

namespace {

// Raw aligned bytes for placement new: nothing here runs the destructors, so the objects stay
// valid while other statics are torn down.
alignas(VellumUnicode) unsigned char unicodeStorage[sizeof(VellumUnicode)];
alignas(CharAttributeBuffer) unsigned char bufferStorage[sizeof(CharAttributeBuffer)];
alignas(TextShapingEngine) unsigned char shaperStorage[sizeof(TextShapingEngine)];
TextStatics statics{nullptr, nullptr, nullptr};

alignas(VellumUnicode) unsigned char shaperUnicodeStorage[sizeof(VellumUnicode)];
alignas(ShaperCharAttributeBuffer) unsigned char shaperBufferStorage[sizeof(ShaperCharAttributeBuffer)];
alignas(EmberTextShaper) unsigned char emberShaperStorage[sizeof(EmberTextShaper)];
TextStatics shaperStatics{nullptr, nullptr, nullptr};

// The character buffer of the statics installed last.
CharAttributes *currentCharAttributes = nullptr;

} // namespace

const TextStatics &constructTextStatics()
{
    if (!statics.unicode)
        statics.unicode = new (unicodeStorage) VellumUnicode();
    if (!statics.charAttributes)
        statics.charAttributes = new (bufferStorage) CharAttributeBuffer();
    // The base shaper is installed only when it is built, so a later call does not displace a
    // shaper that someone else installed.
    if (!statics.shaper) {
        statics.shaper = new (shaperStorage) TextShapingEngine();
        installTextShaper(statics.shaper);
    }
    // The exception is the shaper of the other set, which is swapped back to keep shaper, engine
    // and buffer from one set.
    if (shaperStatics.shaper && currentTextShaper() == shaperStatics.shaper)
        installTextShaper(statics.shaper);
    oru_unicode_engine = statics.unicode;
    currentCharAttributes = statics.charAttributes;
    return statics;
}

const TextStatics &installShaperTextStatics()
{
    if (!shaperStatics.unicode)
        shaperStatics.unicode = new (shaperUnicodeStorage) VellumUnicode(EmberTextShaper::Slots);
    if (!shaperStatics.charAttributes)
        shaperStatics.charAttributes = new (shaperBufferStorage) ShaperCharAttributeBuffer();
    if (!shaperStatics.shaper)
        shaperStatics.shaper = new (emberShaperStorage) EmberTextShaper();
    installTextShaper(shaperStatics.shaper);
    oru_unicode_engine = shaperStatics.unicode;
    currentCharAttributes = shaperStatics.charAttributes;
    return shaperStatics;
}

CharAttributes *textCharAttributes()
{
    return currentCharAttributes;
}

} // namespace Oru::Private
