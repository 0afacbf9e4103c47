#pragma once

// The targetsim daemon serving simulated probes on a socket, for tests.
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace quiver::test {

class SimDaemon
{
public:
    SimDaemon()
    {
        char dir[] = "/tmp/quiver-probes-XXXXXX";
        if (!::mkdtemp(dir))
            throw std::runtime_error("no scratch folder");
        dir_ = dir;
        socket_ = dir_ + "/sim.sock";
    }
    ~SimDaemon()
    {
        stop();
        ::rmdir(dir_.c_str());
    }
    SimDaemon(const SimDaemon &) = delete;
    SimDaemon &operator=(const SimDaemon &) = delete;

    // Serves one HID device per serial number until stop().
    void start(const std::vector<std::string> &hidSerials, const std::vector<std::string> &options = {})
    {
        std::vector<std::string> devices;
        for (const std::string &serial : hidSerials)
            devices.push_back("hid:" + serial);
        startWith(devices, options);
    }

    // Serves the given device specifications ("hid:SERIAL[:IMAGE]") with
    // extra daemon options ("--fpb-revision", "1").
    void startWith(const std::vector<std::string> &devices, const std::vector<std::string> &options)
    {
        std::vector<std::string> args = {TARGETSIM_DAEMON, "--socket", socket_};
        for (const std::string &device : devices) {
            args.push_back("--device");
            args.push_back(device);
        }
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("targetsim does not start");
        // The socket file appears before the daemon listens: wait for a connection.
        for (int i = 0; i < 1000 && !accepting(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Ends the daemon: its devices disappear.
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        ::unlink(socket_.c_str());
    }

    const std::string &socket() const { return socket_; }

    bool accepting() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

private:
    std::string dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

// A probe table row for the simulated HID probes.
inline constexpr const char *kSimHidRow = "0x1209, 0xDA42, 64, 1, 1, 1, 0, 1, \"CMSIS-DAP\", 0xFF00, -1, 0xFFFF\n";

// A probe table row for the simulated Quiver-protocol probes.
inline constexpr const char *kSimQuiverRow = "0x1209, 0xDA44, 64, 1, 1, 1, 0, 0, \"QUIVER\", 0xFF00, -1, 0xFFFF\n";

} // namespace quiver::test
