// The panel's touch controller as its driver sees it: the bus address and
// the registers, with the layout of the blocks read from them. All register
// addresses are 16-bit, sent high byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Oru::Platform::TouchRegisters {

constexpr std::uint8_t BusAddress = 0x5D;

// Product id: three ASCII digits and a terminating zero.
constexpr std::uint16_t ProductId = 0x8140;
constexpr std::size_t ProductIdSize = 4;
constexpr char ExpectedProductId[ProductIdSize] = {'9', '1', '1', '\0'};

// The configuration block, read and written whole.
constexpr std::uint16_t Configuration = 0x8047;
constexpr std::size_t ConfigurationSize = 186;
namespace ConfigurationByte {
// Little-endian resolution in pixels.
constexpr std::size_t ResolutionXLow = 1, ResolutionXHigh = 2;
constexpr std::size_t ResolutionYLow = 3, ResolutionYHigh = 4;
constexpr std::size_t MaxTouchPoints = 5;
// Bits 1..0 select the interrupt trigger; 0 is the rising edge.
constexpr std::size_t InterruptTrigger = 6;
constexpr std::uint8_t TriggerMask = 0x03;
// The bytes before it add up to minus this byte.
constexpr std::size_t Checksum = 184;
// Written as 1: the controller takes the new configuration.
constexpr std::size_t Fresh = 185;
} // namespace ConfigurationByte

// Status: bit 7 set when new point records are ready, bits 3..0 their
// count. Writing 0 hands the buffer back to the controller.
constexpr std::uint16_t Status = 0x814E;
constexpr std::uint8_t StatusBufferReady = 0x80;
constexpr std::uint8_t StatusPointCount = 0x0F;

// Point records, one after the other from here.
constexpr std::uint16_t PointRecords = 0x814F;
constexpr std::size_t PointRecordSize = 8;
namespace PointRecordByte {
constexpr std::size_t TrackId = 0;
// Little-endian position in pixels.
constexpr std::size_t XLow = 1, XHigh = 2;
constexpr std::size_t YLow = 3, YHigh = 4;
} // namespace PointRecordByte

} // namespace Oru::Platform::TouchRegisters
