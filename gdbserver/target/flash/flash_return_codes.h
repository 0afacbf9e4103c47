// Flash-driver command codes and names, and the texts of driver return codes
// by device type.
#pragma once

#include <cstddef>
#include <cstdint>

// One command to a driver; under version 2 also the mailbox layout.
struct DriverMessageBlock {
    std::uint32_t result = 0;
    std::uint32_t p1 = 0;
    std::uint32_t p2 = 0;
    std::uint32_t p3 = 0;
    std::uint32_t status = 0;
    std::uint32_t command = 0;
};

enum : std::uint32_t {
    kCmdNoOperation = 0x0000,
    kCmdInit = 0x0001,
    kCmdProgramPage = 0x0002,
    kCmdEraseSector = 0x0008,
    kCmdEraseChip = 0x0010,
    kCmdBlankCheck = 0x0020,
    kCmdVerify = 0x0040,
    kCmdClose = 0x0080,
    kCmdTerminate = 0x0100,
    kCmdProgramSectors = 0x4000,
    kCmdChecksumSectors = 0x8000,
};

namespace gdbstub {

const char *flash_command_name(std::uint32_t code);

// "%s driver %src %d - %s", "%s driver rc %d (0x%X)" or, without valid
// parameters (known false), "(from unknown driver) rc %d (%X)". *is_error:
// whether the code counts as an error.
void flash_return_code_text(char *out, std::size_t size, bool known, std::uint32_t device_type, std::uint32_t code,
                            bool *is_error);

} // namespace gdbstub
