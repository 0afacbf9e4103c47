#pragma once
// What the RTOS objects share: the packet server seam, the task description,
// thread-ID texts and bounded reads of target words and names.

#include "gdbserver/session/rtos/irtos.h"

class RtosCommon : public IRTOS
{
public:
    // The task's name text followed by its state text.
    const char *GetTaskDescription(int32_t idHigh, int32_t idLow, char *text) override;

protected:
    explicit RtosCommon(RtosHost *host) : host_(host) {}

    // Appends "[p1.]<number>," to text; false (text unchanged) when it does not fit.
    bool appendThreadId(char *text, unsigned size, uint32_t number) const;
    uint64_t threadIdOf(uint32_t number) const;
    const char *readWord(uint32_t address, uint32_t *value) const;
    const char *readWords(uint32_t address, unsigned n, uint32_t *values) const;
    const char *writeWord(uint32_t address, uint32_t value) const;
    // Reads at most `limit` characters of a NUL-terminated name into
    // out[0..limit]; the result is always terminated.
    const char *readName(uint32_t address, unsigned limit, char *out) const;

    RtosHost *host_;
};
