// Memory packets: m, M and X, through the page cache when it is on, or into
// the host buffer of a File-I/O request that waits for GDB.
#include "gdbserver/session/gdb/gdb_error_texts.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cstring>
#include <memory>

namespace {

constexpr unsigned MAX_READ = 16384;
constexpr uint32_t PSEUDO_ADDRESSES = 0xFFFFFFE0u; // EXC_RETURN values GDB may ask about
constexpr uint32_t TRACE_MEMORY = 0x4000;
constexpr const char *READ_TOO_LONG = "Et:97: Length exceeds maximum in memory read command.\n";
constexpr const char *PSEUDO_ADDRESS = "Et:96: Pseudo-address (0xFFFFFFxx) for EXC_RETURN is invalid (GDB error?)\n";
constexpr const char *DATA_ABORT = "Ee(24). Data abort on memory access.";
constexpr const char *BUS_FAULT_PREFIX = "Em(12)";

unsigned itemSize(uint32_t address, uint32_t length)
{
    if ((address | length) & 1)
        return 1;
    if ((address | length) & 2)
        return 2;
    return 4;
}

bool touchesPseudoAddresses(uint32_t address, uint32_t length)
{
    const uint32_t last = address + (length - 1);
    return address >= PSEUDO_ADDRESSES || last >= PSEUDO_ADDRESSES;
}

} // namespace

const char *Gdb_sp_rem::memoryFailure(const char *text)
{
    // A fault of the target's bus is the target's answer, not ours: logged
    // once here, and GDB gets E22.
    if (text == DATA_ABORT || std::strncmp(text, BUS_FAULT_PREFIX, std::strlen(BUS_FAULT_PREFIX)) == 0 ||
        std::strcmp(text, DATA_ABORT) == 0) {
        logAt(logging.parse, "Nt: %s\n", text);
        return gdb_errors::ALREADY_LOGGED;
    }
    return text;
}

bool Gdb_sp_rem::MsgMem_mM(char letter, unsigned addr, uint64_t value, unsigned count, void *data)
{
    const auto length = static_cast<uint32_t>(value);
    // While a File-I/O request waits for GDB, its host buffer stands in for target memory.
    if (fileio.pending && fileio.backEnd)
        return MsgFileioRedirect(letter, addr, value, count, data);
    const unsigned size = itemSize(addr, length);
    const unsigned items = length / size;
    const bool cached = pageCacheEnabled;

    if (letter == 'm') {
        if (length > MAX_READ)
            return MsgFormatMsgPart(CP_ERROR, 0, READ_TOO_LONG), true;
        if (length == 0)
            return true;
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[length]());
        if (!touchesPseudoAddresses(addr, length)) {
            const char *text = cached ? pageCache.read(addr, items, size, bytes.get())
                                      : chipSupp->readMemory(addr, items, size, bytes.get());
            if (text) {
                if (logging.traceMask & TRACE_MEMORY)
                    printErr("Nc: read%s %08X[%d] (%d*%d) failed - %s\n", cached ? " (via cache)" : "", addr,
                             static_cast<int>(length), static_cast<int>(items), static_cast<int>(size), text);
                return MsgFormatMsgPart(CP_ERROR, 0, memoryFailure(text)), true;
            }
        }
        return MsgFormatMsgPart(CP_HEXBYTES, length, reinterpret_cast<const char *>(bytes.get()));
    }
    return memoryWrite(addr, length, count, data);
}

bool Gdb_sp_rem::memoryWrite(uint32_t addr, uint32_t length, unsigned count, const void *data)
{
    if (chipSupp->attachMode())
        return true; // the running target is left alone
    if (count != length || (length > 0 && !data))
        return MsgFormatMsgPart(CP_ERROR, 0, gdb_errors::LENGTH_MISMATCH), false;
    const unsigned size = itemSize(addr, length);
    const unsigned items = length / size;
    const char *text = nullptr;
    if (length == 0)
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    if (touchesPseudoAddresses(addr, length)) {
        text = PSEUDO_ADDRESS;
    } else {
        // Target RAM is about to change under any resident flash driver.
        if (const char *unload = chipSupp->unloadFlashDrivers())
            logAt(logging.target, "Wt: flash drivers not unloaded - %s\n", unload);
        text = pageCacheEnabled ? pageCache.write(addr, items, size, data)
                                : chipSupp->writeMemory(addr, items, size, data);
    }
    if (text) {
        // GDB writes the blocks of a load that lie outside flash this way and
        // then shows only that the load failed: the reason goes to the
        // standard error stream, which GDB shows when it runs the stub over a pipe.
        if (logging.traceMask & TRACE_MEMORY)
            printErr("Nc: write %08X[%d] (%d*%d) failed - %s\n", addr, static_cast<int>(length),
                     static_cast<int>(items), static_cast<int>(size), text);
        else
            printErr("Et: Write of 0x%X bytes at 0x%08X failed - %s\n", length, addr, text);
        return MsgFormatMsgPart(CP_ERROR, 0, memoryFailure(text)), true;
    }
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

bool Gdb_sp_rem::MsgMem_X(char, unsigned addr, uint64_t value, unsigned count, void *data)
{
    // GDB writes variables with X too, so an X alone is no download: the load
    // kind is decided at the first PC write (which commits the writes as a
    // download), and the lowest address is taken over every X before it.
    if (!fileio.pending && load.kind == 0 && addr < load.xLowestWritten)
        load.xLowestWritten = addr;
    if (chipSupp->attachMode())
        return true;
    if (fileio.pending) {
        // GDB's empty X (the probe for binary writes) carries nothing to store.
        if (count == 0 || data == nullptr)
            return MsgFormatMsgPart(CP_OK, 0, nullptr);
        return MsgMem_mM('M', addr, value, count, data);
    }
    return memoryWrite(addr, static_cast<uint32_t>(value), count, data);
}
