#pragma once

#include "probeserver/common/hotplug_monitor.h"
#include "probeserver/server/server_context.h"

#include <filesystem>

namespace quiver::server {

// Where the server finds its files and how it traces.
struct ServerEnvironment {
    std::uint32_t traceMask = 0;
    std::string programPath;             // argv[0], for the version line
    std::filesystem::path scriptsFolder; // holds probetable.csv
};

// The probe server: start-up, the session threads and shutdown.
class Server
{
public:
    Server(ServerOptions options, ServerEnvironment environment, ProbeService &probes, LineInterpreter &interpreter,
           HotplugMonitor &hotplug);

    // Runs until the server stops; returns the exit code.
    int run();

    ServerContext &context() { return context_; }

private:
    ServerContext context_;
    std::filesystem::path scriptsFolder_;
    HotplugMonitor &hotplug_;
};

// VYR_DEBUG_TRACE read with C base prefixes; absent or empty = 0.
std::uint32_t traceMaskFromEnvironment();

// The folder "Scripts" beside the program, or QUIVERSERV_SCRIPTS_DIR when set.
std::filesystem::path scriptsFolder();

} // namespace quiver::server
