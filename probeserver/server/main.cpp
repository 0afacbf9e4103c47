/*
 * Prepares the process, reads the command line and builds the program from the bottom up: drivers,
 * probe manager, probe API, interpreter, hotplug monitor and server. The objects are locals that
 * refer to earlier ones, so their order also sets their lifetimes: they are destroyed in reverse.
 * The hotplug callback is attached once the server exists, and then run() takes over until the
 * end.
 */
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/drivers/ftdi_driver.h"
#include "probeserver/drivers/quiver_driver.h"
#include "probeserver/api/probe_api.h"
#include "probeserver/probes/usb_hotplug_monitor.h"
#include "probeserver/script/probe_commands.h"
#include "probeserver/script/server_seam/script_language.h"
#include "probeserver/server/server.h"
#include "probeserver/transports/hid_backend.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

int main(int argc, char **argv)
{
    using namespace quiver::server;

    // Otherwise a write to a connection the client has closed would kill the process; now the
    // write fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const std::uint32_t traceMask = traceMaskFromEnvironment();

    const std::string programPath = argc > 0 ? argv[0] : "quiverserv";
    // argc can be 0; then there is no program name to skip and the range is empty.
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLineOutcome outcome = parseCommandLine(args, programPath);
    // Printed before the run test, so the texts also appear when the process exits here.
    std::fputs(outcome.standardError.c_str(), stderr);
    std::fputs(outcome.standardOutput.c_str(), stdout);
    std::fflush(stdout);
    if (!outcome.run)
        return outcome.exitCode;

    quiver::drivers::CmsisDapDriver cmsisDap;
    quiver::drivers::QuiverDriver quiverProtocol;
    quiver::drivers::FtdiDriver ftdi; // transport types 1 to 3
    const std::unique_ptr<quiver::transports::HidBackend> hid = quiver::transports::makeHidBackend();
    // The manager is given plain pointers to the drivers, which must therefore be declared before
    // it.
    quiver::probes::ProbeManager manager(*hid, quiver::probes::ProbeDrivers{&cmsisDap, &quiverProtocol, &ftdi});
    quiver::probes::ProbeApi probes(
        manager, quiver::probes::ProbeApiSettings{outcome.options.apQueryLimit, outcome.options.apListDisplay});
    ScriptLanguage interpreter;
    quiver::script::ScriptProbeCommands probeCommands(probes);
    interpreter.setProbeCommands(&probeCommands);
    const std::unique_ptr<quiver::probes::HotplugSource> notices = quiver::probes::makeHotplugSource();
    quiver::probes::UsbHotplugMonitor hotplug(
        manager, *notices,
        [](const std::string &line) {
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
        },
        [](const std::string &line) { std::fputs(line.c_str(), stderr); });
    Server server(outcome.options, ServerEnvironment{traceMask, programPath, scriptsFolder()}, probes, interpreter,
                  hotplug);

    // Without device notices PROBELIST enumerates each time.
    probeCommands.set_session_host(&server.context());
    // Notices count as off until the monitor reports otherwise through onNotices.
    probeCommands.set_hotplug_notices(false);
    hotplug.onNotices = [&probeCommands, &server](bool on) {
        std::lock_guard lock(server.context().lock); // sessions read it while they run
        probeCommands.set_hotplug_notices(on);
    };
    return server.run();
}
