/*
 * Interns texts in a balanced tree ordered by hash and then by bytes, so that equal texts end up
 * as one counted element. A lookup links a missing element, and the climb that restores the
 * balance follows under the same lock. A handle that lets go takes that lock too, and the last one
 * deletes the element, whose destructor unlinks it from the tree. Copying a handle needs no lock,
 * because the source handle already keeps the count above zero.
 */
#include "dsp/structure/pool/SharedStringPool.h"

#include <cstring>
#include <new>
#include <utility>

namespace OV::SD {

// "ab" gives 97 * 5 + 98 = 583, and a byte 0xE9 adds -23. The sum runs in uint32_t because signed
// overflow would be undefined.
int32_t StringSharedValueData::hashOf(const char* text)
{
    uint32_t hash = 0;
    for (const char* at = text; *at != '\0'; ++at)
        hash = hash * 5u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*at)));
    return static_cast<int32_t>(hash);
}

// The tree is therefore not alphabetical: "b" (98) sorts before "ab" (583). Bytes are compared
// only when the hashes are equal.
int StringSharedValueData::compare(int32_t hash, const char* text, const StringSharedValueData& other)
{
    if (hash != other.hash)
        return hash < other.hash ? -1 : 1;
    return std::strcmp(text, other.text.get()); // compares as unsigned bytes
}

namespace {

// Recurses to the left and loops to the right, reading `right` before the node is freed. With
// `parent` still set, the destructor would call removeNode and rebalance a tree that is half gone.
void deleteTree(StringPoolElement* node)
{
    while (node != nullptr) {
        deleteTree(node->left);
        StringPoolElement* right = node->right;
        node->parent = nullptr; // the whole tree goes: nothing to unlink from
        delete node;
        node = right;
    }
}

} // namespace

SharedValuePoolData<StringSharedValueData>::~SharedValuePoolData()
{
    deleteTree(root);
    root = nullptr;
}

FoundElement findOrInsert(SharedStringPool& pool, StringPoolElement*& slot,
                          AVLParent<StringPoolElement, StringSharedValueData>& parent, StringPoolRequest& request)
{
    // An empty slot is where the text belongs; `parent` is the holder of that slot, which the new
    // element needs for its climb. If memory runs out, the slot stays empty and the tree is
    // unchanged.
    if (slot == nullptr) {
        auto* element = new (std::nothrow) StringPoolElement(pool);
        if (element == nullptr)
            return {nullptr, false};
        if (request.give) {
            element->data.text.reset(request.text);
            request.text = nullptr;
            request.taken = true;
        } else {
            const size_t length = std::strlen(request.text) + 1;
            element->data.text.reset(new (std::nothrow) char[length]);
            if (element->data.text == nullptr) {
                // Its parent is still null, so the destructor leaves the tree alone.
                delete element; // not linked yet
                return {nullptr, false};
            }
            std::memcpy(element->data.text.get(), request.text, length);
        }
        element->data.hash = request.hash;
        element->parent = &parent;
        slot = element;
        return {element, true};
    }
    const int order = StringSharedValueData::compare(request.hash, request.text, slot->data);
    if (order == 0)
        return {slot, false};
    StringPoolElement* node = slot;
    return findOrInsert(pool, order < 0 ? node->left : node->right, *node, request);
}

void intern(SharedStringPool& pool, const char* text, SharedString& holder)
{
    const char* wanted = text != nullptr ? text : "";
    StringPoolRequest request;
    request.text = const_cast<char*>(wanted); // never given: only read
    request.hash = StringSharedValueData::hashOf(wanted);
    StringPoolElement* element = nullptr;
    {
        std::lock_guard lock(pool.mutex);
        const FoundElement found = findOrInsert(pool, pool.root, pool, request);
        if (found.inserted)
            found.element->rebalanceUp();
        element = found.element;
        // Counted before the mutex is released; otherwise another thread's last release could free
        // the element first.
        if (element != nullptr)
            element->holderCount.fetch_add(1, std::memory_order_relaxed);
    }
    // On failure the holder keeps the name it had.
    if (element == nullptr)
        return;
    // Must come after the block above, since reset locks the same non-recursive mutex. As the new
    // hold is already counted, interning the same name again goes 1, 2, 1 and the element
    // survives.
    holder.reset();
    holder.element_ = element;
}

SharedString::SharedString(const SharedString& other) { hold(other.element_); }

SharedString& SharedString::operator=(const SharedString& other)
{
    // The copy counts the new element before the old one is let go, so self-assignment does not
    // drop the count to zero.
    SharedString copy(other);
    return *this = std::move(copy);
}

SharedString& SharedString::operator=(SharedString&& other) noexcept
{
    // Without this test a self-move would reset the handle and lose its name.
    if (this != &other) {
        reset();
        element_ = other.element_;
        other.element_ = nullptr;
    }
    return *this;
}

void SharedString::hold(StringPoolElement* element)
{
    if (element != nullptr)
        element->holderCount.fetch_add(1, std::memory_order_relaxed);
    element_ = element;
}

void SharedString::reset()
{
    StringPoolElement* element = element_;
    element_ = nullptr;
    if (element == nullptr)
        return;
    // The last holder's release and a lookup of the same name meet under the
    // pool's mutex, so a name found is never one being freed.
    SharedStringPool& pool = *element->pool;
    // `pool` was read from the element beforehand, because the lock is released only after the
    // element may have been deleted.
    std::lock_guard lock(pool.mutex);
    if (element->holderCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete element;
}

} // namespace OV::SD
