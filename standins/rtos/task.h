// Tasks, delays, the tick count, notifications and critical sections.
#pragma once

#include "standins/rtos/freertos.h"

struct RtosTask;
typedef RtosTask *TaskHandle_t;

typedef enum {
    eNoAction = 0,
    eSetBits,
    eIncrement,
    eSetValueWithOverwrite,
    eSetValueWithoutOverwrite,
} eNotifyAction;

extern "C" {

BaseType_t xTaskCreate(TaskFunction_t code, const char *name, std::uint32_t stackDepth, void *parameters,
                       UBaseType_t priority, TaskHandle_t *createdTask);
void vTaskDelete(TaskHandle_t task);
// On the host it returns once the run ends (see sim.h).
void vTaskStartScheduler(void);
// Ends the run from a task; the calling task does not come back.
void vTaskEndScheduler(void);

void vTaskDelay(TickType_t ticks);
void vTaskYield(void);
TickType_t xTaskGetTickCount(void);
TickType_t xTaskGetTickCountFromISR(void);
// pdTRUE inside an interrupt handler (the processor's active exception number is not 0).
BaseType_t xPortIsInsideInterrupt(void);

TaskHandle_t xTaskGetCurrentTaskHandle(void);
const char *pcTaskGetName(TaskHandle_t task);
UBaseType_t uxTaskPriorityGet(TaskHandle_t task);
UBaseType_t uxTaskGetNumberOfTasks(void);

void vTaskSuspendAll(void);
BaseType_t xTaskResumeAll(void);

BaseType_t xTaskNotify(TaskHandle_t task, std::uint32_t value, eNotifyAction action);
BaseType_t xTaskNotifyFromISR(TaskHandle_t task, std::uint32_t value, eNotifyAction action,
                              BaseType_t *higherPriorityTaskWoken);
BaseType_t xTaskNotifyWait(std::uint32_t clearOnEntry, std::uint32_t clearOnExit, std::uint32_t *value,
                           TickType_t ticksToWait);
BaseType_t xTaskNotifyGive(TaskHandle_t task);
void vTaskNotifyGiveFromISR(TaskHandle_t task, BaseType_t *higherPriorityTaskWoken);
std::uint32_t ulTaskNotifyTake(BaseType_t clearOnExit, TickType_t ticksToWait);

} // extern "C"

#define taskYIELD() vTaskYield()
#define taskENTER_CRITICAL() portENTER_CRITICAL()
#define taskEXIT_CRITICAL() portEXIT_CRITICAL()
#define taskENTER_CRITICAL_FROM_ISR() portSET_INTERRUPT_MASK_FROM_ISR()
#define taskEXIT_CRITICAL_FROM_ISR(x) portCLEAR_INTERRUPT_MASK_FROM_ISR(x)
