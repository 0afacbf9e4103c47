#pragma once

#include "probeserver/drivers/probe_driver.h"

namespace quiver::probes {

// The driver of each transport type; a type without one answers "Unsupported
// with current settings" to every driver operation.
struct ProbeDrivers {
    ProbeDriver *cmsisDap = nullptr;
    ProbeDriver *quiver = nullptr;
    ProbeDriver *ftdi = nullptr; // transport types 1 to 3

    ProbeDriver *forType(TransportType type) const
    {
        switch (type) {
        case TransportType::CmsisDap:
            return cmsisDap;
        case TransportType::Quiver:
            return quiver;
        case TransportType::Ftdi:
        case TransportType::Hid:
        case TransportType::WinUsb:
            return ftdi;
        default:
            return nullptr;
        }
    }
};

} // namespace quiver::probes
