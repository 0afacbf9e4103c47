// Target memory through an ADIv5 MEM-AP (CSW, TAR, DRW and the banked data
// registers) over the probe interface's DP/AP transfers. The first base of
// the processor model: every memory access of the stub ends here.
#pragma once

#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/target/probe/emu_if.h"

#include <cstdint>
#include <memory>

// Codes given to the notification callback.
enum MNCB_TYPE : int {
    kNcbReadsDone = 0,
    kNcbReadsFailed = 2,
    kNcbReadsIncomplete = 3,
    kNcbWbuffVerified = 16,
    kNcbVerifyMismatch = 17,
    kNcbWbuffFault = 18,
    kNcbWbuffIncomplete = 19,
    kNcbWbuffPlainFault = 34,
    kNcbWbuffPlainIncomplete = 35,
    kNcbSlotDone = 48,
    kNcbSlotFailed = 50,
    kNcbSlotIncomplete = 51,
};

// Open transaction: 0 none, 1-2 single words, 3 write buffers, 4 runs of
// reads, 5 delayed-verify word writes, 6 write buffers with pushed verify.
enum TRANS_TYPE : int {
    kTransNone = 0,
    kTransSingle = 1,
    kTransSingleSent = 2,
    kTransWbuff = 3,
    kTransReads = 4,
    kTransDelayVerify = 5,
    kTransWbuffVerify = 6,
};

// Kind of delayed-verify write: 0 one value and a read-back, 1 two values, 2 three.
enum WRVER_TYPE : int { kWrVerRead = 0, kWrVerTwo = 1, kWrVerThree = 2 };

// CSW address-increment field.
enum MEM_AP_INC : unsigned { kIncOff = 0, kIncSingle = 1, kIncPacked = 2 };

class Mem_ap
{
public:
    using NotifyCallback = void (*)(void *context, MNCB_TYPE code, unsigned address, unsigned char *data,
                                    unsigned size);

    static constexpr unsigned kMaxSingleRecords = 1024;
    static constexpr unsigned kWordOnlyRun = 256;
    static constexpr unsigned kGeneralRun = 1024;
    // Words a short run takes: its CSW, TAR and data fit one probe packet.
    static constexpr unsigned kShortRunWords = 6;
    static constexpr unsigned kReplayPasses = 8;
    static constexpr unsigned kRetryLimit = 32;
    static constexpr unsigned WR_CONTEXT = 0x10000;
    static constexpr unsigned WRVER_CONTEXT = 0x20000;
    static constexpr unsigned kWbuffCount = 4;
    static constexpr unsigned kWbuffData = 4096;
    static constexpr unsigned kSlotCount = 4;
    static constexpr unsigned kSlotWords = 256;
    static constexpr unsigned kReadRecords = 1024;
    // Run-of-reads record flags.
    static constexpr std::uint8_t RD_NOTLAST = 1, RD_ISSUED = 2, RD_DONE = 4, RD_PACKED = 0x10, RD_LDATA = 0x20;

    // Owns `emu`: the destructor destroys it.
    Mem_ap(Emu_if *emu, const Gdb_remote *config);
    virtual ~Mem_ap(); // slot 0
    Mem_ap(const Mem_ap &) = delete;
    Mem_ap &operator=(const Mem_ap &) = delete;

    // Slot 1: the text for a bus fault at `address` (TAR as the target left it).
    virtual const char *MemBFaultErr(unsigned address) = 0;
    // Slot 2: the text when the debug port failed after an access at `address`.
    virtual const char *MemDPFaultErr(unsigned address) = 0;

    // AP selection and control.
    const char *MemConnectToAP(MEM_AP_ID ignored, int core_index, int *count);
    const char *MemConnectToAPQuiverMulti(MEM_AP_ID ignored, int core_index, int *count);
    const char *MemSetCtrlRules(bool ignored, bool ignored2, bool *kept);
    const char *MemSetDAPStride(unsigned address);

    // Register primitives; each first selects the AP's bank 0.
    const char *MSetCtrlRegister(MEM_AP_INC type, MEM_AP_ACC_SZ size);
    const char *MWriteCtrl(unsigned csw);
    const char *MReadCtrl();
    const char *MWriteAddr(unsigned address);
    const char *MReadAddr(unsigned *address);
    const char *MSelectBank(int bank);

    // Single words.
    const char *MemRead1Word(unsigned address, unsigned *destination, bool now, bool *replayed);
    const char *MemWrite1Word(unsigned address, unsigned value);
    const char *MemCompleteReadWrite1(bool *replayed);

    // Runs of items of 1, 2 or 4 bytes.
    const char *MemReadN(unsigned address, unsigned short count, unsigned char size, unsigned char *data,
                         bool ignored = false);
    const char *MemWriteN(unsigned address, unsigned short count, unsigned char size, unsigned char *data,
                          bool ignored = false, bool increment = true);
    // A short run of words (MemShortRunFits) as queued transfers started
    // together: one exchange with the probe instead of a start and a repeat
    // request. A write has gone out when it returns.
    bool MemShortRunFits(unsigned address, unsigned count) const;
    const char *MemShortRun(bool write, unsigned address, unsigned count, unsigned *words);
    // A short read queued, not started: it goes out with the next start (a
    // run's CSW and TAR, or MemCompleteShortReads), which delivers the words.
    // Until then `words` must stay valid and no other single-word
    // transaction may be opened.
    const char *MemQueueShortRead(unsigned address, unsigned count, unsigned *words);
    // Starts what is still queued and delivers every queued or held read;
    // `address` names a failure.
    const char *MemCompleteShortReads(unsigned address);
    const char *MemVerifyN(unsigned address, unsigned short count, unsigned char size, unsigned char *expected,
                           bool ignored = false);

    // The banked-register mailbox: registers at address + 4 and + 8 of bank 1.
    const char *MemBankedRead(unsigned address, unsigned short count, unsigned *sent, unsigned *received, bool now);
    const char *MemBankedWrite(unsigned address, unsigned short count, unsigned *first, unsigned *second, bool send);

    void MemRegisterNCB(NotifyCallback callback, void *context = nullptr)
    {
        notify_callback = callback;
        notify_context = context;
    }
    const char *MemDPAddrError(const char *text, unsigned address);
    const char *VerifyTransactionType(TRANS_TYPE type);

    // The transaction engine (chip plug-ins).
    const char *MemWriteDelayVerifyNWord(unsigned address, unsigned short count, WRVER_TYPE type,
                                         unsigned char *registers, unsigned *first, unsigned *second, unsigned *third,
                                         unsigned char lanes, unsigned expected, unsigned short idle, bool complete);
    const char *MemWriteBuffered(unsigned address, unsigned count, unsigned char size, const unsigned char *data,
                                 bool verify);
    const char *MemReadRuns(unsigned address, unsigned count, unsigned char size, unsigned char *destination);
    const char *MFlushNTransactions();
    const char *MCheckNTransactions();
    const char *MemCompleteN(bool *verify_failed);
    static void MemApdCB(Emu_if *emu, int count, unsigned *data, unsigned char sticky, unsigned tag);
    void MemApdProcess(int count, unsigned *data, unsigned char sticky, unsigned tag);
    const char *MHandleRagged(unsigned char size, unsigned address, const unsigned char *data, unsigned count);
    static unsigned MInsertAccSzToWord(unsigned char size, unsigned address, unsigned data);
    const char *MSetVerifyMask(unsigned char size, unsigned address);
    static unsigned GetMaxAPTransx(unsigned ap) { return (void)ap, 4096; }

    Emu_if *emu() const { return interface; }

    // Data members, in order.
    Emu_if *interface;
    bool mem_ap_selected = false;
    unsigned selected_ap = 0;
    unsigned ap_limit = 256;
    unsigned ap_idr = 0;
    unsigned ap_base = 0;
    int access_mode = 0; // 0 unset, 1 general, 2 word-only
    int increment_boundary = 1024;
    bool device_enabled = false;
    unsigned current_bank = 0x7F;
    unsigned csw_extra_bits = 0;
    int speed_adjustments = 0;
    char bus_fault_text[512] = {};
    char dp_fault_text[514] = {};
    unsigned csw_value = 0;
    // Resends of transfers after WAIT or wire errors since the connection was made.
    unsigned transfer_retries = 0;
    unsigned transfer_retries_reported = 0; // as of the last information report
    bool csw_read_back = false;
    NotifyCallback notify_callback = nullptr;
    void *notify_context = nullptr;
    int transaction_type = kTransNone;

    // One pending single word: kind 0 read (destination), 1 write (value).
    struct SingleRecord {
        std::uint8_t kind = 0;
        unsigned address = 0;
        unsigned value = 0;
        unsigned *destination = nullptr;
    };
    unsigned pending_singles = 0;
    SingleRecord singles[kMaxSingleRecords];

protected:
    // The bodies behind the two pure slots, for derived classes to fall back on.
    const char *bus_fault_text_for(unsigned address);
    const char *dp_fault_text_for(unsigned address);

private:
    // Transaction engine records.
    struct ReadRecord {
        unsigned address = 0;
        unsigned bytes = 0;
        std::uint8_t size = 4;
        std::uint8_t flags = 0;
        std::uint16_t tag = 0;
        unsigned char *destination = nullptr;
        unsigned char *owned = nullptr;
        unsigned retries = 0;
    };
    struct WRITE_BUFF {
        unsigned state = 0;
        std::uint8_t retry = 0;
        unsigned base = 0;
        unsigned start = 0;
        unsigned fill = 0;
        std::uint8_t size = 4;
        unsigned char data[kWbuffData] = {};
    };
    struct VerifySlot {
        unsigned address = 0;
        bool busy = false;
        bool filled = false;
        std::uint8_t retry = 0;
        std::uint16_t idle = 0;
        std::uint16_t words = 0;
        WRVER_TYPE type = kWrVerRead;
        unsigned char registers[4] = {};
        unsigned expected = 0;
        std::uint8_t lanes = 0xF;
        unsigned *destination = nullptr;
        unsigned first[kSlotWords] = {};
        unsigned second[kSlotWords] = {};
        unsigned third[kSlotWords] = {};
        unsigned read_back[kSlotWords] = {};
        unsigned read_count = 0;
    };

    const char *MCheckErrors1(bool *replayed);
    const char *queue_select(unsigned bank);
    const char *scan_ap(unsigned ap, unsigned *idr, unsigned *base);
    const char *dp_check();
    // The steps of MemConnectToAP.
    struct ApChoice {
        int ap = -1; // none yet
        unsigned idr = 0, base = 0;
    };
    const char *power_up_dap();
    const char *choose_ap(int core_index, int *count, ApChoice *choice);
    const char *select_ap(const ApChoice &choice);
    const char *rw_n(bool write, unsigned address, unsigned count, unsigned char size, unsigned char *data,
                     bool increment);
    const char *rw_word_only(bool write, unsigned address, unsigned bytes, unsigned char *data, bool increment);
    const char *rw_general(bool write, unsigned address, unsigned bytes, unsigned char size, unsigned char *data,
                           bool increment);
    const char *rmw_word(bool write, unsigned address, unsigned offset, unsigned length, unsigned char size,
                         unsigned char *data);
    const char *end_csw();
    const char *queue_short_run(bool write, unsigned address, unsigned count, unsigned *words, bool now);
    // Engine helpers.
    void ClearWBuff(TRANS_TYPE type);
    unsigned AddToWbuff(unsigned address, unsigned bytes, unsigned char size, WRITE_BUFF &buffer);
    const char *FindWBuff(unsigned address, unsigned char size, WRITE_BUFF **buffer);
    const char *MStoreBuff(unsigned address, unsigned bytes, unsigned char size, std::uint8_t flags,
                           unsigned char *destination);
    const char *send_slot(unsigned index);
    const char *send_wbuff(unsigned index);
    const char *send_reads();
    const char *collect_until(bool (Mem_ap::*freed)() const);
    bool a_wbuff_free() const;
    bool a_slot_free() const;
    void record_message(const char *text);
    void notify(MNCB_TYPE code, unsigned address, unsigned char *data, unsigned size);
    void apd_wbuff(unsigned index, unsigned char sticky, unsigned tar);
    void apd_slot(unsigned index, unsigned char sticky, unsigned tar);
    void apd_run(unsigned tag, int count, unsigned *data, unsigned char sticky, bool status);

    std::unique_ptr<unsigned[]> run_words_; // kGeneralRun words for one run
    std::unique_ptr<WRITE_BUFF[]> wbuffs_;
    std::unique_ptr<VerifySlot[]> slots_;
    std::unique_ptr<ReadRecord[]> reads_;
    unsigned read_count_ = 0;
    std::uint16_t read_sequence_ = 0;
    const char *recorded_message_ = nullptr;
    char engine_text_[512] = {};
    std::uint32_t trace_mask_ = 0;
};
