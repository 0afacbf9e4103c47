// Queues of fixed-size items, copied in and out.
#pragma once

#include "standins/rtos/freertos.h"

// Left incomplete here, so code that includes only this header can hold and pass handles but can't
// reach the fields.
struct RtosQueue;
typedef RtosQueue *QueueHandle_t;

#define queueSEND_TO_BACK ((BaseType_t)0)
// The only position value that is tested; anything else stores at the back.
#define queueSEND_TO_FRONT ((BaseType_t)1)

extern "C" {

QueueHandle_t xQueueCreate(UBaseType_t length, UBaseType_t itemSize);
void vQueueDelete(QueueHandle_t queue);

// `item` may be null only when the item size is 0, as for semaphores. `ticksToWait` of 0 makes a
// single attempt without blocking.
BaseType_t xQueueGenericSend(QueueHandle_t queue, const void *item, TickType_t ticksToWait, BaseType_t position);
BaseType_t xQueueGenericSendFromISR(QueueHandle_t queue, const void *item, BaseType_t *higherPriorityTaskWoken,
                                    BaseType_t position);
BaseType_t xQueueReceive(QueueHandle_t queue, void *buffer, TickType_t ticksToWait);
// Returns at once when empty, and raises the flag if a blocked sender was woken.
BaseType_t xQueueReceiveFromISR(QueueHandle_t queue, void *buffer, BaseType_t *higherPriorityTaskWoken);
UBaseType_t uxQueueMessagesWaiting(QueueHandle_t queue);
UBaseType_t uxQueueMessagesWaitingFromISR(QueueHandle_t queue);
UBaseType_t uxQueueSpacesAvailable(QueueHandle_t queue);

void vQueueAddToRegistry(QueueHandle_t queue, const char *name);
const char *pcQueueGetName(QueueHandle_t queue);

} // extern "C"

// Same expansion as xQueueSendToBack: items leave in the order sent unless xQueueSendToFront puts
// one ahead.
#define xQueueSend(q, item, ticks) xQueueGenericSend((q), (item), (ticks), queueSEND_TO_BACK)
#define xQueueSendToBack(q, item, ticks) xQueueGenericSend((q), (item), (ticks), queueSEND_TO_BACK)
#define xQueueSendToFront(q, item, ticks) xQueueGenericSend((q), (item), (ticks), queueSEND_TO_FRONT)
#define xQueueSendFromISR(q, item, woken) xQueueGenericSendFromISR((q), (item), (woken), queueSEND_TO_BACK)
#define xQueueSendToBackFromISR(q, item, woken) xQueueGenericSendFromISR((q), (item), (woken), queueSEND_TO_BACK)
