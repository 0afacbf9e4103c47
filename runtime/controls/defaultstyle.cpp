/*
 * Hands out one shared style object, built at the first call.
 */
#include "runtime/controls/defaultstyle.h"

namespace Lumira::Controls::StyleDefault {

DefaultStyle &DefaultStyle::instance()
{
    static DefaultStyle style;
    return style;
}

} // namespace Lumira::Controls::StyleDefault
