/*
 * Puts an optional chip plug-in in front of the generic processor code. Where the plug-in has a
 * matching entry point it is asked first, and for most state, fault and run calls its answer
 * stands unless it returns the decline marker, in which case the generic code takes over. The
 * constructor copies the configuration into the object, and the destructor closes the flash
 * drivers before it frees what they may rely on. Messages go to a registered callback, or to
 * standard error when there is none. Connecting and the reset script both use the progress
 * callback here, which polls the core while the probe is busy.
 */
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/wire_reset_families.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/output_routine.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

// Exported so that a plug-in can fetch the marker's address. Declining is detected by address, so
// a plug-in returning its own copy of the same text would not be understood.
extern "C" __attribute__((visibility("default"))) const char *ChipNoPluginSupport()
{
    return kNoPluginSupport;
}

namespace {

// The directory list as the configuration gives it, copied into a list of our own.
DirPath_Impl *copy_dirs(const DirPath *source)
{
    // The caller owns the new list. A null source fails the cast below and yields an empty list,
    // never a null pointer.
    auto *copy = new DirPath_Impl('/', ':', gdbstub::kDirPathCapacity);
    const auto *impl = dynamic_cast<const DirPath_Impl *>(source);
    if (impl != nullptr) {
        impl->ForEach([](const char *text, std::size_t length,
                         void *user) { return static_cast<DirPath_Impl *>(user)->AddN(text, length); },
                      copy);
    }
    return copy;
}

// The plug-in answered for itself unless it declined with the marker.
bool plugin_answered(const char *result)
{
    // Compares pointers, not text. Null, the usual success result, therefore counts as an answer.
    return result != kNoPluginSupport;
}

// Cuts text that is too long, always terminates it, and turns null into an empty string.
void copy_bounded(char *out, std::size_t size, const char *text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

} // namespace

const char *PathFileName(const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    const char *slash = std::strrchr(path, '/');
    const char *backslash = std::strrchr(path, '\\');
    // The later separator wins, so "a/b\c" gives "c". A path ending in a separator gives an empty
    // string, not null.
    const char *last = slash > backslash ? slash : backslash;
    if (last != nullptr)
        return last + 1;
    // Reached only without slashes, as in "C:prog.axf", which gives "prog.axf".
    if (const char *colon = std::strchr(path, ':'))
        return colon + 1;
    return path;
}

Chip_supp::Chip_supp(Emu_if *emu, const Gdb_remote *config, std::unique_ptr<SemihostingSeam> semihoster)
    : Processor(emu, config, std::move(semihoster)), config_(config)
{
    static const Gdb_remote kEmpty;
    // With no configuration the defaults of an empty one apply, so the lines below need no null
    // checks.
    const Gdb_remote &c = config ? *config : kEmpty;
    if (c.package)
        chip_name_ = c.package;
    copy_bounded(vendor, sizeof vendor, c.vendor);
    // Script, driver and plug-in names are kept as pointers into the configuration, which must
    // therefore outlive this object. Vendor, package and the directory lists are copied.
    flash_driver = c.flash_driver;
    plugin_name = c.chip_plugin;
    part_id = c.part_id;
    crystal = c.crystal;
    pll = c.pll;
    part_dirs_ = copy_dirs(c.part_directories);
    flash_dirs_ = copy_dirs(c.flash_directories);
    connect_script = c.connect_script;
    preconnect_script = c.preconnect_script;
    reset_script = c.reset_script;
    rtos_given = c.rtos_given;
    // Without an explicit choice, RTOS support is on.
    rtos_on = c.rtos_given ? c.rtos_on : true;
    flash_hashing = c.flash_hashing;
    copy_bounded(family_name, sizeof family_name, "????");
    copy_bounded(version, sizeof version, "unknown");
    registry_.SetOwner(this);
}

Chip_supp::~Chip_supp()
{
    (void)registry_.PMC_CloseAll(this); // going away: no one to tell of a failed close
    registry_.PMC_UnregisterAll();
    // This object owns the region list, including the name and driver strings, which must have
    // been allocated with new[].
    while (memory_map != nullptr) {
        Memory_type *next = memory_map->next;
        delete[] memory_map->name;
        delete[] memory_map->flash_driver;
        delete memory_map;
        memory_map = next;
    }
    delete part_dirs_;
    delete flash_dirs_;
    // The plug-in library stays loaded for the life of the process.
    delete plugin_;
}

void Chip_supp::ChipMessage(int level, const char *format, ...)
{
    // Longer messages are cut at 2047 characters.
    char text[2048];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (message_callback_ != nullptr) {
        message_callback_(text, level);
    } else {
        WrapperFprintf(stderr, "Nc: %s\n", text);
    }
}

ChipMessageSink Chip_supp::MessageSink(const char *)
{
    // Without a callback the sink stays as constructed. Otherwise it holds a pointer to this
    // object and must not be used after it is gone.
    ChipMessageSink sink;
    if (message_callback_ != nullptr) {
        sink.callback = [](void *user, const char *text, int level) {
            static_cast<Chip_supp *>(user)->message_callback_(text, level);
        };
        sink.user = this;
    }
    return sink;
}

FlashMessageFn Chip_supp::FlashMessageCallback(void **user)
{
    if (message_callback_ == nullptr)
        return nullptr;
    *user = this;
    return [](void *u, const char *text, int level) { static_cast<Chip_supp *>(u)->message_callback_(text, level); };
}

bool Chip_supp::FlashAttachMode()
{
    return interface != nullptr && interface->attach;
}

void Chip_supp::FlashClearCompareForced()
{
    if (interface != nullptr)
        interface->flash_compare_forced = false;
}

bool Chip_supp::CoreSightReadWords(std::uint32_t *words, std::uint32_t address, std::uint32_t count)
{
    while (count > 0) {
        // Reads go in blocks of at most 256 words: 600 words become 256, 256 and 88. If a block
        // fails, the blocks before it have already been stored in the caller's buffer.
        const unsigned short n = static_cast<unsigned short>(count > 256 ? 256 : count);
        if (MemReadN(address, n, 4, reinterpret_cast<unsigned char *>(words)) != nullptr)
            return false;
        words += n;
        address += 4u * n;
        count -= n;
    }
    return true;
}

// Fault texts: the plug-in's, else MEM-AP's with the probe's diagnostics when traced.
const char *Chip_supp::append_diagnostics(char *buffer, std::size_t size)
{
    // Bit 16 of the trace mask turns the probe's diagnostics on.
    if ((trace_mask & 0x10000) == 0)
        return buffer;
    std::size_t used = std::strlen(buffer);
    // Needs room for two newlines, the terminator and at least one character more; otherwise the
    // fault text stays as it is.
    if (used + 3 >= size)
        return buffer;
    std::memcpy(buffer + used, "\n\n", 3);
    // The probe writes its diagnostics into a text of its own; at most what fits is kept.
    char diagnostics[1024] = {};
    if (interface->EmuWireReadDiagnostics(0, diagnostics) != 0) {
        // Drops the two newlines again, so a failed diagnostics read leaves the original text.
        buffer[used] = '\0';
        return buffer;
    }
    // Starts on the terminator copied above, right after the two newlines.
    std::snprintf(buffer + used + 2, size - used - 2, "%s", diagnostics);
    return buffer;
}

const char *Chip_supp::MemBFaultErr(unsigned address)
{
    if (plugin_ && plugin_->MemBFaultErr) {
        const char *result = plugin_->MemBFaultErr(address);
        if (plugin_answered(result))
            return result;
    }
    (void)bus_fault_text_for(address); // fills bus_fault_text
    // The text lives in a member buffer, so the returned pointer holds only until the next bus
    // fault text is built.
    return append_diagnostics(bus_fault_text, sizeof bus_fault_text);
}

const char *Chip_supp::MemDPFaultErr(unsigned address)
{
    if (plugin_ && plugin_->MemDPFaultErr) {
        const char *result = plugin_->MemDPFaultErr(address);
        if (plugin_answered(result))
            return result;
    }
    (void)dp_fault_text_for(address); // fills dp_fault_text
    return append_diagnostics(dp_fault_text, sizeof dp_fault_text);
}

const char *Chip_supp::PrcStateVerify()
{
    if (plugin_ && plugin_->PrcStateVerify) {
        // The plug-in's entry returns nothing, so there is no way to decline, and the generic
        // check is skipped.
        plugin_->PrcStateVerify();
        return nullptr;
    }
    return Processor::PrcStateVerify();
}

void Chip_supp::PrcStateGetResetCause(char *text, bool flag)
{
    if (plugin_ == nullptr) {
        std::strcpy(text, "Unknown");
        return;
    }
    // With a plug-in that lacks this entry, text is left untouched.
    if (plugin_->PrcStateGetResetCause)
        (void)plugin_->PrcStateGetResetCause(text, flag);
}

int Chip_supp::ChipSwvSupport(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e,
                              std::uint32_t f)
{
    if (plugin_ && plugin_->ChipSwvSupport)
        return plugin_->ChipSwvSupport(a, b, c, d, e, f);
    return 1;
}

const char *Chip_supp::PrcRunMonitorPolls(bool *halted_out, char *text, bool halt_if_locked)
{
    if (plugin_ && plugin_->PrcGetState) {
        // The entry point takes two plain integers, so both pointers are cast. The plug-in is not
        // told about halt_if_locked.
        const char *result = plugin_->PrcGetState(reinterpret_cast<std::uintptr_t>(halted_out),
                                                  reinterpret_cast<std::uintptr_t>(text));
        if (plugin_answered(result))
            return result;
    }
    return PrcPollExecution(halted_out, text, halt_if_locked);
}

const char *Chip_supp::PrcQueryState(bool *halted_out, char *text, bool halt_if_locked, bool quick)
{
    if (plugin_ && plugin_->PrcGetState) {
        const char *result = plugin_->PrcGetState(reinterpret_cast<std::uintptr_t>(halted_out),
                                                  reinterpret_cast<std::uintptr_t>(text));
        if (plugin_answered(result))
            return result;
    }
    // The last two arguments swap places compared with this method's own parameters; both are
    // bool, so the compiler would not notice a mix-up.
    return PrcGetExecutionState(halted_out, text, quick, halt_if_locked);
}

const char *Chip_supp::PrcStartExecution(bool step, bool wait, std::uint32_t pc, bool skip_state_query)
{
    // Starting from the marker lets a missing plug-in, a missing entry and a declined call all
    // fall through to the generic start. The plug-in never sees pc or skip_state_query.
    const char *result = kNoPluginSupport;
    if (plugin_ && plugin_->PrcStartExecution)
        result = plugin_->PrcStartExecution(step, wait);
    if (!plugin_answered(result))
        result = Processor::PrcStartExecution(step, wait, pc, skip_state_query);
    if (reset_script_ran && gdbstub::needs_wire_reset(chip_name(), gdbstub::WireResetAfter::StartAfterScript))
        result = interface->EmuResetWire(true, false, false, nullptr, nullptr);
    // Cleared on every start, so the extra wire reset can follow only the first start after a
    // script.
    reset_script_ran = false;
    return result;
}

const char *Chip_supp::PrcPostResetHandling(bool debug_was_disabled, bool skip)
{
    if (plugin_ && plugin_->PrcPostResetHandling) {
        const char *result = plugin_->PrcPostResetHandling(debug_was_disabled, skip);
        if (plugin_answered(result))
            return result;
    }
    // Runs only when the plug-in has not handled the reset itself.
    ChipGetClockFreq();
    return Processor::PrcPostResetHandling(debug_was_disabled, skip);
}

void Chip_supp::ChipGetClockFreq()
{
    if (plugin_ == nullptr) {
        // Zero frequencies together with clock_accurate false mean the clock is unknown.
        clock_freq[0] = clock_freq[1] = 0;
        clock_accurate = false;
        return;
    }
    if (plugin_->ChipGetClockFreq)
        plugin_->ChipGetClockFreq();
}

const char *Chip_supp::ChipGetXtalPll(char *text)
{
    if (plugin_ == nullptr) {
        if (text)
            text[0] = '\0';
        return nullptr;
    }
    return plugin_->ChipGetXtalPll ? plugin_->ChipGetXtalPll(text) : nullptr;
}

const char *Chip_supp::ChipSetXtalPll(std::uint32_t xtal, std::uint32_t pll_value)
{
    if (plugin_ == nullptr)
        return nullptr;
    // No plug-in at all gives null, but a plug-in without this entry gives the marker, so callers
    // can tell the two apart.
    if (plugin_->ChipSetXtalPll == nullptr)
        return kNoPluginSupport;
    return plugin_->ChipSetXtalPll(xtal, pll_value);
}

const char *Chip_supp::progress_callback(void *context)
{
    // The context is the this pointer handed over by PrcConnect and start_by_reset_script.
    auto *chip = static_cast<Chip_supp *>(context);
    chip->state_word = 0;
    return chip->PrcRunMonitorPolls(nullptr, nullptr, true);
}

const char *Chip_supp::PrcConnect(bool reset, bool halt, bool *halted_out, bool *was_in_reset, int required_core,
                                  int unused)
{
    const bool hard = flash_reset.code == ResetMethod::kHard;
    // An index limit from 1 to 255 is passed on as it is. Zero, a missing configuration or a
    // larger value such as 300 gives 256.
    const unsigned limit = config_ ? config_->ap_index_limit : 0;
    if (const char *error = interface->EmuConnect(unused, hard, preconnect_script, connect_script,
                                                  limit >= 1 && limit <= 255 ? limit : 256, progress_callback, this))
        return error;
    // A hard connect ends here: the generic connect is skipped, and the core is reported as
    // neither halted nor in reset.
    if (hard) {
        if (halted_out)
            *halted_out = false;
        if (was_in_reset)
            *was_in_reset = false;
        return nullptr;
    }
    return Processor::PrcConnect(reset, halt, halted_out, was_in_reset, required_core, unused);
}
