/* Zephyr thread structures laid out by hand: the kernel's thread list, the
 * offset table the kernel publishes for debuggers, and for each switched-out
 * thread its callee-saved block (r4-r11, PSP) and the exception frame on its
 * stack. main plays the running thread and stops at a breakpoint once the
 * debugger has set debugger_attached. */
#include <stdint.h>

struct k_thread {
    uint32_t base[3];             /* 0 */
    uint8_t user_options;         /* 12 */
    uint8_t thread_state;         /* 13 */
    uint8_t prio[2];              /* 14 */
    uint32_t base_more[4];        /* 16 */
    uint32_t callee_saved[8];     /* 32: r4-r11 */
    uint32_t psp;                 /* 64 */
    struct k_thread *next_thread; /* 68 */
    char name[32];                /* 72 */
    uint32_t arch[8];             /* 104 */
};

struct z_kernel {
    uint32_t nested;          /* 0 */
    void *irq_stack;          /* 4 */
    struct k_thread *current; /* 8 */
    uint32_t ready_q[3];      /* 12 */
    struct k_thread *threads; /* 24 */
};

struct z_kernel _kernel;

/* Version, current, threads, entry, next, state, user options, priority,
 * saved PSP, name, stack info, FP area (none), stack size. */
const uint32_t _kernel_thread_info_offsets[13]
    __attribute__((used)) = {1, 8, 24, 0xFFFFFFFF, 68, 13, 12, 14, 64, 72, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
const uint32_t _kernel_thread_info_num_offsets __attribute__((used)) = 13;
const uint32_t _kernel_thread_info_size_t_size __attribute__((used)) = 4;
volatile uint8_t z_sys_post_kernel;

struct k_thread thread_main, thread_blinky, thread_sleepy;
uint32_t stack_blinky[64], stack_sleepy[64];

__attribute__((noinline, used)) void blinky_entry(void)
{
    for (;;)
        __asm volatile("nop");
}

__attribute__((noinline, used)) void sleepy_entry(void)
{
    for (;;)
        __asm volatile("nop");
}

static void name_thread(struct k_thread *thread, const char *name)
{
    for (int i = 0; i < 31 && name[i]; ++i)
        thread->name[i] = name[i];
}

/* r4-r11 in the thread; r0-r3, r12, lr, pc, xPSR on its stack. Register n
 * holds base + n. */
static void switched_out(struct k_thread *thread, uint32_t *stack, unsigned words, uint32_t base, void (*pc)(void))
{
    uint32_t *frame = stack + words - 8;
    for (int r = 4; r <= 11; ++r)
        thread->callee_saved[r - 4] = base + r;
    for (int r = 0; r <= 3; ++r)
        frame[r] = base + r;
    frame[4] = base + 12;
    frame[5] = (uint32_t)pc;
    frame[6] = (uint32_t)pc & ~1u;
    frame[7] = 0x01000000;
    thread->psp = (uint32_t)frame;
}

volatile uint32_t debugger_attached;

int main(void)
{
    name_thread(&thread_main, "main");
    name_thread(&thread_blinky, "blinky");
    name_thread(&thread_sleepy, "sleepy");
    thread_main.thread_state = 0;    /* ready (running) */
    thread_blinky.thread_state = 2;  /* pending */
    thread_sleepy.thread_state = 16; /* suspended */
    switched_out(&thread_blinky, stack_blinky, 64, 0xC0000000, blinky_entry);
    switched_out(&thread_sleepy, stack_sleepy, 64, 0xD0000000, sleepy_entry);
    _kernel.threads = &thread_main;
    thread_main.next_thread = &thread_blinky;
    thread_blinky.next_thread = &thread_sleepy;
    _kernel.current = &thread_main;
    z_sys_post_kernel = 1;

    while (!debugger_attached)
        ;
    __asm volatile("bkpt #0x01" ::: "memory");
    for (;;)
        ;
}
