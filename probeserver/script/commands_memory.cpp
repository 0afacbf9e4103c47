// PEEK, POKE, MEMDUMP, MEMLOAD, MEMSAVE and DEBUGMAILBOXREQ.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "probeserver/common/probe_status.h"
#include "probeserver/script/probe_commands.h"

namespace quiver::script {
namespace {

// MEMDUMP loops over blocks of this size, while MEMLOAD and MEMSAVE clamp their whole transfer to
// one block. A length of 40000 is dumped as 32768 and then 7232 bytes, but loaded or saved as
// 32768.
constexpr std::uint32_t kChunkBytes = 32768;
// Divides kChunkBytes evenly, so a short line can appear only at the very end of a dump and not at
// a chunk border.
constexpr std::uint32_t kBytesPerLine = 16;

// The 32-bit commands rely on the default branch, as would an unlisted token, so a new access
// width needs its own case here.
unsigned bits_of(Token command)
{
    switch (command) {
    case Token::Peek8:
    case Token::Poke8:
        return 8;
    case Token::Peek16:
    case Token::Poke16:
        return 16;
    default:
        return 32;
    }
}

// Reads up to `bytes.size()` bytes of a regular file; the count read, or -1
// when `fd` is not one (a device or pipe may never end or never answer).
// Closes `fd`.
long read_regular_file(int fd, std::vector<std::uint8_t> &bytes)
{
    // A negative descriptor is accepted so that callers can pass the result of an open directly;
    // there is nothing to close in that case.
    if (fd < 0)
        return -1;
    struct stat status {
    };
    // Stays -1 unless the descriptor proves to be a regular file, which separates a refused file
    // from an empty one, whose count is 0.
    long got = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            // A signal that interrupts the read before data arrives is no failure, so the same
            // read is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            // End of file and a read error both stop the loop, and the count gathered so far is
            // the result.
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        got = static_cast<long>(done);
    }
    ::close(fd);
    return got;
}

// Writes all of `bytes` and closes `fd`; false on any failure.
bool write_whole_file(int fd, const std::vector<std::uint8_t> &bytes)
{
    // write may accept fewer bytes than offered, so the loop continues from the first byte not yet
    // taken.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // The close runs before the result is computed, so the descriptor is released after a short
    // write too. Its result counts because some file systems report a delayed write error only on
    // close.
    const bool closed = ::close(fd) == 0;
    return done == bytes.size() && closed;
}

} // namespace

void ScriptProbeCommands::peek(ScriptInterpreter &in, Token command)
{
    std::uint32_t probe = 0;
    std::uint32_t core = 0;
    if (!read_pc(in, probe, core))
        return;
    std::uint32_t address = in.eval_expression();
    const char *usage = command == Token::Peek32 ? "Usage: PEEK32 {[THIS] | [<ProbeIndex> <CoreIndex>]} <WordAddress>\n"
                        : command == Token::Peek16
                            ? "Usage: PEEK16 {[THIS] | [<ProbeIndex> <CoreIndex>]} <HalfWordAddress>\n"
                            : "Usage: PEEK8 {[THIS] | [<ProbeIndex> <CoreIndex>]} <ByteAddress>\n";
    if (in.report_pending(usage))
        return;
    const unsigned bits = bits_of(command);
    // Word reads are rounded down to a multiple of four: 0x20000003 reads 0x20000000. The narrower
    // widths pass their address on unchanged.
    if (bits == 32)
        address &= ~3u;
    std::uint32_t value = 0;
    if (!succeeded(in, api_.read(probe, core, address, value, bits)))
        return;
    // Stored before the decision to print, so an expression that uses PEEK gets the value even
    // when nothing is shown.
    in.set_last_value(value);
    // Precision 2 is a minimum and not a cut: a 16-bit 0x1234 prints as 1234, and 0x0012 prints as
    // 12.
    if (idle(in) && !in.print_flag())
        in.print(bits == 32 ? "%8.8X\n" : "%2.2X\n", value);
}

void ScriptProbeCommands::poke(ScriptInterpreter &in, Token command)
{
    std::uint32_t probe = 0;
    std::uint32_t core = 0;
    if (!read_pc(in, probe, core))
        return;
    const std::uint32_t address = in.eval_expression();
    // The address has to be evaluated before the data, since both are taken from the same token
    // stream in the order the user typed them.
    const std::uint32_t data = in.eval_expression();
    const char *usage = command == Token::Poke32 ? "Usage: POKE32 <ProbeIndex> <CoreIndex> <WordAddress> <32b Data>\n"
                        : command == Token::Poke16
                            ? "Usage: POKE16 <ProbeIndex> <CoreIndex> <HalfWordAddress> <16b Data>\n"
                            : "Usage: POKE8 <ProbeIndex> <CoreIndex> <ByteAddress> <8b Data>\n";
    if (in.report_pending(usage))
        return;
    if (!succeeded(in, api_.write(probe, core, address, data, bits_of(command))))
        return;
    // A successful write leaves 0 as the last value; the failure paths return earlier and do not
    // touch it here.
    in.set_last_value(0);
}

void ScriptProbeCommands::mem_dump(ScriptInterpreter &in)
{
    std::uint32_t probe = 0;
    std::uint32_t core = 0;
    if (!read_pc(in, probe, core))
        return;
    std::uint32_t address = in.eval_expression();
    // The length is read as signed, so 0 and values from 0x80000000 upwards fall under the test
    // below and dump nothing.
    const auto length = static_cast<std::int32_t>(in.eval_expression());
    if (in.report_pending("Usage: MEMDUMP {[THIS] | [<ProbeIndex> <CoreIndex>]} <Byte Address> <Length>\n"))
        return;
    if (length < 1)
        return;
    std::vector<std::uint8_t> chunk;
    auto remaining = static_cast<std::uint32_t>(length);
    while (remaining > 0) {
        const std::uint32_t count = std::min(remaining, kChunkBytes);
        // The vector's size is the only length that readMemoryBlock receives, so it must be set to
        // the count of this pass, which is smaller for the last chunk.
        chunk.assign(count, 0);
        // A failure in a later chunk ends the dump, but the lines of the earlier chunks are
        // already printed.
        if (!succeeded(in, api_.readMemoryBlock(probe, core, address, chunk)))
            return;
        for (std::uint32_t line = 0; line < count; line += kBytesPerLine) {
            std::string text;
            // Large enough for the longest piece: eight address digits, a colon, two spaces and
            // the terminator make 12 characters.
            char cell[16];
            std::snprintf(cell, sizeof cell, "%8.8X:  ", address + line);
            text += cell;
            // The inner minimum ends the last line early: a length of 20 gives one line of 16
            // bytes and one of 4.
            for (std::uint32_t i = line; i < std::min(count, line + kBytesPerLine); ++i) {
                std::snprintf(cell, sizeof cell, "%2.2X  ", chunk[i]);
                text += cell;
            }
            in.print("%s\n", text.c_str());
        }
        address += count;
        remaining -= count;
    }
}

void ScriptProbeCommands::mem_load(ScriptInterpreter &in)
{
    std::uint32_t probe = 0;
    std::uint32_t core = 0;
    if (!read_pc(in, probe, core))
        return;
    Tokenizer &tokens = in.tokens();
    std::string file_name;
    // The file name is taken from the current token and not evaluated as an expression. If it is
    // missing, an error is set only when none is pending, so the first mistake is the one
    // reported; parsing then runs on to the shared check.
    if (tokens.current() == Token::String) {
        file_name = tokens.string_value();
        tokens.next_token();
    } else if (in.pending_error() == 0) {
        in.set_pending_error(kCliExpectedString);
    }
    const std::uint32_t address = in.eval_expression();
    const std::uint32_t limit = in.eval_expression();
    if (in.report_pending(
            "Usage: MEMLOAD {[THIS] | [<ProbeIndex> <CoreIndex>]} <FileName> <Byte  Address> <Length Limit>\n")) {
        return;
    }
    in.print("Filename = %s\n", file_name.c_str());
    const std::uint32_t count = std::min(limit, kChunkBytes);
    std::vector<std::uint8_t> bytes(count, 0); // zeros stand in for what the file lacks
    // O_NONBLOCK keeps the open from hanging on a pipe with no writer, before read_regular_file
    // gets the chance to refuse it. That helper also takes over the descriptor and closes it.
    const long got = read_regular_file(in.open_named_file(file_name, O_RDONLY | O_NONBLOCK), bytes);
    if (got < 0) {
        in.print("Error: Could not open file for reading\n");
        in.set_last_error(kCliBadMemLoadFile);
        return;
    }
    // This count can be smaller than what is written next, since the whole buffer goes to the
    // target: a 10-byte file with a limit of 16 writes 16 bytes, the last six being zero.
    in.print("Bytes read = %d\n", static_cast<int>(got));
    (void)succeeded(in, api_.writeMemoryBlock(probe, core, address, bytes));
}

void ScriptProbeCommands::mem_save(ScriptInterpreter &in)
{
    std::uint32_t probe = 0;
    std::uint32_t core = 0;
    if (!read_pc(in, probe, core))
        return;
    Tokenizer &tokens = in.tokens();
    std::string file_name;
    if (tokens.current() == Token::String) {
        file_name = tokens.string_value();
        tokens.next_token();
    } else if (in.pending_error() == 0) {
        in.set_pending_error(kCliExpectedString);
    }
    const std::uint32_t address = in.eval_expression();
    const std::uint32_t length = in.eval_expression();
    if (in.report_pending(
            "Usage: MEMSAVE {[THIS] | [<ProbeIndex> <CoreIndex>] } <FileName> <Byte Address> <Length>\n")) {
        return;
    }
    in.print("Filename = %s\n", file_name.c_str());
    const std::uint32_t count = std::min(length, kChunkBytes);
    std::vector<std::uint8_t> bytes(count, 0);
    // Memory is collected in full before the file is opened. If a read fails, the method returns
    // with an existing file of that name still intact, which would be lost if the open with
    // O_TRUNC came first.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t value = 0;
        // Memory is read one byte per call with 8-bit accesses, so neither the start address nor
        // the length needs alignment.
        if (!succeeded(in, api_.read(probe, core, address + i, value, 8)))
            return;
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    const int fd = in.open_named_file(file_name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK);
    if (fd < 0) {
        in.print("Error: Could not open file for writing\n");
        in.set_last_error(kCliBadMemSaveFile);
        return;
    }
    // By now the open has emptied the file, so a failure here can leave it partly written. It
    // shares its error code with the failed open and differs in the message.
    if (!write_whole_file(fd, bytes)) {
        in.print("Error: Could not write memory to file\n");
        in.set_last_error(kCliBadMemSaveFile);
    }
}

void ScriptProbeCommands::debug_mailbox(ScriptInterpreter &in)
{
    std::uint32_t probe = 0;
    std::uint32_t ap = 0;
    // The second operand is used as an AP index, although the helper reads it as a core. Its
    // outcome is not tested here; parse errors are caught by report_pending after the request is
    // read.
    read_probe_core(in, probe, ap);
    const std::uint32_t request = in.eval_expression();
    if (in.report_pending("Usage: DEBUGMAILBOXREQ {[THIS] | [<ProbeIndex> <APIndex>]} <Request>\n"))
        return;
    if (!index_ok(in, probe))
        return;
    std::uint32_t answer = 0;
    if (!succeeded(in, api_.debugMailboxRequest(probe, ap, request, answer)))
        return;
    // An answer of 0 prints nothing, and the answer is not stored as the last value, so scripts
    // see it only as printed text.
    if (answer != 0)
        in.print("    DM-AP return: %04X\n", answer);
}

} // namespace quiver::script
