// Semihoster: the handle table and the requests on handles and host files.
#include "gdbserver/session/semihosting/confined_files.h"
#include "gdbserver/session/semihosting/semihoster.h"
#include "gdbserver/target/processor/processor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kFailed = 0xFFFFFFFF;

const char *const kModeTexts[12] = {"r", "rb", "r+", "r+b", "w", "wb", "w+", "w+b", "a", "ab", "a+", "a+b"};
// Indexed by mode / 2, since the text and binary variants share their flags: mode 5, "wb", gives
// entry 2, O_WRONLY | O_CREAT | O_TRUNC.
const int kModeFlags[6] = {O_RDONLY,
                           O_RDWR,
                           O_WRONLY | O_CREAT | O_TRUNC,
                           O_RDWR | O_CREAT | O_TRUNC,
                           O_WRONLY | O_CREAT | O_APPEND,
                           O_RDWR | O_CREAT | O_APPEND};

} // namespace

// in_use_ is one past the highest used entry, and entries below it may be free. The unsigned
// comparison also rejects 0xFFFFFFFF, the value a failed open returns.
bool Semihoster::bad_handle(std::uint32_t index) const
{
    return index >= static_cast<std::uint32_t>(in_use_) || handles_[index].kind == Kind::Free;
}

// Picks the lowest free entry, or the one just past in_use_. Nothing is reserved: sys_open raises
// in_use_ after the open has succeeded, so a failed open leaves the table unchanged.
int Semihoster::free_handle() const
{
    for (int i = 0; i < in_use_; ++i)
        if (handles_[i].kind == Kind::Free)
            return i;
    return in_use_ < kMaxHandles ? in_use_ : -1;
}

void Semihoster::free_entry(int index)
{
    handles_[index] = Handle{};
    // Trims free entries off the end: with 0, 1, 2 and 4 in use, freeing 4 lowers in_use_ from 5
    // to 3.
    while (in_use_ > 0 && handles_[in_use_ - 1].kind == Kind::Free)
        --in_use_;
}

std::uint32_t Semihoster::sys_open(const Request &request)
{
    const std::uint32_t mode = request.args[1];
    // Keeps the two mode tables within bounds.
    if (mode > 11) {
        set_error(22);
        return kFailed;
    }
    const int index = free_handle();
    if (index < 0) {
        set_error(24);
        return kFailed;
    }
    const char *name = request.data ? request.data : "";
    // The name ":tt" stands for the console and opens no file. While exactly three entries are in
    // use, the first three such opens are given handles 0, 1 and 2 in turn, replacing those
    // entries; later ones get the free entry found above.
    if (std::strcmp(name, ":tt") == 0) {
        int chosen = index;
        if (in_use_ == 3 && console_assigned_ < 3)
            chosen = console_assigned_++;
        handles_[chosen] = Handle{};
        handles_[chosen].kind = Kind::Console;
        if (chosen >= in_use_)
            in_use_ = chosen + 1;
        return static_cast<std::uint32_t>(chosen);
    }
    // A back end with files of its own opens the name itself. Otherwise the file is opened on this
    // host, confined to the back end's directory or to the current one if none is set.
    if (handler_ && !handler_->local_files) {
        const int fd = handler_->open(name, kModeTexts[mode]);
        if (fd == -1) {
            set_error(handler_->error_number);
            return kFailed;
        }
        handles_[index].kind = Kind::BackEnd;
        handles_[index].fd = fd;
    } else {
        int error = 0;
        const char *directory = handler_ && handler_->file_directory ? handler_->file_directory : ".";
        const int fd = semihosting::confined_open(directory, name, kModeFlags[mode / 2], &error);
        if (fd < 0) {
            set_error(error);
            return kFailed;
        }
        std::FILE *file = ::fdopen(fd, kModeTexts[mode]);
        if (!file) {
            // errno is read before close, which may change it. The descriptor still has to be
            // closed here because a failed fdopen does not take it over.
            set_error(errno);
            ::close(fd);
            return kFailed;
        }
        handles_[index].kind = Kind::HostFile;
        handles_[index].file = file;
    }
    if (index >= in_use_)
        in_use_ = index + 1;
    return static_cast<std::uint32_t>(index);
}

// A back-end file whose close fails keeps its handle, so the target can try again. A console
// handle just gives up its entry.
std::uint32_t Semihoster::sys_close(std::uint32_t index)
{
    if (bad_handle(index)) {
        set_error(9);
        return kFailed;
    }
    Handle &h = handles_[index];
    int rc = 0;
    if (h.kind == Kind::BackEnd) {
        rc = handler_ ? handler_->close(h.fd) : -1;
        if (rc != 0 && handler_)
            set_error(handler_->error_number);
    } else if (h.kind == Kind::HostFile) {
        rc = std::fclose(h.file);
        h.file = nullptr; // closed even when fclose reports a failure
        if (rc != 0) {
            set_error(errno);
            // The stream is gone after fclose, so the handle is freed here even on failure;
            // otherwise it would point at no file.
            free_entry(static_cast<int>(index));
        }
    }
    if (rc == 0)
        free_entry(static_cast<int>(index));
    return static_cast<std::uint32_t>(rc);
}

// Returns 0 when the whole text is taken and kFailed otherwise: 60 of 100 bytes written counts as
// a failure. The text needs a spare byte behind it, because a back end may terminate it in place.
std::uint32_t Semihoster::sys_write(std::uint32_t index, char *text, unsigned length)
{
    if (bad_handle(index)) {
        set_error(9);
        return kFailed;
    }
    const Handle &h = handles_[index];
    if (h.kind == Kind::HostFile) {
        // Reads, writes and seeks on host files use the descriptor under the FILE, so they share
        // one position and no data waits in the stream's buffer.
        const ssize_t written = ::write(::fileno(h.file), text, length);
        if (written < 0) {
            set_error(errno);
            return kFailed;
        }
        return static_cast<unsigned>(written) == length ? 0 : kFailed;
    }
    // A file of the back end is written at once and to that file: only the
    // console goes through the console buffer, whose flush writes to fd 1.
    if (h.kind == Kind::BackEnd || (handler_ && handler_->direct_console)) {
        if (!handler_) {
            set_error(9);
            return kFailed;
        }
        // A direct console write passes the handle's index as the descriptor, whereas the console
        // buffer is flushed to descriptor 1.
        const int fd = h.kind == Kind::BackEnd ? h.fd : static_cast<int>(index);
        const int written = handler_->ShWriteFileStdout(fd, text, static_cast<int>(length));
        if (written == -1) {
            set_error(handler_->error_number);
            return kFailed;
        }
        return static_cast<unsigned>(written) == length ? 0 : kFailed;
    }
    return console_write(text, length) == 0 ? 0 : kFailed;
}

// An interruption needs all three signs: a return of -1, error 4 and 0x03 in the first byte. It
// asks the processor to stop and hands the byte on as the message; the callers then return kShStop
// without setting a result.
bool Semihoster::interrupted_read(const char *buffer, int got, char *message, unsigned size)
{
    if (got != -1 || !handler_ || handler_->error_number != 4 || buffer[0] != 0x03)
        return false;
    if (processor_)
        processor_->semihosting_stop_request = true;
    if (message && size > 1) {
        message[0] = 0x03;
        message[1] = '\0';
    }
    return true;
}

// The result is the number of bytes not read: 30 bytes for a request of 100 give 70, 0 means a
// full read, and the end of a host file gives the whole length. Reads that are not from host files
// flush the console buffer first, so that a prompt is out before the wait for input.
SHOST_ACTION Semihoster::sys_read(Mem_ap *mem, std::uint32_t index, std::uint32_t address, std::uint32_t length,
                                  char *message, unsigned size, std::uint32_t *result)
{
    // Checked before the transfer buffer is used, so a larger request reads nothing.
    if (length > Semihosting_handler::MAX_TRANSBUFF) {
        set_error(EINVAL);
        std::snprintf(message, size, "Semi-hosting request to process >16K bytes");
        return kShError;
    }
    if (bad_handle(index)) {
        set_error(9);
        *result = kFailed;
        return kShContinue;
    }
    const Handle &h = handles_[index];
    char *buffer = transfer_.get();
    // Clears what an earlier transfer left, so that an old 0x03 is not taken for an interruption.
    buffer[0] = '\0';
    int got = 0;
    if (h.kind == Kind::HostFile) {
        const ssize_t n = ::read(::fileno(h.file), buffer, length);
        if (n < 0)
            set_error(errno);
        got = n < 0 ? -1 : static_cast<int>(n);
    } else {
        (void)PSHStdoutWrite();
        if (!handler_) {
            set_error(9);
            got = -1;
        } else {
            handler_->error_number = 0;
            const int fd = h.kind == Kind::BackEnd ? h.fd : static_cast<int>(index);
            got = handler_->ShReadFileStdin(fd, buffer, static_cast<int>(length));
            if (interrupted_read(buffer, got, message, size))
                return kShStop;
            if (got == -1)
                set_error(handler_->error_number);
        }
    }
    if (got < 0) {
        *result = kFailed;
        return kShContinue;
    }
    // Limits the count from the read, so that write_back does not copy more than the target asked
    // for and the subtraction below cannot wrap.
    if (static_cast<std::uint32_t>(got) > length)
        got = static_cast<int>(length);
    const SHOST_ACTION action = write_back(mem, address, buffer, static_cast<unsigned>(got), message, size);
    if (action == kShContinue)
        *result = length - static_cast<std::uint32_t>(got);
    return action;
}

// Reads one character from descriptor 0 after flushing pending console text. The character is
// returned as an unsigned value, and 255 stands for a failed read.
SHOST_ACTION Semihoster::sys_readc(char *message, unsigned size, std::uint32_t *result)
{
    (void)PSHStdoutWrite();
    // The second byte leaves room for the terminator that a back end may write after the
    // character.
    char byte[2] = {};
    int got = -1;
    if (handler_) {
        handler_->error_number = 0;
        got = handler_->ShReadFileStdin(0, byte, 1);
        if (interrupted_read(byte, got, message, size))
            return kShStop;
    }
    if (got == 1) {
        *result = static_cast<unsigned char>(byte[0]);
    } else {
        set_error(handler_ ? handler_->error_number : 9);
        *result = 255;
    }
    return kShContinue;
}

// Returns the new position on success, not 0: seeking to 0x200 gives 0x200.
std::uint32_t Semihoster::sys_seek(std::uint32_t index, std::uint32_t position)
{
    if (bad_handle(index)) {
        set_error(9);
        return kFailed;
    }
    const Handle &h = handles_[index];
    if (h.kind == Kind::HostFile) {
        const off_t at = ::lseek(::fileno(h.file), static_cast<off_t>(position), SEEK_SET);
        if (at < 0) {
            set_error(errno);
            return kFailed;
        }
        return static_cast<std::uint32_t>(at);
    }
    if (!handler_) {
        set_error(9);
        return kFailed;
    }
    const int at = handler_->seek(h.kind == Kind::BackEnd ? h.fd : static_cast<int>(index), static_cast<long>(position),
                                  0);
    if (at == -1)
        set_error(handler_->error_number);
    return static_cast<std::uint32_t>(at);
}

// Finds the length by seeking to the end and back: in a 1000-byte file at position 40 it notes 40,
// gets 1000 from the end, returns to 40 and reports 1000. If the position cannot be restored the
// call fails, since the next read or write would happen at the wrong place.
std::uint32_t Semihoster::sys_flen(std::uint32_t index)
{
    if (bad_handle(index)) {
        set_error(9);
        return kFailed;
    }
    const Handle &h = handles_[index];
    if (h.kind == Kind::HostFile) {
        const int fd = ::fileno(h.file);
        const off_t saved = ::lseek(fd, 0, SEEK_CUR);
        const off_t end = saved < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
        if (saved < 0 || end < 0 || ::lseek(fd, saved, SEEK_SET) < 0) {
            set_error(errno);
            return kFailed;
        }
        return static_cast<std::uint32_t>(end);
    }
    if (!handler_) {
        set_error(9);
        return kFailed;
    }
    const int fd = h.kind == Kind::BackEnd ? h.fd : static_cast<int>(index);
    // The same three steps through the back end, with 1, 2 and 0 for current position, end and
    // start.
    const int saved = handler_->seek(fd, 0, 1);
    const int end = saved == -1 ? -1 : handler_->seek(fd, 0, 2);
    if (saved == -1 || end == -1 || handler_->seek(fd, saved, 0) == -1) {
        set_error(handler_->error_number);
        return kFailed;
    }
    return static_cast<std::uint32_t>(end);
}

// The file is created before its name is handed to the target, so the name is already taken when
// the target opens it.
SHOST_ACTION Semihoster::sys_tmpnam(Mem_ap *mem, const Request &request, char *message, unsigned size,
                                    std::uint32_t *result)
{
    const char *directory = handler_ && handler_->file_directory ? handler_->file_directory : ".";
    char name[64];
    int error = 0;
    if (semihosting::confined_temporary(directory, name, sizeof name, &error) != 0) {
        set_error(error);
        *result = kFailed;
        return kShContinue;
    }
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(name));
    // The terminator needs room as well: a name of 12 characters needs a target buffer of 13
    // bytes. If it does not fit, the file just created is removed again, as the target will not
    // learn its name.
    if (length >= request.args[2]) {
        (void)semihosting::confined_remove(directory, name, &error);
        set_error(27);
        *result = kFailed;
        return kShContinue;
    }
    const SHOST_ACTION action = write_back(mem, request.args[0], name, length + 1, message, size);
    if (action == kShContinue)
        *result = 0;
    return action;
}

std::uint32_t Semihoster::sys_remove(const Request &request)
{
    // An empty name gives 1 instead of kFailed and leaves the error number alone.
    if (!request.data || !request.data[0])
        return 1;
    const char *directory = handler_ && handler_->file_directory ? handler_->file_directory : ".";
    int error = 0;
    if (semihosting::confined_remove(directory, request.data, &error) != 0) {
        set_error(error);
        return kFailed;
    }
    return 0;
}

// The old name is already in request.data, while the new one is fetched here from target memory.
// Failure to fetch it returns kShError with a message; a refused or failed rename is an ordinary
// result for the target, kFailed with an error number.
SHOST_ACTION Semihoster::sys_rename(Mem_ap *mem, const Request &request, char *message, unsigned size,
                                    std::uint32_t *result)
{
    const std::uint32_t length = request.args[3];
    // Must come before the read, as it keeps the name and its terminator within the local array.
    if (length > kMaxFileName) {
        set_error(ENAMETOOLONG);
        std::snprintf(message, size, "Semi-hosting requests overly large filename");
        return kShError;
    }
    char to[kMaxFileName + 1];
    // An empty new name needs no memory access and is passed on as an empty string.
    if (length) {
        if (const char *error = mem->MemReadN(request.args[2], static_cast<unsigned short>(length), 1,
                                              reinterpret_cast<unsigned char *>(to))) {
            std::snprintf(message, size, "%s", error);
            return kShError;
        }
    }
    to[length] = '\0';
    const char *directory = handler_ && handler_->file_directory ? handler_->file_directory : ".";
    int error = 0;
    if (semihosting::confined_rename(directory, request.data ? request.data : "", to, &error) != 0) {
        set_error(error);
        *result = kFailed;
    } else {
        *result = 0;
    }
    return kShContinue;
}
