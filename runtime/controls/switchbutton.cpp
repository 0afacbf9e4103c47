/*
 * Mirrors the checked state into both position properties at once, 1.0 when checked and 0.0
 * otherwise, and ignores other button changes.
 */
#include "runtime/controls/switchbutton.h"

namespace Oru::Private::Controls::Templates {

Switch::Switch()
{
    checkable.setImplicitly(true);
    autoRepeat.setImplicitly(false);
}

Switch::~Switch() = default;

void Switch::buttonChange(ButtonChange change)
{
    if (change != CheckedChange)
        return;
    const double p = checked.value() ? 1.0 : 0.0;
    position.setValue(p);
    visualPosition.setValue(p);
}

} // namespace Oru::Private::Controls::Templates
