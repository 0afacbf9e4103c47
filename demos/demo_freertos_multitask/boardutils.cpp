/*
 * Drives the LED through one GPIO pin whose output level is the only state, so toggling needs no
 * stored flag.
 */
#include "demos/demo_freertos_multitask/boardutils.h"

#include "standins/mcu/mcu_board.h"

void initLED()
{
    // Written before the direction changes, so the pin is already high when it becomes an output.
    Mcu::gpio_write(Multitask::kLedPort, Multitask::kLedPin, true);
    Mcu::gpio_pin_init(Multitask::kLedPort, Multitask::kLedPin, Mcu::GpioOutput, true, Mcu::GpioNoInterrupt);
}

void toggleLED()
{
    Mcu::gpio_write(Multitask::kLedPort, Multitask::kLedPin, !Mcu::gpio_read(Multitask::kLedPort, Multitask::kLedPin));
}
