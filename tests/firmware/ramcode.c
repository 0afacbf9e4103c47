/* Runs a function from RAM (copied there with the data), so that software
   breakpoints can be planted in it. */
#include <stdint.h>

volatile uint32_t ram_counter;

__attribute__((section(".ramfunc"), noinline, long_call)) void ram_tick(void)
{
    ram_counter++;
}

int main(void)
{
    for (;;)
        ram_tick();
}
