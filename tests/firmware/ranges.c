/* Straight-line code for range steps and a word at a fixed RAM address for
   watchpoints. `range_start` to `range_end` is twenty 16-bit instructions;
   the loop then writes `watched_word` (0x20000100, past the program's own
   data) so a write watch there fires on every pass. */
#include <stdint.h>

#define WATCHED_WORD (*(volatile uint32_t *)0x20000100u)

volatile uint32_t passes;

int main(void)
{
    for (;;) {
        __asm volatile(".global range_start\nrange_start:\n"
                       ".rept 20\nadds r0, r0, #1\n.endr\n"
                       ".global range_end\nrange_end:\n"
                       :
                       :
                       : "r0", "cc");
        WATCHED_WORD = ++passes;
    }
}
