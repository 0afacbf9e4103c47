#pragma once

#include <string>

namespace quiver::server {

// Whether the listeners can bind to an address, checked once at start-up so
// that a bad --bind-address stops the server instead of leaving it without
// a listener.
struct ListenAddressCheck {
    bool usable = false;
    bool loopback = false; // only this machine can reach it
    std::string error;     // why it is not usable
};

ListenAddressCheck checkListenAddress(const std::string &address);

} // namespace quiver::server
