/*
 * Resolves a font property's value straight to an engine, without a text cache, until
 * installRuntime puts another build's resolver in place.
 */
#include "runtime/text/fontresolver.h"

#include "runtime/text/emberstate.h"

namespace Oru::Private {

const FontEngine *resolveFontEnginePlainly(FontPointer font)
{
    if (font.isDefault())
        return oruDefaultFontEngine;
    return font.engine();
}

const TextBuild plainTextBuild{&resolveFontEnginePlainly, nullptr, nullptr};

FontEngineResolver fontEngineResolver{&resolveFontEnginePlainly};

} // namespace Oru::Private
