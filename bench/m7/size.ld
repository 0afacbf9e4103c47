/* The application size link: regions large enough for any image, so that the
   link reports the sizes instead of failing; the program is never run. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 16M
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 16M
}
INCLUDE harness_sections.ld
