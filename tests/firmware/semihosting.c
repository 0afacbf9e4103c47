/* Writes a text through semihosting (SYS_WRITE0), then exits (SYS_EXIT). */
#include <stdint.h>

static int semihost(int op, const void *arg)
{
    register int r0 __asm("r0") = op;
    register const void *r1 __asm("r1") = arg;
    __asm volatile("bkpt #0xAB" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

int main(void)
{
    semihost(0x04, "hello from the target\n");
    semihost(0x18, (const void *)0x20026);
    for (;;)
        ;
}
