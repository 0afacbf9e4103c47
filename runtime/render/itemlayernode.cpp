#include "runtime/render/itemlayernode.h"

#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Private::RenderTree {

// The hardware layer goes with its node.
template <>
LayerNode<PlatformInterface::LayerEngine::ItemLayer>::~LayerNode()
{
    if (!handle)
        return;
    if (PlatformInterface::LayerEngine *engine = Platform::getPlatformInstance()->layerEngine())
        engine->deallocateItemLayer(handle);
    handle = nullptr;
}

} // namespace Oru::Private::RenderTree
