#include "runtime/render/runtimewiring.h"

#include "runtime/core/application.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rendercontext.h"
#include "runtime/render/framepipeline.h"
#include "runtime/render/itembufferqueue.h"

namespace Oru::Private {

namespace {

void repaintThroughPipeline(Application &application)
{
    Frame::repaint(application, Frame::NormalRepaint);
}

} // namespace

void installRuntime(const TextBuild &text)
{
    framePipeline.repaint = &repaintThroughPipeline;
    framePipeline.setRootItem = &Frame::setRootItem;
    framePipeline.installApplicationItem = &Frame::installApplicationItem;
    framePipeline.runLayouts = &Items::LayoutItem::processDirtyLayouts;
    RenderContext::queueDirtyItemBuffer = &ItemBufferQueue::queue;
    textCacheLifetime.setUp = text.setUpTextCache;
    textCacheLifetime.release = text.releaseTextCache;
    fontEngineResolver = text.resolveFontEngine;
}

void uninstallRuntime()
{
    framePipeline = {};
    RenderContext::queueDirtyItemBuffer = nullptr;
    textCacheLifetime = {};
    fontEngineResolver = plainTextBuild.resolveFontEngine;
}

} // namespace Oru::Private
