// The padding of one side of an item: its own when it was set explicitly,
// else the item's common padding. Text, static texts and the controls share it.
#pragma once

#include "runtime/core/property.h"

namespace Oru::Private::Items {

int explicitOrDefaultPadding(const Oru::Property<int> &side, const Oru::Property<int> &padding);

} // namespace Oru::Private::Items
