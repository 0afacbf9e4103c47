/* Counts for ever; a debugger reads `counter` to see the core run. */
#include <stdint.h>

volatile uint32_t counter;

int main(void)
{
    for (;;)
        counter++;
}
