// Semihosting requests of the target: a BKPT 0xAB with the operation in R0
// and its parameter block at R1, or a mailbox stream polled while it runs.
// Each request is decoded, its arguments and data read from target memory,
// performed on the host, and the console side left to the registered back end.
#pragma once

#include "gdbserver/session/semihosting/semihosting_handler.h"
#include "gdbserver/session/semihosting/sh_op_cache.h"
#include "gdbserver/session/semihosting/sh_streams.h"
#include "gdbserver/target/processor/semihosting_seam.h"

#include <cstdint>
#include <cstdio>
#include <memory>

class Mem_ap;
class Processor_execution;

enum SHOST_ACTION : int {
    kShContinue = 0,
    kShExit = 1,
    kShStop = 2,
    kShError = 3,
};

class Semihoster : public SemihostingSeam
{
public:
    static constexpr int kMaxHandles = 32;
    static constexpr unsigned kConsoleBufferSize = 2048;
    static constexpr unsigned kMaxCommandLine = 4096;
    static constexpr unsigned kMaxFileName = 1024;

    // owner: the processor whose registers and memory the requests use (may be
    // null for a stream semihoster given its processor per request). The
    // processor that owns this semihoster is made known when its execution
    // layer registers the mailbox poll. streams: the list that made a stream's
    // semihoster; null for the processor's own, which keeps the list itself.
    explicit Semihoster(Processor_execution *owner = nullptr, SHStreams *streams = nullptr);
    ~Semihoster() override;
    Semihoster(const Semihoster &) = delete;
    Semihoster &operator=(const Semihoster &) = delete;

    const char *SHRegister(Semihosting_handler *handler);
    const char *SHEnable(bool on);
    const char *SHResetTarget();

    SHOST_ACTION PSHHandle(SHStreams *streams, char *message, unsigned size);
    SHOST_ACTION PSHHandleOp(SHStreams *streams, Mem_ap *mem, std::uint32_t operation, std::uint32_t parameters,
                             char *message, unsigned size, std::uint32_t *result);
    int PSHStdoutWrite();
    void PEndSH();
    void PResetSH();

    bool enabled() const { return enabled_; }
    Semihosting_handler *handler() const { return handler_; }
    ShOpCache &cache() { return cache_; }
    int error_number() const { return error_number_; }
    int handles_in_use() const { return in_use_; }
    unsigned console_fill() const { return fill_; }
    // The mailbox streams of the processor this semihoster serves.
    SHStreams &streams() { return *streams_; }

    // The processor's seam.
    bool SeamEnabled() const override { return enabled_; }
    const char *SeamEnable(bool on) override { return SHEnable(on); }
    void SeamPreCharge() override;
    int SeamHandle(char *message, unsigned size) override;
    bool SeamOutputWaiting(bool older_than_second) const override;
    int SeamFlush() override { return PSHStdoutWrite(); }
    void SeamResetTarget() override { (void)SHResetTarget(); }
    bool SeamRegisterMailboxMonitor(Processor_execution *processor) override;

private:
    enum class Kind : std::uint8_t { Free, Console, HostFile, BackEnd };
    struct Handle {
        Kind kind = Kind::Free;
        std::FILE *file = nullptr;
        int fd = -1;
    };

    // One decoded request with its data read.
    struct Request {
        std::uint32_t operation = 0;
        std::uint32_t args[4] = {};
        char *data = nullptr; // NUL-terminated host copy
        unsigned length = 0;
    };

    SHOST_ACTION read_request(Mem_ap *mem, std::uint32_t operation, std::uint32_t parameters, Request &request,
                              char *message, unsigned size);
    SHOST_ACTION read_text(Mem_ap *mem, std::uint32_t address, char *buffer, unsigned *length, char *message,
                           unsigned size);
    std::uint32_t region_end(std::uint32_t address) const;
    SHOST_ACTION perform(SHStreams *streams, Mem_ap *mem, Request &request, char *message, unsigned size,
                         std::uint32_t *result);
    SHOST_ACTION write_back(Mem_ap *mem, std::uint32_t address, const void *data, unsigned length, char *message,
                            unsigned size);

    bool bad_handle(std::uint32_t index) const;
    int free_handle() const;
    void free_entry(int index);
    std::uint32_t sys_open(const Request &request);
    std::uint32_t sys_close(std::uint32_t index);
    std::uint32_t sys_write(std::uint32_t index, char *text, unsigned length);
    SHOST_ACTION sys_read(Mem_ap *mem, std::uint32_t index, std::uint32_t address, std::uint32_t length, char *message,
                          unsigned size, std::uint32_t *result);
    SHOST_ACTION sys_readc(char *message, unsigned size, std::uint32_t *result);
    std::uint32_t sys_seek(std::uint32_t index, std::uint32_t position);
    std::uint32_t sys_flen(std::uint32_t index);
    SHOST_ACTION sys_tmpnam(Mem_ap *mem, const Request &request, char *message, unsigned size, std::uint32_t *result);
    std::uint32_t sys_remove(const Request &request);
    SHOST_ACTION sys_rename(Mem_ap *mem, const Request &request, char *message, unsigned size, std::uint32_t *result);
    SHOST_ACTION sys_get_cmdline(Mem_ap *mem, const Request &request, char *message, unsigned size,
                                 std::uint32_t *result);
    bool interrupted_read(const char *buffer, int got, char *message, unsigned size);
    int console_write(const char *text, unsigned length);
    void set_error(int number) { error_number_ = number; }

    Processor_execution *processor_;
    SHStreams own_streams_;
    SHStreams *streams_;
    Semihosting_handler *handler_ = nullptr;
    bool enabled_ = false;

    std::unique_ptr<char[]> console_;
    unsigned fill_ = 0;
    std::int64_t first_text_ms_ = -1; // program-clock time of the oldest unflushed text

    ShOpCache cache_;
    int error_number_ = 0;
    Handle handles_[kMaxHandles];
    int in_use_ = 3;
    int console_assigned_ = 0;
    std::unique_ptr<char[]> transfer_; // MAX_TRANSBUFF + 1
};

// Registers the mailbox poll ("semihosting mailbox monitor", period 5).
bool SHRegisterMailboxMonitor(SHStreams *streams, Processor_execution *processor);
