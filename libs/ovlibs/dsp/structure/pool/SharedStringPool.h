#pragma once
// Names that modules match against each other (scoped buses, fibers), interned
// once per root: two modules naming the same bus hold the same element and
// compare by identity. Elements are counted and leave the pool with their
// last holder. Not the process-wide interned strings of the general library:
// this pool frees what nobody holds.
//
// Threads: interning on the editing thread; holders may let go from any
// thread. The pool's mutex guards every change of the tree.

#include "dsp/structure/pool/AVLTree.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace OV::SD {

struct StringSharedValueData {
    std::unique_ptr<char[]> text;
    int32_t hash = 0;

    // Each byte taken as signed: hash × 5 + byte, wrapping.
    static int32_t hashOf(const char* text);
    // By hash, then bytewise as unsigned up to the terminating zero.
    static int compare(int32_t hash, const char* text, const StringSharedValueData& other);
};

template <class D>
class SharedValuePoolData;

template <class D>
class SharedValuePoolElement final : public AVLNode<SharedValuePoolElement<D>, D> {
public:
    explicit SharedValuePoolElement(SharedValuePoolData<D>& owner) : pool(&owner) {}
    // Unlinks the node from its tree, if linked; the caller holds the pool's mutex.
    ~SharedValuePoolElement() override
    {
        if (this->parent != nullptr)
            this->removeNode();
    }

    std::atomic<int32_t> holderCount{0};
    SharedValuePoolData<D>* pool;
};

using StringPoolElement = SharedValuePoolElement<StringSharedValueData>;

// A lookup's text; with `give` the pool may keep the buffer (made with new[])
// and then sets `taken` and clears `text`.
struct StringPoolRequest {
    char* text = nullptr;
    int32_t hash = 0;
    bool give = false;
    bool taken = false;
};

struct FoundElement {
    StringPoolElement* element;
    bool inserted;
};

template <>
class SharedValuePoolData<StringSharedValueData> final : public AVLParent<StringPoolElement, StringSharedValueData> {
public:
    SharedValuePoolData() = default;
    SharedValuePoolData(const SharedValuePoolData&) = delete;
    SharedValuePoolData& operator=(const SharedValuePoolData&) = delete;
    // Frees what is left; every holder must have let go before.
    ~SharedValuePoolData() override;

    StringPoolElement*& childSlot(StringPoolElement*) override { return root; }
    void rebalanceUp() override {}

    StringPoolElement* root = nullptr;
    std::mutex mutex;
};

using SharedStringPool = SharedValuePoolData<StringSharedValueData>;

// A handle on one pooled name, or on nothing.
class SharedString {
public:
    SharedString() = default;
    SharedString(const SharedString& other);
    SharedString& operator=(const SharedString& other);
    SharedString(SharedString&& other) noexcept : element_(other.element_) { other.element_ = nullptr; }
    SharedString& operator=(SharedString&& other) noexcept;
    ~SharedString() { reset(); }

    // Lets go; at the last holder the element leaves its pool.
    void reset();
    const char* text() const { return element_ != nullptr ? element_->data.text.get() : ""; }
    const StringPoolElement* element() const { return element_; }
    bool operator==(const SharedString& other) const { return element_ == other.element_; }

private:
    friend void intern(SharedStringPool& pool, const char* text, SharedString& holder);
    void hold(StringPoolElement* element);

    StringPoolElement* element_ = nullptr;
};

// The holder holds the element of the text (a copy is made when new), and
// lets go of what it held before. Null text interns "".
void intern(SharedStringPool& pool, const char* text, SharedString& holder);
// The recursive lookup: the element of the request's text under `slot`,
// inserted (not yet rebalanced) when missing. Caller holds the pool's mutex.
FoundElement findOrInsert(SharedStringPool& pool, StringPoolElement*& slot,
                          AVLParent<StringPoolElement, StringSharedValueData>& parent, StringPoolRequest& request);

} // namespace OV::SD
