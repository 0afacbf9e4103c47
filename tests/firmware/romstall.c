/* Reads the calibration word at 0x40000040 first, as a part's boot code
   does on its way out of reset, then counts like `counter`. A read
   watchpoint there stops the core before `counter` moves. */
#include <stdint.h>

volatile uint32_t calibration;
volatile uint32_t counter;

int main(void)
{
    calibration = *(volatile const uint32_t *)0x40000040u;
    for (;;)
        counter++;
}
