/*
 * Keeps a linked list of mailbox addresses, each with the semihoster that serves it. A poll runs
 * QueueMailboxReads to fill the nodes and then PendingRequests to collect those with work. While a
 * semihoster is being served its deletion is put off until EndServing, so a request can remove its
 * own stream.
 */
#include "gdbserver/session/semihosting/sh_streams.h"

#include "gdbserver/session/semihosting/semihoster.h"

#include "gdbserver/target/processor/mem_ap.h"

#include <new>

SHStreams::~SHStreams()
{
    RemoveAllStreams();
}

// Returns 0, 16 for an address already listed or 12 when memory runs out. A semihoster passed in
// stays the caller's; one created here is deleted with its node.
int SHStreams::AddStream(std::uint32_t address, Semihoster *semihoster)
{
    for (Node *n = head_; n; n = n->next)
        if (n->address == address)
            return 16;
    bool owned = false;
    if (!semihoster) {
        semihoster = new (std::nothrow) Semihoster(owner, this);
        if (!semihoster)
            return 12;
        owned = true;
    }
    auto *node = new (std::nothrow) Node{head_, address, semihoster, owned, 0, 0};
    if (!node) {
        if (owned)
            delete semihoster;
        return 12;
    }
    head_ = node;
    return 0;
}

int SHStreams::RemoveStream(std::uint32_t address)
{
    for (Node **link = &head_; *link; link = &(*link)->next) {
        Node *n = *link;
        if (n->address != address)
            continue;
        *link = n->next;
        dispose(n);
        return 0;
    }
    return 2;
}

void SHStreams::RemoveAllStreams()
{
    // A stream's own semihoster goes with it: nobody else holds it.
    while (head_) {
        Node *next = head_->next;
        dispose(head_);
        head_ = next;
    }
}

// Stops at the first visit that returns false and gives back the last answer, or initial for an
// empty list.
bool SHStreams::Enumerate(Visit visit, void *user, bool initial) const
{
    bool result = initial;
    for (Node *n = head_; n; n = n->next) {
        result = visit(user, n->address, n->semihoster);
        if (!result)
            break;
    }
    return result;
}

// The node goes at once, but an owned semihoster that is being served is parked in retired_, since
// its code is still running.
void SHStreams::dispose(Node *node)
{
    if (node->owned) {
        if (node->semihoster == serving_)
            retired_ = node->semihoster;
        else
            delete node->semihoster;
    }
    delete node;
}

void SHStreams::EndServing()
{
    serving_ = nullptr;
    delete retired_;
    retired_ = nullptr;
}

Semihoster *SHStreams::Find(std::uint32_t address) const
{
    for (Node *n = head_; n; n = n->next)
        if (n->address == address)
            return n->semihoster;
    return nullptr;
}

const char *SHStreams::QueueMailboxReads(Mem_ap *mem)
{
    for (Node *n = head_; n; n = n->next) {
        // Zero means no request to PendingRequests, so a failed read does not leave the previous
        // operation to be performed again.
        n->operation = 0;
        if (const char *text = mem->MemRead1Word(n->address, &n->operation, false, nullptr))
            return text;
        if (const char *text = mem->MemRead1Word(n->address + 4, &n->parameters, false, nullptr))
            return text;
    }
    return nullptr;
}

// Fills at most maximum entries, newest stream first, as AddStream links at the head.
int SHStreams::PendingRequests(Pending *out, int maximum) const
{
    int count = 0;
    for (Node *n = head_; n && count < maximum; n = n->next)
        if (n->operation != 0)
            out[count++] = Pending{n->address, n->semihoster, n->operation, n->parameters};
    return count;
}
