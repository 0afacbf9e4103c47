#include "demos/runtime-additions/button_templates.h"

namespace Oru::Private::Controls::Templates {

Button::Button() = default;
Button::~Button() = default;

RadioButton::RadioButton()
{
    checkable.setImplicitly(true);
    autoExclusive = 1;
}

RadioButton::~RadioButton() = default;

CheckBox::CheckBox()
{
    tristate.setImplicitly(false);
    checkState.setImplicitly(Unchecked);
    checkable.setImplicitly(true);
    checkStateChangedEvent.setHandler<&CheckBox::checkStateChangedEvent, &CheckBox::onCheckStateChanged>();
    checkStateChangedEvent.registerOn(checkState);
}

CheckBox::~CheckBox() = default;

void CheckBox::nextCheckState()
{
    if (!tristate.value()) {
        AbstractButton::nextCheckState();
        return;
    }
    checkState.setValue(static_cast<CheckState>((checkState.value() + 1) % 3));
}

// The two events write only when checked and the state disagree, so that a
// partially checked state is not lost on its way through checked = false.
void CheckBox::CheckedChangedEvent::operator()(CheckBox *box) const
{
    const bool isChecked = box->checked.value();
    const CheckState state = box->checkState.value();
    if (isChecked && state != Checked)
        box->checkState.setValue(Checked);
    else if (!isChecked && state == Checked)
        box->checkState.setValue(Unchecked);
}

void CheckBox::onCheckStateChanged()
{
    const bool isChecked = checkState.value() == Checked;
    if (checked.value() != isChecked)
        checked.setValue(isChecked);
}

} // namespace Oru::Private::Controls::Templates
