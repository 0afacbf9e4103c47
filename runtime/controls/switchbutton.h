// A checkable button whose position follows its checked state.
#pragma once

#include "runtime/controls/abstractbutton.h"

namespace Oru::Private::Controls::Templates {

class Switch : public AbstractButton
{
public:
    Switch();
    ~Switch() override;

    void buttonChange(ButtonChange change) override;

    Oru::Property<double> position{0.0};
    Oru::Property<double> visualPosition{0.0};
};

} // namespace Oru::Private::Controls::Templates
