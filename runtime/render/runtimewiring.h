// The runtime's wiring, in one place. The floors call downward directly; the
// few calls that must go from a lower floor up to a higher one at run time
// go through hooks that only installRuntime sets:
//   core -> render   the frame pipeline: repaint, the root item, layouts
//   items -> render  an item buffer whose contents went dirty
// A program runs it once at start-up, before it constructs its application.
#pragma once

namespace Oru::Private {

void installRuntime();

} // namespace Oru::Private
