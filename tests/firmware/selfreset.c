/* Counts, then asks for a system reset through AIRCR, as firmware does
   after a watchdog or on its way into a bootloader. Each start adds one to
   `resets`, a word that start-up leaves alone, so a debugger sees how often
   the program restarted itself. */
#include <stdint.h>

#define RESETS (*(volatile uint32_t *)0x2001F000u)
#define AIRCR (*(volatile uint32_t *)0xE000ED0Cu)

volatile uint32_t counter;

int main(void)
{
    RESETS = RESETS + 1;
    for (counter = 0; counter < 200; counter++)
        ;
    AIRCR = 0x05FA0004u; /* VECTKEY | SYSRESETREQ */
    for (;;)
        ;
}
