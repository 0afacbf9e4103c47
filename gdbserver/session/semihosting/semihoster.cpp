// Semihoster: lifetime, the BKPT entry point, request decoding and the
// operations that need no host file.
#include "gdbserver/session/semihosting/semihoster.h"

#include "gdbserver/common/timers.h"
#include "gdbserver/session/semihosting/sh_streams.h"
#include "gdbserver/target/processor/processor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace {

constexpr std::uint32_t kFailed = 0xFFFFFFFF;
// This and kOneByte are both -2 without a clash: this one is compared only with Descriptor::data,
// the other only with Descriptor::length.
constexpr int kParameterAddress = -2; // the data is at the parameter address itself
constexpr int kOneByte = -2;          // the data is one byte
constexpr int kNone = -1;

// Argument words, the argument that addresses a data block, and the one
// that gives its length (kNone: a NUL-terminated text).
struct Descriptor {
    std::uint32_t operation;
    // At most 4, because Request::args and the cache's argument block both hold four words.
    unsigned words;
    int data;
    int length;
};

// Row 0x05 reads three words at the parameter address, then args[2] bytes from args[1]. Row 0x0F
// fetches only the block that args[0] and args[1] describe; the other two words reach sys_rename
// as plain numbers. An operation without a row is refused by read_request, so a new one needs a
// row here as well as a case in perform.
constexpr Descriptor kDescriptors[] = {
    {0x01, 3, 0, 2},
    {0x02, 1, kNone, kNone},
    {0x03, 0, kParameterAddress, kOneByte},
    {0x04, 0, kParameterAddress, kNone},
    {0x05, 3, 1, 2},
    {0x06, 3, kNone, kNone},
    {0x07, 0, kNone, kNone},
    {0x09, 1, kNone, kNone},
    {0x0A, 2, kNone, kNone},
    {0x0C, 1, kNone, kNone},
    {0x0D, 3, kNone, kNone},
    {0x0E, 2, 0, 1},
    {0x0F, 4, 0, 1},
    {0x10, 0, kNone, kNone},
    {0x11, 0, kNone, kNone},
    {0x12, 2, 0, 1},
    {0x13, 0, kNone, kNone},
    {0x15, 2, kNone, kNone},
    {0x18, 0, kNone, kNone},
    {0x200, 1, kNone, kNone},
    {0x201, 1, kNone, kNone},
    {0x202, 1, kNone, kNone},
};

const Descriptor *find_descriptor(std::uint32_t operation)
{
    for (const Descriptor &d : kDescriptors)
        if (d.operation == operation)
            return &d;
    return nullptr;
}

// Counted from the start of the program clock, not from wall time, so values compare only within
// one run. Both operation 0x10 and the age of buffered console text use it.
std::int64_t now_ms()
{
    const gdbstub::ProgramClock &clock = gdbstub::program_clock();
    std::uint64_t counter = 0;
    TimerNow(&counter);
    return TimerElapsedMs(clock.frequency, clock.start, counter);
}

// Returns kShError so that callers can fail in one statement. A long text is cut to fit and still
// terminated, and a null message or zero size just drops it.
SHOST_ACTION fail_with(char *message, unsigned size, const char *text)
{
    if (message && size)
        std::snprintf(message, size, "%s", text);
    return kShError;
}

} // namespace

// Without a list from the caller, the semihoster serves its own. The transfer buffer has one byte
// beyond MAX_TRANSBUFF so that a full transfer can still be NUL-terminated; if its allocation
// fails the object exists all the same, and PSHHandleOp refuses each request.
Semihoster::Semihoster(Processor_execution *owner, SHStreams *streams)
    : processor_(owner), streams_(streams ? streams : &own_streams_),
      transfer_(new (std::nothrow) char[Semihosting_handler::MAX_TRANSBUFF + 1])
{
    PResetSH();
}

// The handler is not deleted here, but it must still be alive, since PEndSH may call its close.
Semihoster::~Semihoster()
{
    if (handler_)
        PEndSH();
}

// Descriptors of back-end files mean something only to the handler that opened them, so the old
// handler has to close them before it is replaced. The new one starts with a fresh handle table;
// null detaches the back end.
const char *Semihoster::SHRegister(Semihosting_handler *handler)
{
    if (handler_)
        PEndSH();
    handler_ = handler;
    PResetSH();
    return nullptr;
}

const char *Semihoster::SHEnable(bool on)
{
    enabled_ = on;
    return nullptr;
}

const char *Semihoster::SHResetTarget()
{
    if (processor_)
        streams_->RemoveAllStreams();
    PResetSH();
    return nullptr;
}

// Returns the tables to their starting state: handles 0 to 2 are consoles and the rest are free.
// It closes and flushes nothing, which is why SHRegister runs PEndSH first.
void Semihoster::PResetSH()
{
    for (Handle &h : handles_)
        h = Handle{};
    for (int i = 0; i < 3; ++i)
        handles_[i].kind = Kind::Console;
    in_use_ = 3;
    console_assigned_ = 0;
    fill_ = 0;
    // A negative time means that no text is waiting; SeamOutputWaiting tests for it.
    first_text_ms_ = -1;
    error_number_ = 0;
    cache_.Clear();
}

void Semihoster::PEndSH()
{
    // The flush must come before the console buffer is released, or the waiting text would be
    // lost.
    if (fill_)
        (void)PSHStdoutWrite();
    console_.reset();
    fill_ = 0;
    // in_use_ is the upper bound of the scan, so a slot at or above it would not be closed.
    for (int i = 0; i < in_use_; ++i) {
        Handle &h = handles_[i];
        if (h.kind == Kind::BackEnd && handler_)
            (void)handler_->close(h.fd);
        else if (h.kind == Kind::HostFile && h.file)
            (void)std::fclose(h.file);
        // Console entries keep their kind, so handles 0 to 2 stay consoles after the files are
        // gone.
        if (h.kind != Kind::Console)
            h = Handle{};
    }
}

// Refreshes the argument block only. The result can be ignored: on an error PreCharge drops the
// block, and RdOpArg then reads it from the target itself.
void Semihoster::SeamPreCharge()
{
    if (processor_)
        (void)cache_.PreCharge(processor_, true);
}

int Semihoster::SeamHandle(char *message, unsigned size)
{
    return PSHHandle(processor_ ? streams_ : nullptr, message, size);
}

// With older_than_second set, text first buffered at 5000 ms counts as waiting from 6001 ms on;
// without it, one buffered character is enough.
bool Semihoster::SeamOutputWaiting(bool older_than_second) const
{
    if (!fill_)
        return false;
    return !older_than_second || (first_text_ms_ >= 0 && now_ms() - first_text_ms_ > 1000);
}

// Takes the operation from R0 and the parameter from R1, lets PSHHandleOp do the work and puts the
// result in R0. Failing to read the registers ends it before anything is performed.
SHOST_ACTION Semihoster::PSHHandle(SHStreams *streams, char *message, unsigned size)
{
    if (!processor_)
        return fail_with(message, size, "Semihosting has no processor.");
    std::uint32_t regs[2] = {};
    if (const char *text = processor_->PrcReadRegs(0, 0, 1, regs, false))
        return fail_with(message, size, text);
    std::uint32_t result = kFailed;
    const SHOST_ACTION action = PSHHandleOp(streams, processor_, regs[0], regs[1], message, size, &result);
    if (action == kShError) {
        // The debugger stops on the error; once resumed the target finds the
        // request failed (-1, with SYS_ERRNO saying why), not its own R0.
        (void)processor_->PrcWriteRegs(0, 0, 0, &result, true);
        return action;
    }
    if (action != kShContinue)
        return action;
    if (processor_->PrcWriteRegs(0, 0, 0, &result, true))
        return fail_with(message, size, "Unable to write back return value to R0 from semi-hosting BKPT.");
    return action;
}

// Touches no core registers: operation, parameter and result travel as arguments, so any source of
// requests can use it. The result is preset to kFailed, so each early return already reports a
// failure.
SHOST_ACTION Semihoster::PSHHandleOp(SHStreams *streams, Mem_ap *mem, std::uint32_t operation, std::uint32_t parameters,
                                     char *message, unsigned size, std::uint32_t *result)
{
    *result = kFailed;
    if (!transfer_)
        return fail_with(message, size, "Semihosting has no transfer buffer.");
    Request request;
    request.operation = operation;
    SHOST_ACTION action = read_request(mem, operation, parameters, request, message, size);
    if (action != kShContinue)
        return action;
    action = perform(streams, mem, request, message, size, result);
    if (action != kShContinue)
        return action;
    // The stop request is looked at only after the operation has finished, so an exit or error
    // from perform takes precedence over it.
    return processor_ && processor_->semihosting_stop_request ? kShStop : kShContinue;
}

// The test subtracts instead of comparing with start + size, which can wrap: a region at
// 0xFFFF0000 of size 0x10000 ends at 0, yet 0xFFFF1234 is still found in it. Zero also stands for
// an address in no region, and read_text takes both cases as no limit.
std::uint32_t Semihoster::region_end(std::uint32_t address) const
{
    const Memory_type *map = processor_ ? processor_->memory_map : nullptr;
    for (const Memory_type *m = map; m; m = m->next)
        if (m->size && address >= m->start && address - m->start < m->size)
            return m->start + m->size; // 0 when the region reaches the top
    return 0;
}

// The length is unknown until a NUL turns up, so memory is read in pieces that end on 1024-byte
// boundaries and never pass the end of the region. From 0x20000010 the first piece is 1008 bytes
// and the next starts at 0x20000400.
SHOST_ACTION Semihoster::read_text(Mem_ap *mem, std::uint32_t address, char *buffer, unsigned *length, char *message,
                                   unsigned size)
{
    const std::uint32_t end = region_end(address);
    unsigned total = 0;
    bool first = true;
    for (;;) {
        std::uint32_t piece = first ? 1024 - (address & 1023) : 1024;
        const std::uint32_t at = address + total;
        if (end && end - at < piece)
            piece = end - at;
        if (piece == 0)
            break; // the region ends before a NUL: the text stops there
        // Tested with the whole piece before it is read, so the buffer cannot overflow. The limit
        // therefore falls on pieces, not on the text: starting 16 bytes past a boundary, the
        // request is refused once 16368 bytes have held no NUL.
        if (total + piece > Semihosting_handler::MAX_TRANSBUFF) {
            set_error(EINVAL);
            char text[96];
            std::snprintf(text, sizeof text, "Semi-hosting request to process 0x%x (>0x%X) bytes", total + piece,
                          Semihosting_handler::MAX_TRANSBUFF);
            return fail_with(message, size, text);
        }
        auto *to = reinterpret_cast<std::uint8_t *>(buffer + total);
        // Only the first piece goes through the cache; sending later ones through it would replace
        // the start of the text with a block from its middle.
        const char *error = first ? cache_.RdOpData(mem, to, at, piece)
                                  : mem->MemReadN(at, static_cast<unsigned short>(piece), 1, to);
        if (error)
            return fail_with(message, size, error);
        first = false;
        const void *nul = std::memchr(to, 0, piece);
        if (nul) {
            total += static_cast<unsigned>(static_cast<const char *>(nul) - reinterpret_cast<const char *>(to));
            break;
        }
        total += piece;
    }
    // total is at most MAX_TRANSBUFF here, so the NUL fits in the buffer's extra byte. The length
    // given back does not count it.
    buffer[total] = '\0';
    *length = total;
    return kShContinue;
}

// Looks up the operation's row, fetches its argument words and then the data block or text the row
// points at. Data lands in transfer_, which requests share, so request.data is good only until
// that buffer is used again.
SHOST_ACTION Semihoster::read_request(Mem_ap *mem, std::uint32_t operation, std::uint32_t parameters, Request &request,
                                      char *message, unsigned size)
{
    const Descriptor *d = find_descriptor(operation);
    if (!d) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid semi-hosting request number: %u", operation);
        return fail_with(message, size, text);
    }
    if (const char *error = cache_.RdOpArg(mem, request.args, operation, parameters, d->words))
        return fail_with(message, size, error);
    if (d->data == kNone)
        return kShContinue;
    const std::uint32_t address = d->data == kParameterAddress ? parameters : request.args[d->data];
    request.data = transfer_.get();
    if (d->length == kNone)
        return read_text(mem, address, request.data, &request.length, message, size);
    const std::uint32_t length = d->length == kOneByte ? 1 : request.args[d->length];
    // The length comes from the target and has to be checked before the read. The error number is
    // kept for a later operation 0x13.
    if (length > Semihosting_handler::MAX_TRANSBUFF) {
        set_error(EINVAL);
        char text[96];
        std::snprintf(text, sizeof text, "Semi-hosting request to process 0x%x (>0x%X) bytes", length,
                      Semihosting_handler::MAX_TRANSBUFF);
        return fail_with(message, size, text);
    }
    if (const char *error = cache_.RdOpData(mem, reinterpret_cast<std::uint8_t *>(request.data), address, length))
        return fail_with(message, size, error);
    // Lets names and commands be used as C strings. A length of 0 reads nothing and gives an empty
    // text.
    request.data[length] = '\0';
    request.length = length;
    return kShContinue;
}

// The count is passed as an unsigned short, in which 0x10000 would become 0, so longer data is
// split: 0x9000 bytes go as 0x8000 and 0x1000. Success is reported only after
// MemCompleteReadWrite1 agrees; a length of 0 leaves the target alone.
SHOST_ACTION Semihoster::write_back(Mem_ap *mem, std::uint32_t address, const void *data, unsigned length,
                                    char *message, unsigned size)
{
    unsigned done = 0;
    auto *bytes = static_cast<unsigned char *>(const_cast<void *>(data));
    while (done < length) {
        const unsigned piece = length - done > 0x8000 ? 0x8000 : length - done;
        if (mem->MemWriteN(address + done, static_cast<unsigned short>(piece), 1, bytes + done))
            return fail_with(message, size, "Unable to write back data from semi-hosting.");
        done += piece;
    }
    if (length && mem->MemCompleteReadWrite1(nullptr))
        return fail_with(message, size, "Unable to write back data from semi-hosting.");
    return kShContinue;
}

// The return value says what the debugger does next, while *result is what the target sees. A
// failed file operation can therefore still return kShContinue, with kFailed as its result.
SHOST_ACTION Semihoster::perform(SHStreams *streams, Mem_ap *mem, Request &request, char *message, unsigned size,
                                 std::uint32_t *result)
{
    const std::uint32_t *a = request.args;
    switch (request.operation) {
    case 0x01:
        *result = sys_open(request);
        return kShContinue;
    case 0x02:
        *result = sys_close(a[0]);
        return kShContinue;
    case 0x03:
    case 0x04: {
        // The text goes to handle 1 as a SYS_WRITE would send it; a NUL
        // character is no text.
        const unsigned length = request.operation == 0x03 && request.data[0] == '\0' ? 0 : request.length;
        *result = length ? sys_write(1, request.data, length) : 0;
        return kShContinue;
    }
    case 0x05:
        *result = sys_write(a[0], request.data, request.length);
        return kShContinue;
    case 0x06:
        return sys_read(mem, a[0], a[1], a[2], message, size, result);
    case 0x07:
        return sys_readc(message, size, result);
    case 0x09:
        if (bad_handle(a[0])) {
            set_error(9);
            *result = kFailed;
        } else {
            *result = handles_[a[0]].kind == Kind::Console ? 1 : 0;
        }
        return kShContinue;
    case 0x0A:
        *result = sys_seek(a[0], a[1]);
        return kShContinue;
    case 0x0C:
        *result = sys_flen(a[0]);
        return kShContinue;
    case 0x0D:
        return sys_tmpnam(mem, request, message, size, result);
    case 0x0E:
        *result = sys_remove(request);
        return kShContinue;
    case 0x0F:
        return sys_rename(mem, request, message, size, result);
    // Hundredths of a second, rounded to the nearest: 1234 ms gives 123 and 1235 ms gives 124.
    case 0x10:
        *result = static_cast<std::uint32_t>((now_ms() + 5) / 10);
        return kShContinue;
    case 0x11:
        *result = static_cast<std::uint32_t>(std::time(nullptr));
        return kShContinue;
    case 0x12:
        if (!handler_ || handler_->local_files) {
            *result = kFailed; // commands of the target are never run on a host with local files
        } else {
            const int status = handler_->system(request.data);
            if (status == -1)
                set_error(handler_->error_number);
            *result = static_cast<std::uint32_t>(status);
        }
        return kShContinue;
    // Reading the error also clears it, here, in the handler and in errno, so a second request in
    // a row gets 0.
    case 0x13:
        *result = static_cast<std::uint32_t>(error_number_);
        error_number_ = 0;
        if (handler_)
            handler_->error_number = 0;
        errno = 0;
        return kShContinue;
    case 0x15:
        return sys_get_cmdline(mem, request, message, size, result);
    // PSHHandle writes no result for kShExit, so R0 stays as it was.
    case 0x18:
        return kShExit;
    // A null semihoster makes AddStream create one that the list owns. Find cannot fail after a 0
    // return, because the node has just been linked.
    case 0x200:
        *result = streams ? static_cast<std::uint32_t>(streams->AddStream(a[0], nullptr)) : 40;
        if (*result == 0) {
            // The stream's own handles and buffer, but the same back end.
            Semihoster *own = streams->Find(a[0]);
            (void)own->SHRegister(handler_);
            (void)own->SHEnable(enabled_);
        }
        return kShContinue;
    // The stream uses this semihoster itself, sharing its handles and console buffer, and the list
    // does not own it.
    case 0x201:
        *result = streams ? static_cast<std::uint32_t>(streams->AddStream(a[0], this)) : 40;
        return kShContinue;
    // A request may remove the stream it arrived on; SHStreams::dispose then delays deleting the
    // semihoster that is being served.
    case 0x202:
        *result = streams ? static_cast<std::uint32_t>(streams->RemoveStream(a[0])) : 40;
        return kShContinue;
    // Every row of kDescriptors has a case above, so a decoded request does not get here; if one
    // did, its result would stay kFailed.
    default:
        return kShContinue;
    }
}

// Console text is flushed first so that it appears ahead of any prompt. The line comes from the
// prompt or from command_line; with no handler the target gets an empty string. A cancelled prompt
// is an error that stops the debugger.
SHOST_ACTION Semihoster::sys_get_cmdline(Mem_ap *mem, const Request &request, char *message, unsigned size,
                                         std::uint32_t *result)
{
    (void)PSHStdoutWrite();
    const std::uint32_t length = request.args[1];
    char *text = transfer_.get();
    text[0] = '\0';
    if (handler_ && handler_->prompt_for_command_line) {
        // One byte of the target's buffer is kept for the NUL: a length of 80 leaves room for 79
        // characters, and 0 leaves none.
        std::uint32_t room = length ? length - 1 : 0;
        if (room > kMaxCommandLine)
            room = kMaxCommandLine;
        if (handler_->ShPromptCmdLine(text, static_cast<int>(room)) == -1)
            return fail_with(message, size, "Semi-hosting cancelled getting command line.");
        // Ends the text even if the prompt filled all the room.
        text[room] = '\0';
    } else if (handler_ && handler_->command_line) {
        std::snprintf(text, kMaxCommandLine + 1, "%s", handler_->command_line);
    }
    // The count includes the NUL, so "abc" writes 4 bytes.
    std::uint32_t count = static_cast<std::uint32_t>(std::strlen(text)) + 1;
    if (count > length)
        count = length;
    const SHOST_ACTION action = write_back(mem, request.args[0], text, count, message, size);
    if (action == kShContinue)
        *result = 0;
    return action;
}
