// The text engine's statics: the Unicode properties engine, the global
// character buffer and the shaper. Built once, by the image's ordered
// static construction or by a host program before its first layout.
#pragma once

namespace Oru::Private {

class CharAttributes;
class TextShapingEngine;
class VellumUnicode;

struct TextStatics {
    VellumUnicode *unicode;
    CharAttributes *charAttributes;
    TextShapingEngine *shaper;
};

// Builds what is not built yet and installs it: oru_unicode_engine, the
// character buffer of textCharAttributes() and a shaper that never shapes
// (a build with the kit's shaper installs its own afterwards).
const TextStatics &constructTextStatics();
// The statics of builds with the kit's shaper: the Unicode engine over the
// shaper's slots, its character buffer and the one EmberTextShaper; built
// once and installed by every call (constructTextStatics goes back).
const TextStatics &installShaperTextStatics();
// The installed character buffer; null before either call.
CharAttributes *textCharAttributes();

} // namespace Oru::Private
