/*
 * Runs each body on its own thread and keeps the thread object in a list until it is joined. The
 * mutex guards the list, while the atomic flag tells start() which threads can be joined without a
 * long wait.
 */
#include "probeserver/server/client_threads.h"

namespace quiver::server {

void ClientThreads::start(std::function<void()> body)
{
    std::lock_guard guard(mutex_);
    reapFinished();
    auto entry = std::make_unique<Entry>();
    // The list holds pointers, so the entry keeps its address while the thread uses it; it is
    // freed only after the join.
    Entry *raw = entry.get();
    entry->thread = std::thread([raw, body = std::move(body)] {
        body();
        raw->done = true;
    });
    entries_.push_back(std::move(entry));
}

void ClientThreads::reapFinished()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void ClientThreads::joinAll()
{
    std::list<std::unique_ptr<Entry>> entries;
    {
        // The joins happen after the mutex is given up, so a long-running body does not block
        // other users of the list.
        std::lock_guard guard(mutex_);
        entries.swap(entries_);
    }
    for (auto &entry : entries)
        entry->thread.join();
}

} // namespace quiver::server
