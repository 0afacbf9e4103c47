/* A program loaded into the simulated target's RAM: code, data and stack
   all at 0x20000000. */
MEMORY
{
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 128K
}
ENTRY(reset_handler)
SECTIONS
{
    .text : {
        KEEP(*(.vectors))
        *(.text*)
        *(.rodata*)
        . = ALIGN(4);
    } > RAM
    .data : {
        _data_start = .;
        _data_load = .;
        *(.ramfunc*)
        *(.data*)
        . = ALIGN(4);
        _data_end = .;
    } > RAM
    .bss (NOLOAD) : {
        _bss_start = .;
        *(.bss*)
        *(COMMON)
        . = ALIGN(4);
        _bss_end = .;
    } > RAM
    _stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
