/*
 * Calls registered listeners when something changes, and copes with listeners that leave or notify
 * again during the call. The list and its flags sit in a shared worker; while a walk runs, removal
 * only blanks an entry, and the walk drops the blanks at its end. The slot registry uses this to
 * announce its changes.
 */
#include "tessaroui/database/BrowserBroadcast.h"

#include <algorithm>

namespace BRWS {

Broadcast::~Broadcast()
{
    // Told while the notifier still stands, so that a listener can leave.
    std::list<Listener*>& listeners = worker->listeners;
    // One more than the real size lets the first pass run. The loop then ends as soon as a call
    // leaves the size unchanged, so a listener that stays cannot hold it forever.
    size_t before = listeners.size() + 1;
    while (!listeners.empty() && listeners.size() != before) {
        before = listeners.size();
        if (Listener* first = listeners.front()) first->onBroadcast(nullptr);
        else listeners.pop_front();
    }
}

Broadcast::Broadcast() : worker(std::make_shared<Worker>(this)) {}

// Duplicates are not filtered: a listener added twice is called twice, and removeListener takes
// out one entry at a time.
void Broadcast::addListener(Listener* listener, bool notifyNow)
{
    worker->listeners.push_back(listener);
    if (notifyNow) listener->onBroadcast(this);
}

void Broadcast::removeListener(Listener* listener)
{
    auto& list = worker->listeners;
    const auto found = std::find(list.begin(), list.end(), listener);
    if (found == list.end()) return;
    if (worker->notifyDepth <= 0) {
        list.erase(found);
        return;
    }
    *found = nullptr;
    worker->pruneNeeded = true;
}

bool Broadcast::isListening(const Listener* listener) const
{
    const auto& list = worker->listeners;
    return std::find(list.begin(), list.end(), listener) != list.end();
}

void Broadcast::notifyListeners()
{
    // Held so that a listener deleting the owner does not free the list under the walk.
    const std::shared_ptr<Worker> held = worker;
    // A nested call only asks the outer walk for another full round, so a listener must not notify
    // on every call or the rounds never end.
    if (held->notifyDepth > 0) {
        held->notifyAgain = true;
        return;
    }
    ++held->notifyDepth;
    do {
        held->notifyAgain = false;
        for (auto entry = held->listeners.begin(); entry != held->listeners.end(); ++entry)
            if (*entry != nullptr) (*entry)->onBroadcast(held->owner);
    } while (held->notifyAgain);
    // Done while the depth is still raised and no iterator is in use, so erasing the blanks cannot
    // upset a walk.
    if (held->pruneNeeded) {
        held->pruneNeeded = false;
        held->listeners.remove(nullptr);
    }
    --held->notifyDepth;
}

// Listeners are told after the change, so they see the new slots.
void BrowserSlotIDs::addSlot(int32_t id, BrowserSlot* slot)
{
    slots.emplace(id, slot);
    notifyListeners();
}

void BrowserSlotIDs::removeSlot(int32_t id)
{
    slots.erase(id);
    notifyListeners();
}

} // namespace BRWS
