// GDB's flash download: vFlashErase, vFlashWrite and vFlashDone collect the
// image in a buffer and hand it to the flash loader block by block; the
// restart after the download.
#include "gdbserver/session/gdb/gdb_error_texts.h"
#include "gdbserver/session/gdb/gdb_flash_seam.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/target/flash/prog_mem_cache.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The out-of-memory text goes only into the error reply. The other three pass through
// flashRefused, which also prints them on the standard error stream.
constexpr const char *kNoMemory = "Et:89: Unable to allocate memory for download.";
constexpr const char *kOutsideFlash = "Et:90: Download into location outside Flash.";
constexpr const char *kInvalidLocation = "Et:91: Download into invalid Flash location.";
constexpr const char *kAttachNoWrite = "Et:83: '-attach' (hot attach) is incompatible with flash operation.";
constexpr unsigned kBufferQuantum = 4096;
constexpr unsigned kStopTextSize = 259;

uint64_t roundUp(uint64_t n)
{
    // Rounds up to a multiple of 4096: 5000 gives 8192, while 4096 and 0 stay as they are.
    return (n + kBufferQuantum - 1) / kBufferQuantum * kBufferQuantum;
}

} // namespace

uint64_t Gdb_sp_rem::flashBytesReceived = 0;

// Microseconds of the steady clock, so a change of the wall clock cannot distort a measured
// interval. flashDone divides by 1e6 on that basis.
uint64_t Gdb_sp_rem::flashClockTicks()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Until a target is registered, or after a null one is, MsgFlash_v answers as not served and
// MsgFlashLoader returns an error.
void Gdb_sp_rem::MsgRegisterFlashTarget(GdbFlashTarget *target)
{
    flashTarget = target;
}

// Makes room for at least the wanted number of bytes and keeps the pending ones. On failure the
// capacity becomes 0 while the old buffer stays, so the next write with data has to try the
// allocation again.
bool Gdb_sp_rem::growFlashBuffer(uint64_t wanted)
{
    if (wanted <= flash.capacity)
        return true;
    // Capacity is held in 32 bits, so a larger request is refused before the narrowing cast below.
    if (wanted > 0xFFFFFFFFull) {
        flash.capacity = 0;
        return false;
    }
    auto *bigger = new (std::nothrow) unsigned char[static_cast<std::size_t>(wanted)];
    if (bigger == nullptr) {
        flash.capacity = 0;
        return false;
    }
    // The pending bytes must be copied first, because the reset below frees the old buffer.
    if (flash.pending != 0)
        std::memcpy(bigger, flash.buffer.get(), flash.pending);
    flash.buffer.reset(bigger);
    flash.capacity = static_cast<uint32_t>(wanted);
    return true;
}

bool Gdb_sp_rem::flashRefused(const char *error)
{
    // GDB shows only that the load failed: the reason goes to the standard
    // error stream, which GDB shows when it runs the stub over a pipe.
    printErr("Et: Flash download failed - %s\n", error);
    return MsgFormatMsgPart(CP_ERROR, 0, error), false;
}

bool Gdb_sp_rem::MsgFlash_v(char letter, unsigned addr, uint64_t value, unsigned count, void *data)
{
    if (flashTarget == nullptr)
        return MsgNotServed();
    if (letter == 'E')
        return flashErase(value);
    if (letter == 'W')
        return flashWrite(addr, static_cast<const unsigned char *>(data), count);
    return flashDone();
}

// Touches no flash: it readies the buffer and drops what was collected before. Only the first
// erase sizes the buffer from its length; later ones reuse it, and flashWrite enlarges it when
// needed.
bool Gdb_sp_rem::flashErase(uint64_t length)
{
    if (!flash.buffer && length != 0 && !growFlashBuffer(roundUp(length)))
        return MsgFormatMsgPart(CP_ERROR, 0, kNoMemory), false;
    flash.pending = 0;
    // The highest address means that no block has begun; the first write then lowers it to its own
    // address.
    flash.start = 0xFFFFFFFFu;
    flash.staged = nullptr;
    // GDB erases every block of a download before it writes any.
    flash.log.Clear();
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

bool Gdb_sp_rem::flashWrite(uint32_t address, const unsigned char *data, unsigned length)
{
    ProgMem_cache &areas = flashTarget->flashAreas();
    // The whole packet must lie in one flash area, not only its start.
    Flash_program *driver = areas.PMC_Find(address, length);
    if (driver == nullptr)
        return flashRefused(kOutsideFlash);
    uint32_t sectorSize = 0;
    if (!driver->FlashSectorOf(address, &sectorSize, nullptr, nullptr, nullptr, nullptr))
        return flashRefused(kInvalidLocation);
    // The lowest address of the download is later passed to startLoadedImage, both here in
    // flashDone and in ResetRun.
    if (address < load.lowestWritten)
        load.lowestWritten = address;
    flash.following = address;

    // The bytes between the pending block and this one: a short gap is filled
    // with the erased value, so that both stay one block.
    const bool pending = flash.pending != 0 && flash.start != 0xFFFFFFFFu;
    uint64_t gap = 0;
    if (pending) {
        const uint64_t end = uint64_t{flash.start} + flash.pending;
        // An address below the end of the block, whether overlapping or out of order, gets the
        // largest gap, so it can be neither appended nor filled. With a block at 0x1000 of 0x10
        // bytes, 0x1010 is appended, 0x1012 is filled with two bytes, and 0x1013 or 0x1008 starts
        // a new block.
        gap = address >= end ? address - end : ~uint64_t{0};
    }
    const bool fill = pending && (gap == 1 || gap == 2);
    // Summed in 64 bits so that it cannot wrap before growFlashBuffer checks the limit.
    const uint64_t needed = uint64_t{flash.pending} + length + (fill ? gap : 0);
    if (needed > flash.capacity) {
        // Grows by at least one sector, which spares a reallocation on every small packet. With
        // capacity 8192, sector size 2048 and 8200 bytes needed, 10240 is rounded up to 12288.
        const uint64_t grown = uint64_t{flash.capacity} + sectorSize;
        if (!growFlashBuffer(roundUp(needed > grown ? needed : grown)))
            return MsgFormatMsgPart(CP_ERROR, 0, kNoMemory), false;
    }
    if (fill) {
        FlashDriverParams params;
        // If the driver cannot give its parameters, 0xFF serves as the erased value.
        const unsigned char erased = driver->FlashParameters(&params) == nullptr ? params.erased_value : 0xFF;
        std::memset(flash.buffer.get() + flash.pending, erased, static_cast<std::size_t>(gap));
        flash.pending += static_cast<uint32_t>(gap);
    } else if (pending && gap != 0) {
        if (!flashTarget->attachMode()) {
            if (const char *error = MsgFlashLoader(true))
                return flashRefused(error);
            flash.start = 0xFFFFFFFFu;
        }
        // In attach mode flash is never written: the data is only collected.
    }
    if (length != 0)
        std::memcpy(flash.buffer.get() + flash.pending, data, length);
    flash.pending += length;
    flashBytesReceived += length;
    if (address < flash.start)
        flash.start = address;
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

// Writes the last block, logs the summary, then starts the loaded image. With nothing pending it
// answers OK at once and leaves the target alone.
bool Gdb_sp_rem::flashDone()
{
    if (flash.pending == 0)
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    flash.following = flash.start + flash.pending;
    if (flashTarget->attachMode()) {
        // Nothing was written: saying OK would report a download that did not happen.
        load.kind = 1;
        flash.pending = 0;
        return flashRefused(kAttachNoWrite);
    }
    const char *error = MsgFlashLoader(true);
    // Cleared before the error check: after a failed write, a following R still runs ResetRun.
    // Once the restart below has been tried, the flag is set and R skips it.
    execution.resetDone = false;
    if (error != nullptr)
        return flashRefused(error);

    // For example, 51200 bytes in 2000000 ticks are 2 seconds and 25 KB/sec. Zero ticks give a
    // rate of 0 instead of a division by zero.
    const double seconds = static_cast<double>(flash.ticks) / 1e6;
    const double rate = seconds > 0 ? static_cast<double>(flashBytesReceived) / seconds / 1024.0 : 0.0;
    logAt(logging.target, "Nt: Flash Program Summary: %d bytes in %2.2f seconds (%2.2f KB/sec)\n",
          static_cast<int>(flashBytesReceived), seconds, rate);

    char text[kStopTextSize] = {};
    error = flashTarget->startLoadedImage(true, true, load.lowestWritten, text);
    if (error != nullptr)
        printErr("Nc: flash - system reset failed - %s\n", error);
    else if (text[0] != '\0')
        logAt(logging.target, "Nt: %s\n", text);
    if (error == nullptr) {
        load.kind = 1;
        uint32_t sp = 0, pc = 0, xpsr = 0;
        if (const char *readError = flashTarget->readSpPcPsr(&sp, &pc, &xpsr)) {
            printErr("Nc: following reset read of core registers failed - %s\n", readError);
            error = readError;
        }
        load.entryPoint = pc;
        load.firstPcWrite = true;
        if (!flashTarget->attachMode()) {
            flashTarget->disableScheduler();
            rtosDropScheduler();
        }
    }
    execution.resetDone = true;
    if (error != nullptr)
        return MsgFormatMsgPart(CP_ERROR, 0, error), false;
    if (flashTarget->hasCycleCounter()) {
        if (const char *counterError = flashTarget->startCycleCounter())
            return MsgFormatMsgPart(CP_ERROR, 0, counterError), false;
    }
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

// Writes the pending block piece by piece and returns null or the first error. The pending count
// is cleared either way, so a failed block is not retried from the buffer.
const char *Gdb_sp_rem::MsgFlashLoader(bool massEraseAllowed)
{
    if (flashTarget == nullptr)
        return "Ef(11). No flash configured.";
    const uint32_t blockStart = flash.start;
    const uint32_t blockLength = flash.pending;
    // A staged image, when set, takes the place of the collected buffer for this one call.
    const unsigned char *blockData = flash.staged != nullptr ? flash.staged : flash.buffer.get();
    bool mass = massEraseAllowed && (blockStart == 0 ? flashOptions.massAt0 : flashOptions.massNot0);

    // One block gets at most one mass erase, and only before any of its
    // pieces was written or kept: a later one would wipe them.
    FlashBlockState block;
    block.massAllowed = mass;
    const char *error = nullptr;
    uint32_t address = blockStart;
    uint32_t done = 0;
    while (done < blockLength) {
        // Looked up again for every piece, since the driver and its buffer limit depend on the
        // address reached.
        Flash_program *driver = flashTarget->flashAreas().PMC_Find(address, 0);
        if (driver == nullptr) {
            error = "Ef(11). No flash configured.";
            break;
        }
        uint32_t piece = blockLength - done;
        // A limit of 0 means no splitting. With a limit of 4096, a block of 10000 bytes goes out
        // as 4096, 4096 and 1808.
        const uint32_t limit = driver->programming_buffer_limit;
        if (limit != 0 && piece > limit)
            piece = limit;
        error = writeFlashPiece(driver, address, piece, blockData + done, block, blockLength);
        if (error != nullptr)
            break;
        address += piece;
        done += piece;
    }
    flash.pending = 0;
    flash.staged = nullptr;
    if (error != nullptr)
        return error;
    logAt(logging.target, "Nt: Flash Write Done\n");
    if (blockStart != 0 && flashOptions.check0) {
        static constexpr const char *kVectorTexts[] = {
            nullptr,
            "Wt:40: Cannot read vector entries to validate after load\n",
            "Wt:41: Vectors still have erased values\n",
            "Wt:42: Invalid Reset vector - not a proper pointer\n",
            "Wt:43: Invalid Reset vector - out of range\n",
            "Wt:44: Invalid stack vector - not in RAM space\n",
            "Wt:45: Not a valid reset vector instruction\n",
        };
        const int result = checkVectorTable(blockStart);
        // The result indexes the table, whose entry 0 is null; 0 and values outside the table log
        // nothing. A finding is only a warning and does not fail the download.
        if (result > 0 && result < 7)
            logAt(logging.target, "%s", kVectorTexts[result]);
    }
    return nullptr;
}
