/*
 * Keeps the alarms in a vector and reports a change only once it is made: dataChanged for a row
 * altered in place, modelReset when the number of rows changes. Rows index the vector unchecked,
 * so callers must pass 0 to count() - 1.
 */
#include "demos/demo_listmodel/alarmmodel.h"

AlarmModel::AlarmModel() : m_alarms{{-5, false}, {11, false}, {23, true}} {}

AlarmModel::~AlarmModel() = default;

int AlarmModel::count() const
{
    return static_cast<int>(m_alarms.size());
}

AlarmData AlarmModel::data(int row) const
{
    return m_alarms[static_cast<std::size_t>(row)];
}

void AlarmModel::create()
{
    m_alarms.push_back({15, true});
    modelReset();
}

void AlarmModel::toggle(int row)
{
    AlarmData &alarm = m_alarms[static_cast<std::size_t>(row)];
    alarm.running = !alarm.running;
    dataChanged(row);
}

void AlarmModel::remove(int row)
{
    m_alarms.erase(m_alarms.begin() + row);
    modelReset();
}

void AlarmModel::countDown()
{
    for (std::size_t i = 0; i < m_alarms.size(); ++i) {
        AlarmData &alarm = m_alarms[i];
        // A paused alarm at 0 is not skipped: it goes to -1 and counts on.
        if (!alarm.running && alarm.seconds > 0)
            continue;
        --alarm.seconds;
        dataChanged(static_cast<int>(i));
    }
}
