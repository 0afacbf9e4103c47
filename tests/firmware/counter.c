/* Counts for ever; a debugger reads `counter` to see the core run. The
   global label `counter_loop` marks the loop for breakpoints. */
#include <stdint.h>

volatile uint32_t counter;

int main(void)
{
    for (;;) {
        __asm volatile(".global counter_loop\ncounter_loop:");
        counter++;
    }
}
