/* Counts a little, then faults with a stack pointer that no exception
   frame can be pushed to: the core locks up. `lockup_point` marks the
   faulting instruction. */
#include <stdint.h>

volatile uint32_t lockup_steps;

int main(void)
{
    for (lockup_steps = 0; lockup_steps < 100; ++lockup_steps)
        ;
    __asm volatile("msr msp, %0\n"
                   ".global lockup_point\n"
                   "lockup_point:\n"
                   "udf #0\n"
                   :
                   : "r"(0x30000000u)
                   : "memory");
    for (;;)
        ;
}
