/*
 * Fills and clears the global hooks through which lower layers reach the renderer, the text cache
 * and the font code, and defines the pipeline that RuntimeParts uses by default.
 */
#include "runtime/render/runtimewiring.h"

#include "runtime/items/layoutitem.h"
#include "runtime/items/rendercontext.h"
#include "runtime/render/framepipeline.h"
#include "runtime/render/itembufferqueue.h"

namespace Oru::Private {

namespace {

// Fixes the repaint type to NormalRepaint, since the hook passes only the application.
void repaintThroughPipeline(Application &application)
{
    Frame::repaint(application, Frame::NormalRepaint);
}

} // namespace

const FramePipeline renderingFramePipeline{&repaintThroughPipeline, &Frame::setRootItem, &Frame::installApplicationItem,
                                           &Items::LayoutItem::processDirtyLayouts};

void installRuntime(const RuntimeParts &parts)
{
    framePipeline = parts.frames;
    RenderContext::queueDirtyItemBuffer = &ItemBufferQueue::queue;
    textCacheLifetime.setUp = parts.text.setUpTextCache;
    textCacheLifetime.release = parts.text.releaseTextCache;
    textCachePoolType = parts.textCachePool;
    fontEngineResolver = parts.text.resolveFontEngine;
}

void installRuntime(const TextBuild &text)
{
    installRuntime(RuntimeParts{.text = text});
}

void uninstallRuntime()
{
    framePipeline = {};
    RenderContext::queueDirtyItemBuffer = nullptr;
    textCacheLifetime = {};
    textCachePoolType = nullptr;
    // Goes back to the plain resolver instead of null, so there is still a function to call.
    fontEngineResolver = plainTextBuild.resolveFontEngine;
}

} // namespace Oru::Private
