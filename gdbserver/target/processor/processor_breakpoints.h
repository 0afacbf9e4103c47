// Breakpoints and watchpoints (the 64-entry table, FPB, DWT), event catch,
// and the objects polled while the core runs: the memory work monitor and
// the semihoster.
#pragma once

#include "gdbserver/target/processor/mem_work_monitor.h"
#include "gdbserver/target/processor/processor_registers.h"
#include "gdbserver/target/processor/semihosting_seam.h"

#include <cstdint>
#include <memory>

// One catchable event: name, description, and a word whose low five bits
// are the event's bit in the catch mask.
struct EVENT_CATCH_INFO {
    // Room for eight characters and the terminator.
    char name[9];
    const char *description;
    std::uint32_t word;
};

// Kinds of the break/watch table.
enum BW_TYPE : int {
    // Zero marks an unused entry, so a default-constructed table starts out empty.
    kBwFree = 0,
    // From here to kBwAccess each value is one more than the type digit of the matching GDB Z
    // packet: Z0 is software (1), Z2 is a write watchpoint (3) and Z4 is access (5).
    kBwSoftware = 1,
    kBwHardware = 2,
    kBwWrite = 3,
    kBwRead = 4,
    kBwAccess = 5,
    // Has no Z packet counterpart.
    kBwCycles = 6,
};

struct BRKWATCH {
    BW_TYPE kind = kBwFree;
    // Handed back by the FPB and DWT insert steps and needed again by their remove steps, so it
    // must stay with the entry.
    int unit = 0;
    std::uint32_t address = 0;
    int flag_or_mask = 0;
    // A software breakpoint overwrites code, so the replaced content has to be kept until
    // PrcBWRemoveSoftware takes it back.
    std::uint32_t saved = 0;
    // The text is held in the entry itself, at most 63 characters and the terminator.
    char label[64] = {};
    std::uint8_t temporary = 0;
};

// Owns the work monitor through a raw pointer. The unique_ptr member rules out copying, and with
// the declared destructor there is no move either, so the monitor cannot end up with two owners.
class Processor_breakpoints : public Processor_registers
{
public:
    // Valid table indexes are therefore 0 to 63.
    static constexpr int MAX_BRKWATCH = 64;
    static constexpr std::uint32_t FORCE_SWBRK = 0x80000000;
    // FPB comparators are consecutive words, so comparator 2 is at FP_COMP0 + 8.
    static constexpr std::uint32_t FP_CTRL = armdebug::FpCtrl::kAddress, FP_REMAP = armdebug::FpRemap::kAddress,
                                   FP_COMP0 = armdebug::FpComp0::kAddress;
    // DWT comparators are 16 bytes apart, with their mask and function registers in between, so
    // comparator 2 is at DWT_COMP0 + 0x20.
    static constexpr std::uint32_t DWT_COMP0 = armdebug::DwtComp0::kAddress;

    // semihoster: made by whoever builds the processor (the session) and owned
    // from here on; null leaves the processor without semihosting.
    Processor_breakpoints(Emu_if *emu, const Gdb_remote *config, std::unique_ptr<SemihostingSeam> semihoster);
    ~Processor_breakpoints() override;

    // Slots 5 and 6.
    virtual int PrcEventCatchInfo(int index, const EVENT_CATCH_INFO **record);
    virtual const char *PrcEventCatch(bool set, std::uint8_t events);

    const char *PrcBWInsertExecution(std::uint32_t address, int *id, bool thumb16, bool software_allowed,
                                     const char *label);
    const char *PrcBWInsertWatchpoint(std::uint32_t address, int *id, std::uint32_t mask, BW_TYPE kind,
                                      const char *label);
    const char *PrcBWClearByAddr(std::uint32_t address, BW_TYPE kind);
    const char *PrcBWClearByID(int id);
    int PrcBWLookupBreak(std::uint32_t address) const;
    int PrcBWLookupWatch(std::uint32_t address, bool exact) const;
    bool PrcBWRetaskWatchpoint(std::uint32_t address, int *id, std::uint32_t unused, BW_TYPE kind, const char *label,
                               const char **error = nullptr);
    bool PrcBWRestoreRetaskedWatch(int id);
    const char *PBrkEnaDis(bool lift);
    const char *PrcBWSetupFPB(std::uint32_t reserved);
    const char *PrcBWSetupDWT(std::uint32_t reserved);
    void PrcSWBrkAllowed(bool force);
    // The first watch entry whose comparator shows MATCHED at its address; -1 when none.
    const char *PrcBWFindWatchHit(int *index, std::uint32_t *comp, int *kind);
    // Text of a break/watch kind ("write watchpoint", ...).
    static const char *PrcBWKindText(int kind);

    // The index is not checked, so the caller must keep it within the table.
    const BRKWATCH &entry(int index) const { return table_[index]; }
    // Changes made through this reference do not touch software_count_ or the used masks, which
    // the caller must keep consistent.
    BRKWATCH &entry(int index) { return table_[index]; }
    int software_count() const { return software_count_; }
    bool fpb_setup() const { return fpb_setup_; }
    int fpb_code_comparators() const { return fpb_code_; }
    int fpb_literal_comparators() const { return fpb_literal_; }
    int fpb_revision() const { return fpb_revision_; }
    bool dwt_setup() const { return dwt_setup_; }
    int dwt_comparators() const { return dwt_count_; }
    std::uint32_t fpb_reserved() const { return fpb_reserved_; }
    int stall_watch() const { return stall_watch_id_; }
    // This and set_dwt_setup change only the remembered flag; neither accesses the target.
    void set_fpb_setup(bool on) { fpb_setup_ = on; }
    void set_dwt_setup(bool on) { dwt_setup_ = on; }

    // The constructor allocates the monitor, so the reference holds for the life of the processor.
    MemWorkMonitor &work_monitor() { return *work_monitor_; }
    // Null when the processor was built without semihosting; ownership stays here.
    SemihostingSeam *semihoster() const { return semihoster_.get(); }

protected:
    const char *PrcBWInsertSoftware(std::uint32_t address, std::uint32_t *saved, bool thumb16, bool plant_only);
    const char *PrcBWRemoveSoftware(std::uint32_t address, std::uint32_t saved, bool lift_only);
    const char *PrcBWInsertFPB(std::uint32_t address, int *unit);
    const char *PrcBWRemoveFPB(int unit, std::uint32_t address);
    const char *PrcBWInsertDWT(BW_TYPE kind, std::uint32_t address, int *unit, std::uint32_t mask);
    // The steps of PrcBWInsertDWT.
    const char *ensure_dwt_ready();
    // Comparator 0 is special: on ARMv7-M it is the only one that can match the cycle counter.
    const char *claim_comparator_zero(int *comparator, int *displaced);
    const char *program_comparator(int comparator, BW_TYPE kind, std::uint32_t address, std::uint32_t mask_bits);
    const char *PrcBWRemoveDWT(int unit, std::uint32_t address);
    const char *remove_entry(int index);

    BRKWATCH table_[MAX_BRKWATCH];
    int software_count_ = 0;
    bool fpb_setup_ = false;
    std::uint32_t fpb_reserved_ = 0;
    std::uint32_t fpb_used_ = 0;
    int fpb_code_ = 0;
    int fpb_literal_ = 0;
    int fpb_revision_ = 0;
    // Keeps address bits 28 to 2, the range a revision 1 FPB comparator can hold: 0x08000102
    // becomes 0x08000100, so which halfword was meant has to be expressed separately.
    std::uint32_t fpb_mask_ = 0x1FFFFFFC;
    bool fpb_full_address_ = false;
    bool dwt_setup_ = false;
    int dwt_count_ = 0;
    std::uint32_t dwt_reserved_ = 0;
    std::uint32_t dwt_used_ = 0;
    int dwt_depth_ = 0;
    int stall_watch_id_ = 0;
    BRKWATCH stall_saved_;

    // Deleted in the destructor body, after the semihoster has gone.
    MemWorkMonitor *work_monitor_ = nullptr;
    // Members are destroyed only after the destructor body has run, when the monitor is already
    // deleted, so declaration order cannot release this in time and the destructor resets it
    // explicitly.
    std::unique_ptr<SemihostingSeam> semihoster_;
};
