/* The flash-driver image format and the simulated flash controller, shared by
   our flash drivers. */
#ifndef QUIVER_FLASH_DRIVER_H
#define QUIVER_FLASH_DRIVER_H

#include <stdint.h>

#define LOAD_BASE 0x20000000u
#define BUFFER_ADDRESS 0x20001000u
#define BUFFER_SIZE 0x4000u /* 16 KB */
#define MAILBOX_ADDRESS (BUFFER_ADDRESS + BUFFER_SIZE)
#define STACK_TOP 0x20006000u
#define RESERVE_SIZE (STACK_TOP - BUFFER_ADDRESS - BUFFER_SIZE)

#define FLASH_BASE 0x00000000u
#define FLASH_SIZE 0x00040000u
#define SECTOR_SIZE 0x1000u
#define PAGE_SIZE 0x400u
#define ERASED 0xFFu
/* Device page size as a power of two for the debugger's read recovery; 0 = unknown. */
#ifndef PAGE_EXPONENT
#define PAGE_EXPONENT 0
#endif

/* Flash controller registers. */
#define FC_BASE 0x40022000u
#define FC_KEY (*(volatile uint32_t *)(FC_BASE + 0x00))
#define FC_STATUS (*(volatile uint32_t *)(FC_BASE + 0x04))
#define FC_ADDR (*(volatile uint32_t *)(FC_BASE + 0x08))
#define FC_DATA (*(volatile uint32_t *)(FC_BASE + 0x0C))
#define FC_CMD (*(volatile uint32_t *)(FC_BASE + 0x10))
#define FC_SRC (*(volatile uint32_t *)(FC_BASE + 0x14))
#define FC_SECTOR_SIZE (*(volatile uint32_t *)(FC_BASE + 0x18))
#define FC_PAGE_SIZE (*(volatile uint32_t *)(FC_BASE + 0x1C))
#define FC_UNLOCK_KEY 0x5AFE0001u
#define FC_BUSY 1u
#define FC_ERROR 4u
#define FC_DONE 8u
#define FC_ERASE_SECTOR 1u
#define FC_PROGRAM_PAGE 3u
#define FC_MASS_ERASE 4u

/* Driver header: the first 72 bytes of the image. */
struct driver_header {
    uint16_t version;
    uint8_t magic[8];
    uint8_t zero;
    uint8_t reserved;
    uint32_t load_base;
    uint32_t image_size;
    uint32_t buffer_address;
    uint32_t buffer_size;
    uint32_t stack_pointer;
    uint32_t reserve_size;
    uint32_t flags; /* version 1: return address; version 2: capabilities */
    uint32_t info_address;
    uint32_t entry;
    uint32_t uninit;
    uint32_t blank_check;
    uint32_t erase_chip;
    uint32_t erase_sector;
    uint32_t program_page;
    uint32_t verify;
};

#define DRIVER_MAGIC                                                                                                   \
    {                                                                                                                  \
        0x01, 0x23, 0x45, 0x00, 0x00, 0x54, 0x32, 0x10                                                                 \
    }

/* FlashDevice with the 128-character name and a one-rule sector list. */
struct flash_device {
    uint16_t version;
    char name[128];
    uint16_t type;
    uint32_t base;
    uint32_t size;
    uint32_t page_size;
    uint32_t page_exponent;
    uint8_t erased;
    uint8_t pad[3];
    uint32_t program_timeout_ms;
    uint32_t erase_timeout_ms;
    uint32_t sectors[4]; /* {size, offset}, then the end marker */
};

#define SIM_FLASH_DEVICE                                                                                               \
    {                                                                                                                  \
        0x0101, "Quiver simulated flash", 1, FLASH_BASE, FLASH_SIZE, PAGE_SIZE, PAGE_EXPONENT, ERASED, {0}, 100, 500,  \
        {                                                                                                              \
            SECTOR_SIZE, 0, 0xFFFFFFFFu, 0xFFFFFFFFu                                                                   \
        }                                                                                                              \
    }

extern uint8_t _image_size[];

/* Controller operations: 0 on success, else a return code of the on-chip table. */
int fc_unlock(void);
void fc_lock(void);
int fc_erase_sector(uint32_t address);
int fc_mass_erase(void);
int fc_program(uint32_t address, const uint8_t *source, uint32_t bytes);
int fc_verify(uint32_t address, const uint8_t *source, uint32_t bytes, uint32_t *failed_at);
int fc_blank(uint32_t address, uint32_t bytes, uint8_t erased, uint32_t *failed_at);

/* Return codes of the on-chip table. */
#define RC_OK 0
#define RC_DST_ALIGN 3
#define RC_DST_RANGE 5
#define RC_COUNT 6
#define RC_NOT_BLANK 8
#define RC_COMPARE 10
#define RC_BUSY 11

#endif
