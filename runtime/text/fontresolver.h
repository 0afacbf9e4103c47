// How a program's text build turns a font property's value into an engine.
// The kit build resolves font configurations at run time; a build with
// compiled fonts installs its own resolver. Both can link in one tree: the
// program installs one at start-up.
#pragma once

#include "runtime/text/fontconfig.h"

namespace Oru::Private {

class FontEngine;

using FontEngineResolver = const FontEngine *(*)(FontPointer font);

// Default: no font gives the image's default engine, an engine itself; a
// configuration gives no engine.
const FontEngine *resolveFontEnginePlainly(FontPointer font);

extern FontEngineResolver fontEngineResolver;

// The kit build: configurations configure the one engine of
// globalEmberEngineFromConfig.
const FontEngine *resolveEmberFontEngine(FontPointer font);
// Null when the class name is too long or not in the font map (logged).
const FontEngine *globalEmberEngineFromConfig(const FontConfig &config);
// The image's default family ("Roboto" unless the font data says otherwise).
extern const char *oruDefaultFontFamily;

// Installs the kit build: the text statics, resolveEmberFontEngine and the
// text cache's lifetime for the application.
void installEmberTextBuild();
// The kit build with the kit's shaper: installEmberTextBuild, then the
// shaper's statics (every text engine must then be a kit engine).
void installEmberShapingTextBuild();

} // namespace Oru::Private
