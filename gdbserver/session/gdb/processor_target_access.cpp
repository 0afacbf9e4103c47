/*
 * Carries out the GDB session's requests on the processor object, and on the chip object for work
 * that needs chip support, such as flash drivers, clock rates and image start. Methods that can
 * fail return an error text, with null for success, while simple queries read state the processor
 * already holds. Where chip_ is null they fall back to the processor or give a neutral result.
 * Long memory transfers are split here, and peripheral registers are found by name before they are
 * formatted or changed.
 */
#include "gdbserver/session/gdb/processor_target_access.h"

#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/probe/dpap_types.h"
#include "gdbserver/target/probe/emu_if.h"
#include "gdbserver/target/processor/processor.h"

#include <cstring>
#include <vector>

namespace {

// The processor's memory calls take the item count as an unsigned short, so longer transfers have
// to be split.
constexpr unsigned kMaxItemsPerCall = 0xFFFF;

} // namespace

bool ProcessorTargetAccess::isHalted()
{
    bool halted = false;
    // If the state cannot be queried, the last recorded state is returned, since this method has
    // no way to report an error.
    if (processor_.PrcGetExecutionState(&halted, nullptr, true, false))
        return processor_.halted;
    return halted;
}

ProcessorTargetAccess::ProcessorTargetAccess(Chip_supp &chip) : processor_(chip), chip_(&chip) {}

ProcessorTargetAccess::ProcessorTargetAccess(Chip_supp &chip, InfoReportFn report)
    : processor_(chip), chip_(&chip), infoReport_(report)
{
}

bool ProcessorTargetAccess::infoReport(bool mi, char *out, unsigned size, unsigned flags)
{
    // False means only that no report function was supplied. The result of the report itself is
    // not passed on.
    if (infoReport_ == nullptr)
        return false;
    (void)infoReport_(chip_, mi, out, size, flags);
    return true;
}

uint32_t ProcessorTargetAccess::cpuPartNumber()
{
    return processor_.part_number;
}

bool ProcessorTargetAccess::attachMode()
{
    // The flag belongs to the probe object, so that object must exist before this is called.
    return processor_.emu()->attach;
}

void ProcessorTargetAccess::leaveAttachMode()
{
    processor_.emu()->attach = false;
}

const char *ProcessorTargetAccess::readCoreRegisters(unsigned first, unsigned count, uint32_t *values)
{
    // A count of zero would otherwise produce a last register below the first.
    if (count == 0)
        return nullptr;
    // The processor takes an inclusive range: first 0 and count 16 become 0 to 15.
    return processor_.PrcReadRegs(0, static_cast<int>(first), static_cast<int>(first + count - 1), values, false);
}

const char *ProcessorTargetAccess::writeCoreRegister(unsigned number, uint32_t value)
{
    return processor_.PrcWriteRegs(0, static_cast<int>(number), static_cast<int>(number), &value, true);
}

const char *ProcessorTargetAccess::readMemory(uint32_t address, unsigned items, unsigned itemSize, void *destination)
{
    auto *out = static_cast<unsigned char *>(destination);
    // 100000 words go as 65535 and then 34465 items, with the address moved on by 262140 bytes
    // between them. If a later part fails, the earlier parts are already in the destination.
    while (items > 0) {
        const unsigned n = items < kMaxItemsPerCall ? items : kMaxItemsPerCall;
        if (const char *text = processor_.MemReadN(address, static_cast<unsigned short>(n),
                                                   static_cast<unsigned char>(itemSize), out))
            return text;
        address += n * itemSize;
        out += n * itemSize;
        items -= n;
    }
    return nullptr;
}

const char *ProcessorTargetAccess::writeMemory(uint32_t address, unsigned items, unsigned itemSize, const void *source)
{
    // MemWriteN takes a writable buffer; the caller's data is copied once.
    std::vector<unsigned char> data(static_cast<const unsigned char *>(source),
                                    static_cast<const unsigned char *>(source) + items * itemSize);
    unsigned char *in = data.data();
    // Split in the same way as a read. An error returns at once, and the parts before it have
    // already been written to the target.
    while (items > 0) {
        const unsigned n = items < kMaxItemsPerCall ? items : kMaxItemsPerCall;
        if (const char *text = processor_.MemWriteN(address, static_cast<unsigned short>(n),
                                                    static_cast<unsigned char>(itemSize), in))
            return text;
        address += n * itemSize;
        in += n * itemSize;
        items -= n;
    }
    return nullptr;
}

const char *ProcessorTargetAccess::startExecution(bool step, bool wait, uint32_t pc, bool skipStateQuery)
{
    return processor_.PrcStartExecution(step, wait, pc, skipStateQuery);
}

const char *ProcessorTargetAccess::haltExecution()
{
    // The processor call needs a place for the state, but only the error is returned to the
    // caller.
    bool halted = false;
    return processor_.PrcExecutionHalt(&halted, nullptr, false);
}

void ProcessorTargetAccess::resetSemihosting()
{
    // A restarted program opens its streams and handles afresh.
    if (SemihostingSeam *semihoster = processor_.semihoster())
        semihoster->SeamResetTarget();
}

// A negative set only queries and leaves *error alone. The result is -1 without a semihoster,
// otherwise 1 or 0 as read back after the change, so a refused enable shows the state that is
// really in force.
int ProcessorTargetAccess::semihosting(int set, const char **error)
{
    SemihostingSeam *semihoster = processor_.semihoster();
    if (!semihoster)
        return -1;
    if (set >= 0)
        *error = semihoster->SeamEnable(set != 0);
    return semihoster->SeamEnabled() ? 1 : 0;
}

const char *ProcessorTargetAccess::runMonitorPolls(bool *halted, char *text)
{
    *halted = false;
    // Chip support comes first when present, and the processor's own poll is used otherwise.
    const char *error = chip_ ? chip_->PrcRunMonitorPolls(halted, text, true)
                              : processor_.PrcPollExecution(halted, text, true);
    // A poll that found nothing new leaves the flag as the last evaluation set it.
    if (!error && processor_.state_known && processor_.halted)
        *halted = true;
    return error;
}

const char *ProcessorTargetAccess::queryState(bool *halted, char *text, bool haltIfLocked, bool quick)
{
    // The two calls take their last two flags in opposite order, so take care when changing either
    // of them.
    return chip_ ? chip_->PrcQueryState(halted, text, haltIfLocked, quick)
                 : processor_.PrcGetExecutionState(halted, text, quick, haltIfLocked);
}

// Gathers what the processor last recorded about stopping. The target is not accessed, so the
// values are as old as the last poll.
GdbExecutionRecord ProcessorTargetAccess::executionRecord()
{
    GdbExecutionRecord record;
    record.stopRequested = processor_.halt_requested;
    record.stopCode = processor_.stop_code;
    record.executionMode = processor_.execution_mode;
    record.pollingInterval = processor_.polling_interval;
    record.stopText = processor_.stop_text;
    return record;
}

void ProcessorTargetAccess::setStopRequest(bool requested, uint64_t timeMs)
{
    processor_.halt_requested = requested;
    // Withdrawing a request keeps the time of the earlier one. Only a new request sets it.
    if (requested)
        processor_.stop_request_time = timeMs;
}

void ProcessorTargetAccess::flushTargetCache(int kind)
{
    (void)processor_.PrcMemoryFlushCache(kind);
}

const char *ProcessorTargetAccess::unloadFlashDrivers()
{
    // Unloads the drivers, whereas closeAllFlashDrivers uses the registry's separate close call.
    // Both return null when there is no chip support.
    return chip_ ? chip_->flash_areas_registry().PMC_UnloadAll(chip_) : nullptr;
}

void ProcessorTargetAccess::forgetLastStart()
{
    // Replaces the remembered start address with the marker for "unknown", so it no longer names a
    // real address.
    processor_.last_start_pc = Processor::kUnknownPc;
}

const char *ProcessorTargetAccess::startLoadedImage(bool inFlash, bool halt, uint32_t lowest)
{
    if (chip_)
        return chip_->PrcStartLoadedImage(inFlash, halt, lowest, nullptr);
    // Without chip support the image restarts through a system reset.
    return processor_.PrcResetProcessor(true, halt, processor_.stall_address, 0, nullptr);
}

const char *ProcessorTargetAccess::writeSpLrPcPsr(uint32_t pc, uint32_t sp, uint32_t xpsr)
{
    return processor_.PrcWriteSpLrPcPsr(pc, sp, xpsr, true);
}

const char *ProcessorTargetAccess::insertExecutionBreak(uint32_t address, bool thumb16, bool softwareAllowed)
{
    return processor_.PrcBWInsertExecution(address, nullptr, thumb16, softwareAllowed, nullptr);
}

const char *ProcessorTargetAccess::insertWatchpoint(uint32_t address, uint32_t mask, int kind)
{
    return processor_.PrcBWInsertWatchpoint(address, nullptr, mask, static_cast<BW_TYPE>(kind), nullptr);
}

const char *ProcessorTargetAccess::clearBreakWatch(uint32_t address, int kind)
{
    return processor_.PrcBWClearByAddr(address, static_cast<BW_TYPE>(kind));
}

int ProcessorTargetAccess::eventCatchCount()
{
    // Index -1 with no output pointer asks for the number of records.
    return processor_.PrcEventCatchInfo(-1, nullptr);
}

bool ProcessorTargetAccess::eventCatchRecord(int index, GdbEventCatch *record)
{
    const EVENT_CATCH_INFO *info = nullptr;
    // Both the result and the pointer are tested before record is touched, so it stays unchanged
    // for an index that has no entry.
    if (processor_.PrcEventCatchInfo(index, &info) != 1 || !info)
        return false;
    record->name = info->name;
    record->description = info->description;
    record->word = info->word;
    return true;
}

uint32_t ProcessorTargetAccess::eventCatchMask()
{
    return processor_.catch_mask;
}

const char *ProcessorTargetAccess::eventCatch(bool set, uint8_t mask)
{
    return processor_.PrcEventCatch(set, mask);
}

const char *ProcessorTargetAccess::readCycleCounter(uint32_t *value)
{
    // The counter is both first and last of the range, so a single word is transferred.
    return processor_.PrcReadRegs(5, static_cast<int>(Processor::DWT_CYCCNT), static_cast<int>(Processor::DWT_CYCCNT),
                                  value, true);
}

const char *ProcessorTargetAccess::writeCycleCounter(uint32_t value)
{
    return processor_.PrcWriteRegs(5, static_cast<int>(Processor::DWT_CYCCNT), static_cast<int>(Processor::DWT_CYCCNT),
                                   &value, true);
}

// Tells which watchpoint caused the stop. The outputs are set only when the result is true.
bool ProcessorTargetAccess::stopWatch(int *type, uint32_t *address)
{
    // hit_id counts from 1, so 0 means no hit and id 1 is entry 0. The upper bound keeps the index
    // inside the table.
    if (processor_.stop_code != 3 || processor_.hit_id <= 0 || processor_.hit_id > Processor::MAX_BRKWATCH)
        return false;
    const BRKWATCH &e = processor_.entry(processor_.hit_id - 1);
    // Entries of other kinds, such as code breakpoints, are left out. For the rest the type
    // follows the numbers of GDB's Z packets: 2 for write, 3 for read, 4 for access.
    if (e.kind < kBwWrite || e.kind > kBwAccess)
        return false;
    *type = e.kind == kBwWrite ? 2 : e.kind == kBwRead ? 3 : 4;
    *address = e.address;
    return true;
}

bool ProcessorTargetAccess::monitorCommand(const char *text, unsigned length, MonitorOutputFn output, void *context)
{
    return processor_.PrcMonitorCommand(text, length, output, context, nullptr);
}

// Collects what the monitor can offer. The core's part is filled in for every target, while the
// chip fields keep their defaults when there is no chip support.
MonitorCapabilities ProcessorTargetAccess::capabilities()
{
    MonitorCapabilities caps;
    caps.coreIdentified = processor_.identified;
    caps.fpbPresent = processor_.fpb_setup();
    caps.fpbComparators = processor_.fpb_code_comparators();
    caps.dwtPresent = processor_.dwt_setup();
    caps.dwtComparators = processor_.dwt_comparators();
    // ARMv6-M has no cycle counter; the others count with DWT_CYCCNT.
    caps.cycleCounter = caps.dwtPresent && !processor_.IsArmV6M();
    caps.cycleCounters = caps.cycleCounter ? 1 : 0;
    caps.softwareBreaksBuiltin = true; // BKPT is part of every Cortex-M core
    if (chip_) {
        caps.chipNamed = chip_->chip_name() != nullptr;
        caps.peripheralsLoaded = chip_->peripherals_loaded;
        caps.hasFlash = chip_->has_flash;
    }
    return caps;
}

bool ProcessorTargetAccess::formatCoreRegisters(int set, char *buffer, unsigned size)
{
    return processor_.PrcFormatCoreRegs(set, size, buffer, true, 4, nullptr, true);
}

bool ProcessorTargetAccess::lookupRegister(const char *name, int *number, int *size)
{
    const char *group = nullptr;
    // Only names without a group are accepted. A group marks a peripheral register, which the
    // peripheral methods below handle.
    return processor_.PrcLookupRegByName(name, number, &group, size, nullptr) && group == nullptr;
}

bool ProcessorTargetAccess::registerValueFromText(int number, const char *text, uint64_t *value)
{
    // The null group makes this a core register conversion. modifyPeripheralRegister passes a real
    // group to the same call.
    return processor_.PrcConvertFromEnumToValue(nullptr, number, text, value);
}

// An 8-byte register (D0-D15) reads and writes as two words.
const char *ProcessorTargetAccess::readRegisterValue(int number, int size, uint64_t *value)
{
    // Two words are reserved because an 8-byte register fills both. The low word comes first: 0
    // and 0x3FF00000 give 0x3FF0000000000000, which is 1.0 as a double.
    uint32_t words[2] = {};
    if (const char *error = processor_.PrcReadRegs(0, number, number, words, false))
        return error;
    *value = size == 8 ? (uint64_t{words[1]} << 32 | words[0]) : words[0];
    return nullptr;
}

const char *ProcessorTargetAccess::writeRegisterValue(int number, int size, uint64_t value)
{
    // Both words are handed over whatever the size, with the low word first as in
    // readRegisterValue.
    const uint32_t words[2] = {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
    (void)size;
    return processor_.PrcWriteRegs(0, number, number, words, true);
}

GdbClockRates ProcessorTargetAccess::clockRates()
{
    GdbClockRates rates;
    if (!chip_)
        return rates;
    // This has to run before the fields are read, because it brings the measured frequency up to
    // date.
    chip_->ChipGetClockFreq();
    // The chip's frequency is divided down to kHz, so 72000000 becomes 72000. The crystal value is
    // passed on undivided.
    rates.clockKHz = chip_->clock_freq[0] / 1000;
    rates.crystalKHz = chip_->crystal;
    rates.accurate = chip_->clock_accurate;
    return rates;
}

const char *ProcessorTargetAccess::setCrystalPll(uint32_t crystalKHz, uint32_t pllKHz)
{
    if (!chip_)
        return "Ec(03). No plugin support.";
    if (const char *error = chip_->ChipSetXtalPll(crystalKHz, pllKHz))
        return error;
    // The values are recorded only after the chip accepted them. A zero means "not given" and
    // keeps the earlier value.
    if (crystalKHz)
        chip_->crystal = crystalKHz;
    if (pllKHz)
        chip_->pll = pllKHz;
    return nullptr;
}

const char *ProcessorTargetAccess::reconnectCore()
{
    // The stored number 255 is passed on as -1. Any other core number goes through as it is.
    const int core = processor_.core_number == 255 ? -1 : processor_.core_number;
    return processor_.PrcConnect(connectReset_, true, nullptr, nullptr, core, -1);
}

int ProcessorTargetAccess::onDisconnectAction(int set)
{
    // Only 0 to 3 change the choice. Any other value, such as -1, just reads the current one.
    if (set >= 0 && set <= 3)
        processor_.close_down_choice = set;
    return processor_.close_down_choice;
}

const char *ProcessorTargetAccess::coreFamily()
{
    return processor_.family;
}

uint32_t ProcessorTargetAccess::cpuPart()
{
    return processor_.part_number;
}

bool ProcessorTargetAccess::fpuPresent()
{
    return processor_.fpu_present;
}

bool ProcessorTargetAccess::cycleCounterPresent()
{
    // The same condition as cycleCounter in capabilities(), so the two have to change together.
    return processor_.dwt_setup() && !processor_.IsArmV6M();
}

const char *ProcessorTargetAccess::readRegisters(int group, unsigned first, unsigned last, uint32_t *values)
{
    // A running core's registers are refused (refresh) unless the core was
    // attached to while it ran.
    const bool refresh = group == 0 && !processor_.halted && !attachMode();
    return processor_.PrcReadRegs(group, static_cast<int>(first), static_cast<int>(last), values, refresh);
}

const char *ProcessorTargetAccess::writeRegisters(int group, unsigned first, unsigned last, const uint32_t *values)
{
    return processor_.PrcWriteRegs(group, static_cast<int>(first), static_cast<int>(last), values, true);
}

const char *ProcessorTargetAccess::readSpPcPsr(uint32_t *pc, uint32_t *sp, uint32_t *xpsr)
{
    return processor_.PrcReadSpPcPsr(pc, sp, xpsr);
}

bool ProcessorTargetAccess::hasMemoryRegions()
{
    return processor_.memory_map != nullptr;
}

// Fills the two arrays with inclusive ranges whose kind is in the mask. A negative count is
// returned with its sign, so callers must take the magnitude before looping, as GdbPageCache does.
int ProcessorTargetAccess::memoryRegions(uint32_t kindMask, uint32_t *first, uint32_t *last, int maximum)
{
    // Without a memory map there are no regions, and a maximum of zero or less would make the
    // vector size invalid.
    if (processor_.memory_map == nullptr || maximum <= 0)
        return 0;
    std::vector<Memory_type::Pair> pairs(static_cast<std::size_t>(maximum));
    const int count = processor_.memory_map->MemTypeFind(kindMask, pairs.data(), maximum, true);
    const int n = count < 0 ? -count : count;
    for (int i = 0; i < n; ++i) {
        first[i] = pairs[static_cast<std::size_t>(i)].first;
        last[i] = pairs[static_cast<std::size_t>(i)].last;
    }
    return count;
}

const char *ProcessorTargetAccess::disconnect()
{
    return processor_.emu()->EmuDisconnect(true);
}

bool ProcessorTargetAccess::targetCommsLost()
{
    Emu_if *emu = processor_.emu();
    // The recorded state is checked first, since it needs no traffic on the link.
    if (emu->connection_state == kStateNotConnected)
        return true;
    // A failed memory or register access says little (a bad address faults
    // too); the link is gone only when not even the DP status can be read.
    // A read that has to clear errors first still counts as an answer.
    unsigned char ack = 4;
    unsigned ctrl = 0;
    return emu->EReadWriteDPWait(kDoRead, kDpCtrlStat, &ack, &ctrl, true) != nullptr;
}

const char *ProcessorTargetAccess::closeAllFlashDrivers()
{
    return chip_ ? chip_->flash_areas_registry().PMC_CloseAll(chip_) : nullptr;
}

bool ProcessorTargetAccess::someFlashDriverOpen()
{
    return chip_ && chip_->flash_areas_registry().PMC_SomeOpen();
}

bool ProcessorTargetAccess::rtosGivenOnCommandLine()
{
    return chip_ && chip_->rtos_given;
}

void ProcessorTargetAccess::setRtosAwareness(bool on)
{
    if (chip_)
        chip_->rtos_on = on;
}

const char *ProcessorTargetAccess::allowSoftwareBreaks(bool allow)
{
    // The processor must accept the setting before the flag changes, so after a failure
    // softwareBreaksAllowed_ still describes the earlier setup.
    if (const char *error = processor_.PrcBWSetupFPB(allow ? Processor::FORCE_SWBRK : 0))
        return error;
    softwareBreaksAllowed_ = allow;
    return nullptr;
}

bool ProcessorTargetAccess::softwareBreaksInUse()
{
    const char *error = nullptr;
    // Set software breakpoints, enabled semihosting and caught events each count as use. Passing
    // -1 makes the semihosting call a pure query, so asking changes nothing.
    return processor_.software_count() > 0 || semihosting(-1, &error) == 1 || eventCatchMask() != 0;
}

bool ProcessorTargetAccess::loadPeripherals()
{
    // The load error is dropped, because the result depends on whether a peripheral list exists
    // afterwards. A list that was already there still gives true.
    if (chip_)
        (void)chip_->ChipLoadPeripherals();
    return processor_.peripherals() != nullptr;
}

int ProcessorTargetAccess::peripheralCount()
{
    int count = 0;
    for (const Proc_peripheral_spec *b = processor_.peripherals(); b; b = b->next)
        ++count;
    return count;
}

// Walks the linked list to the given position, so fetching all blocks by index starts from the
// head each time. An index past the end leaves the output untouched.
bool ProcessorTargetAccess::peripheral(int index, GdbPeripheral *out)
{
    Proc_peripheral_spec *b = processor_.peripherals();
    for (int i = 0; b && i < index; ++i)
        b = b->next;
    // A negative index skips the loop and would stop at the first block, so it is ruled out here.
    if (!b || index < 0)
        return false;
    out->name = b->GroupName();
    out->description = b->Description();
    out->partOf = b->PartOf();
    // A missing condition becomes an empty text, so the enabled check below always gets a valid
    // string.
    out->enable = b->EnableCondition() ? b->EnableCondition() : "";
    out->locationRegister = b->LocationRegister();
    out->base = b->BaseAddress();
    out->size = b->Size();
    // A block with a fixed base needs no lookup and counts as found. Only one whose base comes
    // from a location register depends on that name being known.
    out->pointerFound = true;
    if (out->locationRegister) {
        int number = -1, size = 0;
        const char *group = nullptr;
        out->pointerFound = processor_.PrcLookupRegByName(out->locationRegister, &number, &group, &size, nullptr);
    }
    out->enabled = b->PrcSpcIsEnabled(out->enable);
    return true;
}

int ProcessorTargetAccess::formatPeripheralRegister(const char *name, bool force, bool fields, char *buffer,
                                                    unsigned size)
{
    int number = -1, bytes = 0;
    const char *group = nullptr;
    // A name without a group is a core register and is treated as not found. The result is 0 for
    // an unknown name, -1 if formatting fails and 1 on success.
    if (!processor_.PrcLookupRegByName(name, &number, &group, &bytes, nullptr) || group == nullptr)
        return 0;
    Proc_peripheral_spec *block = processor_.PFindByGroup(group);
    if (!block)
        return 0;
    int count = 0;
    const REG_DEFINITION *defs = block->PrcSpcGetRegListNames(&count);
    // The register's row, then (when asked) the rows of its fields, which follow it.
    int last = number;
    // With a register at 4, its fields at 5 to 7 and the next register at 8, the loop stops at
    // last = 7. If the name is itself a bit field, only its own row is shown.
    while (fields && !defs[number].is_bit_field && last + 1 < count && defs[last + 1].is_bit_field)
        ++last;
    unsigned used = 0;
    // An empty string is needed at the start, because each row is appended where the text so far
    // ends.
    buffer[0] = '\0';
    for (int reg = number; reg <= last; ++reg) {
        // Each row gets only the room that is left. On failure the rows already written remain in
        // the buffer.
        if (!block->PrcSpcFormatRegisters(size - used, buffer + used, reg, 0, false, 1, force, false))
            return -1;
        used += static_cast<unsigned>(std::strlen(buffer + used));
    }
    return 1;
}

int ProcessorTargetAccess::formatPeripheral(const char *name, int columns, char *buffer, unsigned size)
{
    Proc_peripheral_spec *block = processor_.PFindByGroup(name);
    if (!block)
        return 0;
    // Register -1 stands for the whole block, laid out in the requested number of columns.
    return block->PrcSpcFormatRegisters(size, buffer, -1, 0, true, columns, false, false) ? 1 : -1;
}

// Finds the register, converts the text, writes and reads back, with a separate result for the
// step that failed. *error is set only from the write onwards, so it must not be used after
// kNoSuchRegister or kBadValue.
GdbTargetAccess::PeripheralModify ProcessorTargetAccess::modifyPeripheralRegister(const char *name, const char *text,
                                                                                  uint64_t *value, uint64_t *back,
                                                                                  const char **error)
{
    int number = -1, size = 0;
    const char *group = nullptr;
    if (!processor_.PrcLookupRegByName(name, &number, &group, &size, nullptr) || group == nullptr)
        return kNoSuchRegister;
    if (!processor_.PrcConvertFromEnumToValue(group, number, text, value))
        return kBadValue;
    // Peripheral registers are written as one 32-bit word, so the upper half of *value is not
    // sent.
    const uint32_t word = static_cast<uint32_t>(*value);
    if ((*error = processor_.PrcWriteRegs(1, number, number, &word, true, group)) != nullptr)
        return kWriteFailed;
    uint32_t read = 0;
    // Hardware may ignore or change some bits, so *back reports what the register holds now. If
    // this read fails, the write has already taken place.
    if ((*error = processor_.PrcReadRegs(1, number, number, &read, false, group)) != nullptr)
        return kReadBackFailed;
    *back = read;
    return kModified;
}
