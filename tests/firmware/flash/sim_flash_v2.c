/* Flash driver for the simulated flash controller, version 2 protocol: after
   Init it polls the mailbox behind its buffer and runs one command at a time.
   Build variants: DRIVER_DYNAMIC reports the geometry at Init, CHECKSUM_ID
   picks the sector checksum (CRC-32 by default), DRIVER_ERASED_UNREADABLE
   declares that debug reads of erased flash fault (the controller's erased
   pages are 256 bytes). Broken drivers for the
   failure tests: DRIVER_NOINIT never finishes Init, DRIVER_INITFAIL reports
   status bit 6 after Init, DRIVER_ERROR fails erase and program with code 8,
   DRIVER_HANG never finishes ProgramPage, DRIVER_CORRUPT overwrites its own
   code and reports status 0x101, DRIVER_HUGE_BUFFER announces a 2 GB buffer
   ending at its mailbox (more than the debugger can hold in its own memory). */
#include "flash_driver.h"

#ifndef CHECKSUM_ID
#define CHECKSUM_ID 0x01000010u
#endif

#define CMD_INIT 0x0001u
#define CMD_PROGRAM_PAGE 0x0002u
#define CMD_ERASE_SECTOR 0x0008u
#define CMD_ERASE_CHIP 0x0010u
#define CMD_VERIFY 0x0040u
#define CMD_TERMINATE 0x0100u
#define CMD_CHECKSUM_SECTORS 0x8000u

#define STATUS_ERROR 0x01u
#define STATUS_UNSUPPORTED 0x02u

#define CAP_DYNAMIC (1u << 6)
#define CAP_ERASED_UNREADABLE (1u << 10)
#define CAP_CHECKSUMS (1u << 12)

#ifdef DRIVER_DYNAMIC
#define CAPABILITIES (CAP_CHECKSUMS | CAP_DYNAMIC)
#elif defined(DRIVER_ERASED_UNREADABLE)
#define CAPABILITIES (CAP_CHECKSUMS | CAP_ERASED_UNREADABLE)
#else
#define CAPABILITIES CAP_CHECKSUMS
#endif

/* The buffer the header announces; the mailbox stays right behind it. */
#ifdef DRIVER_HUGE_BUFFER
#define HEADER_BUFFER_SIZE 0x80000000u
#else
#define HEADER_BUFFER_SIZE BUFFER_SIZE
#endif
#define HEADER_BUFFER_ADDRESS (MAILBOX_ADDRESS - HEADER_BUFFER_SIZE)

struct mailbox {
    volatile uint32_t result, p1, p2, p3, status, command;
};

/* The CRC-32 table, built at Init: a byte per step keeps ChecksumSectors
   fast on a slow core. */
static uint32_t crc_table[256];

static void build_crc_table(void)
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        crc_table[n] = c;
    }
}

static uint32_t checksum(const volatile uint8_t *bytes, uint32_t count)
{
    uint32_t sum;
    if (CHECKSUM_ID == 0x01000010u) {
        sum = 0xFFFFFFFFu;
        for (uint32_t i = 0; i < count; ++i)
            sum = (sum >> 8) ^ crc_table[(sum ^ bytes[i]) & 0xFFu];
        return ~sum;
    }
    sum = 0x811C9DC5u; /* FNV-1a for the other ids */
    for (uint32_t i = 0; i < count; ++i)
        sum = (sum ^ bytes[i]) * 16777619u;
    return sum;
}

static uint32_t erase_sectors(uint32_t address, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        int rc = fc_erase_sector(address + i * SECTOR_SIZE);
        if (rc != RC_OK)
            return (uint32_t)rc;
    }
    return RC_OK;
}

static uint32_t program_page(uint32_t address, const uint8_t *buffer, uint32_t bytes)
{
    int rc = fc_program(address, buffer, bytes);
    /* Programming verifies what it wrote: the debugger skips Verify. */
    if (rc == RC_OK)
        rc = fc_verify(address, buffer, bytes, 0);
    return (uint32_t)rc;
}

static uint32_t checksum_sectors(uint32_t address, uint32_t *out, uint32_t count)
{
    out[0] = CHECKSUM_ID;
    for (uint32_t i = 0; i < count; ++i)
        out[1 + i] = checksum((const volatile uint8_t *)(address + i * SECTOR_SIZE), SECTOR_SIZE);
    return RC_OK;
}

__attribute__((section(".flash_device"), used)) const struct flash_device flash_device = SIM_FLASH_DEVICE;

#ifdef DRIVER_DYNAMIC
/* The geometry found at Init: the controller's sector size. */
static struct flash_device dynamic_device = SIM_FLASH_DEVICE;
static const char dynamic_name[64] = "Quiver simulated flash (dynamic)";
static uint32_t dynamic_description[4] = {0, 0, 0, 0};
#endif

static uint32_t init(void)
{
    fc_unlock();
    build_crc_table();
#ifdef DRIVER_DYNAMIC
    dynamic_device.sectors[0] = FC_SECTOR_SIZE;
    dynamic_description[0] = (uint32_t)&dynamic_device;
    dynamic_description[1] = (uint32_t)dynamic_name;
    return (uint32_t)dynamic_description;
#else
    return 0;
#endif
}

#ifdef DRIVER_CORRUPT
/* A stray write over the driver's image, as a runaway pointer would do; it
   hits the flash description, not the code that is running. */
static void corrupt_code(void)
{
    volatile uint32_t *image = (volatile uint32_t *)&flash_device;
    for (int i = 0; i < 4; ++i)
        image[i] = 0xDEADBEEFu;
}
#endif

__attribute__((noreturn)) void driver_entry(struct mailbox *mailbox)
{
#ifdef DRIVER_NOINIT
    for (;;)
        ;
#endif
    mailbox->result = RC_OK;
    mailbox->status = init();
#ifdef DRIVER_INITFAIL
    mailbox->status = 0x40u;
#endif
    mailbox->command = 0;
    for (;;) {
        uint32_t command = mailbox->command;
        if (command == 0 || command == CMD_INIT)
            continue;
        uint32_t rc = RC_OK;
        uint32_t status = 0;
        switch (command) {
        case CMD_PROGRAM_PAGE:
#ifdef DRIVER_HANG
            for (;;)
                ;
#endif
            rc = program_page(mailbox->p1, (const uint8_t *)mailbox->p2, mailbox->p3);
            break;
        case CMD_ERASE_SECTOR:
            rc = erase_sectors(mailbox->p1, mailbox->p3);
            break;
        case CMD_ERASE_CHIP:
            rc = (uint32_t)fc_mass_erase();
            break;
        case CMD_VERIFY:
            rc = (uint32_t)fc_verify(mailbox->p1, (const uint8_t *)mailbox->p2, mailbox->p3, 0);
            break;
        case CMD_CHECKSUM_SECTORS:
            rc = checksum_sectors(mailbox->p1, (uint32_t *)mailbox->p2, mailbox->p3);
            break;
        case CMD_TERMINATE:
            fc_lock();
            break;
        default:
            status = STATUS_UNSUPPORTED;
            break;
        }
#ifdef DRIVER_ERROR
        if (command == CMD_PROGRAM_PAGE || command == CMD_ERASE_SECTOR || command == CMD_ERASE_CHIP)
            rc = 8;
#endif
#ifdef DRIVER_CORRUPT
        if (command == CMD_ERASE_SECTOR || command == CMD_PROGRAM_PAGE || command == CMD_ERASE_CHIP) {
            corrupt_code();
        }
#endif
        if (rc != RC_OK)
            status |= STATUS_ERROR;
#ifdef DRIVER_CORRUPT
        if (command == CMD_ERASE_SECTOR || command == CMD_PROGRAM_PAGE || command == CMD_ERASE_CHIP)
            status = 0x101u;
#endif
        mailbox->result = rc;
        mailbox->status = status;
        mailbox->command = 0;
    }
}

__attribute__((section(".driver_header"), used)) const struct driver_header header = {0x0020,
                                                                                      DRIVER_MAGIC,
                                                                                      0,
                                                                                      0,
                                                                                      LOAD_BASE,
                                                                                      (uint32_t)_image_size,
                                                                                      HEADER_BUFFER_ADDRESS,
                                                                                      HEADER_BUFFER_SIZE,
                                                                                      STACK_TOP,
                                                                                      RESERVE_SIZE,
                                                                                      CAPABILITIES,
                                                                                      (uint32_t)&flash_device,
                                                                                      (uint32_t)driver_entry,
                                                                                      0,
                                                                                      0,
                                                                                      0,
                                                                                      0,
                                                                                      0,
                                                                                      0};
