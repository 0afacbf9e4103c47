#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace quiver::server {

// Threads of accepted connections. Finished ones are joined when the next
// starts; the rest when the server shuts down.
class ClientThreads
{
public:
    ~ClientThreads() { joinAll(); }

    void start(std::function<void()> body);
    void joinAll();

private:
    struct Entry {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void reapFinished();

    std::mutex mutex_;
    std::list<std::unique_ptr<Entry>> entries_;
};

} // namespace quiver::server
