// The stub's single output routine: formats a message, adds an optional time
// stamp and delivers it to the IDE's message socket or to the caller's stream,
// and in both cases to the log file. Callers write the prefix themselves
// (severity letter, category letter, ':'), e.g. "Ea: ..." or "Pc: ( 65) ...".
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace gdbstub {

class OutputRoutine
{
public:
    using NowFn = std::uint64_t (*)();

    // Reads VYR_DEBUG_TRACE and starts its time-stamp clock at the first message.
    OutputRoutine();
    // A fixed trace mask and clock (counter with the given ticks per second).
    OutputRoutine(std::uint32_t trace_mask, NowFn now, std::uint64_t frequency);

    int print(std::FILE *stream, const char *format, std::va_list args);

    void set_message_socket(int fd) { message_socket_ = fd; }
    int message_socket() const { return message_socket_; }
    void set_log_file(std::FILE *log)
    {
        log_file_ = log;
        log_error_ = 0;
    }
    // The system error of the first failed write to the log file; 0 when none.
    int log_error() const { return log_error_; }
    std::FILE *log_file() const { return log_file_; }

    // The routine never writes to GDB itself. The protocol server may install a
    // mirror (for example while a monitor command runs) that receives every
    // finished message text as well; null removes it.
    using MirrorFn = void (*)(const char *text, std::size_t length, void *context);
    void set_mirror(MirrorFn mirror, void *context)
    {
        mirror_ = mirror;
        mirror_context_ = context;
    }

    static constexpr std::size_t kMaxText = 131071;

private:
    void first_use();
    std::size_t insert_time_stamp(std::size_t length);
    int send_to_socket(std::FILE *stream, std::size_t length);

    bool initialised_ = false;
    bool fixed_trace_ = false;
    std::uint32_t trace_mask_ = 0;
    NowFn now_ = nullptr;
    std::uint64_t frequency_ = 1;
    std::uint64_t start_ = 0;
    int message_socket_ = -1;
    std::FILE *log_file_ = nullptr;
    int log_error_ = 0;
    MirrorFn mirror_ = nullptr;
    void *mirror_context_ = nullptr;
    std::vector<char> text_;
};

// The program's output routine.
OutputRoutine &stub_output();

// WrapperFprintf with the arguments already gathered.
int WrapperVfprintf(std::FILE *stream, const char *format, std::va_list args);

} // namespace gdbstub

int WrapperFprintf(std::FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
