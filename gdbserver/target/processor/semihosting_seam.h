// What the processor asks of the semihosting layer. That layer lives above the
// processor (in the session); the processor makes it through the semihoster
// hooks and reaches it only through this interface.
#pragma once

#include <cstdint>

class Processor_execution;

class SemihostingSeam
{
public:
    virtual ~SemihostingSeam() = default;

    // Requests are served only while enabled.
    virtual bool SeamEnabled() const = 0;
    // Null, or why it could not be changed.
    virtual const char *SeamEnable(bool on) = 0;
    // Re-reads the cached argument block before a BKPT 0xAB is looked at.
    virtual void SeamPreCharge() = 0;
    // One request of a core halted on BKPT 0xAB: 0 continue, 1 exit, 2 stop,
    // 3 error (message holds the text).
    virtual int SeamHandle(char *message, unsigned size) = 0;
    // Console text is buffered (and, with older_than_second, has waited
    // more than a second).
    virtual bool SeamOutputWaiting(bool older_than_second) const = 0;
    virtual int SeamFlush() = 0;
    // A target reset: mailbox streams forgotten, handles and buffer reset.
    virtual void SeamResetTarget() = 0;
    // Registers the mailbox poll in the processor's work monitor.
    virtual bool SeamRegisterMailboxMonitor(Processor_execution *processor) = 0;
};
