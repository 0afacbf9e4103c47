// The behaviour of every button: press, release inside for a click, outside
// for a cancel, checking, and auto-repeat while held. No look of its own.
#pragma once

#include <cstdint>

#include "runtime/controls/control.h"
#include "runtime/core/signal.h"
#include "runtime/core/stringvalue.h"
#include "runtime/core/timer.h"
#include "runtime/images/sharedimage.h"

namespace Oru::Private::Controls::Templates {

class AbstractButton : public Control
{
public:
    enum ButtonChange : int { CheckedChange = 0 };

    AbstractButton();
    ~AbstractButton() override;

    void touchEvent(TouchEvent &event) override;
    virtual void nextCheckState();
    virtual void buttonChange(ButtonChange change);

    void autoRepeatControl(bool start);
    static void onAutoRepeatDelayTriggered(AbstractButton *button);
    static void onAutoRepeatIntervalTriggered(AbstractButton *button);

    Oru::Property<String> text;
    Oru::Property<bool> pressed{false};
    Oru::Property<bool> down{false};
    Oru::Property<bool> checked{false};
    Oru::Property<bool> checkable{false};
    Oru::Property<bool> autoRepeat{false};
    Oru::Property<int> autoRepeatDelay{300};
    Oru::Property<int> autoRepeatInterval{100};
    Oru::Property<Items::ItemBase *> indicator{nullptr};
    // Declared for the styles; nothing reads them yet.
    Oru::Property<SharedImage> icon;
    std::uint32_t display = 0;
    Items::Timer delayTimer;
    Items::Timer intervalTimer;

    Signal<void()> clicked;
    Signal<void()> canceled;
    // Begin of a press (the property of the same name is `pressed`).
    Signal<void()> pressedSignal;
    Signal<void()> released;
    Signal<void()> toggled;

    Slot<AbstractButton, void()> delaySlot{this, &AbstractButton::onAutoRepeatDelayTriggered};
    Slot<AbstractButton, void()> intervalSlot{this, &AbstractButton::onAutoRepeatIntervalTriggered};

    DirtyEventStaticDependency<AbstractButton> checkedChangedEvent;
    DirtyEventStaticDependency<AbstractButton> indicatorChangedEvent;
    struct EnabledChangedEvent {
        void operator()(AbstractButton *button) const;
    };
    DirtyEvent<EnabledChangedEvent, 1> enabledChangedEvent{this, &enabled};

    // A checked button cannot be unchecked by clicking it.
    std::uint8_t autoExclusive = 0;

protected:
    void setPressedState(bool state)
    {
        down.setValue(state);
        pressed.setImplicitly(state);
    }
    void stopTimers();

private:
    void onCheckedChanged();
    void onIndicatorChanged();
};

} // namespace Oru::Private::Controls::Templates
