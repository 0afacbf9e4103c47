// The D2XX-style driver library interface: the calling convention of the
// fifteen functions the probe server loads by name, the status numbers and
// the device-list node. The library exports them with the prefix FT (FTDI
// devices) or KX (the maker's probe access libraries).
#pragma once

#include <cstdint>

extern "C" {

typedef std::uint32_t FT_STATUS;
typedef void *FT_HANDLE;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
    FT_DEVICE_LIST_NOT_READY = 19,
};

// OpenEx: what the first argument names.
enum : std::uint32_t { FT_OPEN_BY_SERIAL_NUMBER = 1, FT_OPEN_BY_DESCRIPTION = 2, FT_OPEN_BY_LOCATION = 4 };

// Device-list node types of the MPSSE chips.
enum : std::uint32_t { FT_DEVICE_2232C = 4, FT_DEVICE_2232H = 6, FT_DEVICE_4232H = 7, FT_DEVICE_232H = 8 };

// Node flags.
enum : std::uint32_t { FT_FLAGS_OPENED = 1, FT_FLAGS_HISPEED = 2 };

// Purge masks, bit modes.
enum : std::uint32_t { FT_PURGE_RX = 1, FT_PURGE_TX = 2 };
enum : std::uint8_t { FT_BITMODE_RESET = 0x00, FT_BITMODE_MPSSE = 0x02 };

// One entry of the device information list; its size follows the pointer size.
typedef struct {
    std::uint32_t Flags;
    std::uint32_t Type;
    std::uint32_t ID; // vendor ID << 16 | product ID
    std::uint32_t LocId;
    char SerialNumber[16];
    char Description[64];
    FT_HANDLE ftHandle;
} FT_DEVICE_LIST_INFO_NODE;

typedef FT_STATUS (*FT_OpenEx_fn)(void *arg, std::uint32_t flags, FT_HANDLE *handle);
typedef FT_STATUS (*FT_Close_fn)(FT_HANDLE handle);
typedef FT_STATUS (*FT_Read_fn)(FT_HANDLE handle, void *buffer, std::uint32_t size, std::uint32_t *read);
typedef FT_STATUS (*FT_Write_fn)(FT_HANDLE handle, void *buffer, std::uint32_t size, std::uint32_t *written);
typedef FT_STATUS (*FT_ResetDevice_fn)(FT_HANDLE handle);
typedef FT_STATUS (*FT_Purge_fn)(FT_HANDLE handle, std::uint32_t mask);
typedef FT_STATUS (*FT_SetTimeouts_fn)(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs);
typedef FT_STATUS (*FT_GetQueueStatus_fn)(FT_HANDLE handle, std::uint32_t *bytesWaiting);
typedef FT_STATUS (*FT_GetStatus_fn)(FT_HANDLE handle, std::uint32_t *rxQueue, std::uint32_t *txQueue,
                                     std::uint32_t *events);
typedef FT_STATUS (*FT_CreateDeviceInfoList_fn)(std::uint32_t *count);
typedef FT_STATUS (*FT_GetDeviceInfoList_fn)(FT_DEVICE_LIST_INFO_NODE *nodes, std::uint32_t *count);
typedef FT_STATUS (*FT_SetLatencyTimer_fn)(FT_HANDLE handle, std::uint8_t ms);
typedef FT_STATUS (*FT_SetBitMode_fn)(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode);
typedef FT_STATUS (*FT_GetBitMode_fn)(FT_HANDLE handle, std::uint8_t *mode);
typedef FT_STATUS (*FT_SetUSBParameters_fn)(FT_HANDLE handle, std::uint32_t inSize, std::uint32_t outSize);

} // extern "C"
