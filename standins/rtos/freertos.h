// The RTOS stand-in's base header: types, configuration, critical sections,
// the heap and the assertion hook. Tasks, queues and semaphores are in
// task.h, queue.h and semphr.h; the simulation's own controls in sim.h.
#pragma once

#include <cstddef>
#include <cstdint>

typedef long BaseType_t;
typedef unsigned long UBaseType_t;
typedef std::uint32_t TickType_t;
typedef std::uint32_t StackType_t;
typedef void (*TaskFunction_t)(void *);

#define pdFALSE ((BaseType_t)0)
#define pdTRUE ((BaseType_t)1)
#define pdPASS pdTRUE
#define pdFAIL pdFALSE
#define errQUEUE_EMPTY ((BaseType_t)0)
#define errQUEUE_FULL ((BaseType_t)0)
#define errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY ((BaseType_t)-1)

#define portMAX_DELAY ((TickType_t)0xFFFFFFFFu)
#define portTICK_PERIOD_MS ((TickType_t)1)
#define portBYTE_ALIGNMENT 16

// The board's configuration.
#define configTICK_RATE_HZ 1000u
#define configMAX_PRIORITIES 8u
#define configMINIMAL_STACK_SIZE 256u
#define configTIMER_TASK_PRIORITY 4u
#define configTIMER_QUEUE_LENGTH 10u
#define configTIMER_TASK_STACK_DEPTH 512u
#define configTOTAL_HEAP_SIZE 0x780000u
#define configMAX_SYSCALL_INTERRUPT_PRIORITY 0x20u

#define tskIDLE_PRIORITY ((UBaseType_t)0)

// Milliseconds to ticks without overflowing the multiply.
#define pdMS_TO_TICKS(ms) ((TickType_t)(((std::uint64_t)(ms)*configTICK_RATE_HZ) / 1000u))

extern "C" {

// Reports the failed assertion on stderr, then aborts.
[[noreturn]] void vAssertCalled(const char *file, int line);

void vPortEnterCritical(void);
void vPortExitCritical(void);
UBaseType_t ulPortSetInterruptMaskFromISR(void);
void vPortClearInterruptMaskFromISR(UBaseType_t previousMask);

// The RTOS heap: a budget of configTOTAL_HEAP_SIZE bytes on the host heap.
void *pvPortMalloc(std::size_t size);
void vPortFree(void *block);
std::size_t xPortGetFreeHeapSize(void);

} // extern "C"

#define configASSERT(x)                                                                                                \
    do {                                                                                                               \
        if (!(x))                                                                                                      \
            vAssertCalled(__FILE__, __LINE__);                                                                         \
    } while (0)

#define portENTER_CRITICAL() vPortEnterCritical()
#define portEXIT_CRITICAL() vPortExitCritical()
#define portSET_INTERRUPT_MASK_FROM_ISR() ulPortSetInterruptMaskFromISR()
#define portCLEAR_INTERRUPT_MASK_FROM_ISR(x) vPortClearInterruptMaskFromISR(x)
// Interrupts run only while no task runs, so the switch a woken task asks
// for happens anyway when the handler returns.
#define portYIELD_FROM_ISR(x) ((void)(x))
#define portEND_SWITCHING_ISR(x) ((void)(x))
