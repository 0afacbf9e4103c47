/* Flash driver for the simulated flash controller, version 1 protocol: the
   CMSIS flash algorithm functions, called one at a time by the debugger and
   returning to the breakpoint stub. */
#include "flash_driver.h"

/* The arguments are there for the interface only: the controller needs no clock setting, and the
   unlock is the same for each function code. */
int Init(uint32_t address, uint32_t clock, uint32_t function)
{
    (void)address;
    (void)clock;
    (void)function;
    return fc_unlock();
}

int UnInit(uint32_t function)
{
    (void)function;
    fc_lock();
    return RC_OK;
}

/* Passes the controller's return code on unchanged, as EraseSector and ProgramPage do: 0 is
   success. */
int EraseChip(void)
{
    return fc_mass_erase();
}

int EraseSector(uint32_t address)
{
    return fc_erase_sector(address);
}

int ProgramPage(uint32_t address, uint32_t bytes, uint8_t *buffer)
{
#ifdef DRIVER_HANG
    /* In this build the call never gets to return_stub, so the debugger waits for a breakpoint
       that does not come. */
    for (;;)
        ;
#endif
    return fc_program(address, buffer, bytes);
}

/* As the CMSIS interface has it: address + size when all matched, else the
   first address that differs. */
uint32_t Verify(uint32_t address, uint32_t bytes, uint8_t *buffer)
{
    /* fc_verify sets this only on a mismatch. For 0x100 bytes at 0x1000, a full match returns
       0x1100 and a difference in the fifth byte returns 0x1004. */
    uint32_t failed = address;
    return fc_verify(address, buffer, bytes, &failed) == RC_OK ? address + bytes : failed;
}

/* Any failure becomes 1, and the address of the first byte that is not blank is dropped by passing
   a null pointer. */
int BlankCheck(uint32_t address, uint32_t bytes, uint8_t erased)
{
    return fc_blank(address, bytes, erased, 0) == RC_OK ? 0 : 1;
}

/* Every function returns here; the debugger's breakpoint sits on it. */
__attribute__((naked, noinline)) void return_stub(void)
{
    /* Being naked, the function has no prologue, so the breakpoint is its first instruction. The
       branch leads back to it if the core is resumed past it. */
    __asm__ volatile("bkpt #0\n\tb return_stub");
}

/* One sector rule covers the whole device: 0x40000 bytes in sectors of 0x1000 make 64 sectors. */
__attribute__((section(".flash_device"), used)) const struct flash_device flash_device = SIM_FLASH_DEVICE;

/* The values go by position, so they must keep the order of struct driver_header, where BlankCheck
   comes before the erase functions. The image size is the address of _image_size, not its content.
   In version 1 the flags field holds the return address, here return_stub. RESERVE_SIZE is what
   lies between the buffer's end at 0x20005000 and the stack top at 0x20006000, so 0x1000 bytes. */
__attribute__((section(".driver_header"), used)) const struct driver_header header = {0x0010,
                                                                                      DRIVER_MAGIC,
                                                                                      0,
                                                                                      0,
                                                                                      LOAD_BASE,
                                                                                      (uint32_t)_image_size,
                                                                                      BUFFER_ADDRESS,
                                                                                      BUFFER_SIZE,
                                                                                      STACK_TOP,
                                                                                      RESERVE_SIZE,
                                                                                      (uint32_t)return_stub,
                                                                                      (uint32_t)&flash_device,
                                                                                      (uint32_t)Init,
                                                                                      (uint32_t)UnInit,
                                                                                      (uint32_t)BlankCheck,
                                                                                      (uint32_t)EraseChip,
                                                                                      (uint32_t)EraseSector,
                                                                                      (uint32_t)ProgramPage,
                                                                                      (uint32_t)Verify};
