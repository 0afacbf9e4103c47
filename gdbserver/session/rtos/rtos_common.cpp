/*
 * Builds the texts and thread IDs that the RTOS classes share, and wraps the host's memory calls
 * for words and names. GetTaskDescription joins what the concrete class returns from GetTaskName
 * and GetTaskState. Memory errors pass through unchanged as text pointers, with null for success.
 */
#include "gdbserver/session/rtos/rtos_common.h"

#include <cstdio>
#include <cstring>

namespace gdbstub {

const char *rtos_kind_name(int kind)
{
    switch (kind) {
    case RTOS_NONE:
        return "none";
    case RTOS_FREERTOS:
        return "FreeRTOS";
    case RTOS_RTX:
        return "RTX";
    case RTOS_UCOSII:
        return "uCOSII";
    case RTOS_THREADX:
        return "Azure RTOS ThreadX";
    case RTOS_ZEPHYR:
        return "Zephyr";
    case RTOS_KVR:
        return "KVR";
    default:
        return "<unknown>";
    }
}

} // namespace gdbstub

const char *RtosCommon::GetTaskDescription(int32_t idHigh, int32_t idLow, char *text)
{
    text[0] = '\0';
    if (const char *error = GetTaskName(idHigh, idLow, text))
        return error;
    const size_t used = std::strlen(text);
    // A separate buffer is needed because GetTaskState may empty its output first, as KvrRTOS
    // does, which would erase the name.
    char state[RTOS_TASK_TEXT_SIZE] = {};
    if (const char *error = GetTaskState(idHigh, idLow, state))
        return error;
    std::snprintf(text + used, RTOS_TASK_TEXT_SIZE - used, "%s", state);
    return nullptr;
}

uint64_t RtosCommon::threadIdOf(uint32_t number) const
{
    // Process 1 goes into the high word, so number 5 becomes 0x100000005.
    return (host_->rtosMultiprocess() ? uint64_t{1} << 32 : 0) | number;
}

bool RtosCommon::appendThreadId(char *text, unsigned size, uint32_t number) const
{
    char id[32];
    if (host_->rtosMultiprocess())
        std::snprintf(id, sizeof id, "p%X.%X%c", 1u, number, ',');
    else
        std::snprintf(id, sizeof id, "%X%c", number, ',');
    const size_t used = std::strlen(text);
    const size_t n = std::strlen(id);
    // The extra byte is the terminator: "1A," needs 4 free bytes.
    if (used + n + 1 > size)
        return false;
    std::memcpy(text + used, id, n + 1);
    return true;
}

const char *RtosCommon::readWord(uint32_t address, uint32_t *value) const
{
    return host_->rtosRead(address, 1, 4, value);
}

const char *RtosCommon::readWords(uint32_t address, unsigned n, uint32_t *values) const
{
    return host_->rtosRead(address, n, 4, values);
}

const char *RtosCommon::writeWord(uint32_t address, uint32_t value) const
{
    return host_->rtosWrite(address, 1, 4, &value);
}

const char *RtosCommon::readName(uint32_t address, unsigned limit, char *out) const
{
    out[0] = '\0';
    if (limit == 0)
        return nullptr;
    // Asks for all limit bytes, even beyond the end of a short name, so a name close to unreadable
    // memory can fail until the caller lowers the limit. out needs limit + 1 bytes.
    const char *error = host_->rtosRead(address, limit, 1, out);
    if (error) {
        out[0] = '\0';
        return error;
    }
    out[limit] = '\0';
    out[std::strlen(out)] = '\0';
    return nullptr;
}
