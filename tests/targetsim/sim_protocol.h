// The targetsim socket protocol.
//
// A client connects to the Unix stream socket named by QUIVER_SIM_SOCKET.
// Every message in either direction is one frame:
//
//   u32 length (little-endian) of what follows, 1 .. 65536
//   u8  type
//   ... payload (length - 1 bytes)
//
// Texts ("str") are a u16 little-endian byte count followed by UTF-8 bytes.
//
// Client -> server                      Server -> client
//   0x01 LIST    (no payload)             0x81 LIST reply:
//                                           u8 device count, then per device
//                                           u8 transport (1 HID, 2 bulk),
//                                           u16 vendor id, u16 product id,
//                                           u16 packet size, u8 interface number,
//                                           str serial, str manufacturer, str product
//   0x02 OPEN    u8 transport, str serial 0x82 OPEN reply: u8 status
//                                           (0 open, 1 no such device, 2 opened by
//                                           another client, 3 bad request),
//                                           u16 packet size
//   0x03 PACKET  one CMSIS-DAP command,    0x83 PACKET reply: the answer, exactly
//                without a HID report ID     as the device sends it (HID answers are
//                                           whole reports of packet size bytes).
//                                           No reply at all when the device lost
//                                           the answer: the client times out as it
//                                           would on a real device.
//   0x04 CONTROL str test command         0x84 CONTROL reply: str result
//                                           ("ok" or "error: ...")
//
// FTDI channels (the D2XX stand-in's simulated devices):
//   0x05 FTDI LIST (no payload)            0x85: u16 node count, then per node
//                                            u32 flags (1 opened, 2 high speed),
//                                            u32 type (4 FT2232C, 6 FT2232H, 8 FT232H),
//                                            u32 id (vendor << 16 | product),
//                                            u32 location, str serial, str description
//   0x02 OPEN with transport 3 and the channel's serial
//   0x06 WRITE   bytes                       0x86: u32 bytes taken
//   0x07 READ    u32 at most                 0x87: the answer bytes there are
//   0x08 QUEUE   (no payload)                0x88: u32 answer bytes waiting
//   0x09 BITMODE u8 mask, u8 mode            0x89: u8 status (0)
//   0x0A PURGE   u8 mask (1 rx, 2 tx)        0x8A: u8 status (0)
//
// A connection opens at most one device; LIST works before and after OPEN.
// A device is opened by one connection at a time and is free again when
// that connection closes. When a device is unplugged the server closes the
// connection that holds it and LIST stops showing it.
//
// CONTROL commands (for tests driving a daemon):
//   unplug SERIAL                 the device disappears
//   swo SERIAL HEXBYTES           bytes arrive on the device's SWO input
//   wire-fault SERIAL ACK FIRST COUNT   ACK is wait, fault or noack
//   answer-fault SERIAL KIND N    KIND is no-answer, wrong-echo, short-answer
//                                 or unplug (done, not answered, pulled out)
//   clear-faults SERIAL           withdraws both kinds; counts start from 0
//   refuse-power SERIAL 0|1       the debug port refuses (1) the power-up request
//   refuse-halt SERIAL 0|1        a running core ignores (1) C_HALT
//   core-stall SERIAL 0|1         the core stalls (1) on a bus transfer: it
//                                 retires nothing and halts only with
//                                 C_SNAPSTALL or when the stall ends (0)
//   accesses SERIAL [N]           "ok" and the last N (100) DP/AP accesses, one
//                                 a line: "DP0|APn R|W 0xADDR 0xVALUE ACK"
//   packets SERIAL [N]            "ok" and the last N (100) commands, one a line:
//                                 command and answer in hex ("-" for none)
//   clear-log SERIAL              forgets both logs
//   mpsse-log SERIAL [N]          FTDI: "ok" and the last N (100) entries of a
//                                 channel's log (SERIAL names the channel)
//   plug SERIAL                   an unplugged FTDI device comes back
//   plug KIND:SERIAL              a USB probe (hid, bulk, quiver) appears, or an
//                                 unplugged one returns power-cycled
//   event arrive|remove NAME      sends that notice to every watcher
//   clock                         "ok" and the modelled microseconds of the
//                                 timing mode (wall time without it)
//
// Bulk probes as USB devices:
//   0x0C USB LIST (no payload)            0x8D: u8 count, per bulk device: u8 bus
//                                         (1), u8 address (its port), u16 vendor,
//                                         u16 product, u16 bcdDevice, u8 class
//                                         (0xEF), u8 manufacturer, product and
//                                         serial string indexes (1, 2, 3), str
//                                         serial (what OPEN takes), u8 interface
//                                         count, per interface: u8 number, u8
//                                         class (0xFF), u8 IN and u8 OUT endpoint
//                                         addresses, u16 their packet size
//   0x02 OPEN with transport 4, then
//   0x0D STRING u8 index, u16 language    0x8E: the string descriptor as a device
//                                         sends it (index 0: the language list
//                                         0x0409, 0x0407); empty when there is none
//
// Hot-plug notices:
//   0x0B WATCH   (no payload)             0x8B WATCH reply: u8 0; from then on
//                                         the connection also gets 0x8C EVENT
//                                         frames: u8 kind (1 arrival, 2
//                                         removal), str device name, one per
//                                         USB interface, in the form
//                                         "usb#vid_%04x&pid_%04x[&mi_%02x]#1-P"
//                                         (P: the device's port on bus 1; no
//                                         mi part for a one-interface device)
#pragma once

#include "tests/targetsim/sim_types.h"

#include <cstdint>
#include <optional>
#include <string>

namespace TargetSim::Protocol {

enum Type : uint8_t {
    List = 0x01,
    Open = 0x02,
    Packet = 0x03,
    Control = 0x04,
    FtdiList = 0x05,
    FtdiWrite = 0x06,
    FtdiRead = 0x07,
    FtdiQueue = 0x08,
    FtdiBitMode = 0x09,
    FtdiPurge = 0x0A,
    Watch = 0x0B,
    UsbList = 0x0C,
    UsbString = 0x0D,
    ListReply = 0x81,
    OpenReply = 0x82,
    PacketReply = 0x83,
    ControlReply = 0x84,
    FtdiListReply = 0x85,
    FtdiWriteReply = 0x86,
    FtdiReadReply = 0x87,
    FtdiQueueReply = 0x88,
    FtdiBitModeReply = 0x89,
    FtdiPurgeReply = 0x8A,
    WatchReply = 0x8B,
    Event = 0x8C,
    UsbListReply = 0x8D,
    UsbStringReply = 0x8E,
    Taken = 0x8F
};

// OPEN's transport byte for an FTDI channel (by the channel's serial).
constexpr uint8_t kFtdiTransport = 3;
// OPEN of a bulk device as a USB device: each PACKET is first acknowledged
// with 0x8F TAKEN (u32 bytes) unless the device stalls its OUT endpoint.
constexpr uint8_t kUsbTransport = 4;

enum OpenStatus : uint8_t { Opened = 0, NoSuchDevice = 1, Busy = 2, BadRequest = 3 };

constexpr uint32_t kMaxFrame = 65536;

struct Frame {
    uint8_t type = 0;
    Bytes payload;
};

Bytes encode(const Frame &frame);
void putString(Bytes &out, const std::string &text);
// Reads a str at pos; false when the payload is too short.
bool getString(const Bytes &in, size_t &pos, std::string &text);

// Incremental frame decoder for a byte stream.
class FrameReader
{
public:
    void feed(const uint8_t *data, size_t n) { buffer_.insert(buffer_.end(), data, data + n); }
    // A complete frame, if one is buffered. A malformed length sets error().
    std::optional<Frame> next();
    bool error() const { return error_; }

private:
    Bytes buffer_;
    bool error_ = false;
};

struct DeviceListing {
    uint8_t transport = 1;
    uint16_t vendorId = 0, productId = 0, packetSize = 0;
    uint8_t interfaceNumber = 0;
    std::string serial, manufacturer, product;
};

} // namespace TargetSim::Protocol
