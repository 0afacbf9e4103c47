// The text example's fonts when they are compiled into tables: DejaVu Sans
// at 14 px, its bold face at the sizes the timer steps through, and the
// Arabic line pre-rendered (shaped at build time).
#pragma once

#include "runtime/text/fontconfig.h"
#include "runtime/text/statictextitem.h"

namespace TextExampleCompiledFonts {

Oru::Private::FontPointer small();
// 12 px for step 0, 4 px more per step, up to the largest compiled size.
Oru::Private::FontPointer stepped(int step);
const Oru::Private::StaticTextItem &arabic();

} // namespace TextExampleCompiledFonts
