/*
 * Serves simulated debug probes and FTDI channels to clients over a Unix stream socket. Each round
 * of pollOnce() feeds the bytes read to the connection's frame reader; handle() then answers every
 * complete frame, passing types it does not know to handleFtdi(), and a false return drops the
 * connection. An opened device or channel and its connection point at each other: owner holds the
 * fd, or -1 when free, and closeConnection() undoes the link. Code that must drop a connection
 * while others are in use queues its fd in closing_ instead. Text commands in Control frames plug
 * devices, inject faults and read logs, and in timing mode packet answers are queued with a due
 * time.
 */
#include "tests/targetsim/sim_server.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace TargetSim {

using namespace Protocol;

// Closes the descriptors directly: closeConnection() would erase entries from the map while this
// loop walks it.
SimServer::~SimServer()
{
    for (auto &[fd, c] : connections_)
        ::close(fd);
    // A listen() that fails to create, bind or open its socket leaves listenFd_ at -1, so a path
    // this server never bound is not unlinked.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
}

// A bulk probe with two or more interfaces has one name per interface, any other probe a single
// name without the mi_ part. With ids 1234 and abcd, port 2 and two interfaces, the names are
// usb#vid_1234&pid_abcd&mi_00#1-2 and usb#vid_1234&pid_abcd&mi_01#1-2.
std::vector<std::string> deviceNames(const SimDevice &device)
{
    const ProbeConfig &c = device.probe->config();
    char name[64];
    const bool bulk = c.transport == ProbeTransport::Bulk;
    if (!bulk || c.interfaces < 2) {
        std::snprintf(name, sizeof name, "usb#vid_%04x&pid_%04x#1-%u", c.vendorId, c.productId,
                      static_cast<unsigned>(device.port));
        return {name};
    }
    std::vector<std::string> names;
    for (unsigned i = 0; i < c.interfaces; ++i) {
        std::snprintf(name, sizeof name, "usb#vid_%04x&pid_%04x&mi_%02x#1-%u", c.vendorId, c.productId, i,
                      static_cast<unsigned>(device.port));
        names.push_back(name);
    }
    return names;
}

// Lists only bulk probes that are plugged in. The first byte is the count, raised as each record
// is appended, so skipped probes need no separate pass.
Bytes SimServer::usbList() const
{
    Bytes out{0};
    for (const auto &d : devices_) {
        const ProbeConfig &c = d->probe->config();
        if (d->probe->unplugged() || c.transport != ProbeTransport::Bulk)
            continue;
        ++out[0];
        // The 1 and the port are the pair that deviceNames() prints as 1-PORT, so a listing and an
        // event name can be matched.
        out.push_back(1);
        out.push_back(d->port);
        putLe16(out, c.vendorId);
        putLe16(out, c.productId);
        putLe16(out, 0x0100);
        out.push_back(0xEF);
        out.push_back(1);
        out.push_back(2);
        out.push_back(3);
        putString(out, c.serial);
        out.push_back(c.interfaces);
        for (uint8_t i = 0; i < c.interfaces; ++i) {
            out.push_back(i);
            out.push_back(0xFF);
            // Bit 7 marks an IN endpoint. Interface 0 gets 0x81 and 0x01, interface 1 gets 0x82
            // and 0x02, so no two interfaces share an endpoint.
            out.push_back(static_cast<uint8_t>(0x81 + i));
            out.push_back(static_cast<uint8_t>(0x01 + i));
            putLe16(out, c.packetSize);
        }
    }
    return out;
}

// Builds a USB string descriptor: total length, type 3, then UTF-16 units with the low byte first.
// Serial "AB" gives 6, 3, 0x41, 0, 0x42, 0. Index 0 answers with the language list whatever
// language is asked for; an unknown index or language gives an empty result.
Bytes SimServer::stringDescriptor(const SimDevice &device, uint8_t index, uint16_t language) const
{
    const ProbeConfig &c = device.probe->config();
    if (index == 0)
        return {6, 3, 0x09, 0x04, 0x07, 0x04};
    std::u16string text;
    const std::string &source = index == 1 ? c.vendorName : index == 2 ? c.productName : c.serial;
    // An index above 3 has fallen through to the serial in the choice above, so it has to be
    // turned away before any text is built.
    if (index > 3 || (language != 0x0409 && language != 0x0407))
        return {};
    // The cast keeps a byte above 0x7F from being sign-extended: 0xE9 becomes the unit 0x00E9, not
    // 0xFFE9.
    for (char ch : source)
        text.push_back(static_cast<unsigned char>(ch));
    // The extra letter exists only in the descriptor. usbList() and the serial used for opening
    // leave it out, so a client sees the two differ.
    if (index == 3 && c.nonAsciiSerial)
        text.push_back(u'\u00e9');
    // The length counts its own two header bytes and must fit in one byte, which holds for up to
    // 126 units (2 + 2 * 126 = 254).
    Bytes out{static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char16_t unit : text)
        putLe16(out, unit);
    return out;
}

// Ports count from 1 in the order of adding, and an unplugged device keeps its place, so its port
// is not given out again. The target must exist before the probe, which is built on a reference to
// it. The returned reference stays valid as devices_ grows, because each device is a separate heap
// object.
SimDevice &SimServer::addDevice(const TargetConfig &target, const ProbeConfig &probe)
{
    auto d = std::make_unique<SimDevice>();
    d->port = static_cast<uint8_t>(devices_.size() + 1);
    TargetConfig config = target;
    // Changes the copy only; the caller's configuration keeps its slice.
    if (timing_)
        config.sliceInstructions = 0; // the server runs the core by the modelled clock
    d->target = std::make_unique<Target>(config);
    if (timing_) {
        d->link = std::make_unique<LinkSchedule>(probe.transport, probe.packetCount);
        // Both times start at the present modelled time and not at zero, since a device may be
        // plugged in long after the clock began.
        d->coreTime = d->now = clock_.now();
        // The lambda needs the plain pointer because d is moved into devices_ below, while the
        // device itself stays at the same address. It reads now at each call, so the flash follows
        // later changes of the device's time.
        SimDevice *device = d.get();
        d->target->flash().setTiming(kTimedFlash, [device] { return device->now; });
    }
    if (probe.protocol == ProbeProtocol::Quiver)
        d->probe = std::make_unique<QuiverProbe>(*d->target, probe);
    else
        d->probe = std::make_unique<CmsisDapProbe>(*d->target, probe);
    devices_.push_back(std::move(d));
    return *devices_.back();
}

// As with probes, the target is made first because the chip keeps working on it. The number handed
// to the chip is its index, counted from 0, unlike the probes' ports.
SimFtdiDevice &SimServer::addFtdiDevice(const TargetConfig &target, const FtdiConfig &chip)
{
    auto d = std::make_unique<SimFtdiDevice>();
    d->target = std::make_unique<Target>(target);
    d->chip = std::make_unique<FtdiDevice>(d->target.get(), chip, static_cast<unsigned>(ftdi_.size()));
    ftdi_.push_back(std::move(d));
    return *ftdi_.back();
}

// Accepts the serial of the device or of one of its channels. Unplugged devices are passed over
// unless asked for; control() asks for them, or they could not be plugged in again.
SimFtdiDevice *SimServer::findFtdi(const std::string &serial, bool evenUnplugged)
{
    for (auto &d : ftdi_) {
        if (d->chip->unplugged() && !evenUnplugged)
            continue;
        if (d->chip->config().serial == serial)
            return d.get();
        for (auto &channel : d->chip->channels())
            if (channel->serial == serial)
                return d.get();
    }
    return nullptr;
}

// Needs the exact serial of a channel. A device's own serial finds the device but gives null here
// unless a channel has that same serial.
FtdiChannel *SimServer::findChannel(const std::string &serial)
{
    SimFtdiDevice *d = findFtdi(serial);
    if (d == nullptr)
        return nullptr;
    for (auto &channel : d->chip->channels())
        if (channel->serial == serial)
            return channel.get();
    return nullptr;
}

// Returns false for a frame that is too short, of unknown type, or sent without an open channel,
// and the caller then closes the connection. Listing is the exception that needs no channel, since
// a client must list before it can choose.
bool SimServer::handleFtdi(int fd, Connection &c, const Frame &frame)
{
    if (frame.type == FtdiList) {
        Bytes out;
        uint16_t count = 0;
        for (auto &d : ftdi_) {
            if (d->chip->unplugged())
                continue;
            for (auto &channel : d->chip->channels()) {
                ++count;
                // Bit 0 says that some connection has the channel open, bit 1 that the chip is
                // high speed: an open channel on a high-speed chip gives 3.
                putLe32(out, (channel->owner >= 0 ? 1u : 0u) | (d->chip->highSpeed() ? 2u : 0u));
                putLe32(out, d->chip->nodeType());
                // Vendor id in the upper 16 bits, product id in the lower 16.
                putLe32(out, static_cast<uint32_t>(kFtdiVendorId) << 16 | d->chip->productId());
                putLe32(out, channel->location);
                putString(out, channel->serial);
                putString(out, channel->description);
            }
        }
        // The count goes first in the reply but is known only after the walk, so the records were
        // gathered apart and are appended here.
        Bytes reply;
        putLe16(reply, count);
        reply.insert(reply.end(), out.begin(), out.end());
        send(fd, FtdiListReply, reply);
        return true;
    }
    if (c.channel == nullptr)
        return false; // the other requests need an open channel
    FtdiChannel &channel = *c.channel;
    switch (frame.type) {
    case FtdiWrite: {
        // The reply reports the whole payload as written; there are no partial writes for the
        // client to resume.
        channel.write(frame.payload.data(), frame.payload.size());
        Bytes out;
        putLe32(out, static_cast<uint32_t>(frame.payload.size()));
        send(fd, FtdiWriteReply, out);
        return true;
    }
    case FtdiRead: {
        if (frame.payload.size() < 4)
            return false;
        // The client's length is only an upper bound. The cap keeps the data plus one further byte
        // within kMaxFrame, however much was asked for.
        const size_t max = std::min<size_t>(getLe32(frame.payload.data()), kMaxFrame - 1);
        // A muted channel reads as empty without draining the engine, so bytes already queued are
        // still there after it is unmuted. FtdiQueue reports 0 in the same state, to agree with
        // this.
        send(fd, FtdiReadReply, channel.muted ? Bytes{} : channel.engine.read(max));
        return true;
    }
    case FtdiQueue: {
        Bytes out;
        putLe32(out, channel.muted ? 0u : static_cast<uint32_t>(channel.engine.queued()));
        send(fd, FtdiQueueReply, out);
        return true;
    }
    case FtdiBitMode:
        if (frame.payload.size() < 2)
            return false;
        channel.setBitMode(frame.payload[0], frame.payload[1]);
        send(fd, FtdiBitModeReply, Bytes{0});
        return true;
    case FtdiPurge:
        if (frame.payload.empty())
            return false;
        // Only bit 0 has an effect. A purge with other bits alone is still answered as done, and
        // queued data stays.
        if (frame.payload[0] & 1)
            channel.engine.purge();
        send(fd, FtdiPurgeReply, Bytes{0});
        return true;
    default:
        return false;
    }
}

namespace {

// What is at path: nothing (true), or a socket nobody answers on, which is
// then removed (true); anything else is left alone (false, with the reason).
bool clearStaleSocket(const std::string &path, const sockaddr_un &addr, std::string &problem)
{
    struct stat st {
    };
    // lstat() judges a symbolic link itself and not what it points to, so a link counts as
    // something that is not a socket and is left alone.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        problem = std::strerror(errno);
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        problem = "a file that is not a socket is there (left as it is)";
        // Set by hand because no system call failed here, and a caller of listen() that passes no
        // problem pointer has only errno to go by.
        errno = EEXIST;
        return false;
    }
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        problem = std::strerror(errno);
        return false;
    }
    // Connecting is the test for a live server: ECONNREFUSED means that the socket file exists but
    // nobody listens on it. Any other failure, such as missing permission, proves nothing, so the
    // file is kept.
    const bool answered = ::connect(probe, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    // Saved before close(), which may change errno. After a successful connect the value means
    // nothing and is not used.
    const int error = errno;
    ::close(probe);
    if (answered || error != ECONNREFUSED) {
        problem = answered ? "another server answers on this socket" : std::strerror(error);
        errno = answered ? EADDRINUSE : error;
        return false;
    }
    // ENOENT is fine here: the file went away between the check and the removal, which is the
    // state wanted.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        problem = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

// On failure returns false with errno set, and the reason as text if problem is given. A stale
// socket file must go before bind(), which fails on an existing path.
bool SimServer::listen(const std::string &path, std::string *problem)
{
    std::string reason;
    sockaddr_un addr{};
    // Equal length is already too long, because the copy below takes one byte more for the
    // terminating zero.
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        if (problem)
            *problem = std::strerror(errno);
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (!clearStaleSocket(path, addr, reason)) {
        if (problem)
            *problem = reason;
        return false;
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        // Saved first because close() may overwrite it, then restored for the caller. listenFd_
        // goes back to -1 so that pollOnce() and the destructor do not touch a closed descriptor.
        const int error = errno;
        if (listenFd_ >= 0)
            ::close(listenFd_);
        listenFd_ = -1;
        errno = error;
        if (problem)
            *problem = std::strerror(error);
        return false;
    }
    path_ = path;
    return true;
}

// The stop flag is looked at only between rounds, so the timeout is what lets an idle server
// notice it.
void SimServer::serve()
{
    while (!stopping_)
        pollOnce(100);
}

// A failed accept is ignored and the listening socket stays in use. The new connection holds no
// device or channel until an Open frame succeeds.
void SimServer::accept()
{
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        connections_[fd] = Connection{};
}

// An fd that is already gone is ignored, so closing_ may hold the same one twice. The erase ends
// the life of the Connection, so no reference to it may be used afterwards.
void SimServer::closeConnection(int fd)
{
    auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    // The owner is compared with fd because plug() resets it to -1 and another connection may have
    // opened the device since; that one must not lose it.
    if (it->second.device != nullptr && it->second.device->owner == fd)
        it->second.device->owner = -1;
    if (it->second.channel != nullptr && it->second.channel->owner == fd)
        it->second.channel->owner = -1;
    ::close(fd);
    connections_.erase(it);
}

void SimServer::pollOnce(int timeoutMs)
{
    std::vector<pollfd> fds;
    if (listenFd_ >= 0)
        fds.push_back({listenFd_, POLLIN, 0});
    for (auto &[fd, c] : connections_)
        fds.push_back({fd, POLLIN, 0});
    const int64_t waitMicros = pollWaitMicros(timeoutMs);
    // ppoll() takes seconds and nanoseconds: a wait of 1,250,000 microseconds becomes 1 s and
    // 250,000,000 ns.
    const timespec wait{static_cast<time_t>(waitMicros / 1'000'000), static_cast<long>(waitMicros % 1'000'000) * 1000};
    const int ready = ::ppoll(fds.data(), fds.size(), &wait, nullptr);
    // Runs even when the wait simply timed out, since modelled answers fall due by time and not by
    // input, and before new frames are read.
    if (timing_) {
        catchUpRunningCores();
        sendDueAnswers();
    }
    if (ready <= 0)
        return;
    for (const pollfd &p : fds) {
        if (p.revents == 0)
            continue;
        if (p.fd == listenFd_) {
            accept();
            continue;
        }
        // Looked up afresh because fds is a copy made before the wait and its entries say nothing
        // about what the map holds now.
        auto it = connections_.find(p.fd);
        if (it == connections_.end())
            continue;
        uint8_t buffer[4096];
        // Zero is the end of the stream and a negative result an error; both drop the client. A
        // frame may span several reads, and its first part waits in the reader until a later
        // round.
        const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
        if (n <= 0) {
            closeConnection(p.fd);
            continue;
        }
        it->second.reader.feed(buffer, static_cast<size_t>(n));
        if (!handle(p.fd, it->second))
            closeConnection(p.fd);
    }
    // Closing is put off until here because the code that queues an fd may be walking connections_
    // or holding a reference into it, which an erase would break.
    for (int fd : closing_)
        closeConnection(fd);
    closing_.clear();
}

// Repeats until the whole frame is out, as a stream socket may take only part of it. MSG_NOSIGNAL
// turns a vanished client into an error return instead of a SIGPIPE that would end the process. A
// failed fd is only queued for closing, so callers may send while walking connections_.
void SimServer::send(int fd, uint8_t type, const Bytes &payload)
{
    const Bytes out = encode({type, payload});
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            closing_.push_back(fd);
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

// An unplugged probe stays in devices_ but is not found here, so it can be neither opened nor
// given most commands.
SimDevice *SimServer::findDevice(const std::string &serial)
{
    for (auto &d : devices_)
        if (d->probe->config().serial == serial && !d->probe->unplugged())
            return d.get();
    return nullptr;
}

// One read can complete several frames, so all that are ready are answered in order. After a false
// return the frames still in the reader are lost with the connection.
bool SimServer::handle(int fd, Connection &c)
{
    while (auto frame = c.reader.next()) {
        switch (frame->type) {
        case List: {
            Bytes out;
            // Gathered first because the count precedes the records. Every transport is listed
            // here, whereas usbList() keeps to bulk probes.
            std::vector<SimDevice *> present;
            for (auto &d : devices_)
                if (!d->probe->unplugged())
                    present.push_back(d.get());
            out.push_back(static_cast<uint8_t>(present.size()));
            for (SimDevice *d : present) {
                const ProbeConfig &p = d->probe->config();
                out.push_back(static_cast<uint8_t>(p.transport));
                putLe16(out, p.vendorId);
                putLe16(out, p.productId);
                putLe16(out, p.packetSize);
                out.push_back(0);
                putString(out, p.serial);
                putString(out, p.vendorName);
                putString(out, p.productName);
            }
            send(fd, ListReply, out);
            break;
        }
        case Open: {
            std::string serial;
            size_t pos = 1;
            Bytes out;
            // The payload is a transport byte followed by the serial, hence the start at 1. A
            // connection holds one device or one channel at most, so a second Open is refused, but
            // it gets an answer and the connection lives on.
            if (frame->payload.empty() || !getString(frame->payload, pos, serial) || c.device != nullptr ||
                c.channel != nullptr) {
                out = {BadRequest, 0, 0};
            } else if (frame->payload[0] == kFtdiTransport) {
                FtdiChannel *channel = findChannel(serial);
                if (channel == nullptr) {
                    out = {NoSuchDevice, 0, 0};
                } else if (channel->owner >= 0) {
                    out = {Busy, 0, 0};
                } else {
                    channel->owner = fd;
                    c.channel = channel;
                    out = {Opened, 0, 0};
                }
            } else {
                SimDevice *d = findDevice(serial);
                // kUsbTransport is another way to open a bulk probe, so it is compared as Bulk. A
                // HID probe asked for this way has the wrong transport and is reported as
                // NoSuchDevice.
                const bool usb = frame->payload[0] == kUsbTransport;
                const uint8_t transport = usb ? static_cast<uint8_t>(ProbeTransport::Bulk) : frame->payload[0];
                if (d == nullptr || static_cast<uint8_t>(d->probe->config().transport) != transport) {
                    out = {NoSuchDevice, 0, 0};
                } else if (d->owner >= 0) {
                    out = {Busy, 0, 0};
                } else {
                    d->owner = fd;
                    c.device = d;
                    c.usbTransport = usb;
                    // The packet size completes the reply to three bytes, the length that the
                    // failure replies reach with two zeros.
                    out = {Opened};
                    putLe16(out, d->probe->config().packetSize);
                }
            }
            send(fd, OpenReply, out);
            break;
        }
        case Packet: {
            if (c.device == nullptr)
                return false; // packets need an open device
            // Taken confirms the outgoing transfer before the probe works on the packet, so the
            // client sees it ahead of the answer. The stall switch counts only on this path; a
            // device opened by its own transport ignores it.
            if (c.usbTransport) {
                if (c.device->stalled)
                    break; // the OUT endpoint never takes it: the host times out
                Bytes taken;
                putLe32(taken, static_cast<uint32_t>(frame->payload.size()));
                send(fd, Taken, taken);
            }
            // Read once, so that the core is caught up to the same moment from which the answer's
            // delay is counted. Outside the timing mode there is no link and the 0 is not used.
            uint64_t sent = 0;
            if (c.device->link) {
                sent = clock_.now();
                catchUp(*c.device, sent);
            }
            auto answer = c.device->probe->process(frame->payload);
            // The packet itself can trigger the unplugging, so this is checked after process().
            // Watchers are told first, then the connection is dropped without an answer.
            if (c.device->probe->unplugged()) {
                notifyDevice(2, *c.device); // pulled out by an injected fault
                return false;
            }
            // The size is read correctly whichever argument is evaluated first: std::move is only
            // a cast, and the bytes leave answer inside emplace_back(). With no answer nothing is
            // sent or queued, and the client is left waiting.
            if (answer && c.device->link)
                c.due.emplace_back(c.device->link->answerAt(sent, frame->payload.size(), answer->size()),
                                   std::move(*answer));
            else if (answer)
                send(fd, PacketReply, *answer);
            break;
        }
        case UsbList:
            send(fd, UsbListReply, usbList());
            break;
        // The payload is the string index and a 16-bit language. A string that does not exist is
        // answered with an empty payload, not by dropping the connection.
        case UsbString: {
            if (c.device == nullptr || frame->payload.size() < 3)
                return false;
            send(fd, UsbStringReply,
                 stringDescriptor(*c.device, frame->payload[0], getLe16(frame->payload.data() + 1)));
            break;
        }
        // Watching lasts until the connection closes and needs no open device.
        case Watch:
            c.watching = true;
            send(fd, WatchReply, Bytes{0});
            break;
        case Control: {
            std::string line;
            size_t pos = 0;
            Bytes out;
            // A line that cannot be decoded still gets a reply, so the client never waits in vain
            // and the connection stays open.
            putString(out, getString(frame->payload, pos, line) ? control(line) : "error: bad request");
            send(fd, ControlReply, out);
            break;
        }
        default:
            if (!handleFtdi(fd, c, *frame))
                return false;
            break;
        }
    }
    // The loop ends both on an incomplete frame and on a broken stream. Only the second is an
    // error; the first waits for more bytes.
    return !c.reader.error();
}

// Kind 1 announces an arrival, 2 a removal.
void SimServer::notify(uint8_t kind, const std::string &name)
{
    Bytes payload{kind};
    putString(payload, name);
    for (auto &[fd, c] : connections_)
        if (c.watching)
            send(fd, Event, payload);
}

// One event per name: a bulk probe with three interfaces announces itself three times.
void SimServer::notifyDevice(uint8_t kind, const SimDevice &device)
{
    for (const std::string &name : deviceNames(device))
        notify(kind, name);
}

// Takes KIND:SERIAL or SERIAL alone; "bulk:X1" splits into "bulk" and "X1". A serial already known
// is plugged in again with its old configuration, and the kind is not looked at. A new serial
// needs a kind to choose the configuration.
std::string SimServer::plug(const std::string &what)
{
    const size_t colon = what.find(':');
    const std::string kind = colon == std::string::npos ? "" : what.substr(0, colon);
    const std::string serial = colon == std::string::npos ? what : what.substr(colon + 1);
    for (auto &d : devices_) {
        if (d->probe->config().serial != serial)
            continue;
        if (!d->probe->unplugged())
            return "error: " + serial + " is plugged in";
        // Power-cycled: a fresh target and probe behind the same listing.
        const TargetConfig target = d->target->config();
        const ProbeConfig probe = d->probe->config();
        // The probe goes first because it refers to the target replaced on the next line. Both
        // configurations were copied beforehand, as they belong to the objects being destroyed.
        d->probe.reset();
        d->target = std::make_unique<Target>(target);
        if (probe.protocol == ProbeProtocol::Quiver)
            d->probe = std::make_unique<QuiverProbe>(*d->target, probe);
        else
            d->probe = std::make_unique<CmsisDapProbe>(*d->target, probe);
        d->owner = -1;
        notifyDevice(1, *d);
        return "ok";
    }
    ProbeConfig probe;
    if (kind == "hid")
        probe = hidProbeConfig(serial);
    else if (kind == "bulk")
        probe = bulkProbeConfig(serial);
    else if (kind == "quiver")
        probe = quiverProbeConfig(serial);
    else
        return "error: plug hid|bulk|quiver:SERIAL";
    if (serial.empty())
        return "error: plug hid|bulk|quiver:SERIAL";
    // The device is added before the event goes out, so a watcher that lists at once finds it.
    notifyDevice(1, addDevice(pluggedTarget_, probe));
    return "ok";
}

namespace {

// The core as the simulator holds it: run state, then R0-R15, xPSR, MSP, PSP
// and the special registers, in hex.
std::string coreReport(Target &target)
{
    std::string text = target.scs().halted() ? "ok halted" : "ok running";
    for (unsigned regsel : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 20u}) {
        // Starts at 0 so that a read which stores nothing prints 00000000 and the report keeps its
        // twenty words in fixed places.
        uint32_t value = 0;
        target.core().readRegister(regsel, value);
        char word[12];
        std::snprintf(word, sizeof word, " %08X", value);
        text += word;
    }
    return text;
}

// Target commands of every kind of device: the core's registers, and words
// of memory read or written past the wire (so that tests compare what a
// debugger shows with what the target holds).
std::string targetControl(Target &target, const std::string &verb, std::istream &in)
{
    if (verb == "core")
        return coreReport(target);
    if (verb == "poke") {
        uint32_t address = 0, value = 0;
        in >> std::hex >> address >> value;
        if (!in || !target.memory().write(address, 4, value))
            return "error: poke SERIAL ADDRESS VALUE (hex)";
        return "ok";
    }
    // Anything that is not core or poke is treated as peek, so callers must pass only these three
    // verbs.
    uint32_t address = 0, count = 1;
    in >> std::hex >> address;
    if (!in)
        return "error: peek SERIAL ADDRESS [COUNT] (hex)";
    in >> count;
    // A COUNT that is not a number leaves 0 behind, so the default is put back. The stream is
    // still in hex, so a COUNT of 10 means 16 words; more than 1024 are cut off without an error.
    count = in ? count : 1;
    std::string text = "ok";
    for (uint32_t i = 0; i < count && i < 1024; ++i) {
        uint32_t value = 0;
        // The first failing word replaces the whole report, and its address is given in decimal:
        // 0x20 appears as 32.
        if (!target.memory().read(address + i * 4, 4, value))
            return "error: bus error at " + std::to_string(address + i * 4);
        char word[12];
        std::snprintf(word, sizeof word, " %08X", value);
        text += word;
    }
    return text;
}

} // namespace

// A line is a verb, a serial and arguments, and the reply starts with "ok" or "error". For event
// the second word is the direction, and for plug it may be KIND:SERIAL, so these are handled
// before any device is looked up.
std::string SimServer::control(const std::string &line)
{
    std::istringstream in(line);
    std::string verb, serial;
    in >> verb >> serial;
    if (verb == "event") {
        std::string name;
        in >> name;
        if (serial != "arrive" && serial != "remove")
            return "error: event arrive|remove NAME";
        // Only the event is sent. No device changes state, and the name need not belong to one.
        notify(serial == "arrive" ? 1 : 2, name);
        return "ok";
    }
    // The serial of an FTDI device is not for plug(), which would look for a probe; it falls
    // through to ftdiControl() below, even while unplugged.
    if (verb == "plug" && findFtdi(serial, true) == nullptr)
        return plug(serial);
    if (verb == "clock") // modelled microseconds (wall time outside the timing mode)
        return "ok " + std::to_string(clock_.now());
    SimDevice *d = findDevice(serial);
    // The target stays behind an unplugged probe until it is plugged again:
    // tests still look at its memory and core.
    if (d == nullptr && (verb == "core" || verb == "peek"))
        for (auto &any : devices_)
            if (any->probe->config().serial == serial)
                d = any.get();
    if (d == nullptr) {
        if (SimFtdiDevice *f = findFtdi(serial, true))
            return ftdiControl(*f, serial, verb, in);
        return "error: no device " + serial;
    }
    if (verb == "core" || verb == "poke" || verb == "peek")
        return targetControl(*d->target, verb, in);
    if (verb == "refuse-halt") {
        // With no number the switch stays at 0 and is turned off; core-stall and refuse-power do
        // the same.
        int on = 0;
        in >> on;
        d->target->scs().setHaltRefused(on != 0);
        return "ok";
    }
    if (verb == "core-stall") {
        int on = 0;
        in >> on;
        d->target->scs().setStalled(on != 0);
        return "ok";
    }
    if (verb == "bus-error") {
        std::string direction;
        uint32_t address = 0;
        // The address is read in hex and the counts in decimal: "20000000 10" means address
        // 0x20000000 and ten accesses. SKIP may be left out and is then 0.
        unsigned count = 0, skip = 0;
        in >> direction >> std::hex >> address >> std::dec >> count;
        if (!in || (direction != "read" && direction != "write"))
            return "error: bus-error SERIAL read|write ADDRESS COUNT [SKIP]";
        in >> skip;
        d->target->memAp().refuseAccesses(address, direction == "write", in ? skip : 0, count);
        return "ok";
    }
    if (verb == "unplug") {
        d->probe->unplug();
        // The client giving the command may itself hold the device. Since its fd is only queued,
        // it still gets the reply before pollOnce() closes it.
        for (auto &[fd, c] : connections_)
            if (c.device == d)
                closing_.push_back(fd);
        notifyDevice(2, *d);
        return "ok";
    }
    if (verb == "swo") {
        std::string hex;
        in >> hex;
        Bytes bytes;
        auto nibble = [](char ch) -> int {
            if (ch >= '0' && ch <= '9')
                return ch - '0';
            if (ch >= 'a' && ch <= 'f')
                return ch - 'a' + 10;
            if (ch >= 'A' && ch <= 'F')
                return ch - 'A' + 10;
            return -1;
        };
        // Two digits make a byte: "4a" gives 4 << 4 | 10 = 0x4A. An odd last digit has no partner,
        // gets -1 and fails the command. The probe is fed only after the whole text has been read,
        // so an error feeds nothing.
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int hi = nibble(hex[i]), lo = i + 1 < hex.size() ? nibble(hex[i + 1]) : -1;
            if (hi < 0 || lo < 0)
                return "error: swo SERIAL HEXBYTES";
            bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
        }
        return "ok " + std::to_string(d->probe->feedSwo(bytes));
    }
    if (verb == "wire-fault") {
        std::string ack;
        uint64_t first = 0, count = 0;
        in >> ack >> first >> count;
        // An unknown word becomes NoAck for the moment and is rejected by the check below. FIRST
        // counts from 1, hence the refusal of 0.
        const Ack a = ack == "wait" ? Ack::Wait : ack == "fault" ? Ack::Fault : Ack::NoAck;
        if (!in || first == 0 || (ack != "wait" && ack != "fault" && ack != "noack"))
            return "error: wire-fault SERIAL wait|fault|noack FIRST COUNT";
        d->target->faults().addWireFault(a, first, count);
        return "ok";
    }
    if (verb == "answer-fault") {
        std::string kind;
        uint64_t n = 0;
        in >> kind >> n;
        // None stands for a word not in the list and is refused below.
        AnswerFault f = kind == "no-answer"      ? AnswerFault::NoAnswer
                        : kind == "wrong-echo"   ? AnswerFault::WrongEcho
                        : kind == "short-answer" ? AnswerFault::ShortAnswer
                        : kind == "unplug"       ? AnswerFault::Unplug
                                                 : AnswerFault::None;
        if (!in || f == AnswerFault::None)
            return "error: answer-fault SERIAL no-answer|wrong-echo|short-answer|unplug N";
        d->target->faults().addProbeFault(f, n);
        return "ok";
    }
    if (verb == "clear-faults") {
        // Withdraws every fault set; the counts start again from 0.
        d->target->faults().clear();
        return "ok";
    }
    if (verb == "accesses" || verb == "packets") {
        // The last N log entries as text, one per line, oldest first.
        size_t last = 100;
        in >> last;
        const AccessLog &log = d->target->log();
        std::ostringstream out;
        out << "ok";
        char line[96];
        // Empty data prints as "-", so a packet without a response still has two columns.
        auto hex = [](const Bytes &b) {
            static const char *digits = "0123456789abcdef";
            std::string t;
            for (uint8_t v : b) {
                t += digits[v >> 4];
                t += digits[v & 15];
            }
            return t.empty() ? std::string("-") : t;
        };
        if (verb == "accesses") {
            const size_t n = log.accesses.size();
            // Of 250 entries with N at 100, printing starts at entry 150. The comparison matters
            // because sizes are unsigned: with fewer entries than N, the subtraction would wrap to
            // a huge index.
            for (size_t i = n > last ? n - last : 0; i < n; ++i) {
                const DapAccess &a = log.accesses[i];
                // A DP write of 0x50000000 to address 4 with ack value 1 prints as "DP0 W 0x04
                // 0x50000000 1". The number after DP is fixed at 0, as only AP accesses have a
                // selector.
                std::snprintf(line, sizeof line, "\n%s%u %c 0x%02X 0x%08X %u", a.ap ? "AP" : "DP", a.ap ? a.apsel : 0u,
                              a.read ? 'R' : 'W', a.address, a.value, static_cast<unsigned>(a.ack));
                out << line;
            }
        } else {
            const size_t n = log.packets.size();
            for (size_t i = n > last ? n - last : 0; i < n; ++i)
                out << "\n" << hex(log.packets[i].command) << " " << hex(log.packets[i].response);
        }
        std::string text = out.str();
        // A log that is too long is refused as a whole, so a test never compares a silently
        // shortened one.
        if (text.size() > 0xFFFF)
            text = "error: log too long, ask for fewer entries";
        return text;
    }
    if (verb == "flash-erased-faults") {
        int on = 0;
        in >> on;
        d->target->flash().setErasedReadsFault(on != 0);
        return "ok";
    }
    if (verb == "flash-reset-at") {
        unsigned k = 0;
        in >> k;
        // Unlike the on/off switches, this has no default: a missing number is an error and leaves
        // the setting as it was.
        if (!in)
            return "error: flash-reset-at SERIAL K";
        d->target->flash().setResetAtCommand(k);
        return "ok";
    }
    if (verb == "flash-commands") {
        // Commands run since the last clear: erase sector, program word,
        // program page, mass erase.
        FlashController &f = d->target->flash();
        std::string text = "ok";
        for (uint32_t c : {FlashController::EraseSector, FlashController::ProgramWord, FlashController::ProgramPage,
                           FlashController::MassErase})
            text += " " + std::to_string(f.commandCount(c));
        return text;
    }
    if (verb == "clear-flash-commands") {
        d->target->flash().clearCommandCounts();
        return "ok";
    }
    if (verb == "counters") {
        // Where the fault counts stand: the next fault numbers follow these.
        return "ok " + std::to_string(d->target->faults().attempts()) + " " +
               std::to_string(d->target->faults().commands());
    }
    if (verb == "packet-count") {
        // How many commands the log holds, for traffic too long to list.
        return "ok " + std::to_string(d->target->log().packets.size());
    }
    if (verb == "clear-log") {
        d->target->log().clear();
        return "ok";
    }
    if (verb == "stall") {
        // Starts at 1, so "stall SERIAL" without a number stalls the device; 0 releases it.
        int on = 1;
        in >> on;
        d->stalled = on != 0;
        return "ok";
    }
    if (verb == "refuse-power") {
        int on = 0;
        in >> on;
        d->target->dp().setRefusePowerUp(on != 0);
        return "ok";
    }
    return "error: unknown command " + verb;
}

// Commands for FTDI devices. Plugging acts on the whole chip and the logs and muting on one
// channel, while memory, core and faults belong to the target that the channels share.
std::string SimServer::ftdiControl(SimFtdiDevice &d, const std::string &serial, const std::string &verb,
                                   std::istream &in)
{
    if (verb == "unplug" || verb == "plug") {
        // Only a flag changes, so the target keeps its memory and core state; plug() gives a probe
        // a fresh target instead.
        d.chip->setUnplugged(verb == "unplug");
        for (auto &[fd, c] : connections_)
            for (auto &channel : d.chip->channels())
                if (verb == "unplug" && c.channel == channel.get())
                    closing_.push_back(fd);
        return "ok";
    }
    // A channel's serial names that channel; the device's own its first.
    FtdiChannel *channel = d.chip->channels().front().get();
    for (auto &c : d.chip->channels())
        if (c->serial == serial)
            channel = c.get();
    // A reference into the engine, so clear-log below empties the log itself and not a copy.
    std::vector<std::string> &log = channel->engine.log();
    if (verb == "mpsse-log") {
        size_t last = 100;
        in >> last;
        std::string text = "ok";
        for (size_t i = log.size() > last ? log.size() - last : 0; i < log.size(); ++i)
            text += "\n" + log[i];
        return text.size() > 0xFFFF ? "error: log too long, ask for fewer entries" : text;
    }
    // The target's log is shared, so this also clears what the chip's other channels caused there;
    // their own engine logs stay.
    if (verb == "clear-log") {
        log.clear();
        d.target->log().clear();
        return "ok";
    }
    if (verb == "parity-fault") {
        unsigned count = 0;
        in >> count;
        // A chip may have no wire to corrupt, and that case gets the same usage reply as a missing
        // count.
        if (!in || d.chip->wire() == nullptr)
            return "error: parity-fault SERIAL COUNT";
        d.chip->wire()->corruptReadParity(count);
        return "ok";
    }
    if (verb == "wire-fault") {
        std::string ack;
        uint64_t first = 0, count = 0;
        in >> ack >> first >> count;
        const Ack a = ack == "wait" ? Ack::Wait : ack == "fault" ? Ack::Fault : Ack::NoAck;
        if (!in || first == 0 || (ack != "wait" && ack != "fault" && ack != "noack"))
            return "error: wire-fault SERIAL wait|fault|noack FIRST COUNT";
        // Attempts count from this command on.
        d.target->faults().clear();
        // Faults set earlier were dropped by the clear, whereas the probes' wire-fault adds to
        // those already there. FIRST 1 is therefore the next attempt.
        d.target->faults().addWireFault(a, first, count);
        return "ok";
    }
    if (verb == "write-sizes") {
        std::string text = "ok";
        // Keeps the lines that start with "write " and drops those six characters: "write 12" adds
        // " 12". With position 0, rfind() tests only the start of the line.
        for (const std::string &line : log)
            if (line.rfind("write ", 0) == 0)
                text += " " + line.substr(6);
        return text.size() > 0xFFFF ? "error: log too long" : text;
    }
    if (verb == "core" || verb == "poke" || verb == "peek")
        return targetControl(*d.target, verb, in);
    if (verb == "mute") {
        // The channel stops answering: reads find nothing.
        int on = 0;
        in >> on;
        channel->muted = on != 0;
        return "ok";
    }
    return "error: unknown command " + verb;
}

} // namespace TargetSim
