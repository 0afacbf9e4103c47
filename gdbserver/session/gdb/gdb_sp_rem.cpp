/*
 * Sets up the packet server's starting state and carries its text output. The constructor prepares
 * the reply buffers and RTOS objects; the register methods attach the target and the File-I/O back
 * end afterwards. Log and error lines meet in one formatter, which shares a single buffer and
 * hands the text to the linked output routine or, without one, straight to the stream. The comms
 * switch gates the log lines but not the error lines.
 */
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/rtos/freertos.h"
#include "gdbserver/session/rtos/kvr_rtos.h"
#include "gdbserver/session/rtos/threadx_rtos.h"
#include "gdbserver/session/rtos/zephyr_rtos.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned FORMAT_BUFFER_SIZE = Gdb_sp_rem::MAX_RBUFF + 512;

uint32_t readTraceMask()
{
    const char *text = std::getenv("VYR_DEBUG_TRACE");
    if (!text || !*text)
        return 0;
    // Base 0 accepts decimal, octal and hex, so "0x100000" sets TRACE_PACKETS.
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

void writeToStream(FILE *stream, const char *text)
{
    std::fputs(text, stream);
    std::fflush(stream);
}

} // namespace

Gdb_sp_rem::Gdb_sp_rem(const GdbServerLinks &links)
    : commsDown(links.sendBack == nullptr), links_(links), formatBuffer_(new char[FORMAT_BUFFER_SIZE])
{
    logging.traceMask = readTraceMask();
    reply_.buffer = std::make_unique<char[]>(MAX_RBUFF);
    reply_.last = std::make_unique<char[]>(MAX_RBUFF);
    reply_.end = reply_.buffer.get();
    *reply_.end = '\0';
    rtos.objects[0] = std::make_unique<FreeRTOS>(this);
    rtos.objects[1] = std::make_unique<ThreadXRTOS>(this);
    rtos.objects[2] = std::make_unique<ZephyrRTOS>(this);
    rtos.objects[3] = std::make_unique<KvrRTOS>(this);
    // Collects the lists from the objects, so all four must exist by now.
    RTOSRegisterSymbols();
}

Gdb_sp_rem::~Gdb_sp_rem() = default;

void Gdb_sp_rem::MsgRegisterChipSupp(GdbTargetAccess *chip)
{
    chipSupp = chip;
    // Poll counts belong to one session's target.
    polls.awaitingHalt = 0;
    polls.step = 0;
    polls.lastError = nullptr;
    pageCache.setTarget(chip);
}

void Gdb_sp_rem::MsgRegisterGdbFileio(Gdb_fileio *backEnd)
{
    fileio.backEnd = backEnd;
}

void Gdb_sp_rem::MsgSetDebugLevel(int level)
{
    logging.comms = level >= 1;
    logging.target = level >= 2;
    logging.parse = level >= 3;
    logging.commands = level >= 4;
}

void Gdb_sp_rem::vwrite(FILE *stream, const char *fmt, va_list args)
{
    // Longer text is cut to fit, still NUL-terminated.
    std::vsnprintf(formatBuffer_.get(), FORMAT_BUFFER_SIZE, fmt, args);
    if (links_.output)
        links_.output(stream, formatBuffer_.get());
    else
        writeToStream(stream, formatBuffer_.get());
}

void Gdb_sp_rem::logAt(bool level, const char *fmt, ...)
{
    if (!level || !logging.comms)
        return;
    va_list args;
    va_start(args, fmt);
    vwrite(logging.stream ? logging.stream : stderr, fmt, args);
    va_end(args);
    if (!logging.stream)
        std::fflush(stderr);
}

void Gdb_sp_rem::printErr(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vwrite(stderr, fmt, args);
    va_end(args);
}

void Gdb_sp_rem::MsgLog(bool level, const char *fmt, const char *a, const char *b)
{
    logAt(level, fmt, a, b);
}

char *Gdb_sp_rem::workBuffer()
{
    // Growing the vector moves only the owning pointers, so a buffer in use at a lower depth keeps
    // its address.
    while (workBuffers_.size() <= invokeDepth_)
        workBuffers_.emplace_back(new char[MAX_RBUFF + 1]);
    return workBuffers_[invokeDepth_].get();
}
