#include "runtime/core/eventqueue.h"

#include "runtime/core/application.h"

namespace Oru::Private {

LinkedList<EventQueueInterface> eventQueues;

void requestEventProcessing()
{
    if (Application *application = Application::self)
        application->requestEventProcessing();
}

} // namespace Oru::Private

namespace Oru {

// Instances the board and the back-end interfaces use.
template class EventQueue<int, DiscardNewEvent, 5>;

} // namespace Oru
