#pragma once
// The state objects of the packet server, each with one concern: the reply
// being built and the last one sent, the thread GDB selected, the File-I/O
// request waiting for GDB, the logging switches, non-stop mode, the polls of
// a running target, the download's load state, execution as GDB sees it,
// RTOS awareness and the flash download's staging and options.

#include "gdbserver/session/gdb/gdb_notify_queue.h"
#include "gdbserver/session/rtos/irtos.h"
#include "gdbserver/target/flash/flash_program.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class Gdb_fileio;

// The reply being built (between "+$" and the checksum) and the last reply
// sent, kept until GDB acknowledges it so that a '-' can have it sent again.
struct GdbReplyState {
    std::unique_ptr<char[]> buffer;
    char *end = nullptr;
    bool ackOnly = false; // the running rule was acknowledged at once
    std::unique_ptr<char[]> last;
    unsigned lastLength = 0;
};

// The thread GDB selected ('H', 'T'), and the thread list of the last
// qfThreadInfo, sent in pieces.
struct GdbThreadSelection {
    uint64_t current = 0;
    std::string list;
    size_t listSent = 0;
};

// The File-I/O back end linked by the session, and whether one of its
// requests waits for GDB (m and M then address the request's buffer).
struct GdbFileioState {
    Gdb_fileio *backEnd = nullptr;
    bool pending = false;
};

// What the server logs: --debug levels (comms switches all off), the
// progress lines, the VYR_DEBUG_TRACE bits and the log stream.
struct GdbLogSettings {
    FILE *stream = nullptr; // null = standard error
    bool comms = true;
    bool target = false;
    bool parse = false;
    bool commands = false;
    bool progress = false;
    uint32_t traceMask = 0;
};

// Non-stop mode: on or off, switched back on once the process GDB killed
// in it has exited, and the notifications waiting for GDB.
struct GdbNonStopState {
    bool mode = false;
    bool backAfterExit = false;
    Gdb_notify_queue notifications;
};

// Polls of a running target.
struct GdbPollState {
    // Polls since one saw it halted, counted while a stop request is
    // pending; past the limit the target counts as lost.
    unsigned awaitingHalt = 0;
    // Consecutive polls that failed as a lost target does.
    unsigned lostTarget = 0;
    unsigned step = 0; // polls of a single step
    const char *lastError = nullptr;
};

// Load state for the first PC write after a download: kind 0 none, 1 flash
// by vFlash, 2 data by X; the lowest address written; the image's entry.
struct GdbLoadState {
    int kind = 0;
    uint32_t lowestWritten = 0xFFFFFFFF;
    uint32_t entryPoint = 0xFFFFFFFF;
    bool firstPcWrite = true;
    // Lowest address of the X writes before any download; the first PC
    // write makes them a download (load kind 2).
    uint32_t xLowestWritten = 0xFFFFFFFF;
};

// Execution as GDB sees it.
struct GdbExecutionState {
    bool stopOwed = false;        // GDB waits for a stop reply
    bool fakeStopEnabled = false; // monitor fakestop: ^C fakes a stop
    bool fakeStopActive = false;  // GDB believes the running target stopped
    bool resetDone = false;
    bool targetKilled = false;
    bool hasRunSinceConnect = false;
    // `?` has told GDB that the killed or lost target ended (X09, W00).
    bool endReported = false;
};

// RTOS awareness: the four RTOS objects (FreeRTOS, ThreadX, Zephyr, Kvr;
// null where a build has none), the kind in use, the scheduler as last
// seen, the symbol exchange with GDB and the --rtos choice.
struct GdbRtosState {
    static constexpr int OBJECTS = 4;
    std::unique_ptr<IRTOS> objects[OBJECTS];
    int kind = RTOS_NONE;
    bool schedulerActive = false;
    bool symbolLookupDone = false;
    bool awareness = true; // --rtos, on unless switched off
    bool given = false;    // --rtos was on the command line
    std::vector<_SymbolImportWrapper *> symbolLists;
    std::vector<int> symbolAsked; // names asked per list, counting from entry 1
};

// Options of `monitor flash_load_option`, read by the flash loader.
struct GdbFlashLoadOptions {
    bool massAt0 = true;
    bool massNot0 = false;
    bool check0 = false;
    bool check0Default = false;
};

// The flash download block being collected (vFlashWrite) or handed in by a
// command-line load, until the loader writes it.
struct GdbFlashStaging {
    bool forceMassErase = false;  // set by the command-line loads
    bool eraseFirst = true;       // false: program without erasing (partial loads)
    uint64_t ticks = 0;           // microseconds spent erasing and writing
    uint32_t start = 0xFFFFFFFFu; // 0xFFFFFFFF: no block yet
    uint32_t pending = 0;         // bytes in the block
    uint32_t following = 0;       // where what follows the block starts
    std::unique_ptr<unsigned char[]> buffer;
    uint32_t capacity = 0;                 // of the buffer
    const unsigned char *staged = nullptr; // a block handed in by a command-line load
    // The sectors this download completed, named when a later one fails.
    FlashProgramLog log;
};
