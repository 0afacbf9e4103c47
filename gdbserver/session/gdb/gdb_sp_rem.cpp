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
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

void writeToStream(FILE *stream, const char *text)
{
    std::fputs(text, stream);
    std::fflush(stream);
}

} // namespace

Gdb_sp_rem::Gdb_sp_rem(const GdbServerLinks &links)
    : commsDown(links.sendBack == nullptr), links_(links), traceMask(readTraceMask()), replyBuffer(new char[MAX_RBUFF]),
      lastReply_(new char[MAX_RBUFF]), formatBuffer_(new char[FORMAT_BUFFER_SIZE])
{
    replyEnd = replyBuffer.get();
    *replyEnd = '\0';
    rtosObjects[0] = std::make_unique<FreeRTOS>(this);
    rtosObjects[1] = std::make_unique<ThreadXRTOS>(this);
    rtosObjects[2] = std::make_unique<ZephyrRTOS>(this);
    rtosObjects[3] = std::make_unique<KvrRTOS>(this);
    RTOSRegisterSymbols();
}

Gdb_sp_rem::~Gdb_sp_rem() = default;

void Gdb_sp_rem::MsgRegisterChipSupp(GdbTargetAccess *chip)
{
    chipSupp = chip;
    // Poll counts belong to one session's target.
    pollsAwaitingHalt = 0;
    stepPolls = 0;
    lastPollError = nullptr;
    pageCache.setTarget(chip);
}

void Gdb_sp_rem::MsgRegisterGdbFileio(Gdb_fileio *fileio)
{
    gdbFileio = fileio;
}

void Gdb_sp_rem::MsgSetDebugLevel(int level)
{
    logLevelComms = level >= 1;
    logLevelTarget = level >= 2;
    logLevelParse = level >= 3;
    logLevelCommands = level >= 4;
}

void Gdb_sp_rem::vwrite(FILE *stream, const char *fmt, va_list args)
{
    std::vsnprintf(formatBuffer_.get(), FORMAT_BUFFER_SIZE, fmt, args);
    if (links_.output)
        links_.output(stream, formatBuffer_.get());
    else
        writeToStream(stream, formatBuffer_.get());
}

void Gdb_sp_rem::logAt(bool level, const char *fmt, ...)
{
    if (!level || !logLevelComms)
        return;
    va_list args;
    va_start(args, fmt);
    vwrite(logStream ? logStream : stderr, fmt, args);
    va_end(args);
    if (!logStream)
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
    while (workBuffers_.size() <= invokeDepth_)
        workBuffers_.emplace_back(new char[MAX_RBUFF + 1]);
    return workBuffers_[invokeDepth_].get();
}
