// Serves simulated CMSIS-DAP probes on a Unix socket (see sim_protocol.h).
// One thread, one poll loop: requests are handled in arrival order, so a
// run is as deterministic as its clients.
#pragma once

#include "tests/targetsim/cmsis_dap_probe.h"
#include "tests/targetsim/ftdi_device.h"
#include "tests/targetsim/link_timing.h"
#include "tests/targetsim/quiver_probe.h"
#include "tests/targetsim/sim_protocol.h"
#include "tests/targetsim/target.h"

#include <atomic>
#include <deque>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TargetSim {

struct SimDevice {
    std::unique_ptr<Target> target;
    std::unique_ptr<SimProbe> probe; // CMSIS-DAP or Quiver protocol, as its config says
    int owner = -1;                  // connection that opened it
    uint8_t port = 0;                // its port on bus 1, for hot-plug names
    bool stalled = false;            // OUT packets are never taken (USB transport)
    // Timing mode: the link and probe model, the modelled time the core has
    // run to, and the modelled time the target sees now (its flash timing).
    std::unique_ptr<LinkSchedule> link;
    uint64_t coreTime = 0;
    uint64_t now = 0;
};

// The hot-plug names of a device, one per interface.
std::vector<std::string> deviceNames(const SimDevice &device);

struct SimFtdiDevice {
    std::unique_ptr<Target> target;
    std::unique_ptr<FtdiDevice> chip;
};

class SimServer
{
public:
    SimServer() = default;
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    SimDevice &addDevice(const TargetConfig &target, const ProbeConfig &probe);
    // Timing mode (set before devices are added): answers reach the host when
    // the USB link model says (link_timing.h), and the cores run at 200
    // instructions per modelled microsecond instead of a slice per request,
    // so debug accesses never wait for the core. Flash commands take their
    // modelled times (kTimedFlash) while the core stalls on them.
    void setLinkTiming(bool on) { timing_ = on; }
    bool linkTiming() const { return timing_; }
    // The target of devices that `plug KIND:SERIAL` creates.
    void setPluggedTarget(const TargetConfig &target) { pluggedTarget_ = target; }
    std::vector<std::unique_ptr<SimDevice>> &devices() { return devices_; }
    SimFtdiDevice &addFtdiDevice(const TargetConfig &target, const FtdiConfig &chip);
    std::vector<std::unique_ptr<SimFtdiDevice>> &ftdiDevices() { return ftdi_; }

    // Binds and listens; false with errno set on failure, and the reason in
    // problem when given. A file already at path is replaced only when it is
    // a stale socket (nobody answers on it); a live socket or any other file
    // is refused and left as it is.
    bool listen(const std::string &path, std::string *problem = nullptr);
    // Serves until stop() (safe from a signal handler or another thread).
    void serve();
    // Handles what is ready within timeoutMs.
    void pollOnce(int timeoutMs);
    void stop() { stopping_ = true; }

    // Test commands of the CONTROL request.
    std::string control(const std::string &line);

private:
    struct Connection {
        Protocol::FrameReader reader;
        SimDevice *device = nullptr;
        FtdiChannel *channel = nullptr;
        bool watching = false;                      // gets hot-plug events
        bool usbTransport = false;                  // packets are acknowledged first
        std::deque<std::pair<uint64_t, Bytes>> due; // timing mode: answers and when they arrive
    };
    // Sends one event to every watching connection.
    void notify(uint8_t kind, const std::string &name);
    void notifyDevice(uint8_t kind, const SimDevice &device);
    std::string plug(const std::string &what);
    Bytes usbList() const;
    Bytes stringDescriptor(const SimDevice &device, uint8_t index, uint16_t language) const;
    void accept();
    bool handle(int fd, Connection &c); // false: close the connection
    void send(int fd, uint8_t type, const Bytes &payload);
    void closeConnection(int fd);
    SimDevice *findDevice(const std::string &serial);
    SimFtdiDevice *findFtdi(const std::string &serial, bool evenUnplugged = false);
    FtdiChannel *findChannel(const std::string &serial);
    bool handleFtdi(int fd, Connection &c, const Protocol::Frame &frame);
    std::string ftdiControl(SimFtdiDevice &d, const std::string &serial, const std::string &verb, std::istream &in);
    // Timing mode (sim_server_timing.cpp).
    void catchUp(SimDevice &device, uint64_t until);
    void catchUpRunningCores();
    void sendDueAnswers();
    // How long poll may wait, in microseconds, given the caller's limit.
    int64_t pollWaitMicros(int timeoutMs) const;

    std::vector<std::unique_ptr<SimDevice>> devices_;
    std::vector<std::unique_ptr<SimFtdiDevice>> ftdi_;
    std::map<int, Connection> connections_;
    std::vector<int> closing_;
    TargetConfig pluggedTarget_;
    int listenFd_ = -1;
    std::string path_;
    std::atomic<bool> stopping_{false};
    bool timing_ = false;
    ModelClock clock_;
};

} // namespace TargetSim
