// The runtime's wiring, in one place. The floors call downward directly; the
// few calls that must go from a lower floor up to a higher one at run time,
// or out to the program's parts, go through hooks that only installRuntime
// sets:
//   core -> render   the frame pipeline: repaint, the root item, layouts
//   core -> text     the text cache's set-up and release
//   items -> render  an item buffer whose contents went dirty
//   text -> build    a font property's engine (the kit's or compiled fonts)
//   text -> port     the allocator class of the text cache's pool
// A program runs it once at start-up, before it constructs its application.
#pragma once

#include "runtime/core/application.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textcachepool.h"

namespace Oru::Private {

// The renderer's frame pipeline, which installRuntime wires unless it is
// handed another.
extern const FramePipeline renderingFramePipeline;

// What a program (or a test) wires into the runtime.
struct RuntimeParts {
    // The program's text build, its statics already constructed
    // (constructEmberTextBuild, constructStaticTextBuild, ...).
    TextBuild text = plainTextBuild;
    // The port's pool for the text cache; without one the cache stays off.
    const TextCachePoolType *textCachePool = nullptr;
    // The renderer's, or a test's that observes the engine loop without one
    // (an entry left null does nothing).
    FramePipeline frames = renderingFramePipeline;
};

void installRuntime(const RuntimeParts &parts);
// The renderer's frame pipeline with this text build and no text cache pool.
void installRuntime(const TextBuild &text = plainTextBuild);
// Empties every hook again, as before installRuntime (a test's end).
void uninstallRuntime();

} // namespace Oru::Private
