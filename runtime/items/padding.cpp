/*
 * Resolves one side's padding; an explicit 0 still overrides the common value.
 */
#include "runtime/items/padding.h"

namespace Oru::Private::Items {

int explicitOrDefaultPadding(const Oru::Property<int> &side, const Oru::Property<int> &padding)
{
    return side.wasExplicitlySet() ? side.value() : padding.value();
}

} // namespace Oru::Private::Items
