// How a program's text build turns a font property's value into an engine.
// The kit build resolves font configurations at run time; a build with
// compiled fonts brings its own resolver. Both can link in one tree: the
// program constructs one build's statics and hands the build to
// installRuntime (runtime/render/runtimewiring.h), which installs it.
#pragma once

#include <cstdint>

#include "runtime/text/fontconfig.h"

namespace Oru::Private {

class FontEngine;

using FontEngineResolver = const FontEngine *(*)(FontPointer font);

// Default: no font gives the image's default engine, an engine itself; a
// configuration gives no engine.
const FontEngine *resolveFontEnginePlainly(FontPointer font);

// The installed build's resolver; set only by installRuntime.
extern FontEngineResolver fontEngineResolver;

// What a text build gives the runtime: its font resolution and the text
// cache's lifetime for the application (null: the build keeps no cache).
struct TextBuild {
    FontEngineResolver resolveFontEngine;
    void (*setUpTextCache)(std::int32_t configuredSize);
    void (*releaseTextCache)();
};

// No text build: resolveFontEnginePlainly and no text cache.
extern const TextBuild plainTextBuild;

// The kit build: configurations configure the one engine of
// globalEmberEngineFromConfig.
const FontEngine *resolveEmberFontEngine(FontPointer font);
// Null when the class name is too long or not in the font map (logged).
const FontEngine *globalEmberEngineFromConfig(const FontConfig &config);
// The image's default family ("Roboto" unless the font data says otherwise).
extern const char *oruDefaultFontFamily;

// The kit build: constructs the text statics and answers the build
// (resolveEmberFontEngine and the text cache) for installRuntime.
const TextBuild &constructEmberTextBuild();
// The kit build with the kit's shaper: constructEmberTextBuild, then the
// shaper's statics (every text engine must then be a kit engine).
const TextBuild &constructEmberShapingTextBuild();

} // namespace Oru::Private
