// The mailbox streams of a processor: three words in target RAM (operation,
// parameter-block address, result) that the host polls while the target runs.
#pragma once

#include <cstdint>

class Mem_ap;
class Processor_execution;
class Semihoster;

class SHStreams
{
public:
    SHStreams() = default;
    ~SHStreams();
    SHStreams(const SHStreams &) = delete;
    SHStreams &operator=(const SHStreams &) = delete;

    using Visit = bool (*)(void *user, std::uint32_t address, Semihoster *semihoster);

    // 16 when already listed; with a null semihoster a new one is made and
    // owned (12 without memory). Newest first. 0 on success.
    int AddStream(std::uint32_t address, Semihoster *semihoster);
    // 2 when not listed.
    int RemoveStream(std::uint32_t address);
    // Frees every node; the semihosters are left alone.
    void RemoveAllStreams();
    // Stops at the first false and returns it.
    bool Enumerate(Visit visit, void *user, bool initial) const;
    bool empty() const { return head_ == nullptr; }
    Semihoster *Find(std::uint32_t address) const;

    // While a stream's request is served its semihoster may close its own
    // stream: the semihoster is then deleted only when serving ends.
    void BeginServing(Semihoster *semihoster) { serving_ = semihoster; }
    void EndServing();

    // The mailbox poll's view of one stream.
    struct Pending {
        std::uint32_t address;
        Semihoster *semihoster;
        std::uint32_t operation;
        std::uint32_t parameters;
    };
    // Queues the reads of words 0 and 1 of every stream (completed by the caller).
    const char *QueueMailboxReads(Mem_ap *mem);
    // The streams with a request after the completed reads.
    int PendingRequests(Pending *out, int maximum) const;

    // The processor the owned semihosters work on.
    Processor_execution *owner = nullptr;

private:
    struct Node {
        Node *next;
        std::uint32_t address;
        Semihoster *semihoster;
        bool owned;
        std::uint32_t operation;
        std::uint32_t parameters;
    };
    void dispose(Node *node);
    Node *head_ = nullptr;
    Semihoster *serving_ = nullptr;
    Semihoster *retired_ = nullptr;
};
