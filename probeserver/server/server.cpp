#include "probeserver/server/server.h"

#include "probeserver/server/client_threads.h"
#include "probeserver/server/console_session.h"
#include "probeserver/server/idle_watchdog.h"
#include "probeserver/server/listen_address.h"
#include "probeserver/server/output_sinks.h"
#include "probeserver/server/rpc_listener.h"
#include "probeserver/server/telnet_session.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

namespace quiver::server {

namespace {

constexpr std::chrono::milliseconds kListenerStartDelay{50};
constexpr std::chrono::milliseconds kHotplugPumpInterval{500};
// The exit code of a server that nothing can reach: its RPC port could not
// be listened on, and neither a telnet port nor a console serves.
constexpr int kExitUnreachable = 1;

// Joins the threads it holds when it goes, whichever way run() returns.
struct ThreadGroup {
    std::vector<std::thread> threads;
    ~ThreadGroup()
    {
        for (std::thread &thread : threads) {
            if (thread.joinable())
                thread.join();
        }
    }
};

// How the telnet ports' listeners started, for a server whose RPC port
// cannot be listened on: it goes on serving while some telnet port listens.
class TelnetStarts
{
public:
    explicit TelnetStarts(std::size_t ports) : pending_(ports) {}

    void listened(bool listening)
    {
        {
            std::lock_guard guard(mutex_);
            --pending_;
            listening_ += listening ? 1 : 0;
        }
        done_.notify_all();
    }

    // Whether some telnet port listens, once every port has tried (a port
    // that cannot listen stops the server, which ends the wait too).
    bool anyListening(const ServerContext &server)
    {
        std::unique_lock guard(mutex_);
        while (pending_ > 0 && server.running())
            done_.wait_for(guard, kTelnetStartPoll);
        return listening_ > 0;
    }

private:
    static constexpr std::chrono::milliseconds kTelnetStartPoll{20};
    std::mutex mutex_;
    std::condition_variable done_;
    std::size_t pending_;
    std::size_t listening_ = 0;
};

} // namespace

Server::Server(ServerOptions options, ServerEnvironment environment, ProbeService &probes, LineInterpreter &interpreter,
               HotplugMonitor &hotplug)
    : context_(std::move(options), environment.traceMask, std::move(environment.programPath), probes, interpreter),
      scriptsFolder_(std::move(environment.scriptsFolder)), hotplug_(hotplug)
{
    context_.setScriptFolder(scriptsFolder_);
    interpreter.attachHost(context_);
}

int Server::run()
{
    ServerContext &server = context_;
    const ServerOptions &options = server.options;

    const ListenAddressCheck address = checkListenAddress(options.listenAddress);
    if (!address.usable) {
        std::fprintf(stderr, "Ws: server - cannot listen on address '%s' - %s\n", options.listenAddress.c_str(),
                     address.error.c_str());
        return 1;
    }
    if (!address.loopback) {
        // LOAD, SAVE and script runs stay in the script folder, but there they
        // read and write as this user.
        std::fprintf(stderr,
                     "Ws: server - warning: listening on %s: any host that can reach the server's ports can run "
                     "scripts and read and write files in the script folder as this user\n",
                     options.listenAddress.c_str());
    }

    if (!options.startupScript.empty()) {
        std::lock_guard guard(server.lock);
        StreamOutput output(stdout);
        ScriptFileRun run;
        run.scriptFile = options.startupScript;
        run.namesInFolder = false;
        run.variables = &server.defaultVariables;
        // The script prints its own errors; the server starts either way.
        (void)server.interpreter.runFile(run, output);
    }

    if (server.probes.loadProbeTable(scriptsFolder_ / "probetable.csv") == 0) {
        std::fputs("Ws: server -No probetable.csv file.\n", stderr);
        return 0;
    }

    const std::vector<std::string> telnetPorts = options.noTelnetDefaults ? options.telnetPorts
                                                                          : withDefaultTelnetPorts(options.telnetPorts);

    // Declared so that threads are joined before what they use goes away.
    std::atomic<bool> unreachable{false}; // set when nothing can reach the server
    TelnetStarts telnetStarts(telnetPorts.size());
    ClientThreads clients;
    IdleWatchdog watchdog(server);
    ThreadGroup threads;
    server.ensureWatchdog = [&watchdog] { watchdog.ensureRunning(); };

    if (options.commandLine) {
        try {
            threads.threads.emplace_back([&server] { runConsole(server); });
        } catch (const std::system_error &) {
            std::fputs("Ws: server - couldn't create a command line thread\n", stderr);
            server.stop();
            return -1;
        }
    }
    for (const std::string &port : telnetPorts) {
        threads.threads.emplace_back([&server, &telnetStarts, port] {
            runTelnetPort(server, port, [&telnetStarts](bool listening) { telnetStarts.listened(listening); });
        });
    }

    watchdog.start();
    if (server.sleepWhileRunning(kListenerStartDelay)) {
        threads.threads.emplace_back([&server, &clients, &unreachable, &telnetStarts, console = options.commandLine] {
            if (runRpcListener(server, clients))
                return;
            // Without its RPC port the server still serves its telnet ports
            // and its console; with none of them nothing could reach it. A
            // server already stopping (a telnet `exit`, or a telnet port that
            // cannot listen) ends as it would have without the RPC port.
            if (!console && !telnetStarts.anyListening(server) && server.running()) {
                unreachable = true;
                server.stop();
            }
        });
    }

    if (hotplug_.start()) {
        while (server.running()) {
            hotplug_.dispatchOne(server.lock);
            server.sleepWhileRunning(kHotplugPumpInterval);
        }
        hotplug_.stop();
    }
    server.stop();

    for (std::thread &thread : threads.threads)
        thread.join();
    clients.joinAll();
    watchdog.join();
    server.ensureWatchdog = nullptr;
    server.probes.closeAll();
    return unreachable ? kExitUnreachable : 0;
}

std::uint32_t traceMaskFromEnvironment()
{
    const char *text = std::getenv("VYR_DEBUG_TRACE");
    if (!text || !*text)
        return 0;
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0));
}

std::filesystem::path scriptsFolder()
{
    if (const char *folder = std::getenv("QUIVERSERV_SCRIPTS_DIR"); folder && *folder)
        return folder;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::current_path() : program.parent_path()) / "Scripts";
}

} // namespace quiver::server
