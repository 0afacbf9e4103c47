// Semihosting requests on the simulated target: decoding, handles, the
// console buffer, host files kept in the file directory, mailbox streams.
#include "tests/gdbserver/semihosting/semihost_fixture.h"

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quiver::test;

namespace {

// This is -1 as a 32-bit register holds it. A request that ends this way still resumes the target,
// which asks for the reason separately; the tests do the same through error_number().
constexpr std::uint32_t kFailed = 0xFFFFFFFF;

// A symbolic link is judged by itself and not by what it points to, so even a dangling link counts
// as present. The error_code overload reports a failing lookup without throwing.
bool present(const std::filesystem::path &path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// A file that cannot be opened gives an empty string, so comparing with non-empty text also proves
// that the file exists. Binary mode keeps the bytes as they were written.
std::string contents(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(SemihostTest, InvalidRequestNumbersStopWithTheirText)
{
    // The last number, 0x203, lies just past the mailbox operations 0x200 to 0x202. The text gives
    // numbers in decimal, so 0x16 is reported as 22.
    for (std::uint32_t op : {0x08u, 0x0Bu, 0x14u, 0x16u, 0x17u, 0x19u, 0x203u}) {
        const Outcome o = request(op);
        EXPECT_EQ(o.action, kShError) << op;
        EXPECT_EQ(o.message, "Invalid semi-hosting request number: " + std::to_string(op));
    }
}

TEST_F(SemihostTest, ConsoleOpensRetakeTheFirstThreeHandlesThenUseFreeOnes)
{
    // Handles 0, 1 and 2 are in use from the start, yet the first three console opens return them
    // again in order. The fourth open finds them all retaken and gets the lowest free handle, 3.
    for (std::uint32_t expected : {0u, 1u, 2u, 3u}) {
        const Outcome o = open(":tt", 4);
        EXPECT_EQ(o.action, kShContinue);
        EXPECT_EQ(o.result, expected);
    }
    // Retaking a handle does not count it twice: three standing handles plus the new one make
    // four, and closing handle 3 brings the count back to three.
    EXPECT_EQ(semihoster().handles_in_use(), 4);
    EXPECT_EQ(request(0x09, {3}).result, 1u); // a console handle is a terminal
    EXPECT_EQ(request(0x02, {3}).result, 0u);
    EXPECT_EQ(semihoster().handles_in_use(), 3);
}

TEST_F(SemihostTest, OpenRefusesBadModesAndRunsOutOfHandles)
{
    // Mode 12 is one past the last standard mode, 11. The refusal is an answer to the target with
    // error 22 (EINVAL), even for the console name.
    EXPECT_EQ(open(":tt", 12).result, kFailed);
    EXPECT_EQ(error_number(), 22u);
    // Fills every handle above the three console ones. Comparing the result with i shows that
    // handles are given out in rising order without gaps, so the next open must find the table
    // full.
    for (int i = 3; i < Semihoster::kMaxHandles; ++i)
        ASSERT_EQ(open("f" + std::to_string(i), 4).result, static_cast<std::uint32_t>(i));
    EXPECT_EQ(open("one-too-many", 4).result, kFailed);
    EXPECT_EQ(error_number(), 24u);
    // An open refused with error 24 (EMFILE) must not leave an empty host file behind, although
    // the name itself is acceptable.
    EXPECT_FALSE(present(directory / "files" / "one-too-many"));
}

TEST_F(SemihostTest, BadHandlesGiveErrorNineOnceThroughErrno)
{
    struct Case {
        std::uint32_t op;
        std::vector<std::uint32_t> args;
    };
    // The handle is the first argument in each case, and none of 3, 5, 7 and 31 has been opened.
    // The other arguments are usable, so the handle alone causes the failure.
    for (const Case &c : std::vector<Case>{
             {0x02, {7}}, {0x05, {7, kData, 1}}, {0x06, {7, kBuffer, 4}}, {0x09, {3}}, {0x0A, {5, 0}}, {0x0C, {31}}}) {
        const Outcome o = request(c.op, c.args);
        EXPECT_EQ(o.action, kShContinue);
        EXPECT_EQ(o.result, kFailed) << c.op;
        // The order of these two checks matters: the first read must find 9 (EBADF), and reading
        // it resets the number, so the second finds 0.
        EXPECT_EQ(error_number(), 9u) << c.op;
        EXPECT_EQ(error_number(), 0u) << "SYS_ERRNO clears the number";
    }
}

TEST_F(SemihostTest, ConsoleTextIsHeldUntilNewlineFullBufferOrOneSecond)
{
    // A write answers with the number of bytes it did not take, so 0 means that all three were
    // accepted, even though nothing has reached the back end yet.
    EXPECT_EQ(write(1, "abc").result, 0u);
    EXPECT_TRUE(handler.writes.empty());
    EXPECT_EQ(semihoster().console_fill(), 3u);
    // With false the question is whether any text is held; with true it is whether the text has
    // been held long enough to be due. Fresh text therefore gives true, then false.
    EXPECT_TRUE(semihoster().SeamOutputWaiting(false));
    EXPECT_FALSE(semihoster().SeamOutputWaiting(true));
    // Handles 1 and 2 share one buffer, so this text joins "abc", and the newline sends all six
    // characters in one write. Buffered text goes to fd 1 even when part of it came through handle
    // 2.
    EXPECT_EQ(write(2, "de\n").result, 0u);
    ASSERT_EQ(handler.writes.size(), 1u);
    EXPECT_EQ(handler.writes[0].fd, 1);
    EXPECT_EQ(handler.writes[0].text, "abcde\n");

    // More than the buffer holds goes out in buffer-sized pieces.
    EXPECT_EQ(write(1, std::string(3000, 'x')).result, 0u);
    // One full buffer goes out and the remainder stays, since it has no newline and does not fill
    // the buffer again. The explicit flush below empties it, so that the timing check starts with
    // no old text.
    ASSERT_EQ(handler.writes.size(), 2u);
    EXPECT_EQ(handler.writes[1].text.size(), Semihoster::kConsoleBufferSize);
    EXPECT_EQ(semihoster().console_fill(), 3000u - Semihoster::kConsoleBufferSize);
    EXPECT_EQ(semihoster().PSHStdoutWrite(), 0);

    EXPECT_EQ(write(1, "late").result, 0u);
    // Slightly more than the one-second limit. Time alone sends nothing here: the text becomes
    // due, and the next write, though it has no newline, then carries "late" and "r" out together.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    EXPECT_TRUE(semihoster().SeamOutputWaiting(true));
    EXPECT_EQ(write(1, "r").result, 0u);
    EXPECT_EQ(handler.writes.back().text, "later");
}

TEST_F(SemihostTest, InterruptedFlushKeepsTheText)
{
    EXPECT_EQ(write(1, "keep").result, 0u);
    // Makes the back end fail with 4 (EINTR). The flush then returns 2 instead of 0 and leaves all
    // four characters in the buffer, so a later flush can send them without loss or repetition.
    handler.fail_writes_with = 4;
    EXPECT_EQ(semihoster().PSHStdoutWrite(), 2);
    EXPECT_EQ(semihoster().console_fill(), 4u);
    handler.fail_writes_with = 0;
    EXPECT_EQ(semihoster().PSHStdoutWrite(), 0);
    EXPECT_EQ(handler.writes.back().text, "keep");
    EXPECT_EQ(semihoster().console_fill(), 0u);
}

TEST_F(SemihostTest, DirectConsoleWritesGoStraightToTheBackEnd)
{
    // With a direct console the buffer is bypassed: text without a newline arrives at once and
    // keeps its own fd, 2, where the buffered path would have used 1.
    handler.direct_console = true;
    EXPECT_EQ(write(2, "now").result, 0u);
    ASSERT_EQ(handler.writes.size(), 1u);
    EXPECT_EQ(handler.writes[0].fd, 2);
    handler.fail_writes_with = 5;
    // Because the write reaches the back end within the request, its failure can be reported to
    // the target, with the back end's own error number passed on.
    EXPECT_EQ(write(1, "x").result, kFailed);
    EXPECT_EQ(error_number(), 5u);
}

TEST_F(SemihostTest, WriteCAndWrite0GoToHandleOne)
{
    write_bytes(kData, "Z");
    char message[64] = {};
    std::uint32_t result = 0;
    handler.direct_console = true;
    (void)semihoster().cache().PreCharge(cpu.get(), false);
    // For these two operations the parameter is itself the address of the text, not of a block of
    // arguments, so the call passes kData directly. 0x03 takes one character; 0x04 takes text up
    // to the NUL, which is not written.
    EXPECT_EQ(semihoster().PSHHandleOp(streams(), cpu.get(), 0x03, kData, message, sizeof message, &result),
              kShContinue);
    write_bytes(kData, std::string("text\n") + '\0');
    EXPECT_EQ(semihoster().PSHHandleOp(streams(), cpu.get(), 0x04, kData, message, sizeof message, &result),
              kShContinue);
    ASSERT_EQ(handler.writes.size(), 2u);
    EXPECT_EQ(handler.writes[0].text, "Z");
    EXPECT_EQ(handler.writes[1].text, "text\n");
    // A NUL character is no text: nothing is written.
    write_bytes(kData, std::string(1, '\0'));
    (void)semihoster().cache().PreCharge(cpu.get(), false);
    EXPECT_EQ(semihoster().PSHHandleOp(streams(), cpu.get(), 0x03, kData, message, sizeof message, &result),
              kShContinue);
    EXPECT_EQ(handler.writes.size(), 2u);
}

// Files that the back end opened are its own: their data goes to them at
// once, never into the console buffer (which is flushed to fd 1).
TEST_F(SemihostTest, BackEndFilesAreWrittenToTheirFileNotTheConsole)
{
    // Returns a fixed descriptor that differs from the target's handle, so the test can tell the
    // two apart: the target writes to handle 3 and the back end must see fd 7.
    struct FileBackEnd : RecordingHandler {
        int open(const char *, const char *) override { return 7; }
    } back_end;
    // Without local files the open below is passed to this back end rather than served from the
    // file directory.
    back_end.local_files = false;
    back_end.prompt_for_command_line = false;
    ASSERT_EQ(semihoster().SHRegister(&back_end), nullptr);
    ASSERT_EQ(open("log.txt", 4).result, 3u);
    EXPECT_EQ(write(3, "abc").result, 0u);
    ASSERT_EQ(back_end.writes.size(), 1u) << "written at once";
    EXPECT_EQ(back_end.writes[0].fd, 7);
    EXPECT_EQ(back_end.writes[0].text, "abc");
    // Console text is still held until its line ends.
    EXPECT_EQ(write(1, "held").result, 0u);
    EXPECT_EQ(back_end.writes.size(), 1u);
    back_end.fail_writes_with = 28;
    EXPECT_EQ(write(3, "x").result, kFailed);
    EXPECT_EQ(error_number(), 28u);
    // Registering another back end first flushes the held console text to the old one, so writes
    // have to succeed again before the switch.
    back_end.fail_writes_with = 0;
    // back_end is a local object. The semihoster must stop pointing to it before the test returns.
    ASSERT_EQ(semihoster().SHRegister(&handler), nullptr);
}

// Lengths no request can carry: the debugger is told, and the target, once
// resumed, finds -1 in R0 and an error number, never its own R0 back.
TEST_F(SemihostTest, HugeLengthsAnswerMinusOneWithAnErrorNumber)
{
    write_bytes(kData, std::string("name") + '\0');
    write_bytes(kData + 0x100, std::string("other") + '\0');
    // Every case has one oversized length among otherwise usable arguments. 0xFFFFFFFF matters
    // because adding one for a terminating NUL wraps to 0 in 32 bits, which would slip past a
    // check made after the addition; 100000 is too large without any wrap.
    const struct {
        std::uint32_t operation;
        std::vector<std::uint32_t> args;
    } cases[] = {
        {0x01, {kData, 4, 0x7FFFFFFF}},
        {0x01, {kData, 4, 100000}},
        {0x05, {1, kData, 0xFFFFFFFF}},
        {0x06, {1, kBuffer, 0xFFFFFFFF}},
        {0x0E, {kData, 0xFFFFFFFF}},
        {0x0F, {kData, 0xFFFFFFFF, kData + 0x100, 5}},
        {0x0F, {kData, 4, kData + 0x100, 0xFFFFFFFF}},
        {0x12, {kData, 0xFFFFFFFF}},
    };
    for (const auto &c : cases) {
        write_words(kBlock, c.args);
        (void)semihoster().cache().PreCharge(cpu.get(), true);
        // R0 carries the operation and R1 the address of its arguments, as a target stopped at a
        // semihosting breakpoint leaves them. PSHHandle is used because it also writes the answer
        // to R0.
        std::uint32_t regs[2] = {c.operation, kBlock};
        ASSERT_EQ(cpu->PrcWriteRegs(0, 0, 1, regs, true), nullptr);
        char message[128] = {};
        EXPECT_EQ(semihoster().PSHHandle(streams(), message, sizeof message), kShError) << c.operation;
        EXPECT_NE(message[0], '\0') << c.operation;
        // R0 still held the operation number before the call, so finding -1 proves that the answer
        // was stored even though the action is an error that stops the target.
        std::uint32_t r0 = 0;
        ASSERT_EQ(cpu->PrcReadRegs(0, 0, 0, &r0, true), nullptr);
        EXPECT_EQ(r0, kFailed) << c.operation;
        EXPECT_NE(error_number(), 0u) << c.operation;
    }
    EXPECT_TRUE(std::filesystem::is_empty(directory / "files")) << "no file was created";
}

TEST_F(SemihostTest, TextsStopAtTheirRegionAndLongOnesAreRefused)
{
    Memory_type ram;
    ram.kind = Memory_type::kRam;
    ram.start = kRam;
    ram.size = 0x8000;
    // The processor holds a pointer to this local region, so the pointer is set back to null once
    // the bounded read has been checked.
    cpu->memory_map = &ram;
    handler.direct_console = true;
    // The five characters fill the last bytes of the region, 0x7FFB to 0x7FFF from its start, with
    // no NUL. The end of the region has to end the text, or the search would run on into memory
    // outside the map.
    write_bytes(kRam + 0x8000 - 5, "12345");
    char message[128] = {};
    std::uint32_t result = 0;
    EXPECT_EQ(semihoster().PSHHandleOp(streams(), cpu.get(), 0x04, kRam + 0x8000 - 5, message, sizeof message, &result),
              kShContinue);
    ASSERT_EQ(handler.writes.size(), 1u);
    EXPECT_EQ(handler.writes[0].text, "12345");

    // 16 KB without a NUL cannot be held.
    cpu->memory_map = nullptr;
    // Writes 0x4800 bytes in nine pieces of 0x800, none holding a NUL. The search gives up at
    // 0x4400, past the 0x4000 limit but still inside this filled range, so no stray zero byte can
    // end the text early.
    for (std::uint32_t at = kRam + 0x8000; at < kRam + 0xC800; at += 0x800)
        write_bytes(at, std::string(0x800, 'A'));
    EXPECT_EQ(semihoster().PSHHandleOp(streams(), cpu.get(), 0x04, kRam + 0x8000, message, sizeof message, &result),
              kShError);
    EXPECT_STREQ(message, "Semi-hosting request to process 0x4400 (>0x4000) bytes");
}

TEST_F(SemihostTest, TransfersAboveSixteenKilobytesAreRefused)
{
    // 0x4001 is one byte over the limit. Reads and writes are refused with different texts, so
    // both are checked.
    Outcome o = request(0x06, {1, kBuffer, 0x4001});
    EXPECT_EQ(o.action, kShError);
    EXPECT_EQ(o.message, "Semi-hosting request to process >16K bytes");
    o = request(0x05, {1, kData, 0x4001});
    EXPECT_EQ(o.action, kShError);
    EXPECT_EQ(o.message, "Semi-hosting request to process 0x4001 (>0x4000) bytes");
}

TEST_F(SemihostTest, FileWriteReadSeekLengthAndRemove)
{
    const Outcome opened = open("data.txt", 4); // "w"
    ASSERT_EQ(opened.result, 3u);
    EXPECT_EQ(write(3, "hello world").result, 0u);
    EXPECT_EQ(request(0x09, {3}).result, 0u);
    EXPECT_EQ(request(0x02, {3}).result, 0u);
    // The contents are compared only after the close, when everything written through the handle
    // must have reached the host file.
    EXPECT_EQ(contents(directory / "files" / "data.txt"), "hello world");

    ASSERT_EQ(open("data.txt", 1).result, 3u); // "rb"
    EXPECT_EQ(request(0x0C, {3}).result, 11u);
    // A seek answers with the new position, 6, not with 0.
    EXPECT_EQ(request(0x0A, {3, 6}).result, 6u);
    // A read answers with the bytes it did not deliver. The file has 11 bytes and the position is
    // 6, so 5 arrive and 8 - 5 = 3 is returned. At the end of the file nothing arrives, and the
    // full 8 comes back instead of a failure.
    EXPECT_EQ(request(0x06, {3, kBuffer, 8}).result, 3u); // 5 read, 3 not
    EXPECT_EQ(read_bytes(kBuffer, 5), "world");
    EXPECT_EQ(request(0x06, {3, kBuffer, 8}).result, 8u); // at the end
    EXPECT_EQ(request(0x02, {3}).result, 0u);

    write_bytes(kData, std::string("data.txt") + '\0');
    EXPECT_EQ(request(0x0E, {kData, 8}).result, 0u);
    EXPECT_FALSE(present(directory / "files" / "data.txt"));
    EXPECT_EQ(request(0x0E, {kData, 8}).result, kFailed);
    EXPECT_EQ(error_number(), static_cast<std::uint32_t>(ENOENT));
    // A length of 0 is answered with 1 before any file is looked for, unlike the missing file
    // above, which gives -1 and ENOENT.
    EXPECT_EQ(request(0x0E, {kData, 0}).result, 1u); // an empty name
}

TEST_F(SemihostTest, NamesLeadingOutOfTheFileDirectoryAreRefused)
{
    std::filesystem::create_directories(directory / "files" / "sub");
    // The link "up" sits inside the file directory but leads to its parent. A name such as
    // "up/escape" has no ".." in it, so checking the text of the name is not enough; links must be
    // resolved too.
    std::filesystem::create_directory_symlink(directory, directory / "files" / "up");
    {
        std::ofstream(directory / "secret") << "x";
    }
    // Four ways out: a leading "..", a ".." that climbs further than "sub" went down, an absolute
    // path, and the link. All give 13 (EACCES), and no file may appear at the places they lead to.
    for (const std::string name : {"../escape", "sub/../../escape", "/tmp/semihost-absolute", "up/escape"}) {
        EXPECT_EQ(open(name, 4).result, kFailed) << name;
        EXPECT_EQ(error_number(), 13u) << name;
    }
    EXPECT_FALSE(present(directory / "escape"));
    EXPECT_FALSE(present("/tmp/semihost-absolute"));

    // A ".." is not refused as such. This name resolves to "files/inside", which is still within
    // the directory.
    EXPECT_EQ(open("sub/../inside", 4).result, 3u); // stays below the directory
    EXPECT_TRUE(present(directory / "files" / "inside"));

    // Removal follows the same rule as opening. The file exists and could be deleted, so its
    // survival below shows that the name was refused before the host was asked.
    write_bytes(kData, std::string("../secret") + '\0');
    EXPECT_EQ(request(0x0E, {kData, 9}).result, kFailed);
    EXPECT_EQ(error_number(), 13u);
    write_bytes(kData, std::string("up/secret") + '\0');
    EXPECT_EQ(request(0x0E, {kData, 9}).result, kFailed);
    EXPECT_EQ(error_number(), 13u);
    EXPECT_TRUE(present(directory / "secret"));

    write_bytes(kData, std::string("inside") + '\0');
    // The second name lies 0x100 bytes further on, so the two cannot overlap. A rename takes both
    // addresses with their lengths, and the new name is held to the directory just as the old one
    // is.
    write_bytes(kData + 0x100, std::string("../moved") + '\0');
    EXPECT_EQ(request(0x0F, {kData, 6, kData + 0x100, 8}).result, kFailed);
    EXPECT_EQ(error_number(), 13u);
    write_bytes(kData + 0x100, std::string("sub/moved") + '\0');
    EXPECT_EQ(request(0x0F, {kData, 6, kData + 0x100, 9}).result, 0u);
    EXPECT_TRUE(present(directory / "files" / "sub" / "moved"));
    EXPECT_EQ(request(0x0F, {kData, 6, kData + 0x100, 1025}).message, "Semi-hosting requests overly large filename");

    // A new name that cannot be read: the read's own error.
    constexpr std::uint32_t kNowhere = 0x60000000;
    char expected[256] = {};
    unsigned char bytes[4] = {};
    testing::internal::CaptureStderr();
    // Reads the unmapped address directly to learn the exact error text, which the rename must
    // then pass on unchanged. Stderr is captured around both reads to keep the expected failures
    // out of the test output.
    const char *read_error = cpu->MemReadN(kNowhere, 4, 1, bytes);
    ASSERT_NE(read_error, nullptr);
    // The text is copied so that the comparison does not depend on the returned pointer still
    // showing the same message after the second failing read.
    std::snprintf(expected, sizeof expected, "%s", read_error);
    // The old name is valid and its file exists, so only the new name can make the request fail.
    write_bytes(kData, std::string("sub/moved") + '\0');
    const Outcome unreadable = request(0x0F, {kData, 9, kNowhere, 4});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(unreadable.action, kShError);
    EXPECT_EQ(unreadable.message, expected);
    EXPECT_TRUE(present(directory / "files" / "sub" / "moved")) << "nothing renamed";
}

TEST_F(SemihostTest, TemporaryNamesAreFreshFilesInTheDirectory)
{
    Outcome o = request(0x0D, {kBuffer, 7, 64});
    ASSERT_EQ(o.result, 0u);
    // The name ends at its NUL, and c_str() cuts off whatever follows it in the 64 bytes read
    // back.
    const std::string name = read_bytes(kBuffer, 64).c_str();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_TRUE(present(directory / "files" / name));
    // The same identifier, 7, is passed again and must still give a different name, since the
    // first file now exists.
    o = request(0x0D, {kBuffer, 7, 64});
    EXPECT_NE(std::string(read_bytes(kBuffer, 64).c_str()), name);

    write_bytes(kBuffer + 0x100, "unchanged");
    // Four bytes cannot hold the name. The request fails with 27, and the marker text shows that
    // not even a part of the name was stored.
    o = request(0x0D, {kBuffer + 0x100, 7, 4});
    EXPECT_EQ(o.result, kFailed);
    EXPECT_EQ(error_number(), 27u);
    EXPECT_EQ(read_bytes(kBuffer + 0x100, 9), "unchanged");
}

TEST_F(SemihostTest, ConsoleReadsAndTheInterruptByte)
{
    handler.reads.push_back({"line\n"});
    // The prompt has no newline and stays in the buffer. The read must flush it first, or the user
    // would be asked for input without seeing the prompt.
    EXPECT_EQ(write(1, "prompt: ").result, 0u);
    Outcome o = request(0x06, {0, kBuffer, 16});
    // Of 16 bytes asked for, 5 arrive, so 11 are reported as not read.
    EXPECT_EQ(o.result, 11u);
    EXPECT_EQ(read_bytes(kBuffer, 5), "line\n");
    ASSERT_EQ(handler.writes.size(), 1u) << "the prompt is flushed before the read";
    EXPECT_EQ(handler.read_fds.back(), 0);

    handler.reads.push_back({"q"});
    EXPECT_EQ(request(0x07).result, static_cast<std::uint32_t>('q'));
    // The single-character read has its own failure value, 255 and not -1; the cause is again left
    // for the error request.
    EXPECT_EQ(request(0x07).result, 255u); // nothing left: the back end's error
    EXPECT_EQ(error_number(), 28u);

    // Byte 3 is what Ctrl-C sends. It turns the read into a stop, is handed over as the message,
    // and sets a flag on the processor that outlasts this request.
    handler.reads.push_back({"\x03", 4});
    o = request(0x06, {0, kBuffer, 16});
    EXPECT_EQ(o.action, kShStop);
    EXPECT_EQ(o.message, "\x03");
    EXPECT_TRUE(cpu->semihosting_stop_request);
    // Until the target runs again every request stops it; a restart clears that.
    handler.reads.push_back({"x"});
    // A character is waiting, yet the stop flag takes precedence over serving the request.
    EXPECT_EQ(request(0x07).action, kShStop);
    // The explicit length 4 is needed because the first byte is zero; without it the string would
    // be empty and no program would be written.
    write_bytes(kRam + 0x3000, std::string("\x00\xbe\xfe\xe7", 4)); // BKPT #0; b .
    ASSERT_EQ(cpu->PrcStartExecution(false, false, kRam + 0x3000, false), nullptr);
    EXPECT_FALSE(cpu->semihosting_stop_request);
    EXPECT_EQ(request(0x11).action, kShContinue);
}

TEST_F(SemihostTest, ClockTimeErrnoAndCommandLine)
{
    const std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr));
    const std::uint32_t t = request(0x11).result;
    EXPECT_GE(t, now);
    EXPECT_LE(t, now + 2);
    const std::uint32_t c1 = request(0x10).result;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The clock counts hundredths of a second. 30 ms is three ticks, and one is allowed for where
    // the two readings fall within a tick.
    EXPECT_GE(request(0x10).result, c1 + 2);

    handler.command_line = "prog --flag";
    Outcome o = request(0x15, {kBuffer, 64});
    EXPECT_EQ(o.result, 0u);
    // Eleven characters plus the NUL make 12 bytes.
    EXPECT_EQ(read_bytes(kBuffer, 12), std::string("prog --flag") + '\0');
    // The marks show how far the next request writes. With room for 4 bytes it stores "prog"
    // without a NUL, still answers 0, and leaves the fifth and sixth bytes alone.
    write_bytes(kBuffer, "########");
    EXPECT_EQ(request(0x15, {kBuffer, 4}).result, 0u);
    EXPECT_EQ(read_bytes(kBuffer, 6), "prog##");

    handler.prompt_for_command_line = true; // the base back end cancels
    o = request(0x15, {kBuffer, 64});
    EXPECT_EQ(o.action, kShError);
    EXPECT_EQ(o.message, "Semi-hosting cancelled getting command line.");

    EXPECT_EQ(request(0x12, {kData, 0}).result, kFailed); // never a host command
    EXPECT_EQ(request(0x18).action, kShExit);
}

TEST_F(SemihostTest, MailboxStreamsOpenOnceAndCloseOnce)
{
    // The answer is an error number itself, not -1: 0 when the stream opens, 16 when that mailbox
    // already has one, and 2 when it is closed a second time.
    EXPECT_EQ(request(0x200, {0x20003000}).result, 0u);
    EXPECT_EQ(request(0x200, {0x20003000}).result, 16u);
    EXPECT_EQ(request(0x201, {0x20003010}).result, 0u);
    EXPECT_EQ(request(0x202, {0x20003000}).result, 0u);
    EXPECT_EQ(request(0x202, {0x20003000}).result, 2u);
    char message[64];
    std::uint32_t result = 0;
    write_words(kBlock, {0x20003020});
    // Without a stream list there is nowhere to keep the stream. The target is told so with 40 and
    // keeps running.
    EXPECT_EQ(semihoster().PSHHandleOp(nullptr, cpu.get(), 0x200, kBlock, message, sizeof message, &result),
              kShContinue);
    EXPECT_EQ(result, 40u);
    // The stream at 0x20003010 is still open here, so the empty list shows that the reset closes
    // streams the target left behind.
    semihoster().SHResetTarget();
    EXPECT_TRUE(streams()->empty());
}

TEST_F(SemihostTest, MailboxRequestIsServedByTheWorkMonitor)
{
    constexpr std::uint32_t kBox = 0x20003000;
    ASSERT_EQ(request(0x200, {kBox}).result, 0u);
    // Each mailbox stream has a Semihoster of its own, separate from the processor's but sharing
    // its back end.
    Semihoster *own = streams()->Find(kBox);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, &semihoster());
    EXPECT_EQ(own->handler(), &handler) << "the stream writes to the same back end";

    // The target posts a console write: parameter address first, then the operation.
    handler.direct_console = true;
    write_bytes(kData, "boxed\n");
    write_words(kBlock + 0x40, {1, kData, 6});
    // The mailbox is three words: operation, parameter address, result. The third starts with a
    // recognizable value, so finding 0 there later proves that the answer was written; the
    // operation word is cleared to show that the request is done.
    write_words(kBox, {0x05, kBlock + 0x40, 0x12345678});
    bool handled = false;
    ASSERT_EQ(cpu->work_monitor().Poll(cpu.get(), &handled), nullptr);
    EXPECT_TRUE(handled);
    ASSERT_EQ(handler.writes.size(), 1u);
    EXPECT_EQ(handler.writes[0].text, "boxed\n");
    std::uint32_t words[3] = {};
    ASSERT_EQ(cpu->MemReadN(kBox, 3, 4, reinterpret_cast<unsigned char *>(words)), nullptr);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[2], 0u);

    // An invalid request answers 255; a stream closing itself is safe.
    write_words(kBox, {0x16, kBlock, 0});
    ASSERT_EQ(cpu->work_monitor().Poll(cpu.get(), &handled), nullptr);
    ASSERT_EQ(cpu->MemReadN(kBox, 3, 4, reinterpret_cast<unsigned char *>(words)), nullptr);
    EXPECT_EQ(words[2], 255u);
    // The stream is asked to close itself while Poll is serving it, so its object goes away in the
    // middle of its own request. Poll must not depend on the stream after that.
    write_words(kBlock, {kBox});
    write_words(kBox, {0x202, kBlock, 0});
    ASSERT_EQ(cpu->work_monitor().Poll(cpu.get(), &handled), nullptr);
    EXPECT_TRUE(streams()->empty());
}

TEST_F(SemihostTest, BreakpointRequestTakesRegistersAndAnswersInR0)
{
    std::uint32_t regs[2] = {0x11, 0}; // SYS_TIME
    ASSERT_EQ(cpu->PrcWriteRegs(0, 0, 1, regs, true), nullptr);
    char message[64] = {};
    EXPECT_EQ(semihoster().PSHHandle(streams(), message, sizeof message), kShContinue);
    std::uint32_t r0 = 0;
    ASSERT_EQ(cpu->PrcReadRegs(0, 0, 0, &r0, true), nullptr);
    // R0 held 0x11 on entry, so a value near the current time can only be the answer. The two
    // seconds allow for the clock moving on between the calls.
    EXPECT_GE(r0, static_cast<std::uint32_t>(std::time(nullptr)) - 2);

    regs[0] = 0x16;
    ASSERT_EQ(cpu->PrcWriteRegs(0, 0, 1, regs, true), nullptr);
    EXPECT_EQ(semihoster().SeamHandle(message, sizeof message), kShError);
    EXPECT_STREQ(message, "Invalid semi-hosting request number: 22");
}

TEST_F(SemihostTest, RegisteringAnotherBackEndClosesTheHandles)
{
    ASSERT_EQ(open("kept.txt", 4).result, 3u);
    // With no newline this text stays in the buffer, so the change of back end has to deal with
    // it.
    EXPECT_EQ(write(1, "pending").result, 0u);
    RecordingHandler other;
    ASSERT_EQ(semihoster().SHRegister(&other), nullptr);
    ASSERT_EQ(handler.writes.size(), 1u) << "buffered text is flushed to the old back end";
    // The file handle is gone, but the three console handles are there again for the new back end.
    // A later close of handle 3 therefore fails.
    EXPECT_EQ(semihoster().handles_in_use(), 3);
    EXPECT_EQ(request(0x02, {3}).result, kFailed);
    ASSERT_EQ(semihoster().SHRegister(&handler), nullptr);
}

// Two processors side by side, each built with its own semihoster: a mailbox
// at the same address is a separate stream on each, a request is served by the
// processor whose target posted it and written to that processor's back end,
// and resetting or destroying one leaves the other serving.
TEST_F(SemihostTest, TwoProcessorsServeTheirOwnRequests)
{
    constexpr std::uint32_t kBox = 0x20003000;
    TargetSim::Target other_target;
    Gdb_remote other_remote;
    RecordingHandler other_handler; // outlives the processor whose back end it is
    std::unique_ptr<Processor_plain> other = halted_processor(other_target, other_remote);
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(other->semihoster(), cpu->semihoster());
    ASSERT_EQ(semihoster_of(*other).SHRegister(&other_handler), nullptr);
    ASSERT_EQ(semihoster_of(*other).SHEnable(true), nullptr);
    handler.direct_console = true;
    other_handler.direct_console = true;

    // Each target opens a stream on its own mailbox at kBox.
    ASSERT_EQ(request(0x200, {kBox}).result, 0u);
    write_words_to(*other, kBlock, {kBox});
    std::uint32_t result = kFailed;
    char message[64] = {};
    ASSERT_EQ(semihoster_of(*other).PSHHandleOp(&semihoster_of(*other).streams(), other.get(), 0x200, kBlock, message,
                                                sizeof message, &result),
              kShContinue);
    EXPECT_EQ(result, 0u) << "the first processor's stream is not listed here";

    // Each posts a console write through its mailbox.
    const auto post = [&](Processor_plain &on, const std::string &text) {
        // The text and its arguments are written before the mailbox, so they are complete by the
        // time the operation word makes the request visible to a poll.
        write_bytes_to(on, kData, text);
        write_words_to(on, kBlock + 0x40, {1, kData, static_cast<std::uint32_t>(text.size())});
        write_words_to(on, kBox, {0x05, kBlock + 0x40, 0});
    };
    post(*cpu, "first\n");
    post(*other, "second\n");
    bool handled = false;
    ASSERT_EQ(cpu->work_monitor().Poll(cpu.get(), &handled), nullptr);
    EXPECT_TRUE(handled);
    ASSERT_EQ(handler.writes.size(), 1u);
    EXPECT_EQ(handler.writes[0].text, "first\n");
    EXPECT_TRUE(other_handler.writes.empty());
    std::uint32_t pending = 0;
    // The operation word is cleared when a request is served. Finding 0x05 still there shows that
    // polling the first processor did not touch the second one's mailbox at the same address.
    ASSERT_EQ(other->MemRead1Word(kBox, &pending, true, nullptr), nullptr);
    EXPECT_EQ(pending, 0x05u) << "the other processor's request waits for its own poll";
    // Cleared because the first poll left it true, which would hide a second poll that served
    // nothing.
    handled = false;
    ASSERT_EQ(other->work_monitor().Poll(other.get(), &handled), nullptr);
    EXPECT_TRUE(handled);
    ASSERT_EQ(other_handler.writes.size(), 1u);
    EXPECT_EQ(other_handler.writes[0].text, "second\n");
    EXPECT_EQ(handler.writes.size(), 1u);

    // A target reset of the first forgets only its streams; once it is gone
    // the other still serves.
    ASSERT_EQ(semihoster().SHResetTarget(), nullptr);
    EXPECT_TRUE(streams()->empty());
    EXPECT_NE(semihoster_of(*other).streams().Find(kBox), nullptr);
    // Destroys the first processor. From here cpu is null, so the rest of the test goes through
    // the other processor alone.
    cpu.reset();
    post(*other, "still\n");
    ASSERT_EQ(other->work_monitor().Poll(other.get(), &handled), nullptr);
    ASSERT_EQ(other_handler.writes.size(), 2u);
    EXPECT_EQ(other_handler.writes[1].text, "still\n");
}
