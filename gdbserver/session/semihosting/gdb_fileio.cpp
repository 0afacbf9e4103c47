/*
 * Turns console reads and writes of the target into File-I/O requests that GDB carries out.
 * ShReadFileStdin and ShWriteFileStdout build the request text, GFSendF records the caller's
 * buffer and sends it, and BlockWait then feeds incoming bytes to the packet server. While that
 * wait lasts, Gdb_mM_cmd moves data in or out of the recorded buffer and Gdb_F_cmd stores the
 * outcome and ends the wait. BlockWait must follow a GFSendF that returned true, and result_ is
 * read after it.
 */
#include "gdbserver/session/semihosting/gdb_fileio.h"

#include "gdbserver/session/transport/pipe_supp.h"

#include <cstdio>
#include <cstring>
#include <new>

Gdb_fileio::Gdb_fileio(GdbFileioServer *server, Pipe_supp *transport) : server_(server), transport_(transport)
{
    local_files = true;
    prompt_for_command_line = false;
    file_directory = ".";
    error_number = 0;
    command_line = nullptr;
}

Gdb_fileio::~Gdb_fileio()
{
    if (server_)
        server_->FileioForget(this);
}

// Needs a non-null server_, which both callers check first. In non-stop mode nothing is sent: the
// false return makes the caller skip BlockWait, and result_ is 0 instead of an error.
bool Gdb_fileio::GFSendF(const char *request, char *buffer, unsigned size)
{
    reply_error_ = 0;
    interrupted_ = false;
    if (server_->FileioNonStopMode()) {
        server_->FileioLog("Lg: Fileio request ignored in non-stop mode: %s\n", request);
        result_ = 0;
        data_ = nullptr;
        data_size_ = 0;
        server_->FileioSetRedirect(false);
        return false;
    }
    server_->FileioLog("Lg: Fileio request: %s\n", request);
    data_ = buffer;
    data_size_ = buffer ? size : 0;
    // Stays -1 if the send fails or the wait ends without an F reply, so both count as failures.
    result_ = -1;
    server_->FileioSetRedirect(buffer != nullptr);
    char payload[96];
    std::snprintf(payload, sizeof payload, "F%s", request);
    return server_->FileioSendPacket(payload);
}

// Besides the F reply, the loop ends on shutdown, a failed or absent transport, a read of 0 bytes,
// or an unfinished packet that fills the buffer.
void Gdb_fileio::BlockWait()
{
    waiting_ = true;
    if (!receive_)
        receive_.reset(new (std::nothrow) char[kReceiveSize + 1]);
    if (!receive_) {
        waiting_ = false;
        return;
    }
    unsigned held = 0;
    while (waiting_ && !server_->FileioShuttingDown() && !(transport_ && transport_->failed())) {
        if (held) {
            unsigned length = held;
            // An unfinished packet stays at the front and the next read is appended to it: with 40
            // bytes left over, reading resumes at offset 40.
            held = server_->FileioProcess(receive_.get(), &length) ? 0 : length;
            if (!waiting_)
                break;
        }
        if (!transport_ || held >= kReceiveSize)
            break;
        const unsigned n = transport_->PipeReadIncoming(receive_.get() + held, kReceiveSize - held);
        if (n == 0)
            break;
        held += n;
    }
    server_->FileioSetRedirect(false);
    // Dropping the pointer makes a late m or M packet find no request instead of the caller's old
    // buffer.
    data_ = nullptr;
    data_size_ = 0;
    waiting_ = false;
}

void Gdb_fileio::Gdb_F_cmd(int result, int error, bool interrupted)
{
    result_ = result;
    interrupted_ = interrupted;
    reply_error_ = interrupted && error == 4 ? 4 : error;
    server_->FileioSetRedirect(false);
    waiting_ = false;
}

void Gdb_fileio::Gdb_mM_cmd(char kind, const char *data, unsigned length, unsigned offset)
{
    // GDB names the placeholder address; only the pending request's own bytes
    // may be read or written, however much the packet asks for.
    if (!data_ || offset >= data_size_) {
        if (kind == 'm')
            (void)server_->FileioReplyBytes("", 0);
        return;
    }
    // Since offset is below data_size_, the subtraction cannot wrap: with 16 bytes pending, offset
    // 10 and length 20, 6 bytes are moved.
    if (length > data_size_ - offset)
        length = data_size_ - offset;
    if (kind == 'm') {
        (void)server_->FileioReplyBytes(data_ + offset, length);
        return;
    }
    std::memcpy(data_ + offset, data, length);
    // This can land at data_[data_size_], so a read buffer needs one byte beyond the size passed
    // to GFSendF.
    data_[offset + length] = '\0';
}

int Gdb_fileio::ShWriteFileStdout(int fd, char *text, int length)
{
    if (!server_) {
        error_number = 14;
        return -1;
    }
    if (length < 1)
        return 0;
    // The caller's buffer must have a spare byte after the text.
    text[length] = '\0';
    char request[64];
    std::snprintf(request, sizeof request, "write,%X,%X,%X", static_cast<unsigned>(fd), kPlaceholder,
                  static_cast<unsigned>(length));
    if (GFSendF(request, text, static_cast<unsigned>(length))) {
        BlockWait();
        error_number = reply_error_;
    }
    return result_;
}

// Gathers input until a newline, a full buffer or an empty reply. For size 80, a reply of 5 bytes
// without a newline leads to a second request for 75 bytes at buffer + 5.
int Gdb_fileio::ShReadFileStdin(int fd, char *buffer, int size)
{
    if (!server_) {
        error_number = 14;
        return -1;
    }
    server_->FileioLog("%s", "S+: Waiting on Stdin\n");
    int total = 0;
    int outcome = 0;
    for (;;) {
        const int room = size - total;
        char request[64];
        std::snprintf(request, sizeof request, "read,%X,%X,%X", static_cast<unsigned>(fd), kPlaceholder,
                      static_cast<unsigned>(room));
        if (GFSendF(request, buffer + total, static_cast<unsigned>(room))) {
            BlockWait();
            error_number = reply_error_;
        }
        if (interrupted_ || error_number == 4) {
            // Semihoster::interrupted_read recognises an interruption by this byte together with
            // error 4 and -1.
            buffer[0] = 0x03;
            error_number = 4;
            outcome = -1;
            break;
        }
        if (result_ == -1) {
            outcome = -1;
            break;
        }
        const int got = result_ > room ? room : result_;
        total += got;
        if (got >= 1 && got < room && buffer[total - 1] != '\n') {
            // A Ctrl-C byte at the end of a partial line discards what was gathered and is
            // returned alone, as one byte.
            if (buffer[total - 1] == 0x03) {
                buffer[0] = 0x03;
                outcome = 1;
                break;
            }
            continue;
        }
        outcome = total;
        break;
    }
    server_->FileioLog("%s", "S-: Done with Stdin\n");
    return outcome;
}

int Gdb_fileio::ShPromptCmdLine(char *, int)
{
    if (!server_)
        error_number = 14;
    return -1;
}
