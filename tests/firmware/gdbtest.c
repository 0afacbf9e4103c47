/* The program GDB debugs in the end-to-end tests: words to read and write,
   a constant table in flash, and a loop that counts. Built without
   optimisation so that every variable lives where the debug information says. */
#include <stdint.h>

volatile uint32_t gdbtest_counter;
uint32_t gdbtest_words[8] = {0x11111111, 0x22222222, 0x33333333, 0x44444444,
                             0x55555555, 0x66666666, 0x77777777, 0x88888888};
const uint32_t gdbtest_table[16] = {0xC0DE0000, 0xC0DE0001, 0xC0DE0002, 0xC0DE0003, 0xC0DE0004, 0xC0DE0005,
                                    0xC0DE0006, 0xC0DE0007, 0xC0DE0008, 0xC0DE0009, 0xC0DE000A, 0xC0DE000B,
                                    0xC0DE000C, 0xC0DE000D, 0xC0DE000E, 0xC0DE000F};

uint32_t gdbtest_sum(uint32_t count)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        sum += gdbtest_table[i % 16];
    return sum;
}

int main(void)
{
    for (;;) {
        gdbtest_counter++;
        gdbtest_words[gdbtest_counter % 8] += gdbtest_sum(2);
    }
}
