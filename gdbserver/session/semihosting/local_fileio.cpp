/*
 * Serves the target's console reads and writes from a table of host descriptors, indexed by the
 * target's descriptor number. AttachDescriptor and SetRemoteStream fill the table through
 * SetRemoteFd, which also records whether the entry owns its descriptor, is a socket, or treats a
 * 0x03 byte as an interruption. Reads and writes look the entry up and choose socket or file calls
 * by it. The optional idle callback runs while a socket read waits and after output.
 */
#include "gdbserver/session/semihosting/local_fileio.h"

#include "gdbserver/common/output_routine.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

Local_fileio::Local_fileio()
{
    local_files = true;
    prompt_for_command_line = false;
    file_directory = ".";
    error_number = 0;
    command_line = nullptr;
}

Local_fileio::~Local_fileio()
{
    for (Entry &e : entries_) {
        if (e.owned && e.fd != -1)
            ::close(e.fd);
        e = Entry{};
    }
}

bool Local_fileio::SetRemoteFd(int index, int fd, bool interrupt_check, bool socket, bool owned)
{
    if (index < 0 || index >= kEntries)
        return false;
    Entry &e = entries_[index];
    // An owned predecessor is closed here, except when the same descriptor is set again: closing
    // it then would leave the entry with a dead number.
    if (e.owned && e.fd != -1 && e.fd != fd)
        ::close(e.fd);
    e.fd = fd;
    e.interrupt_check = interrupt_check;
    e.socket = socket;
    e.owned = owned;
    // A new stream in this slot gets its own closing message.
    e.closed_reported = false;
    return true;
}

bool Local_fileio::SetRemoteStream(int index, std::FILE *stream, bool interrupt_check, bool owned)
{
    // A null stream empties the entry, and later reads and writes on it fail with error 9.
    return SetRemoteFd(index, stream ? ::fileno(stream) : -1, interrupt_check, false, owned);
}

void Local_fileio::SetIdleCallback(IdleCallback callback, void *data)
{
    idle_ = callback;
    idle_data_ = data;
}

void Local_fileio::AttachDescriptor(int target_fd, int local_fd, std::uint8_t, bool is_telnet, bool is_stub_stream)
{
    if (is_stub_stream && gdb_on_standard_streams_) {
        // The stub's input and output carry GDB's packets: console output goes
        // to standard error, and there is no console input.
        if (local_fd == STDIN_FILENO)
            local_fd = -1;
        else if (local_fd == STDOUT_FILENO)
            local_fd = STDERR_FILENO;
    }
    // Files are ours to close; the telnet service closes its connection itself
    // (one connection serves several descriptors).
    (void)SetRemoteFd(target_fd, local_fd, is_telnet || is_stub_stream, is_telnet, !is_stub_stream && !is_telnet);
}

// Reports the closing once per attached stream, though every later attempt that ends here still
// returns -1 with error 28.
int Local_fileio::closed_stream(int index)
{
    Entry &e = entries_[index];
    if (!e.closed_reported) {
        WrapperFprintf(stderr, "Ni: stream used for remote FD %d was closed\n", index);
        e.closed_reported = true;
    }
    error_number = 28;
    return -1;
}

int Local_fileio::ShReadFileStdin(int index, char *buffer, int size)
{
    error_number = 0;
    if (index < 0 || index >= kEntries || entries_[index].fd == -1) {
        error_number = 9;
        return -1;
    }
    Entry &e = entries_[index];
    if (e.socket) {
        for (;;) {
            // Polling in 1 ms steps lets the idle callback run while no input is there. Entries
            // that are not sockets skip this and may block in read.
            pollfd p = {e.fd, POLLIN | POLLPRI, 0};
            const int rc = ::poll(&p, 1, 1);
            if (rc < 0) {
                const int error = errno;
                WrapperFprintf(stderr, "Ni: semihosting select(local fd %d) failed - %s (rc %d)\n", e.fd,
                               std::strerror(error), error);
                // After a failed poll, recv is still tried and its own result decides.
                break;
            }
            if (rc > 0) {
                // Urgent data and error states count as a closed stream. A plain hang-up goes on
                // to recv, which returns 0 once the peer has closed.
                if (p.revents & (POLLPRI | POLLERR | POLLNVAL))
                    return closed_stream(index);
                break;
            }
            if (idle_) {
                // The callback can end the wait by returning false; the read then fails like one
                // on a closed stream.
                if (!idle_(idle_data_))
                    return closed_stream(index);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    const ssize_t n = e.socket ? ::recv(e.fd, buffer, static_cast<std::size_t>(size), 0)
                               : ::read(e.fd, buffer, static_cast<std::size_t>(size));
    if (n < 0) {
        error_number = errno;
        return -1;
    }
    // The end of a host file also ends here, so the caller gets -1 and not a count of 0.
    if (n == 0)
        return closed_stream(index);
    // Just the first byte is tested, and it stays in the buffer, where
    // Semihoster::interrupted_read looks for it. For ordinary files the check is off, so 0x03 is
    // plain data there.
    if (e.interrupt_check && buffer[0] == 0x03) {
        error_number = 4;
        return -1;
    }
    return static_cast<int>(n);
}

int Local_fileio::ShWriteFileStdout(int index, char *text, int length)
{
    if (length <= 0)
        return 0;
    if (index < 0 || index >= kEntries || entries_[index].fd == -1) {
        error_number = 9;
        return -1;
    }
    const Entry &e = entries_[index];
    int done = 0;
    // Partial writes are continued: if 60 of 100 bytes are taken, the next call sends 40 from text
    // + 60. MSG_NOSIGNAL turns a vanished socket peer into an error return instead of a SIGPIPE.
    while (done < length) {
        const ssize_t n = e.socket ? ::send(e.fd, text + done, static_cast<std::size_t>(length - done), MSG_NOSIGNAL)
                                   : ::write(e.fd, text + done, static_cast<std::size_t>(length - done));
        if (n < 0) {
            error_number = errno;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<int>(n);
    }
    if (idle_)
        (void)idle_(idle_data_);
    return done;
}
