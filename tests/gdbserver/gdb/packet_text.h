#pragma once
// Framing helpers for expected and fed bytes.

#include <cstdio>
#include <string>

inline std::string checksumOf(const std::string &body, const char *format)
{
    unsigned sum = 0;
    for (unsigned char c : body)
        sum += c;
    char digits[3];
    std::snprintf(digits, sizeof digits, format, sum & 0xFF);
    return digits;
}

// A packet as GDB sends it (lower-case checksum).
inline std::string packet(const std::string &body)
{
    return "$" + body + "#" + checksumOf(body, "%02x");
}

// A reply as the server sends it, with its acknowledgement.
inline std::string reply(const std::string &body)
{
    return "+$" + body + "#" + checksumOf(body, "%02X");
}
