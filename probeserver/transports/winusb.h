#pragma once

// The bulk USB transport as the server exports it: listing vendor-specific
// interfaces, opening one by its path ("%04x:%04x:%02x": bus, address,
// interface), bulk packets and string descriptors. C linkage; wide texts are
// UTF-16.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {

struct winusb_device_info {
    char *path;
    unsigned short vendor_id;
    unsigned short product_id;
    char16_t *serial_number; // null when the device names none
    unsigned short release_number;
    char16_t *manufacturer_string;
    char16_t *product_string;
    int interface_number;
    winusb_device_info *next;
};

struct winusb_device;

int winusb_init(void);
int winusb_exit(void);
winusb_device_info *winusb_enumerate(unsigned short vendor_id, unsigned short product_id);
void winusb_free_enumeration(winusb_device_info *devices);
winusb_device *winusb_open(unsigned short vendor_id, unsigned short product_id, const char16_t *serial_number);
winusb_device *winusb_open_path(const char *path);
void winusb_close(winusb_device *device);
int winusb_read_timeout(winusb_device *device, unsigned char *data, std::size_t length, int milliseconds);
int winusb_write(winusb_device *device, const unsigned char *data, std::size_t length);
int winusb_get_packet_in_size(winusb_device *device);
int winusb_get_packet_out_size(winusb_device *device);
int winusb_get_manufacturer_string(winusb_device *device, char16_t *string, std::size_t length);
int winusb_get_product_string(winusb_device *device, char16_t *string, std::size_t length);
int winusb_get_serial_number_string(winusb_device *device, char16_t *string, std::size_t length);
int winusb_get_indexed_string(winusb_device *device, int string_index, char16_t *string, std::size_t length);
const char16_t *winusb_error(winusb_device *device);
}

namespace quiver::transports {

class UsbBackend;

// Replaces the library's backend (tests); the transport must be closed.
void setWinusbBackend(std::unique_ptr<UsbBackend> backend);

// The USB language ID of a locale name ("en_US.UTF-8" -> 0x0409); 0 when unknown.
std::uint16_t languageForLocale(const char *locale);
// The language of the environment (LC_ALL, LC_MESSAGES, LANG), without
// touching the process locale.
std::uint16_t environmentLanguage();
// A string descriptor as text: -1 unless it is a whole type-3 descriptor
// within `received`; code units 0x80 and above become '?'.
int decodeStringDescriptor(const std::uint8_t *bytes, int received, std::u16string &text);

} // namespace quiver::transports
