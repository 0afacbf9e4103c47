// A flash driver object that records the registry's calls and answers with
// preset errors; counts its deletions in a shared counter.
#pragma once

#include "gdbserver/target/flash/flash_program.h"

#include <string>
#include <vector>

// The overrides touch no flash and succeed unless a test sets start_error or end_error.
class MockFlashDriver : public Flash_program
{
public:
    // log and deleted are borrowed and must outlive the driver. deleted may be null, but log may
    // not once FlashStart or FlashEnd is called.
    MockFlashDriver(std::string label, std::vector<std::string> *log, int *deleted = nullptr)
        : Flash_program(0, 0), label_(std::move(label)), log_(log), deleted_(deleted)
    {
    }
    ~MockFlashDriver() override
    {
        if (deleted_)
            ++*deleted_;
    }

    bool FlashSetup(FlashChip *) override { return true; }
    // Logs before answering, so a start that fails with start_error still leaves its line. The
    // suffix shows whether the caller took the driver to be in target memory already.
    const char *FlashStart(FlashChip *, bool already_resident) override
    {
        log_->push_back("start " + label_ + (already_resident ? " resident" : " download"));
        return start_error;
    }
    const char *FlashEraseAll(FlashChip *, bool) override { return nullptr; }
    const char *FlashErase(FlashChip *, uint32_t, uint32_t, bool) override { return nullptr; }
    const char *FlashProgram(FlashChip *, uint32_t, uint32_t, const void *, bool, int, bool) override
    {
        return nullptr;
    }
    // Reports success without writing to the buffer, so its contents must not be relied on.
    const char *FlashRead(FlashChip *, uint32_t, uint32_t, void *) override { return nullptr; }
    const char *FlashBlankCheck(FlashChip *, uint32_t, uint32_t) override { return nullptr; }
    const char *FlashVerify(FlashChip *, const void *, uint32_t, uint32_t, bool *, uint32_t *) override
    {
        return nullptr;
    }
    const char *FlashEnd(FlashChip *) override
    {
        log_->push_back("end " + label_);
        return end_error;
    }
    const char *FlashParameters(FlashDriverParams *) override { return nullptr; }

    // Null means success. Tests change these two between calls to make one start or end fail.
    const char *start_error = nullptr;
    const char *end_error = nullptr;

private:
    std::string label_;
    std::vector<std::string> *log_;
    int *deleted_;
};

// A chip that answers nothing: the registry only passes it on.
class NullFlashChip : public FlashChip
{
public:
    // Returns no callback and leaves user unset. Derived test chips override this to collect
    // messages.
    FlashMessageFn FlashMessageCallback(void **) override { return nullptr; }
    DirPath_Impl *FlashDriverDirs() override { return nullptr; }
    void FlashBaseKnown() override { ++base_known; }
    bool FlashAttachMode() override { return attach; }
    bool FlashHashingAllowed() override { return hashing; }
    int base_known = 0;
    bool attach = false;
    bool hashing = true;
};
