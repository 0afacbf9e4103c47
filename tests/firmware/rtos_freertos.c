/* FreeRTOS task structures as the kernel (10.4, Cortex-M7 port) lays them out,
 * built by hand: five tasks in the ready, delayed and suspended lists, each
 * stored task with the frame the port saves on its stack. main plays the
 * running task and stops at a breakpoint once the debugger has set
 * debugger_attached (a BKPT without a debugger would be a fault). */
#include <stdint.h>

typedef struct ListItem {
    uint32_t xItemValue;
    struct ListItem *pxNext;
    struct ListItem *pxPrevious;
    void *pvOwner;
    void *pxContainer;
} ListItem_t;

typedef struct {
    uint32_t xItemValue;
    ListItem_t *pxNext;
    ListItem_t *pxPrevious;
} MiniListItem_t;

typedef struct {
    uint32_t uxNumberOfItems;
    ListItem_t *pxIndex;
    MiniListItem_t xListEnd;
} List_t;

typedef struct {
    uint32_t *pxTopOfStack;
    ListItem_t xStateListItem;
    ListItem_t xEventListItem;
    uint32_t uxPriority;
    uint32_t *pxStack;
    char pcTaskName[16];
    uint32_t uxTCBNumber;
    uint32_t uxTaskNumber;
} TCB_t;

#define PRIORITIES 5

List_t pxReadyTasksLists[PRIORITIES];
List_t xDelayedTaskList1;
List_t xDelayedTaskList2;
List_t *volatile pxDelayedTaskList;
List_t *volatile pxOverflowDelayedTaskList;
List_t xPendingReadyList;
List_t xTasksWaitingTermination;
List_t xSuspendedTaskList;
volatile uint32_t xSchedulerRunning;
volatile uint32_t uxCurrentNumberOfTasks;
TCB_t *volatile pxCurrentTCB;

/* Config version 1.0, kernel 10.4, name at 52, task number at 68, 16-byte
 * names, 5 priorities, no lead words (flags A and B 0). */
const uint8_t FreeRTOSDebugConfig[24]
    __attribute__((used)) = {1, 0, 10, 4, 0, 0, 0, 0, 0, 0, 52, 68, 0, 16, PRIORITIES, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TCB_t tcb_main, tcb_worker, tcb_idle, tcb_sleeper, tcb_paused;
uint32_t stack_worker[64], stack_idle[96], stack_sleeper[64], stack_paused[64];

__attribute__((noinline, used)) void worker_task(void)
{
    for (;;)
        __asm volatile("nop");
}

__attribute__((noinline, used)) void idle_task(void)
{
    for (;;)
        __asm volatile("nop");
}

__attribute__((noinline, used)) void sleeper_task(void)
{
    for (;;)
        __asm volatile("nop");
}

static void list_init(List_t *list)
{
    list->uxNumberOfItems = 0;
    list->pxIndex = (ListItem_t *)&list->xListEnd;
    list->xListEnd.xItemValue = 0xFFFFFFFF;
    list->xListEnd.pxNext = (ListItem_t *)&list->xListEnd;
    list->xListEnd.pxPrevious = (ListItem_t *)&list->xListEnd;
}

/* vListInsertEnd: the new item goes just before the index. */
static void list_insert_end(List_t *list, TCB_t *tcb)
{
    ListItem_t *item = &tcb->xStateListItem;
    ListItem_t *index = list->pxIndex;
    item->pvOwner = tcb;
    item->pxNext = index;
    item->pxPrevious = index->pxPrevious;
    index->pxPrevious->pxNext = item;
    index->pxPrevious = item;
    item->pxContainer = list;
    list->uxNumberOfItems++;
}

static void task_init(TCB_t *tcb, const char *name, uint32_t number, uint32_t priority)
{
    for (int i = 0; i < 15 && name[i]; ++i)
        tcb->pcTaskName[i] = name[i];
    tcb->uxTCBNumber = number;
    tcb->uxTaskNumber = number;
    tcb->uxPriority = priority;
}

/* The basic frame (EXC_RETURN 0xFFFFFFFD): r4-r11, EXC_RETURN, r0-r3, r12,
 * lr, pc, xPSR. Register n holds base + n. */
static void basic_frame(TCB_t *tcb, uint32_t *stack, unsigned words, uint32_t base, void (*pc)(void))
{
    uint32_t *frame = stack + words - 17;
    for (int r = 4; r <= 11; ++r)
        frame[r - 4] = base + r;
    frame[8] = 0xFFFFFFFD;
    for (int r = 0; r <= 3; ++r)
        frame[9 + r] = base + r;
    frame[13] = base + 12;
    frame[14] = (uint32_t)pc; /* lr */
    frame[15] = (uint32_t)pc; /* pc, with the Thumb bit the port never stores */
    frame[16] = 0x01000000;
    tcb->pxTopOfStack = frame;
    tcb->pxStack = stack;
}

/* The extended frame (EXC_RETURN 0xFFFFFFED): r4-r11, EXC_RETURN, s16-s31,
 * r0-r3, r12, lr, pc, xPSR, s0-s15, FPSCR. */
static void extended_frame(TCB_t *tcb, uint32_t *stack, unsigned words, uint32_t base, void (*pc)(void))
{
    uint32_t *frame = stack + words - 50;
    for (int r = 4; r <= 11; ++r)
        frame[r - 4] = base + r;
    frame[8] = 0xFFFFFFED;
    for (int s = 16; s <= 31; ++s)
        frame[9 + s - 16] = 0x3F800000 + s;
    for (int r = 0; r <= 3; ++r)
        frame[25 + r] = base + r;
    frame[29] = base + 12;
    frame[30] = (uint32_t)pc;
    frame[31] = (uint32_t)pc;
    frame[32] = 0x01000000;
    for (int s = 0; s <= 15; ++s)
        frame[33 + s] = 0x3F800000 + s;
    frame[49] = 0x03000000;
    tcb->pxTopOfStack = frame;
    tcb->pxStack = stack;
}

volatile uint32_t reached;
volatile uint32_t debugger_attached;

int main(void)
{
    for (int p = 0; p < PRIORITIES; ++p)
        list_init(&pxReadyTasksLists[p]);
    list_init(&xDelayedTaskList1);
    list_init(&xDelayedTaskList2);
    list_init(&xPendingReadyList);
    list_init(&xTasksWaitingTermination);
    list_init(&xSuspendedTaskList);
    pxDelayedTaskList = &xDelayedTaskList1;
    pxOverflowDelayedTaskList = &xDelayedTaskList2;

    task_init(&tcb_main, "main", 1, 2);
    task_init(&tcb_worker, "Worker", 2, 2);
    task_init(&tcb_idle, "IDLE", 3, 0);
    task_init(&tcb_sleeper, "Sleeper", 4, 1);
    task_init(&tcb_paused, "Paused", 5, 1);
    basic_frame(&tcb_worker, stack_worker, 64, 0xA0000000, worker_task);
    extended_frame(&tcb_idle, stack_idle, 96, 0xB0000000, idle_task);
    basic_frame(&tcb_sleeper, stack_sleeper, 64, 0xC0000000, sleeper_task);
    basic_frame(&tcb_paused, stack_paused, 64, 0xD0000000, sleeper_task);

    list_insert_end(&pxReadyTasksLists[2], &tcb_main);
    list_insert_end(&pxReadyTasksLists[2], &tcb_worker);
    list_insert_end(&pxReadyTasksLists[0], &tcb_idle);
    list_insert_end(&xDelayedTaskList1, &tcb_sleeper);
    list_insert_end(&xSuspendedTaskList, &tcb_paused);
    uxCurrentNumberOfTasks = 5;
    pxCurrentTCB = &tcb_main;
    xSchedulerRunning = 1;

    reached = 0x600DF00D;
    while (!debugger_attached)
        ;
    __asm volatile("bkpt #0x01" ::: "memory");
    reached = 0xD0D0CACA;
    for (;;)
        ;
}
