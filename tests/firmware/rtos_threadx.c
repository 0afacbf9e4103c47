/* ThreadX thread structures as the kernel lays them out, built by hand: three
 * threads in the created ring, each stored thread with the 17-word frame the
 * Cortex-M port saves (EXC_RETURN first). main plays the running thread and
 * stops at a breakpoint once the debugger has set debugger_attached. */
#include <stdint.h>

#define TX_THREAD_ID 0x54485244u

/* The offsets noted beside the fields hold only where pointers take four bytes, as on this target.
   other[21] stands for everything between the state and the created links: 52 + 21 * 4 = 136, so
   changing its length moves both links. */
typedef struct TX_THREAD_STRUCT {
    uint32_t tx_thread_id;                               /* 0 */
    uint32_t tx_thread_run_count;                        /* 4 */
    uint32_t *tx_thread_stack_ptr;                       /* 8 */
    void *tx_thread_stack_start;                         /* 12 */
    void *tx_thread_stack_end;                           /* 16 */
    uint32_t tx_thread_stack_size;                       /* 20 */
    uint32_t tx_thread_time_slice;                       /* 24 */
    uint32_t tx_thread_new_time_slice;                   /* 28 */
    struct TX_THREAD_STRUCT *ready_next;                 /* 32 */
    struct TX_THREAD_STRUCT *ready_prev;                 /* 36 */
    const char *tx_thread_name;                          /* 40 */
    uint32_t tx_thread_priority;                         /* 44 */
    uint32_t tx_thread_state;                            /* 48 */
    uint32_t other[21];                                  /* 52 */
    struct TX_THREAD_STRUCT *tx_thread_created_next;     /* 136 */
    struct TX_THREAD_STRUCT *tx_thread_created_previous; /* 140 */
} TX_THREAD;

TX_THREAD *volatile _tx_thread_current_ptr;
TX_THREAD *volatile _tx_thread_execute_ptr;
TX_THREAD *volatile _tx_thread_created_ptr;
volatile uint32_t _tx_thread_created_count;
/* Starts nonzero and is cleared by main only after the ring, the frames and the current pointer
   are in place, so zero means the structures can be walked. */
volatile uint32_t _tx_thread_system_state = 1;
TX_THREAD *_tx_thread_priority_list[32];
volatile uint32_t _tx_build_options;

TX_THREAD thread_main, thread_worker, thread_waiter;
uint32_t stack_worker[64], stack_waiter[64];

/* Never called here: the address only goes into the stored frame as lr and pc. noinline and used
   keep a real function behind that address. */
__attribute__((noinline, used)) void worker_entry(void)
{
    for (;;)
        __asm volatile("nop");
}

__attribute__((noinline, used)) void waiter_entry(void)
{
    for (;;)
        __asm volatile("nop");
}

/* EXC_RETURN, r4-r11, r0-r3, r12, lr, pc, xPSR; register n holds base + n. */
static void stored_frame(TX_THREAD *thread, uint32_t *stack, unsigned words, uint32_t base, void (*pc)(void))
{
    /* The frame fills the top of the stack, so words must be at least 17. With 64 words it starts
       at index 47, and frame[16] is the last word, index 63. */
    uint32_t *frame = stack + words - 17;
    frame[0] = 0xFFFFFFFD;
    for (int r = 4; r <= 11; ++r)
        frame[1 + r - 4] = base + r;
    for (int r = 0; r <= 3; ++r)
        frame[9 + r] = base + r;
    frame[13] = base + 12;
    frame[14] = (uint32_t)pc;
    frame[15] = (uint32_t)pc;
    /* Only the Thumb bit (bit 24) is set, the state a Cortex-M thread needs to resume. */
    frame[16] = 0x01000000;
    thread->tx_thread_stack_ptr = frame;
    thread->tx_thread_stack_start = stack;
    /* One past the last word: 64 words give an end 256 bytes above the start, matching the size
       below. */
    thread->tx_thread_stack_end = stack + words;
    thread->tx_thread_stack_size = words * 4;
}

/* Appends a thread at the tail of the circular created list, whose head stays the first thread
   created. After main, worker and waiter, waiter's next is main and main's previous is waiter.
   Call it once per thread, since linking one twice would break the ring. The name is kept as a
   pointer, so the string must outlive the thread. */
static void create(TX_THREAD *thread, const char *name, uint32_t state)
{
    thread->tx_thread_id = TX_THREAD_ID;
    thread->tx_thread_name = name;
    thread->tx_thread_state = state;
    /* An empty ring is a null head, which start-up's zeroing provides; the first thread then links
       to itself both ways. */
    if (!_tx_thread_created_ptr) {
        _tx_thread_created_ptr = thread;
        thread->tx_thread_created_next = thread;
        thread->tx_thread_created_previous = thread;
    } else {
        TX_THREAD *first = _tx_thread_created_ptr;
        TX_THREAD *last = first->tx_thread_created_previous;
        last->tx_thread_created_next = thread;
        thread->tx_thread_created_previous = last;
        thread->tx_thread_created_next = first;
        first->tx_thread_created_previous = thread;
    }
    _tx_thread_created_count++;
}

volatile uint32_t debugger_attached;

int main(void)
{
    create(&thread_main, "main thread", 0);
    create(&thread_worker, "worker", 4); /* TX_SLEEP */
    create(&thread_waiter, "waiter", 6); /* TX_SEMAPHORE_SUSP */
    /* thread_main gets no frame: it is the running thread, so its registers are in the core and
       its stack pointer field stays zero. */
    stored_frame(&thread_worker, stack_worker, 64, 0xA0000000, worker_entry);
    stored_frame(&thread_waiter, stack_waiter, 64, 0xB0000000, waiter_entry);
    _tx_thread_current_ptr = &thread_main;
    _tx_thread_execute_ptr = &thread_main;
    _tx_thread_system_state = 0;

    while (!debugger_attached)
        ;
    __asm volatile("bkpt #0x01" ::: "memory");
    for (;;)
        ;
}
