/*
 * Lists the tasks of a Kvr kernel, names their states and reads or writes their saved registers by
 * following kernel structures in target memory. The path runs from the kernel data pointer to the
 * TD queue or the active TD, and on to a TD's fields, with GetOffsetInStruct giving the distances.
 * Errors travel as text pointers, null meaning success. TargetSuspended has to run at each stop,
 * or the count, state, ID and current-thread caches describe an earlier one. IsSchedulerActive
 * refreshes the version, offsets and kernel pointer before the name, state and register queries
 * use them.
 */
#include "gdbserver/session/rtos/kvr_rtos.h"

#include "gdbserver/session/rtos/stack_layout.h"

#include <cstdio>
#include <cstring>

namespace {

// Marks a config_ entry without a value and is also the first value of kernelData_, so both start
// out as unknown.
constexpr uint32_t NOT_SET = 0xFFFFFFFF;
// Packed with the major number in the top byte and the minor one below it, so versions compare as
// plain integers.
constexpr uint32_t VERSION_5_2 = 0x5020000;
constexpr uint32_t PART_CM0PLUS = 0xC60, PART_CM4 = 0xC24, PART_CM7 = 0xC27;

// Expects a state word already masked with 0xFE, which is why only even codes appear. Null makes
// GetTaskState print the number instead.
const char *stateName(uint32_t masked)
{
    switch (masked) {
    case 2:
        return "READY";
    case 4:
        return "RCV_SPECIFIC_BLOCKED";
    case 6:
        return "RCV_ANY_BLOCKED";
    case 8:
        return "DYING";
    case 10:
        return "UNHANDLED_INT_BLOCKED";
    case 12:
        return "SEND_BLOCKED";
    case 14:
        return "BREAKPOINT_BLOCKED";
    case 16:
        return "IO_BLOCKED";
    case 32:
        return "SEM_BLOCKED";
    case 34:
        return "MUTEX_BLOCKED";
    case 36:
        return "EVENT_BLOCKED";
    case 40:
        return "TASK_QUEUE_BLOCKED";
    case 42:
        return "LWSEM_BLOCKED";
    case 44:
        return "LWEVENT_BLOCKED";
    case 64:
        return "TTQ_BLOCKED";
    case 66:
        return "JOIN_BLOCKED";
    case 68:
        return "RWLOCK_READ_BLOCKED";
    case 70:
        return "RWLOCK_WRITE_BLOCKED";
    case 72:
        return "SIGNAL_WAIT_BLOCKED";
    default:
        return nullptr;
    }
}

} // namespace

// Entry 0 is a nameless placeholder, so the Symbol values, which start at 1, index the table
// directly. The order here must follow that enum because symbol() looks entries up by position.
KvrRTOS::KvrRTOS(RtosHost *host)
    : RtosCommon(host), symbols_{{nullptr, 0, 0, 0},           {"_kvr_version_number", 0, 0, 1},
                                 {"_kvr_vendor", 0, 0, 1},     {"_kvr_kernel_data", 0, 0, 1},
                                 {"KVR_init_struct", 0, 0, 1}, {"_kvr_debug_config", 0, 0, 0}},
      wrapper_{symbols_, SYMBOL_COUNT, 1, RTOS_KVR, {"nochange", "stop", "cont"}}, kernelData_(NOT_SET)
{
    // Bytes of 0xFF turn each word into NOT_SET, so the built-in offsets apply until a table has
    // been read.
    std::memset(config_, 0xFF, sizeof config_);
}

// Prefers the firmware's table entry and falls back to a built-in offset where that entry is
// NOT_SET. info counts from 1 and config_ from 0, so KD_TD_LIST (4) reads config_[3].
uint32_t KvrRTOS::GetOffsetInStruct(int info) const
{
    // Numbers above 17 would index past config_, and entries up to 3 have no offset to give here;
    // both answer 0.
    if (info <= KERNEL_NOT_STARTED || info > CONFIG_WORDS)
        return 0;
    if (config_[info - 1] != NOT_SET)
        return config_[info - 1];
    switch (info) {
    case KD_TD_LIST:
        // version_ is 0 until IdentifyVersion succeeds, so a kernel not yet identified gets 324.
        return version_ < VERSION_5_2 ? 324 : 332;
    case KD_ACTIVE_PTR:
        return 28;
    case KD_FP_ACTIVE_PTR:
        return 72;
    case KD_SYSTEM_TD:
        return 80;
    case QUEUE_NEXT:
        return 0;
    case QUEUE_PREV:
        return 4;
    case QUEUE_SIZE:
        return 8;
    case TD_STATE:
        return 8;
    case TD_TASK_ID:
        return 12;
    case TD_STACK_PTR:
        return 20;
    case TD_FLAGS:
        return 40;
    case TD_TEMPLATE_PTR:
        return 112;
    case TD_LIST_LINK:
        return 116;
    default:
        return 16; // TEMPLATE_NAME_PTR
    }
}

// Yields 0xFFFFFFFF until the debug table has been read, then whatever the table's third word
// says.
uint32_t KvrRTOS::GetKernelDataPtrDefaultVal() const
{
    return config_[KERNEL_NOT_STARTED - 1];
}

uint32_t KvrRTOS::GetKernelDataPtr()
{
    // Memory is read only while the cached pointer still equals the not-started value. A failed
    // read or a kernel that has not started leaves it there, so the next call tries again.
    if (kernelData_ == GetKernelDataPtrDefaultVal() && symbol(KERNEL_DATA)) {
        uint32_t value = 0;
        if (readWord(symbol(KERNEL_DATA), &value) == nullptr)
            kernelData_ = value;
    }
    return kernelData_;
}

// Zero and the not-started value both mean there is no structure to follow, so callers check this
// before adding offsets to the pointer.
bool KvrRTOS::kernelDataValid()
{
    const uint32_t kd = GetKernelDataPtr();
    return kd != 0 && kd != GetKernelDataPtrDefaultVal();
}

void KvrRTOS::ReadDebugStructOffsetsInfo()
{
    if (configRead_ || !symbol(DEBUG_CONFIG))
        return;
    // The local buffer keeps a failed read from leaving config_ half filled. configRead_ then
    // stays false and the next call retries.
    uint32_t table[CONFIG_WORDS];
    if (readWords(symbol(DEBUG_CONFIG), CONFIG_WORDS, table) == nullptr) {
        std::memcpy(config_, table, sizeof table);
        configRead_ = true;
    }
}

void KvrRTOS::IdentifyVersion()
{
    if (versionIdentified_ || !symbol(VERSION_NUMBER) || !symbol(VENDOR))
        return;
    uint32_t version = 0, vendor = 0;
    // A non-null result is an error. Like a zero version word, it leaves nothing stored, so a
    // later call starts over.
    if (readWord(symbol(VERSION_NUMBER), &version) || version == 0)
        return;
    char text[256] = {};
    if (readWord(symbol(VENDOR), &vendor))
        return;
    unsigned limit = 255;
    // The limit goes 255, 127, 63, 31, 15, 7, 3, 1, 0. A smaller block that can be read gives a
    // possibly shortened text; 0 means that not even one byte could be read.
    while (limit > 0 && readName(vendor, limit, text))
        limit /= 2; // a text near the end of memory
    if (limit == 0 || text[0] == '\0')
        return;
    // Has to be set before the offsets are printed below, because GetOffsetInStruct picks the
    // default for KD_TD_LIST from it.
    version_ = version;
    std::memcpy(vendor_, text, sizeof vendor_);
    versionIdentified_ = true;
    char line[320];
    // Each part is one byte, so 0x05020100 prints as v5.2.1; the lowest byte is not shown.
    std::snprintf(line, sizeof line, "Wc: KVR RTOS v%d.%d.%d (vendor: %s)\n", (version >> 24) & 0xFF,
                  (version >> 16) & 0xFF, (version >> 8) & 0xFF, vendor_);
    host_->rtosPrint(line);
    if (symbol(DEBUG_CONFIG)) {
        std::snprintf(line, sizeof line, "Wc: \"_kvr_debug_config\" found at 0x%x\n", symbol(DEBUG_CONFIG));
        host_->rtosPrint(line);
        return;
    }
    host_->rtosPrint("Wc: \"_kvr_debug_config\" not found. Assumptions on kernel data structures:\n");
    host_->rtosPrint("Wc: => struct kernel_data_struct *_kvr_kernel_data     =  (void *)0xffffffffUL;\n");
    static const char *const LINES[] = {
        "Wc: => &((struct kernel_data_struct *) 0)->TD_LIST     == 0x%x\n",
        "Wc: => &((struct kernel_data_struct *) 0)->ACTIVE_PTR  == 0x%x\n",
        "Wc: => &((struct kernel_data_struct *) 0)->FP_ACTIVE_PTR  == 0x%x\n",
        "Wc: => &((struct kernel_data_struct *) 0)->SYSTEM_TD   == 0x%x\n",
        "Wc: => &((struct queue_struct *) 0)->NEXT              == 0x%x\n",
        "Wc: => &((struct queue_struct *) 0)->PREV              == 0x%x\n",
        "Wc: => &((struct queue_struct *) 0)->SIZE              == 0x%x\n",
        "Wc: => &((struct td_struct *) 0)->STATE                == 0x%x\n",
        "Wc: => &((struct td_struct *) 0)->TASK_ID              == 0x%x\n",
        "Wc: => &((struct td_struct *) 0)->STACK_PTR            == 0x%x\n",
        "Wc: => &((struct td_struct *) 0)->FLAGS                == 0x%x\n",
        "Wc: => &((struct td_struct *) 0)->TASK_TEMPLATE_PTR    == 0x%x\n",
        "Wc: => &((struct td_struct *) 0)->TD_LIST_INFO         == 0x%x\n",
        "Wc: => &((struct task_template_struct *) 0)->TASK_NAME == 0x%x\n",
    };
    // The 14 formats follow eKVRDebugConfigInfo from KD_TD_LIST to TEMPLATE_NAME_PTR. Moving or
    // adding a line on one side only would print offsets next to the wrong field names.
    int info = KD_TD_LIST;
    for (const char *format : LINES) {
        std::snprintf(line, sizeof line, format, GetOffsetInStruct(info++));
        host_->rtosPrint(line);
    }
}

void KvrRTOS::CacheBasicData()
{
    IdentifyVersion();
    ReadDebugStructOffsetsInfo();
    // Must come after the table read, which can change the not-started value. GetKernelDataPtr
    // reloads only while kernelData_ equals the present one, so resetting to the earlier value
    // would leave a bogus pointer in place.
    kernelData_ = GetKernelDataPtrDefaultVal();
    uint32_t td = 0;
    uint64_t id = 0;
    if (FindCurrentThread(&td, &id) == nullptr && id == SYSTEM_TASK_ID)
        idToTd_[SYSTEM_TASK_ID] = td;
}

// Drops the caches first, since CacheBasicData already fills the current thread again. The offsets
// and the version stay, as they are read from the firmware once.
void KvrRTOS::TargetSuspended()
{
    taskCount_ = -1;
    currentTd_ = 0;
    currentId_ = 0;
    currentKnown_ = false;
    idToTd_.clear();
    idToState_.clear();
    threadList_.clear();
    threadListKnown_ = false;
    CacheBasicData();
}

bool KvrRTOS::IsSchedulerActive()
{
    CacheBasicData();
    // A positive answer is kept in the packet server's flag, so later calls skip the checks but
    // still refresh the basic data. A negative one is not kept, so a kernel that starts later is
    // noticed.
    bool &cache = host_->rtosSchedulerCache();
    if (cache)
        return true;
    if (!kernelDataValid())
        return false;
    const uint32_t kd = GetKernelDataPtr();
    uint32_t head = 0, active = 0;
    if (readWord(kd + GetOffsetInStruct(KD_TD_LIST) + GetOffsetInStruct(QUEUE_NEXT), &head) || head == 0)
        return false;
    // The system TD lies inside the kernel data itself, by default at kd + 80. If it is the active
    // one, the scheduler does not count as started.
    if (readWord(kd + GetOffsetInStruct(KD_ACTIVE_PTR), &active) || active == 0 ||
        active == kd + GetOffsetInStruct(KD_SYSTEM_TD))
        return false;
    cache = true;
    return true;
}

// Returns true if another RTOS kind is in use and nothing was done, false after the flag was
// cleared. A failing write to the variable does not change the result.
bool KvrRTOS::DisableScheduler()
{
    if (host_->rtosKindInUse() != RTOS_KVR)
        return true;
    host_->rtosSchedulerCache() = false;
    // Only the kernel-data variable goes back to "not started": the words
    // counted from the variable itself are unrelated RAM and stay untouched.
    if (symbol(KERNEL_DATA))
        (void)writeWord(symbol(KERNEL_DATA), GetKernelDataPtrDefaultVal());
    return false;
}

// Either output pointer may be null. TD and ID are stored together only after both reads succeed,
// so an error leaves the cache unset and the next call retries.
const char *KvrRTOS::FindCurrentThread(uint32_t *controlBlock, uint64_t *threadId)
{
    if (!kernelDataValid())
        return rtos_errors::NO_THREAD_CONTEXT;
    if (!currentKnown_) {
        const uint32_t kd = GetKernelDataPtr();
        uint32_t td = 0;
        if (const char *error = readWord(kd + GetOffsetInStruct(KD_ACTIVE_PTR), &td))
            return error;
        // Without an active TD, the first task in the TD queue stands in for it.
        if (td == 0) {
            const uint32_t queue = kd + GetOffsetInStruct(KD_TD_LIST);
            uint32_t head = 0;
            if (const char *error = readWord(queue + GetOffsetInStruct(QUEUE_NEXT), &head))
                return error;
            // The queue is circular through its own header, so a head equal to the queue address
            // means that no task is linked.
            if (head == 0 || head == queue)
                return rtos_errors::NO_THREAD_CONTEXT; // an empty list
            // Links point at the link field inside a TD, not at its start. With the default offset
            // 116 (0x74), link 0x20001074 belongs to the TD at 0x20001000.
            td = head - GetOffsetInStruct(TD_LIST_LINK);
        }
        uint32_t id = 0;
        if (const char *error = readWord(td + GetOffsetInStruct(TD_TASK_ID), &id))
            return error;
        currentTd_ = td;
        currentId_ = id;
        currentKnown_ = true;
    }
    if (controlBlock)
        *controlBlock = currentTd_;
    if (threadId)
        *threadId = threadIdOf(currentId_);
    return nullptr;
}

// Answers false as well when the current thread cannot be determined.
bool KvrRTOS::isRunning(uint32_t td)
{
    uint32_t running = 0;
    return FindCurrentThread(&running, nullptr) == nullptr && running == td;
}

int KvrRTOS::GetNumberOfTasks()
{
    // A negative count means not read yet. Failure answers 0 without storing it, so a later call
    // can still get the real count.
    if (taskCount_ < 0) {
        uint32_t size = 0;
        if (!kernelDataValid() ||
            readWord(GetKernelDataPtr() + GetOffsetInStruct(KD_TD_LIST) + GetOffsetInStruct(QUEUE_SIZE), &size))
            return 0;
        // Clamping happens while the value is unsigned, so a size of 0xFFFFFFFF becomes 1024
        // instead of a negative int.
        taskCount_ = static_cast<int>(size < MAX_TASKS ? size : MAX_TASKS);
    }
    return taskCount_;
}

// Tries the ID map first and walks the TD queue only on a miss, adding the task it finds to the
// map. The process half of the ID is ignored.
const char *KvrRTOS::FindTCBInList(uint32_t *controlBlock, int list, int32_t, int32_t idLow)
{
    *controlBlock = 0;
    const auto id = static_cast<uint32_t>(idLow);
    if (list != TD_LIST)
        return rtos_errors::NO_THREAD_CONTEXT;
    const auto found = idToTd_.find(id);
    if (found != idToTd_.end()) {
        *controlBlock = found->second;
        return nullptr;
    }
    if (!kernelDataValid())
        return rtos_errors::NO_THREAD_CONTEXT;
    const uint32_t queue = GetKernelDataPtr() + GetOffsetInStruct(KD_TD_LIST);
    const uint32_t linkOffset = GetOffsetInStruct(TD_LIST_LINK);
    uint32_t link = 0;
    if (readWord(queue + GetOffsetInStruct(QUEUE_NEXT), &link))
        return rtos_errors::NO_THREAD_CONTEXT;
    const int count = GetNumberOfTasks();
    // The walk ends at the queue header, at a null link or after count tasks. The count stops a
    // damaged chain that loops without passing the header.
    for (int visited = 0; visited < count && link != 0 && link != queue; ++visited) {
        uint32_t taskId = 0;
        // With the default offsets 12 and 116, the ID lies 104 bytes below the link.
        if (readWord(link + GetOffsetInStruct(TD_TASK_ID) - linkOffset, &taskId))
            break;
        if (taskId == id) {
            *controlBlock = link - linkOffset;
            idToTd_[id] = *controlBlock;
            return nullptr;
        }
        if (readWord(link + GetOffsetInStruct(QUEUE_NEXT), &link))
            break;
    }
    return rtos_errors::NO_THREAD_CONTEXT;
}

// Returns null even on a miss, which shows only as a zero control block and a zero list. Callers
// therefore have to test the control block too.
const char *KvrRTOS::FindTCB(uint32_t *controlBlock, int *list, int32_t idHigh, int32_t idLow)
{
    if (list)
        *list = 0;
    if (FindTCBInList(controlBlock, TD_LIST, idHigh, idLow) == nullptr) {
        if (list)
            *list = TD_LIST;
        return nullptr;
    }
    // The ID that stands for all threads answers the system TD.
    if ((static_cast<uint32_t>(idHigh) & 0xFFFF) == 0xFFFF && kernelDataValid()) {
        *controlBlock = GetKernelDataPtr() + GetOffsetInStruct(KD_SYSTEM_TD);
        if (list)
            *list = TD_LIST;
        return nullptr;
    }
    return nullptr;
}

// Appends to what text already holds, so it must be terminated on entry. The complete list is
// built once per stop, and each call copies as much of it as fits.
const char *KvrRTOS::FindThreadIDs(int list, char *text, unsigned size)
{
    if (list != TD_LIST)
        return nullptr;
    if (!threadListKnown_) {
        char ids[THREAD_LIST_LIMIT + 1] = {};
        if (kernelDataValid()) {
            const uint32_t queue = GetKernelDataPtr() + GetOffsetInStruct(KD_TD_LIST);
            const uint32_t linkOffset = GetOffsetInStruct(TD_LIST_LINK);
            uint32_t link = 0;
            const int count = GetNumberOfTasks();
            if (readWord(queue + GetOffsetInStruct(QUEUE_NEXT), &link) == nullptr)
                for (int visited = 0; visited < count && link != 0 && link != queue; ++visited) {
                    uint32_t taskId = 0;
                    // The order matters: read the ID, append it, then step to the next link. The
                    // first failure ends the walk and keeps the IDs gathered so far.
                    if (readWord(link + GetOffsetInStruct(TD_TASK_ID) - linkOffset, &taskId) ||
                        !appendThreadId(ids, sizeof ids, taskId) ||
                        readWord(link + GetOffsetInStruct(QUEUE_NEXT), &link))
                        break;
                }
            uint64_t current = 0;
            // The cast drops the process number that threadIdOf may have put in the high word.
            if (FindCurrentThread(nullptr, &current) == nullptr && static_cast<uint32_t>(current) == SYSTEM_TASK_ID)
                (void)appendThreadId(ids, sizeof ids, SYSTEM_TASK_ID);
        }
        threadList_ = ids;
        threadListKnown_ = true;
    }
    const size_t used = std::strlen(text);
    // Whole ids only: the cached text is cut after its last separator that fits.
    size_t take = threadList_.size();
    // Starting at take - 2 skips the comma that ends the present cut. With "1,2,A," and a size of
    // 5 in an empty text, take falls from 6 to 4, and "1,2," plus the terminator fits.
    while (take > 0 && used + take + 1 > size)
        take = threadList_.rfind(',', take - 2) == std::string::npos ? 0 : threadList_.rfind(',', take - 2) + 1;
    std::memcpy(text + used, threadList_.data(), take);
    text[used + take] = '\0';
    return nullptr;
}

// text must hold RTOS_TASK_TEXT_SIZE bytes. It stays empty, with a null return, when the task is
// not found or its name cannot be read. The closing colon separates the name from the state that
// GetTaskDescription adds.
const char *KvrRTOS::GetTaskName(int32_t idHigh, int32_t idLow, char *text)
{
    text[0] = '\0';
    if (!IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    uint32_t td = 0;
    if (FindTCB(&td, nullptr, idHigh, idLow) != nullptr || td == 0)
        return nullptr;
    uint32_t templ = 0;
    if (const char *error = readWord(td + GetOffsetInStruct(TD_TEMPLATE_PTR), &templ))
        return error;
    if (templ != 0) {
        uint32_t pointer = 0;
        if (const char *error = readWord(templ + GetOffsetInStruct(TEMPLATE_NAME_PTR), &pointer))
            return error;
        char name[256];
        unsigned limit = 255;
        while (limit > 0 && readName(pointer, limit, name))
            limit /= 2;
        if (limit > 0 && name[0] != '\0')
            std::snprintf(text, RTOS_TASK_TEXT_SIZE, "\"%s\" : ", name);
        return nullptr;
    }
    // The system task has no template.
    uint64_t current = 0;
    const bool currentAll = FindCurrentThread(nullptr, &current) == nullptr &&
                            static_cast<uint32_t>(current) == 0xFFFFFFFF;
    if (currentAll || static_cast<uint32_t>(idLow) == SYSTEM_TASK_ID)
        std::snprintf(text, RTOS_TASK_TEXT_SIZE, "\"%s\" : ", "SYSTEM_TASK");
    return nullptr;
}

// The text is cached by ID for the rest of the stop, so repeated queries need no TD lookup. Read
// errors return before the cache is filled.
const char *KvrRTOS::GetTaskState(int32_t idHigh, int32_t idLow, char *text)
{
    text[0] = '\0';
    if (!IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    const auto id = static_cast<uint32_t>(idLow);
    const auto cached = idToState_.find(id);
    if (cached != idToState_.end()) {
        std::snprintf(text, RTOS_TASK_TEXT_SIZE, "%s", cached->second.c_str());
        return nullptr;
    }
    uint32_t td = 0;
    if (FindTCB(&td, nullptr, idHigh, idLow) != nullptr || td == 0)
        return nullptr;
    if (isRunning(td)) {
        // The running task's state comes from the core, not from its TD.
        std::snprintf(text, RTOS_TASK_TEXT_SIZE, "%s", host_->rtosCoreHalted() ? "STOPPED" : "RUNNING");
    } else {
        uint32_t state = 0;
        if (const char *error = readWord(td + GetOffsetInStruct(TD_STATE), &state))
            return error;
        // Drops bit 0 and everything above bit 7: 0x103 becomes 2, READY, while 0x13 becomes 0x12
        // and prints as "UNKNOWN [0x12]".
        const uint32_t masked = state & 0xFE;
        if (const char *name = stateName(masked))
            std::snprintf(text, RTOS_TASK_TEXT_SIZE, "%s", name);
        else
            std::snprintf(text, RTOS_TASK_TEXT_SIZE, "%s [0x%x]", "UNKNOWN", masked);
    }
    idToState_[id] = text;
    return nullptr;
}

int KvrRTOS::slotOf(int reg) const
{
    const uint32_t part = host_->rtosCpuPart();
    // On other cores the frame starts with r4-r11 in slots 0-7, followed by r0-r3, r12, lr, pc and
    // xPSR in 8-15.
    int r4 = 0, r0 = 8, r12 = 12, special = -1, byteReg = -1;
    if (part == PART_CM0PLUS) {
        // One extra word in slot 0 moves the rest up by one.
        r4 = 1, r0 = 9, r12 = 13, special = 0, byteReg = REG_PRIMASK;
    } else if (part == PART_CM4 || part == PART_CM7) {
        // The extra word sits in slot 1, r4-r11 in 2-9 and r0-r3 in 11-14, so r8 is at 2 + 8 - 4 =
        // 6. No register maps to slots 0 and 10.
        r4 = 2, r0 = 11, r12 = 15, special = 1, byteReg = REG_BASEPRI;
    }
    if (reg >= 0 && reg <= 3)
        return r0 + reg;
    if (reg >= 4 && reg <= 11)
        return r4 + reg - 4;
    if (reg == 12)
        return r12;
    if (reg >= REG_LR && reg <= REG_XPSR)
        return r12 + reg - 13; // lr, pc, xPSR follow r12
    // The byteReg >= 0 test keeps a register number of -1 from matching on cores without such a
    // register.
    if (reg == REG_SPECIAL || (reg == byteReg && byteReg >= 0))
        return special;
    return -1;
}

bool KvrRTOS::GetStackFormat(uint32_t, uint32_t, bool *extendedFrame, bool *hasExcReturn, uint32_t *excReturn,
                             const signed char **layout)
{
    // Kvr frames hold no EXC_RETURN; the layout is this core's (slotOf).
    *extendedFrame = false;
    *hasExcReturn = false;
    *excReturn = 0;
    *layout = nullptr;
    return true;
}

// Mode 1 writes registers first to last from values, other modes read them into it; values[0]
// belongs to first. Only the stack pointer lives in the TD, the rest in the frame it points to.
const char *KvrRTOS::GetRegisterContext(uint32_t controlBlock, int mode, int first, int last, uint32_t *values)
{
    if (controlBlock == 0 || !IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    uint64_t running = 0;
    if (isRunning(controlBlock) && FindCurrentThread(nullptr, &running) == nullptr &&
        static_cast<uint32_t>(running) == static_cast<uint32_t>(host_->rtosSelectedThread()))
        return rtos_errors::NO_THREAD_CONTEXT; // its registers are the core's
    const uint32_t spAddress = controlBlock + GetOffsetInStruct(TD_STACK_PTR);
    uint32_t savedSp = 0;
    if (const char *error = readWord(spAddress, &savedSp))
        return error;
    const uint32_t part = host_->rtosCpuPart();
    const bool cm0 = part == PART_CM0PLUS;
    const bool cm4 = part == PART_CM4 || part == PART_CM7;
    // Tells which of these registers this core's frame holds, so that slotOf is not used as an
    // index when it would be -1.
    auto byteRegisterHere = [&](int reg) {
        return (reg == REG_PRIMASK && cm0) || (reg == REG_BASEPRI && cm4) || (reg == REG_SPECIAL && (cm0 || cm4));
    };

    if (mode != 1) {
        uint32_t frame[FRAME_WORDS];
        if (const char *error = readWords(savedSp, FRAME_WORDS, frame))
            return error;
        for (int reg = first; reg <= last; ++reg) {
            uint32_t value = 0;
            // The stack pointer has no slot in the frame; it is the word taken from the TD.
            if (reg == REG_SP || reg == REG_PSP)
                value = savedSp;
            else if (reg == REG_SPECIAL && byteRegisterHere(reg))
                value = cm4 ? frame[slotOf(reg)] << 8 : frame[slotOf(reg)];
            else if ((reg <= REG_XPSR && reg != REG_MSP) || byteRegisterHere(reg))
                value = frame[slotOf(reg)] & (reg == REG_LR || reg == REG_PC ? ~1u : ~0u);
            else
                return rtos_errors::NO_THREAD_CONTEXT;
            values[reg - first] = value;
        }
        return nullptr;
    }

    if (const char *error = host_->rtosUnloadFlashDrivers())
        return error;
    for (int reg = first; reg <= last; ++reg) {
        uint32_t value = values[reg - first];
        if (reg == REG_SP || reg == REG_PSP) {
            // Changes the TD only. savedSp keeps the earlier value, so further registers in this
            // call still go into the frame it points to.
            if (const char *error = writeWord(spAddress, value))
                return error;
            continue;
        }
        if (reg <= 11) {
            // r0-r3 and r4-r11 are each contiguous in the frame but not in register order, so one
            // write must not cross from r3 to r4. Writing 2 to 12 gives blocks 2-3 and 4-11, then
            // r12 alone.
            const int blockEnd = reg <= 3 ? 3 : 11;
            int end = reg;
            while (end < last && end < blockEnd)
                ++end;
            if (const char *error = host_->rtosWrite(savedSp + static_cast<uint32_t>(slotOf(reg)) * 4,
                                                     static_cast<unsigned>(end - reg + 1), 4, values + (reg - first)))
                return error;
            reg = end;
            continue;
        }
        if (reg == REG_LR || reg == REG_PC)
            value |= 1u;
        else if (reg == REG_SPECIAL && byteRegisterHere(reg))
            value = cm4 ? (value >> 8) & 0xFF : value & 0xFF;
        else if (reg == REG_PRIMASK || reg == REG_BASEPRI)
            value &= 0xFF;
        // Checked before the slot is cast to unsigned, where -1 would give a far-off address.
        // Registers earlier in the range have been written by then.
        if ((reg > REG_XPSR && !byteRegisterHere(reg)) || slotOf(reg) < 0)
            return rtos_errors::NO_THREAD_CONTEXT;
        if (const char *error = writeWord(savedSp + static_cast<uint32_t>(slotOf(reg)) * 4, value))
            return error;
    }
    return nullptr;
}

bool KvrRTOS::HasRegisterContext(uint32_t controlBlock, int reg)
{
    // The running task's frame is stale because its live registers are in the core. FRAME_WORDS
    // (38) serves here as the limit for register numbers.
    if (!IsSchedulerActive() || reg < 0 || reg >= static_cast<int>(FRAME_WORDS) || isRunning(controlBlock))
        return false;
    uint32_t savedSp = 0;
    // The value itself is not used; a failed read shows that the TD cannot supply any register.
    if (readWord(controlBlock + GetOffsetInStruct(TD_STACK_PTR), &savedSp))
        return false;
    if (reg == REG_SP || reg == REG_PSP)
        return true;
    if (reg == REG_MSP)
        return false;
    return slotOf(reg) != -1;
}
