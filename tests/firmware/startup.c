/* Vector table and reset handler shared by the test programs. */
#include <stdint.h>

/* Symbols set by the linker: their addresses are the values of interest, so the code takes & of
   them and never reads them as variables. */
extern uint32_t _data_load, _data_start, _data_end, _bss_start, _bss_end, _stack_top;
int main(void);

/* Initialised data and zeroed variables must be ready before main, which relies on both. Each loop
   moves whole words while dst is below the end, so an empty section copies nothing, and an end 6
   bytes past the start would still write 8. */
void reset_handler(void)
{
    uint32_t *src = &_data_load;
    for (uint32_t *dst = &_data_start; dst < &_data_end;)
        *dst++ = *src++;
    for (uint32_t *dst = &_bss_start; dst < &_bss_end;)
        *dst++ = 0;
    main();
    /* Reset has no caller to return to, so a main that returns ends up here. */
    for (;;)
        ;
}

static void default_handler(void)
{
    for (;;)
        ;
}

/* The core loads its stack pointer from entry 0 and starts at entry 1. Entries 2 to 6 are NMI and
   the faults, 11 SVCall, 12 the debug monitor, 14 PendSV and 15 SysTick; the zeros are reserved
   slots. No device interrupt has an entry. */
__attribute__((section(".vectors"), used)) static const void *const vectors[16] = {&_stack_top,
                                                                                   reset_handler,
                                                                                   default_handler,
                                                                                   default_handler,
                                                                                   default_handler,
                                                                                   default_handler,
                                                                                   default_handler,
                                                                                   0,
                                                                                   0,
                                                                                   0,
                                                                                   0,
                                                                                   default_handler,
                                                                                   default_handler,
                                                                                   0,
                                                                                   default_handler,
                                                                                   default_handler};
