/*
 * Sets up the part of Repeater that needs no template arguments: its hidden placeholder item.
 */
#include "demos/runtime-additions/repeater.h"

namespace Oru::Private::Items {

RepeaterCommon::RepeaterCommon()
{
    placeholder.itemType = ItemBase::RepeaterPlaceholderType;
    placeholder.visible.setValue(false);
}

RepeaterCommon::~RepeaterCommon() = default;

} // namespace Oru::Private::Items
