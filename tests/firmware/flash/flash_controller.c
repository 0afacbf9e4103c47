/* The simulated flash controller as our flash drivers use it. */
#include "flash_driver.h"

/* Testing bytes first keeps FLASH_SIZE - bytes from wrapping, and no sum is formed that could
   overflow. With 0x40000 bytes of flash, 0x100 bytes at 0x3FF00 just fit; 0x101 do not. */
static int in_flash(uint32_t address, uint32_t bytes)
{
    /* The flash starts at 0: no address lies below it. */
    return bytes <= FLASH_SIZE && address - FLASH_BASE <= FLASH_SIZE - bytes;
}

static int wait_done(void)
{
    uint32_t status;
    do {
        status = FC_STATUS;
    } while (status & FC_BUSY);
    /* The flags are cleared for the next command, so the result has to come from the copy read in
       the loop. A controller error is reported as RC_BUSY. */
    FC_STATUS = FC_DONE | FC_ERROR; /* write 1 to clear */
    return (status & FC_ERROR) ? RC_BUSY : RC_OK;
}

int fc_unlock(void)
{
    FC_KEY = FC_UNLOCK_KEY;
    return RC_OK;
}

void fc_lock(void)
{
    FC_KEY = 0;
}

int fc_erase_sector(uint32_t address)
{
    if (!in_flash(address, 1))
        return RC_DST_RANGE;
    FC_ADDR = address;
    FC_CMD = FC_ERASE_SECTOR;
    return wait_done();
}

int fc_mass_erase(void)
{
    FC_CMD = FC_MASS_ERASE;
    return wait_done();
}

/* Range, word alignment and word count are checked before anything is programmed. A later failure
   returns at once and leaves the earlier pages programmed. */
int fc_program(uint32_t address, const uint8_t *source, uint32_t bytes)
{
    uint32_t chunk = FC_PAGE_SIZE;
    if (!in_flash(address, bytes))
        return RC_DST_RANGE;
    if ((address & 3u) != 0)
        return RC_DST_ALIGN;
    if ((bytes & 3u) != 0)
        return RC_COUNT;
    while (bytes > 0) {
        /* Stops at the next page boundary; the mask needs a page size that is a power of two. With
           256-byte pages, address 0x1F0 gives 256 - 0xF0 = 16 bytes, and the next round starts at
           0x200. */
        uint32_t n = chunk - (address & (chunk - 1));
        if (n > bytes)
            n = bytes;
        if (n != chunk) {
            /* A part page: pad a copy with the erased value, which programs nothing. */
            uint32_t page[64];
            uint8_t *p = (uint8_t *)page;
            uint32_t start = address & (chunk - 1);
            for (uint32_t i = 0; i < chunk && i < sizeof page; ++i)
                p[i] = (i >= start && i < start + n) ? source[i - start] : ERASED;
            FC_ADDR = address & ~(chunk - 1);
            FC_SRC = (uint32_t)page;
        } else {
            FC_ADDR = address;
            FC_SRC = (uint32_t)source;
        }
        FC_CMD = FC_PROGRAM_PAGE;
        int rc = wait_done();
        if (rc != RC_OK)
            return rc;
        address += n;
        source += n;
        bytes -= n;
    }
    return RC_OK;
}

/* Reads the flash directly, byte by byte, and stops at the first difference. failed_at may be null
   and is written only on a mismatch. */
int fc_verify(uint32_t address, const uint8_t *source, uint32_t bytes, uint32_t *failed_at)
{
    const volatile uint8_t *flash = (const volatile uint8_t *)address;
    for (uint32_t i = 0; i < bytes; ++i) {
        if (flash[i] != source[i]) {
            if (failed_at)
                *failed_at = address + i;
            return RC_COMPARE;
        }
    }
    return RC_OK;
}

/* Works like fc_verify, but against one value that the caller passes instead of ERASED. */
int fc_blank(uint32_t address, uint32_t bytes, uint8_t erased, uint32_t *failed_at)
{
    const volatile uint8_t *flash = (const volatile uint8_t *)address;
    for (uint32_t i = 0; i < bytes; ++i) {
        if (flash[i] != erased) {
            if (failed_at)
                *failed_at = address + i;
            return RC_NOT_BLANK;
        }
    }
    return RC_OK;
}
