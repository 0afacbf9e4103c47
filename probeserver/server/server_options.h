#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quiver::server {

inline constexpr std::size_t kMaxTelnetPorts = 20;
inline constexpr std::string_view kDefaultRpcPort = "3490";
inline constexpr std::string_view kDefaultListenAddress = "127.0.0.1";

struct ServerOptions {
    bool commandLine = false;
    std::string startupScript;
    std::vector<std::string> telnetPorts;
    bool noTelnetDefaults = false;
    std::string rpcPort{kDefaultRpcPort};
    std::uint32_t apQueryLimit = 0; // 0 = not set
    bool apListDisplay = false;
    // Every listener binds here; loopback unless the user names another address.
    std::string listenAddress{kDefaultListenAddress};
};

// What the command line asks for: run the server, or print and exit.
struct CommandLineOutcome {
    bool run = false;
    int exitCode = 0;
    std::string standardOutput;
    std::string standardError;
    ServerOptions options;
};

// args excludes the program name; programPath is argv[0] (for the version line).
CommandLineOutcome parseCommandLine(std::span<const std::string_view> args, std::string_view programPath);

// Appends the default telnet ports 3025 and 4025 where missing, cutting the
// user's list from its end so that the whole stays within kMaxTelnetPorts.
std::vector<std::string> withDefaultTelnetPorts(std::vector<std::string> ports);

const std::string &usageText();

// "Quellwork IDE Ostrel v11.7 (<date> <time> - <program file> build 13)"
std::string versionLine(std::string_view programPath);
inline constexpr int kBuildNumber = 13;

} // namespace quiver::server
