// The runtime's wiring, in one place. The floors call downward directly; the
// few calls that must go from a lower floor up to a higher one at run time,
// or out to the program's text build, go through hooks that only
// installRuntime sets:
//   core -> render   the frame pipeline: repaint, the root item, layouts
//   core -> text     the text cache's set-up and release
//   items -> render  an item buffer whose contents went dirty
//   text -> build    a font property's engine (the kit's or compiled fonts)
// A program runs it once at start-up, before it constructs its application.
#pragma once

#include "runtime/text/fontresolver.h"

namespace Oru::Private {

// text: the program's text build, its statics already constructed
// (constructEmberTextBuild, constructStaticTextBuild, ...).
void installRuntime(const TextBuild &text = plainTextBuild);
// Empties every hook again, as before installRuntime (a test's end).
void uninstallRuntime();

} // namespace Oru::Private
