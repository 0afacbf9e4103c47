// The list model demo's back end: count-down alarms in a growable array.
#pragma once

#include <vector>

#include "demos/runtime-additions/listmodel.h"
#include "runtime/platforminterface/allocator.h"

// One alarm: the seconds left (negative once it has gone off) and whether it
// counts down.
struct AlarmData {
    int seconds = 0;
    bool running = false;

    bool operator==(const AlarmData &other) const { return seconds == other.seconds && running == other.running; }
};

class AlarmModel : public Oru::ListModel<AlarmData>
{
public:
    AlarmModel();
    ~AlarmModel() override;

    int count() const override;
    AlarmData data(int row) const override;

    // Appends a running alarm 15 s out.
    void create();
    // Pauses or resumes the alarm of a row.
    void toggle(int row);
    // Erases a row; the later rows move up.
    void remove(int row);
    // Once a second: running alarms and alarms that have gone off lose a
    // second; paused alarms with time left stay as they are.
    void countDown();

private:
    // Growth failing is the allocator's fatal error.
    std::vector<AlarmData, Oru::PlatformInterface::Allocator<AlarmData>> m_alarms;
};
