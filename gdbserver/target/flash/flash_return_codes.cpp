/*
 * Turns numeric flash driver results into readable text. The return-code formatter picks a message
 * source by driver type, looks the code up with a bounds check or composes it from bit fields, and
 * falls back to printing the raw number when nothing matches. It also reports separately whether
 * the code counts as an error. Command naming is an independent lookup. The functions keep no
 * state between calls, and the tables are constant.
 */
#include "gdbserver/target/flash/flash_return_codes.h"

#include <cstdio>

namespace {

// Indexed directly by return code, so the order of entries is the mapping: inserting or removing a
// string shifts the meaning of every later code. Shared by driver types 1 and 8.
const char *const kTableA[] = {"Command is executed successfully",
                               "Invalid command",
                               "Source address is not on word boundary",
                               "Destination address is not on a correct boundary",
                               "Source address is not in the memory map",
                               "Destination address is not in the memory map",
                               "Byte count is not multiple of 4 or is not permitted",
                               "Sector number is invalid",
                               "Sector is not blank",
                               "Prepare sector for write command not executed",
                               "Source and destination data not equal",
                               "Flash programming hardware interface is busy",
                               "Insufficient number of parameters or invalid parameter",
                               "Address is not on word boundary",
                               "Address is not mapped in the memory map",
                               "Command is locked",
                               "Unlock code is invalid",
                               "Invalid baud rate setting",
                               "Invalid stop bit setting",
                               "Code read protection enabled",
                               "Invalid flash unit given",
                               "Invalid user code checksum in flash section zero",
                               "setting active partition incorrectly",
                               "no power for reference clock",
                               "no power to flash",
                               "no power to EEPROM",
                               "no clock for EEPROM",
                               "no clock for flash"};

// Position is the return code for type 5. Codes from 14 upwards have no entry and are printed as
// numbers.
const char *const kTableB[] = {"No error",
                               "Device is busy",
                               "General error",
                               "Capability not supported",
                               "Attempted to do an operation on an unaligned section of the device",
                               "Device was locked and a program/erase operation was attempted",
                               "Error programming device (blocking mode only, _arg)",
                               "Erase error (blocking mode only",
                               "Program operation on block that is not blank",
                               "PageProgram write size exceeds page size",
                               "Program operation failed validation or readback compare",
                               "Range error, bad block number, address out of range, etc.",
                               "Library calls not allowed while in memory mode.",
                               "No supported TARNI device found"};

// The index is a 4-bit mask, not a sequential code: 1 adds verify, 2 protection, 4 bad address and
// 8 read collision. Index 5, for example, is 4 + 1, bad address and verify error. Entry 0 is null
// because no bit is set, so callers must rule it out before formatting.
const char *const kTableC[] = {nullptr,
                               "Flash verify error",
                               "Flash protection violation",
                               "Flash protection and verify error",
                               "Flash address out of range",
                               "Bad flash address and verify error",
                               "Bad flash address and protection violation",
                               "Bad flash address, protection and verify error",
                               "Flash read collision error",
                               "Flash read collision error and verify error",
                               "Flash read collision error and protection violation",
                               "Flash read collision error, protection and verify error",
                               "Flash read collision error and bad flash address",
                               "Flash read collision error, bad flash address and verify error",
                               "Flash read collision error, bad flash address and protection violation",
                               "Flash read collision error, bad flash address, protection and verify error"};

// Position is the return code for type 10. The last entry, 16, is the one the formatter reports as
// a warning, so it must stay at that index.
const char *const kTableD[] = {"No error",
                               "Operation failed",
                               "Device is read-only",
                               "Arguments were out of range",
                               "Operations arguments had invalid values",
                               "Operation timed out",
                               "No transfer in progress",
                               "Program operation failed",
                               "Erase sector operation failed",
                               "Erase device operation failed",
                               "Wait for completion timed out",
                               "Operation not supported",
                               "Write alignment error.",
                               "Command failed",
                               "SFDP data not found",
                               "No device present",
                               "SFDP data not found - using common defaults"};

// The array is taken by reference so that N is deduced from the table, and the limit follows when
// strings are added. A code past the end gives null, which the caller treats as having no text. A
// negative status passed as unsigned becomes a huge value and fails the same test.
template <std::size_t N>
const char *from(const char *const (&table)[N], std::uint32_t code)
{
    return code < N ? table[code] : nullptr;
}

// Always returns a non-null word, since the result goes straight into a %s. The default is worded
// to read on into "driver", giving "unknown-type-of driver rc 7 (0x7)".
const char *type_word(std::uint32_t type)
{
    switch (type) {
    case 0:
        return "UNKNOWN";
    case 1:
        return "ONCHIP";
    case 2:
        return "EXT8BIT";
    case 3:
        return "EXT16BIT";
    case 4:
        return "EXT32BIT";
    case 5:
        return "EXTSPI";
    case 8:
        return "INTIAP";
    case 9:
        return "INTVFMM";
    case 10:
        return "EXTSPIJ";
    default:
        return "unknown-type-of";
    }
}

} // namespace

namespace gdbstub {

// Returns a string literal, which the caller must not free. Unrecognised codes get a placeholder
// instead of null, so the result can be printed directly.
const char *flash_command_name(std::uint32_t code)
{
    switch (code) {
    case kCmdNoOperation:
        return "NoOperation";
    case kCmdInit:
        return "Init";
    case kCmdProgramPage:
        return "ProgramPage";
    case kCmdEraseSector:
        return "EraseSector";
    case kCmdEraseChip:
        return "EraseChip";
    case kCmdBlankCheck:
        return "BlankCheck";
    case kCmdVerify:
        return "Verify";
    case kCmdClose:
        return "Close";
    case kCmdTerminate:
        return "Terminate";
    case kCmdProgramSectors:
        return "ProgramSectors";
    case kCmdChecksumSectors:
        return "ChecksumSectors";
    default:
        return "<cmd unknown>";
    }
}

// Writes at most size bytes to out, terminator included, and cuts longer text short. is_error may
// be null when the caller wants only the text. When known is false, type is ignored.
void flash_return_code_text(char *out, std::size_t size, bool known, std::uint32_t type, std::uint32_t code,
                            bool *is_error)
{
    // Zero is success for every type. Any other code is an error unless a case below clears the
    // flag.
    bool error = code != 0;
    if (!known) {
        // The code is shown both signed and in hex, so 0xFFFFFFFF reads as "rc -1 (FFFFFFFF)".
        std::snprintf(out, size, "(from unknown driver) rc %d (%X)", static_cast<int>(code), code);
        if (is_error)
            *is_error = error;
        return;
    }
    const char *text = nullptr;
    // Declared outside the switch because text may point into it until the final snprintf. The
    // longest combined message needs 84 bytes with the suffix and terminator; recheck this if the
    // strings grow.
    char composed[96];
    switch (type) {
    case 1:
    case 8:
        text = from(kTableA, code);
        break;
    case 5:
        text = from(kTableB, code);
        break;
    case 9:
        // Type 9 codes are bit fields, so the two plain values 0 and 1 are handled before the mask
        // is decoded.
        if (code == 0) {
            text = "No error";
        } else if (code == 1) {
            text = "Failed";
        } else if ((code & ~0x79u) == 0 && (code & 0x78u) != 0) {
            // Only bit 0 and bits 3 to 6 may be set, and at least one of bits 3 to 6 must be,
            // which keeps the null entry 0 from being used. For example 0x19 gives index 3 with
            // bit 0 set: "Flash protection and verify error (failed)". A code such as 2 or 0x80
            // leaves text null and is printed as a number.
            std::snprintf(composed, sizeof composed, "%s%s", kTableC[(code >> 3) & 0xF], code & 1 ? " (failed)" : "");
            text = composed;
        }
        break;
    case 10:
        text = from(kTableD, code);
        // Clearing the flag changes both the value stored in is_error and the wording, because a
        // non-zero code without an error is printed as a warning.
        if (code == 16)
            error = false; // a warning only
        break;
    // Types 2, 3 and 4 have a name but no message table, so they also end up in the numeric form.
    default:
        break;
    }
    if (text != nullptr) {
        // Code 16 of type 10 gives "EXTSPIJ driver warning rc 16 - SFDP data not found - using
        // common defaults"; other non-zero codes omit the word "warning".
        std::snprintf(out, size, "%s driver %src %d - %s", type_word(type), code != 0 && !error ? "warning " : "",
                      static_cast<int>(code), text);
    } else {
        // Hex is added here because there is no message to explain the number.
        std::snprintf(out, size, "%s driver rc %d (0x%X)", type_word(type), static_cast<int>(code), code);
    }
    if (is_error)
        *is_error = error;
}

} // namespace gdbstub
