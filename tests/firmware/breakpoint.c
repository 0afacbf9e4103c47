/* Loads known values into R0-R3 and stops at a breakpoint. */
#include <stdint.h>

volatile uint32_t reached;

int main(void)
{
    reached = 0x600DF00D;
    __asm volatile("ldr r0, =0x11111111\n"
                   "ldr r1, =0x22222222\n"
                   "ldr r2, =0x33333333\n"
                   "ldr r3, =0x44444444\n"
                   "bkpt #0x01\n"
                   :
                   :
                   : "r0", "r1", "r2", "r3", "memory");
    reached = 0xD0D0CACA;
    for (;;)
        ;
}
