#pragma once

#include "probeserver/common/probe_status.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <utility>

// Results of the probe side: a status byte that keeps what produced it.
namespace quiver::probe {

// Transfer acknowledges as the transfer answers carry them (bits 2:0 of the
// CMSIS-DAP transfer response; the other drivers report theirs the same way).
namespace ack {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kOk = 1;
inline constexpr std::uint8_t kWait = 2;
inline constexpr std::uint8_t kFault = 4;
inline constexpr std::uint8_t kNoAck = 7;
inline constexpr std::uint8_t kMask = 0x07;
inline constexpr std::uint8_t kProtocolError = 0x08; // SWD data parity
inline constexpr std::uint8_t kValueMismatch = 0x10;
// "WAIT", "FAULT", ...; nullptr for kNone.
const char *name(std::uint8_t value);
} // namespace ack

// A failure with its context. `status` is the byte RPC replies and script
// texts carry, unchanged; the rest says which command, port, register and
// address failed and what the target acknowledged. Texts are static strings,
// so an error costs no allocation.
struct ProbeError {
    Status status = status::kProbeFailure;
    const char *command = nullptr;      // CMSIS-DAP command ("DAP_Transfer") or driver operation
    const char *registerName = nullptr; // "DRW", "CTRL/STAT"; nullptr when no register is involved
    std::int16_t ap = -1;               // AP number of an AP access; -1 for the DP
    bool read = false;                  // direction of the register access
    bool hasAddress = false;
    std::uint32_t address = 0; // TAR of a memory access
    std::uint8_t ack = ack::kNone;

    // "WAIT on DAP_Transfer AP0 read DRW, TAR=0x20000010"; without an
    // acknowledge the status text leads. Returns the length it would have.
    std::size_t describe(char *out, std::size_t size) const;
};

std::ostream &operator<<(std::ostream &out, const ProbeError &error);

// A value or the error that prevented it. Small and allocation-free: it
// holds both parts in place and never throws.
template <class T>
class [[nodiscard]] Expected
{
public:
    Expected(T value) : value_(std::move(value)) {}
    Expected(const ProbeError &error) : error_(error), ok_(error.status == status::kOk) {}

    [[nodiscard]] bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    [[nodiscard]] Status status() const { return ok_ ? status::kOk : error_.status; }
    [[nodiscard]] const ProbeError &error() const { return error_; }
    [[nodiscard]] T &value() { return value_; }
    [[nodiscard]] const T &value() const { return value_; }
    [[nodiscard]] T valueOr(T fallback) const { return ok_ ? value_ : fallback; }

private:
    T value_{};
    ProbeError error_{status::kOk};
    bool ok_ = true;
};

// Success or the error, without a value. A bare status converts to it (the
// checks that fail before any probe traffic have no more context to give).
template <>
class [[nodiscard]] Expected<void>
{
public:
    Expected() = default;
    Expected(Status value) : error_{value}, ok_(value == status::kOk) {}
    Expected(const ProbeError &error) : error_(error), ok_(error.status == status::kOk) {}
    template <class T>
    Expected(const Expected<T> &other) : error_(other.error()), ok_(other.ok())
    {
    }

    [[nodiscard]] bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    [[nodiscard]] Status status() const { return ok_ ? status::kOk : error_.status; }
    [[nodiscard]] const ProbeError &error() const { return error_; }

    // Names the operation when the layer below left the command open.
    Expected &within(const char *command)
    {
        if (!ok_ && error_.command == nullptr)
            error_.command = command;
        return *this;
    }

private:
    ProbeError error_{status::kOk};
    bool ok_ = true;
};

using ProbeResult = Expected<void>;

// A result compares with the status byte it carries.
template <class T>
bool operator==(const Expected<T> &result, Status value)
{
    return result.status() == value;
}

template <class T>
std::ostream &operator<<(std::ostream &out, const Expected<T> &result)
{
    return out << result.error();
}

} // namespace quiver::probe
