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

void installRuntime()
{
    framePipeline.repaint = &repaintThroughPipeline;
    framePipeline.setRootItem = &Frame::setRootItem;
    framePipeline.installApplicationItem = &Frame::installApplicationItem;
    framePipeline.runLayouts = &Items::LayoutItem::processDirtyLayouts;
    RenderContext::queueDirtyItemBuffer = &ItemBufferQueue::queue;
}

} // namespace Oru::Private
