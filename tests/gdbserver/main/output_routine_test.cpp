/*
 * Checks how OutputRoutine stamps, bounds and delivers text, then the timer arithmetic and the
 * parsing of the trace mask. The output tests build their routines on fake_now, so a test moves
 * time by assigning g_now, and they print through a variadic helper into MemoryStream objects that
 * can be read back. g_now keeps its value from one test to the next, so a test that looks at
 * stamps sets it before the routine's first print.
 */
#include "gdbserver/common/output_routine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "gdbserver/common/timers.h"
#include "gdbserver/common/trace_mask.h"

namespace gdbstub {
namespace {

std::uint64_t g_now = 0;
std::uint64_t fake_now()
{
    return g_now;
}

int print(OutputRoutine &out, std::FILE *stream, const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    const int n = out.print(stream, format, args);
    va_end(args);
    return n;
}

// A stream whose text a test can read back.
class MemoryStream
{
public:
    MemoryStream() : stream_(open_memstream(&text_, &size_)) {}
    ~MemoryStream()
    {
        std::fclose(stream_);
        std::free(text_);
    }
    std::FILE *get() { return stream_; }
    std::string text()
    {
        // open_memstream brings text_ and size_ up to date only on a flush or close, so reading
        // them without this could miss the latest output.
        std::fflush(stream_);
        return std::string(text_, size_);
    }

private:
    // Both must stay declared before stream_: the constructor hands out their addresses, and
    // initializers that ran later would overwrite what open_memstream stored.
    char *text_ = nullptr;
    std::size_t size_ = 0;
    std::FILE *stream_;
};

TEST(OutputTimeStamp, StampsErrorWarningAndNoteLinesOnly)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    // The stamp goes between the colon and the blank: 12345 ms gives 00012.345, five digits of
    // seconds and three of milliseconds. "Nax x" has no colon in third place and "Na:" has nothing
    // after it, so both stay as they are.
    const Case cases[] = {
        {"Ea: Unrecognized option: -q\n", "Ea:00012.345 Unrecognized option: -q\n"},
        {"Nc: Probe(1)\n", "Nc:00012.345 Probe(1)\n"},
        {"Wt: x\n", "Wt:00012.345 x\n"},
        {"Pc: ( 65) Chip Setup Complete\n", "Pc: ( 65) Chip Setup Complete\n"},
        {"Wi: GDB stub\n", "Wi: GDB stub\n"},
        {"Ni: x", "Ni: x"},
        {"Na:", "Na:"},
        {"Nax x\n", "Nax x\n"},
        {"Lg: Reply\n", "Lg: Reply\n"},
    };
    for (const Case &c : cases) {
        g_now = 1000;
        OutputRoutine out(kTraceTimeStamps, fake_now, 1000);
        MemoryStream stream;
        print(out, stream.get(), "%s", ""); // first use starts the clock at 1000 ms
        g_now = 1000 + 12345;
        const int n = print(out, stream.get(), "%s", c.text);
        EXPECT_EQ(stream.text(), c.expected) << c.text;
        // The count returned includes the nine characters of the stamp: "Wt: x\n" has 6 characters
        // and gives 15.
        EXPECT_EQ(n, static_cast<int>(std::string(c.expected).size()));
    }
}

TEST(OutputTimeStamp, OffWithoutTheTraceBitAndWiderAfterManySeconds)
{
    g_now = 0;
    OutputRoutine plain(0, fake_now, 1000);
    MemoryStream a;
    print(plain, a.get(), "Ea: x\n");
    EXPECT_EQ(a.text(), "Ea: x\n");

    OutputRoutine stamped(kTraceTimeStamps, fake_now, 1000);
    MemoryStream b;
    print(stamped, b.get(), "%s", "");
    // Five digits are a minimum width, so 123456 seconds print in full.
    g_now = 123456789;
    print(stamped, b.get(), "Nc: y\n");
    EXPECT_EQ(b.text(), "Nc:123456.789 y\n");
}

TEST(OutputDelivery, StreamAndLogFileEachOnce)
{
    OutputRoutine out(0, fake_now, 1000);
    MemoryStream stream, log;
    out.set_log_file(log.get());
    print(out, stream.get(), "Ns: %d\n", 7);
    EXPECT_EQ(stream.text(), "Ns: 7\n");
    EXPECT_EQ(log.text(), "Ns: 7\n");

    // The log file is the caller's stream (--log -): written there once.
    out.set_log_file(stream.get());
    print(out, stream.get(), "Ns: once\n");
    EXPECT_EQ(stream.text(), "Ns: 7\nNs: once\n");
}

TEST(OutputDelivery, MessageSocketReplacesTheStreamButNotTheLog)
{
    int pair[2];
    // The routine writes to pair[0], and the test reads pair[1] in the role of the IDE.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    OutputRoutine out(0, fake_now, 1000);
    MemoryStream stream, log;
    out.set_message_socket(pair[0]);
    out.set_log_file(log.get());
    EXPECT_EQ(print(out, stream.get(), "Nc: to the IDE\n"), 15);
    char buffer[64] = {};
    ASSERT_EQ(::read(pair[1], buffer, sizeof buffer), 15);
    EXPECT_STREQ(buffer, "Nc: to the IDE\n");
    EXPECT_EQ(stream.text(), "");
    EXPECT_EQ(log.text(), "Nc: to the IDE\n");

    // A closed IDE connection: the caller's stream learns how much was taken.
    ::close(pair[1]);
    EXPECT_EQ(print(out, stream.get(), "Nc: lost\n"), 0);
    EXPECT_NE(stream.text().find("Nc: GDB pipe took only 0/9 bytes - "), std::string::npos) << stream.text();
    ::close(pair[0]);
}

TEST(OutputDelivery, MirrorGetsTheFinishedText)
{
    g_now = 0;
    OutputRoutine out(kTraceTimeStamps, fake_now, 1000);
    MemoryStream stream;
    std::string mirrored;
    // A lambda without captures converts to a plain function pointer, so the target string has to
    // travel through the context argument.
    out.set_mirror([](const char *text, std::size_t length,
                      void *context) { static_cast<std::string *>(context)->append(text, length); },
                   &mirrored);
    print(out, stream.get(), "Nf: %s\n", "erased");
    EXPECT_EQ(mirrored, "Nf:00000.000 erased\n");
    out.set_mirror(nullptr, nullptr);
    print(out, stream.get(), "Nf: quiet\n");
    EXPECT_EQ(mirrored, "Nf:00000.000 erased\n");
}

TEST(OutputDelivery, LongTextIsBounded)
{
    OutputRoutine out(0, fake_now, 1000);
    MemoryStream stream;
    const std::string huge(OutputRoutine::kMaxText + 500, 'z');
    EXPECT_EQ(print(out, stream.get(), "%s", huge.c_str()), static_cast<int>(OutputRoutine::kMaxText));
}

TEST(Timers, ElapsedMillisecondsInSignedArithmetic)
{
    // The arguments are frequency, start and end: 2500000000 ticks at 1000000000 per second are
    // 2500 ms. An end before the start gives a negative result instead of a wrapped one.
    EXPECT_EQ(TimerElapsedMs(1000000000ull, 0, 2500000000ull), 2500);
    EXPECT_EQ(TimerElapsedMs(1000, 5000, 4000), -1000);
    std::uint64_t f = 0, a = 0, b = 0;
    TimerFrequency(&f);
    TimerNow(&a);
    TimerNow(&b);
    EXPECT_GE(TimerElapsedMs(f, a, b), 0);
}

TEST(TraceMask, BasePrefixes)
{
    const char *saved = std::getenv("VYR_DEBUG_TRACE");
    // Copied before the first setenv, which may invalidate the pointer from getenv; afterwards
    // saved serves only as a flag.
    const std::string keep = saved ? saved : "";
    struct Case {
        const char *text;
        std::uint32_t mask;
    };
    // The prefix selects the base: "010" is octal and gives 8, while "12" is decimal. Empty or
    // unreadable text gives 0.
    const Case cases[] = {{"0x40000000", 0x40000000u}, {"010", 8u}, {"12", 12u}, {"", 0u}, {"zz", 0u}};
    for (const Case &c : cases) {
        ::setenv("VYR_DEBUG_TRACE", c.text, 1);
        EXPECT_EQ(read_trace_mask(), c.mask) << c.text;
    }
    ::unsetenv("VYR_DEBUG_TRACE");
    EXPECT_EQ(read_trace_mask(), 0u);
    if (saved)
        ::setenv("VYR_DEBUG_TRACE", keep.c_str(), 1);
}

} // namespace
} // namespace gdbstub
