// Fills the layer-engine records from layer items.
#pragma once

#include "runtime/items/itembase.h"
#include "runtime/platforminterface/layerengine.h"

namespace Oru::Private::Items {

class LayerManager
{
public:
    // z (truncated; 0 without extra properties), enabled (enabled and
    // visible), opacity and position.
    static void fillBasicProperties(PlatformInterface::LayerPropertiesBase &properties, ItemBase *item);
};

} // namespace Oru::Private::Items
