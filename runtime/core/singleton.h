// One instance per type, built on first use and destroyed at exit.
#pragma once

namespace Oru {

template <typename T>
class Singleton
{
public:
    static T &instance()
    {
        static T object;
        return object;
    }
};

} // namespace Oru
