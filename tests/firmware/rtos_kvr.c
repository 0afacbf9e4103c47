/* Kvr kernel structures laid out by hand in word arrays: the kernel data
 * block with its TD queue, the active-task pointer and the embedded system
 * TD; for each task a TD, a template naming it, and the 38-word frame the
 * kernel saves on a switched-out task's stack (BASEPRI in word 1, r4-r11 in
 * words 2-9, r0-r3 in 11-14, r12, lr, pc, xPSR in 15-18). main plays the
 * running task and stops at a breakpoint once the debugger has set
 * debugger_attached.
 *
 * KVR_VERSION picks the kernel version (the TD queue moves from offset 324
 * to 332 at 5.2.0). With KVR_DEBUG_CONFIG the image publishes the offsets
 * table and lays its structures out by it, away from the defaults. */
#include <stdint.h>

#ifndef KVR_VERSION
#define KVR_VERSION 0x04020100u
#endif

#ifdef KVR_DEBUG_CONFIG
/* Offsets the debugger can only know from the table. */
#define KD_TD_LIST 200u
#define KD_ACTIVE_PTR 44u
#define KD_SYSTEM_TD 96u
#define TD_STATE 4u
#define TD_TASK_ID 16u
#define TD_STACK_PTR 24u
#define TD_TEMPLATE_PTR 100u
#define TD_LIST_LINK 120u
#define TEMPLATE_NAME_PTR 8u
#else
#define KD_TD_LIST (KVR_VERSION < 0x05020000u ? 324u : 332u)
#define KD_ACTIVE_PTR 28u
#define KD_SYSTEM_TD 80u
#define TD_STATE 8u
#define TD_TASK_ID 12u
#define TD_STACK_PTR 20u
#define TD_TEMPLATE_PTR 112u
#define TD_LIST_LINK 116u
#define TEMPLATE_NAME_PTR 16u
#endif

#define WORD(base, offset) (((uint32_t *)(base))[(offset) / 4])

const uint32_t _kvr_version_number __attribute__((used)) = KVR_VERSION;
const char kvr_vendor_text[] = "Torvane";
const char *const _kvr_vendor __attribute__((used)) = kvr_vendor_text;
uint32_t KVR_init_struct[4] __attribute__((used));
void *volatile _kvr_kernel_data __attribute__((used)) = (void *)0xFFFFFFFFu;

#ifdef KVR_DEBUG_CONFIG
/* Entry n holds the offset of debug item n + 1 (items 1 and 2 unused,
 * 3 = the kernel-data value before the kernel starts). */
const uint32_t _kvr_debug_config[17] __attribute__((used)) = {
    0,        0,          0xFFFFFFFFu,  KD_TD_LIST, KD_ACTIVE_PTR,   72,           KD_SYSTEM_TD,     0, 4, 8,
    TD_STATE, TD_TASK_ID, TD_STACK_PTR, 40,         TD_TEMPLATE_PTR, TD_LIST_LINK, TEMPLATE_NAME_PTR};
#endif

uint32_t kernel_data[128];
uint32_t td_main[40], td_rx[40], td_waiter[40];
uint32_t template_main[8], template_rx[8], template_waiter[8];
uint32_t stack_rx[64], stack_waiter[64];

__attribute__((noinline, used)) void rx_task(void)
{
    for (;;)
        __asm volatile("nop");
}

__attribute__((noinline, used)) void waiter_task(void)
{
    for (;;)
        __asm volatile("nop");
}

static void make_task(uint32_t *td, uint32_t *templ, const char *name, uint32_t id, uint32_t state)
{
    WORD(templ, TEMPLATE_NAME_PTR) = (uint32_t)name;
    WORD(td, TD_TEMPLATE_PTR) = (uint32_t)templ;
    WORD(td, TD_TASK_ID) = id;
    WORD(td, TD_STATE) = state;
}

/* Register n holds base + n; BASEPRI is 0x20. */
static void switched_out(uint32_t *td, uint32_t *stack, uint32_t base, void (*pc)(void))
{
    uint32_t *frame = stack + 64 - 38;
    frame[0] = 0;
    frame[1] = 0x20;
    for (int r = 4; r <= 11; ++r)
        frame[2 + r - 4] = base + r;
    for (int r = 0; r <= 3; ++r)
        frame[11 + r] = base + r;
    frame[15] = base + 12;
    frame[16] = (uint32_t)pc;
    frame[17] = (uint32_t)pc;
    frame[18] = 0x01000000;
    WORD(td, TD_STACK_PTR) = (uint32_t)frame;
}

/* Appends a TD's queue element to the kernel's TD queue. */
static void enqueue(uint32_t *td)
{
    uint32_t *queue = &WORD(kernel_data, KD_TD_LIST);
    uint32_t *element = &WORD(td, TD_LIST_LINK);
    uint32_t *last = (uint32_t *)queue[1];
    element[0] = (uint32_t)queue;
    element[1] = (uint32_t)last;
    last[0] = (uint32_t)element;
    queue[1] = (uint32_t)element;
    queue[2] += 1;
}

volatile uint32_t debugger_attached;

int main(void)
{
    uint32_t *queue = &WORD(kernel_data, KD_TD_LIST);
    queue[0] = queue[1] = (uint32_t)queue;
    WORD(kernel_data, KD_SYSTEM_TD + TD_TASK_ID) = 0x80000000u;
    make_task(td_main, template_main, "main", 0x10001, 2);
    make_task(td_rx, template_rx, "rx", 0x10002, 4);              /* RCV_SPECIFIC_BLOCKED */
    make_task(td_waiter, template_waiter, "waiter", 0x10003, 32); /* SEM_BLOCKED */
    switched_out(td_rx, stack_rx, 0xA0000000u, rx_task);
    switched_out(td_waiter, stack_waiter, 0xB0000000u, waiter_task);
    enqueue(td_main);
    enqueue(td_rx);
    enqueue(td_waiter);
    WORD(kernel_data, KD_ACTIVE_PTR) = (uint32_t)td_main;
    _kvr_kernel_data = kernel_data;

    while (!debugger_attached)
        ;
    __asm volatile("bkpt #0x01" ::: "memory");
    for (;;)
        ;
}
