#pragma once
// A sample as the process-wide sample pool shares it: one per file and
// streaming setting, with the list of the zones that play it.

#include "engine/patch/BSample.h"

#include <cstdint>

class BPoolMem;
class BSamplePool;

// A user's link to the pooled sample it plays; it lives in the user (a zone).
// Unlinking never frees it.
class BSampleUserList;

struct BSampleUserLink {
    BSampleUserLink* prev = nullptr;
    BSampleUserLink* next = nullptr;
    BSampleUserList* list = nullptr;
    void* user = nullptr;

    bool IsLinked() const { return list != nullptr; }
};

class BSampleUserList {
public:
    BSampleUserList() { head_.prev = head_.next = &head_; }
    BSampleUserList(const BSampleUserList&) = delete;
    BSampleUserList& operator=(const BSampleUserList&) = delete;
    ~BSampleUserList() { UnlinkAll(); }

    // Appends a link that is in no list; false (nothing changed) otherwise.
    bool Attach(BSampleUserLink& link);
    // Removes a link of this list; false (nothing changed) otherwise.
    bool Detach(BSampleUserLink& link);
    // Unlinks every link, leaving the users' links free for another list.
    void UnlinkAll();

    int32_t GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    bool Contains(const BSampleUserLink& link) const { return link.list == this; }
    // The first link, or null; walk on with Next.
    BSampleUserLink* First() const { return head_.next != &head_ ? head_.next : nullptr; }
    BSampleUserLink* Next(const BSampleUserLink& link) const { return link.next != &head_ ? link.next : nullptr; }

private:
    int32_t count_ = 0;
    BSampleUserLink head_;
};

class BSamplePoolItem : public BSample {
public:
    BSamplePoolItem(const BPath& samplePath, int32_t type) : BSample(samplePath, type) {}
    // Unlinks the users and forgets the pool before the sample goes.
    ~BSamplePoolItem() override;

    BSamplePoolItem* AsPoolItem() override { return this; }

    // Link of the lock-free stacks that hand items between threads.
    BSamplePoolItem* stackNext = nullptr;
    BSampleUserList users;
    BSamplePool* pool = nullptr;
    // The streaming setting the item was loaded with (0: whole sample in
    // memory), the bytes kept resident when streamed and the frame they
    // begin at.
    int32_t streaming = 0;
    int64_t preloadSize = 0;
    int64_t preloadStart = 0;
    // Where the item's own memory came from, and the bytes the pool counts
    // for it.
    BPoolMem* memoryPool = nullptr;
    uint64_t pooledBytes = 0;
};
