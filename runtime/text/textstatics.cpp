#include "runtime/text/textstatics.h"

#include <new>

#include "runtime/text/charattributebuffer.h"
#include "runtime/text/textshapingengine.h"
#include "runtime/text/vellumunicode.h"

namespace Oru::Private {

namespace {

alignas(VellumUnicode) unsigned char unicodeStorage[sizeof(VellumUnicode)];
alignas(CharAttributeBuffer) unsigned char bufferStorage[sizeof(CharAttributeBuffer)];
alignas(TextShapingEngine) unsigned char shaperStorage[sizeof(TextShapingEngine)];
TextStatics statics{nullptr, nullptr, nullptr};

} // namespace

const TextStatics &constructTextStatics()
{
    if (!statics.unicode)
        statics.unicode = new (unicodeStorage) VellumUnicode();
    if (!statics.charAttributes)
        statics.charAttributes = new (bufferStorage) CharAttributeBuffer();
    if (!statics.shaper) {
        statics.shaper = new (shaperStorage) TextShapingEngine();
        installTextShaper(statics.shaper);
    }
    oru_unicode_engine = statics.unicode;
    return statics;
}

CharAttributes *textCharAttributes()
{
    return statics.charAttributes;
}

} // namespace Oru::Private
