// The probe's own monitor commands: "probetype" and the SWO trace subcommands.
#include "gdbserver/target/probe/emu_if_quiver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

namespace {

constexpr const char *kNoSwo = "probe does not support CMSIS-DAP SWO operations";
constexpr const char *kBadProbe = "Ee(38). Invalid probe index.";

// A number parsed as C does with base 0; null when no digits were read.
const char *parse_number(const char *text, unsigned *value)
{
    // strtoul would skip leading blanks and accept a sign, turning "-1" into a huge value;
    // requiring a digit first rules both out.
    if (*text < '0' || *text > '9')
        return nullptr;
    char *end = nullptr;
    errno = 0;
    const unsigned long parsed = std::strtoul(text, &end, 0);
    // Where unsigned long has 64 bits, strtoul accepts values that do not fit the 32-bit result,
    // hence the explicit limit.
    if (end == text || errno != 0 || parsed > 0xFFFFFFFFul)
        return nullptr;
    *value = static_cast<unsigned>(parsed);
    // Points just past the number, so the caller decides what may follow it.
    return end;
}

} // namespace

// The return value tells whether the command was recognised, not whether it succeeded: a failed
// SWO request still returns true, with the error as its output. What the output callback returned
// goes separately to output_result, and counts as false when there is no callback.
bool Emu_if_quiver::EmuMonitorCommand(const char *command, unsigned length, MonitorOutput output, void *context,
                                      bool *output_result)
{
    if (!command)
        return false;
    // The command may be longer than length or end before it; the shorter of the two counts.
    const std::size_t size = std::min<std::size_t>(length, std::strlen(command));
    char text[kMonitorTextSize];
    if (size == 9 && std::strncmp(command, "probetype", 9) == 0) {
        const char *answer = "Ostrel\n";
        const bool result = output ? output(context, answer, static_cast<unsigned>(std::strlen(answer))) : false;
        if (output_result)
            *output_result = result;
        return true;
    }
    if (size < 4 || (std::strncmp(command, "SWO ", 4) != 0 && std::strncmp(command, "swo ", 4) != 0))
        return false;
    // Copied to get a terminator at the given length, because the exact comparisons in
    // swo_subcommand need one. For "swo start" with length 9 the copy is "start".
    const std::string rest_text(command + 4, size - 4);
    const char *rest = rest_text.c_str();
    while (*rest == ' ')
        ++rest;
    bool handled = false;
    text[0] = 0;
    const char *error = swo_subcommand(rest, text, sizeof text, &handled);
    if (!handled)
        return false;
    if (error)
        std::snprintf(text, sizeof text, "error - %s\n", error);
    const bool result = output ? output(context, text, static_cast<unsigned>(std::strlen(text))) : false;
    if (output_result)
        *output_result = result;
    return true;
}

const char *Emu_if_quiver::swo_subcommand(const char *rest, char *out, unsigned size, bool *handled)
{
    *handled = true;
    const unsigned probe = probe_index;
    ProbeCaps caps;
    if (std::strcmp(rest, "datasource") == 0) {
        // Having no probe, or one that fails the query, is an answer here and not an error, so
        // this subcommand is handled before the probe index check.
        if (probe == 0 || EmuProbeCapabilities(probe, &caps)) {
            std::snprintf(out, size, "unknown\n");
            return nullptr;
        }
        // The UART capability is tested first: without it the streaming flag has no influence on
        // the answer.
        std::snprintf(out, size, "%s/usb\n",
                      !caps.swo_uart       ? "torvanehid"
                      : caps.swo_streaming ? "cmsisdap2.0"
                                           : "cmsisdap1.1");
        return nullptr;
    }
    const bool capabilities = std::strcmp(rest, "capabilities") == 0;
    // The blank is part of the match, so a bare "enable" is not handled and EmuMonitorCommand
    // returns false for it.
    const bool enable = std::strncmp(rest, "enable ", 7) == 0;
    const bool disable = std::strcmp(rest, "disable") == 0;
    const bool start = std::strcmp(rest, "start") == 0;
    const bool stop = std::strcmp(rest, "stop") == 0;
    if (!capabilities && !enable && !disable && !start && !stop) {
        *handled = false;
        return nullptr;
    }
    if (probe == 0)
        return kBadProbe;

    // The result is held back because only "capabilities" fails on it; the other requests carry on
    // without known capabilities.
    const char *query = EmuProbeCapabilities(probe, &caps);
    if (capabilities) {
        if (query)
            return query;
        // The flags supply only a prefix: an empty one leaves "available" or "accessible", while
        // "un" or "in" negates it. Manchester needs the UART flag as well as its own.
        std::snprintf(out, size,
                      "probe SWO %s manchester %savailable\nprobe SWD %saccessible JTAG %saccessible\n"
                      "probe ops atomic %savailable\nprobe timer %savailable\n",
                      caps.swo_streaming ? "streaming"
                      : caps.swo_uart    ? "present"
                                         : "absent",
                      caps.swo_uart && caps.swo_manchester ? "" : "un", caps.swd ? "" : "in", caps.jtag ? "" : "in",
                      caps.atomic ? "" : "un", caps.timer ? "" : "un");
        return nullptr;
    }
    // A failed query does not stop the request: the probe answers for itself.
    if (!query && !caps.swo_uart)
        return kNoSwo;

    if (enable)
        return swo_enable(probe, rest + 7, out, size);
    if (disable) {
        // Both requests are sent before the status is looked at, so the mode is set to 0 even when
        // the transport request fails.
        const unsigned char status = EmuSwvTransport(probe, 0);
        (void)EmuSwvMode(probe, 0); // the transport's answer is the result
        if (status)
            return Client_lib::StatusText(status);
        std::snprintf(out, size, "CMSIS-DAP SWO trace disabled\n");
        return nullptr;
    }
    // Only start and stop are left at this point, so anything that is not start sends 0.
    const unsigned char status = EmuSwvControl(probe, start ? 1 : 0);
    if (status)
        return Client_lib::StatusText(status);
    std::snprintf(out, size,
                  start ? "CMSIS-DAP SWO trace data collection started\n"
                        : "CMSIS-DAP SWO trace data collection stopped\n");
    return nullptr;
}

// "swo enable BAUD [TRANSPORT]".
const char *Emu_if_quiver::swo_enable(unsigned probe, const char *arguments, char *out, unsigned size)
{
    const char *p = arguments;
    while (*p == ' ')
        ++p;
    // Transport 1 applies when the argument is left out. In "enable 0x1C200 2" the prefix makes
    // the rate hexadecimal, giving baud 115200 and transport 2.
    unsigned baud = 0, transport = 1;
    p = parse_number(p, &baud);
    // Checking the character after the number rejects "115200x", which would otherwise pass as
    // 115200.
    if (!p || (*p != ' ' && *p != 0))
        return "expected a numeric baud rate\n";
    while (*p == ' ')
        ++p;
    if (*p) {
        p = parse_number(p, &transport);
        // Nothing may follow the transport, not even a blank, whereas blanks after a lone baud
        // rate are skipped.
        if (!p || *p != 0)
            return "expected a numeric transport ID\n";
    }
    unsigned actual = 0;
    if (const char *failed = EmuSwoEnable(probe, baud, transport, &actual))
        return failed;
    // Reports the rate handed back by EmuSwoEnable, which may differ from the one requested.
    std::snprintf(out, size, "CMSIS-DAP SWO trace enabled at baudrate: %d\n", actual);
    return nullptr;
}
