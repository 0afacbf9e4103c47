/*
 * Holds the fan speed and passes it to the LED task; setting the property alone sends nothing, so
 * updateLedSpeed() must follow.
 */
#include "demos/demo_freertos_multitask/fancontrol.h"

#include "demos/demo_freertos_multitask/led_thread.h"
#include "standins/rtos/task.h"

FanControl::FanControl() : Oru::Object(PlainObject)
{
    speed.setValue(1);
    updateLedSpeed();
}

void FanControl::updateLedSpeed()
{
    xTaskNotify(Multitask::LedTask, static_cast<std::uint32_t>(speed.value()), eSetValueWithOverwrite);
}
