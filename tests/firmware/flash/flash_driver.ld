/* Flash drivers run from RAM: linked at the load base, the 72-byte header
   first, the FlashDevice block last so that nothing behind it is downloaded.
   The buffer, the mailbox behind it and the stack lie beyond the image. */
MEMORY
{
    RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 0x1000
}
ENTRY(_image_start)
SECTIONS
{
    .image : {
        _image_start = .;
        KEEP(*(.driver_header))
        *(.text*)
        *(.rodata*)
        *(.data*)
        /* Zeroed data is part of the image: nothing clears it on the target. */
        *(.bss*)
        *(COMMON)
        . = ALIGN(4);
        KEEP(*(.flash_device))
        _image_end = .;
    } > RAM
    /DISCARD/ : { *(.ARM.exidx*) }
    _image_size = _image_end - _image_start;
    ASSERT(SIZEOF(.image) <= 0x1000, "flash driver image too large for its RAM slot")
}
