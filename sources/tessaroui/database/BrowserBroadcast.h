#pragma once
// A small synchronous notifier for the database tab's containers, their
// registry and the browser's slots: listeners are told on the calling thread.
// A listener may remove itself or another one while it is told. A
// notification asked for while one runs is delivered after it, once.
// Not synchronised: one thread at a time per notifier.

#include <cstdint>
#include <list>
#include <map>
#include <memory>

namespace BRWS {

class Broadcast {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // Null when the notifier goes away.
        virtual void onBroadcast(Broadcast* source) = 0;
    };

    struct Worker {
        explicit Worker(Broadcast* owner) : owner(owner) {}
        Broadcast* owner;
        std::list<Listener*> listeners;
        int32_t notifyDepth = 0;
        bool pruneNeeded = false;
        bool notifyAgain = false;
    };

    Broadcast();
    // Tells the listeners, first to last while each one leaves, that it goes.
    virtual ~Broadcast();
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    // No duplicate check: callers test isListening first.
    void addListener(Listener* listener, bool notifyNow);
    void removeListener(Listener* listener);
    bool isListening(const Listener* listener) const;
    void notifyListeners();
    const std::list<Listener*>& listeners() const { return worker->listeners; }

private:
    std::shared_ptr<Worker> worker;
};

// One pane of the browser that shows an attribute container.
class BrowserSlot {
public:
    virtual ~BrowserSlot() = default;
};

class BrowserSlotIDs : public Broadcast {
public:
    int32_t newSlotId() { return ++lastSlotId; }
    void addSlot(int32_t id, BrowserSlot* slot);
    void removeSlot(int32_t id);
    bool hasSlot(int32_t id) const { return slots.count(id) != 0; }
    const std::multimap<int32_t, BrowserSlot*>& getSlots() const { return slots; }

private:
    std::multimap<int32_t, BrowserSlot*> slots;
    int32_t lastSlotId = 0;
};

} // namespace BRWS
