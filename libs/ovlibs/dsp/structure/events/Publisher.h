#pragma once
// Numbered change events and their subscribers. A callback may cancel any
// subscription and cause further deliveries while it runs: the walk counters
// keep every walk valid without copying the list. Thread of the root structure.

#include <cstdint>

namespace OV::SD {

class Publisher;
struct SubscriptionList;

// Who sent an event: the publisher's subject (null for an internal module);
// for a property publisher its template set, for a per-property publisher
// also the group and template.
struct Sender {
    const void* subject = nullptr;
    const void* templateSet = nullptr;
    const void* group = nullptr;
    const void* propertyTemplate = nullptr;
};

// The payload of most events; what an event does not use stays zero.
struct EventRecord {
    uintptr_t value = 0; // a pin id or a flag
    uintptr_t unused1 = 0;
    const void* subject = nullptr;
    const void* secondSubject = nullptr;
    uintptr_t unused4 = 0;
};

// A subscriber object called through its first virtual operation.
class Subscriber {
public:
    virtual uint32_t onEvent(const Sender& sender, uint32_t context, uint32_t code, const EventRecord* payload) = 0;

protected:
    ~Subscriber() = default;
};

using EventFunction = uint32_t (*)(void* subscriber, const Sender& sender, uint32_t context, uint32_t code,
                                   const EventRecord* payload);

// One subscriber, made with new by the client that subscribes. Cancelling
// clears `subscriber`; the walk that leaves it with no walk standing on it
// unlinks and deletes it.
struct Subscription {
    enum class Kind : int32_t { kObject = 0, kFunction = 1, kAnsweringFunction = 2 };

    Subscription* previous = nullptr;
    Subscription* next = nullptr;
    void* subscriber = nullptr;
    uint32_t context = 0;
    Kind kind = Kind::kFunction;
    EventFunction function = nullptr;
    int32_t useCount = 0; // walks standing on it
};

// A publisher's subscribers, made with new on the first subscription; it
// deletes itself when a walk ends with no holder and no subscription left.
struct SubscriptionList {
    int32_t holderCount = 0; // walks running over it
    Subscription* first = nullptr;
    Subscription* last = nullptr;
    int32_t walkDepth = 0; // above zero while a callback runs
    SubscriptionList** owner = nullptr; // the publisher's pointer, cleared when the list goes

    void append(Subscription* subscription);
    void unlink(Subscription* subscription);
};

class Publisher {
public:
    Publisher() = default;
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;
    // Deletes the subscriptions still listed; never while a walk runs over it.
    virtual ~Publisher();

    // Null while nobody subscribes.
    SubscriptionList* subscriptions() const { return subscriptions_; }
    // The list, made on first use; null when memory runs out.
    SubscriptionList* ensureSubscriptions();
    bool isBeingWalked() const { return subscriptions_ != nullptr && subscriptions_->walkDepth > 0; }

    // After a delivery once the subscription list has gone away.
    virtual void onSubscribersGone() {}

protected:
    // Names this publisher in its events.
    virtual Sender sender() const { return {this}; }

private:
    friend void deliver(Publisher& publisher, uint32_t code, const EventRecord* payload);
    friend uint32_t deliverForAnswer(Publisher& publisher, uint32_t code, const EventRecord* payload,
                                     bool stopAtFirst);
    uint32_t walk(uint32_t code, const EventRecord* payload, bool stopAtFirst);

    SubscriptionList* subscriptions_ = nullptr;
};

// One event to every current subscriber, in list order.
void deliver(Publisher& publisher, uint32_t code, const EventRecord* payload);
// The same walk; with `stopAtFirst` it ends at the first non-zero answer and
// returns it, else it returns 0.
uint32_t deliverForAnswer(Publisher& publisher, uint32_t code, const EventRecord* payload, bool stopAtFirst);

} // namespace OV::SD
