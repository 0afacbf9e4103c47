// The Button, RadioButton and CheckBox templates: thin classes over the
// runtime's AbstractButton. CheckBox adds a third, partially checked state
// kept consistent with checked.
#pragma once

#include <cstdint>

#include "runtime/controls/abstractbutton.h"

namespace Oru::Private::Controls::Templates {

class Button : public AbstractButton
{
public:
    Button();
    ~Button() override;
};

// Checkable; clicking a checked radio button leaves it checked.
class RadioButton : public AbstractButton
{
public:
    RadioButton();
    ~RadioButton() override;
};

class CheckBox : public AbstractButton
{
public:
    enum CheckState : std::uint8_t { Unchecked = 0, PartiallyChecked = 1, Checked = 2 };

    CheckBox();
    ~CheckBox() override;

    void nextCheckState() override;

    Oru::Property<bool> tristate;
    Oru::Property<CheckState> checkState;

    struct CheckedChangedEvent {
        void operator()(CheckBox *box) const;
    };
    DirtyEvent<CheckedChangedEvent, 1> checkBoxCheckedChangedEvent{this, &checked};
    DirtyEventStaticDependency<CheckBox> checkStateChangedEvent;

private:
    void onCheckStateChanged();
};

} // namespace Oru::Private::Controls::Templates
