/*
 * Translates an item's stacking, visibility, opacity and place into a layer-engine record.
 */
#include "runtime/items/layermanager.h"

namespace Oru::Private::Items {

void LayerManager::fillBasicProperties(PlatformInterface::LayerPropertiesBase &properties, ItemBase *item)
{
    ItemExtraProperties *extras = item->extras();
    // The cast cuts toward zero, so 1.9 and 1.2 both give 1.
    properties.z = extras ? static_cast<std::int32_t>(extras->z.value()) : 0;
    properties.enabled = item->enabled.value() && item->visible.value();
    properties.opacity = static_cast<float>(item->opacity.value());
    properties.position = item->position();
}

} // namespace Oru::Private::Items
