// Binary semaphores: queues of one item of no size, created empty.
#pragma once

#include "standins/rtos/queue.h"

typedef QueueHandle_t SemaphoreHandle_t;

extern "C" {

SemaphoreHandle_t xSemaphoreCreateBinary(void);

} // extern "C"

#define vSemaphoreDelete(s) vQueueDelete(s)
#define xSemaphoreTake(s, ticks) xQueueReceive((s), nullptr, (ticks))
#define xSemaphoreGive(s) xQueueGenericSend((s), nullptr, 0, queueSEND_TO_BACK)
#define xSemaphoreTakeFromISR(s, woken) xQueueReceiveFromISR((s), nullptr, (woken))
#define xSemaphoreGiveFromISR(s, woken) xQueueGenericSendFromISR((s), nullptr, (woken), queueSEND_TO_BACK)
