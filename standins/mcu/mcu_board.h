// The rest of the microcontroller driver library the board port calls:
// GPIO, I2C, the UART, memory protection and caches, clocks, SysTick, the
// panel and display-controller drivers' start-up, the GPU clock and the LED
// driver. Calls without a simulated effect are recorded (McuSim::events).
#pragma once

#include <cstddef>
#include <cstdint>

#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_dsi.h"

namespace Mcu {

// GPIO ports 1 to 13; each has 32 pins.
enum GpioDirection : std::uint8_t { GpioInput = 0, GpioOutput = 1 };
enum GpioInterruptMode : std::uint8_t {
    GpioNoInterrupt = 0,
    GpioLowLevel = 1,
    GpioHighLevel = 2,
    GpioRisingEdge = 3,
    GpioFallingEdge = 4,
};
void gpio_pin_init(unsigned port, unsigned pin, GpioDirection direction, bool level, GpioInterruptMode mode);
void gpio_write(unsigned port, unsigned pin, bool level);
bool gpio_read(unsigned port, unsigned pin);
void gpio_enable_interrupts(unsigned port, std::uint32_t mask);
void gpio_disable_interrupts(unsigned port, std::uint32_t mask);
std::uint32_t gpio_interrupt_flags(unsigned port);
// Write 1 to clear.
void gpio_clear_interrupt_flags(unsigned port, std::uint32_t mask);
// The combined interrupt of GPIO3 pins 16 to 31.
constexpr unsigned kGpio3Combined16To31Irq = 105;

// I2C master of the panel's bus: a register read or write at a 7-bit
// address with a 16-bit register number. 0 on success.
void i2c_init(std::uint32_t baud);
int i2c_write(std::uint8_t address, std::uint16_t reg, const std::uint8_t *data, std::size_t size);
int i2c_read(std::uint8_t address, std::uint16_t reg, std::uint8_t *data, std::size_t size);

// The debug UART: 8N1 at the given baud rate; writes reach standard output.
void uart_init(std::uint32_t baud);
bool uart_ready();
bool uart_transmit_empty();
void uart_write(char c);
bool uart_transmit_complete();

// Recorded bring-up.
void mpu_configure_region(unsigned region, std::uint32_t base, std::uint32_t size, const char *attributes);
void mpu_enable();
void icache_enable();
void dcache_enable();
void dcache_clean_invalidate_by_address(const void *address, std::uint32_t bytes);
// Writes the lines back to memory and keeps them.
void dcache_clean_by_address(const void *address, std::uint32_t bytes);
void data_sync_barrier();
void instruction_sync_barrier();
void board_init_pins();
void board_init_clocks();
void sdram_clock_init();
void dsi_set_clocks(std::uint32_t dpiHz, std::uint32_t escapeHz, std::uint32_t dphyReferenceHz);
void dsi_host_init();
void systick_config(std::uint32_t reload);
void basepri_set(std::uint32_t value);
void interrupts_mask_all();
void gpu_clock_enable();
void led_driver_init();
std::uint32_t system_core_clock();
// Masks interrupts and stops for good. On the host: the end of a run that
// reached its time limit ends the program normally (the host runner reports
// it); any other halt ends it like a fatal error.
[[noreturn]] void halt();

// The panel driver: given the panel resource, powers and resets the panel
// through it and sends its start-up commands over DSI. 0 on success.
struct PanelDriverResource {
    std::uint8_t virtualChannel;
    int (*transfer)(const DsiTransfer *transfer);
    void (*pullResetPin)(bool high);
    void (*pullPowerPin)(bool high);
};
enum PanelModel : std::uint8_t { PanelRm68191 = 0, PanelRm68200 = 1 };
int panel_init(PanelModel model, const PanelDriverResource *resource, const DisplayTiming *timing);
// The display controller's frame-buffer driver start-up with the timing
// record (pixel clock and polarity flags included). 0 on success.
int display_driver_init(const DisplayTiming *timing);

} // namespace Mcu
