#pragma once
// The host's side of subscribing: making and cancelling subscriptions, and a
// subscriber that records every event it hears.

#include "dsp/structure/events/Publisher.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace structure_testing {

using OV::SD::EventRecord;
using OV::SD::Publisher;
using OV::SD::Sender;
using OV::SD::Subscription;

inline Subscription* subscribe(Publisher& publisher, OV::SD::EventFunction function, void* subscriber,
                               uint32_t context = 0,
                               Subscription::Kind kind = Subscription::Kind::kAnsweringFunction)
{
    auto* subscription = new Subscription;
    subscription->subscriber = subscriber;
    subscription->context = context;
    subscription->kind = kind;
    subscription->function = function;
    publisher.ensureSubscriptions()->append(subscription);
    return subscription;
}

inline Subscription* subscribeObject(Publisher& publisher, OV::SD::Subscriber& subscriber, uint32_t context = 0)
{
    return subscribe(publisher, nullptr, &subscriber, context, Subscription::Kind::kObject);
}

// Clears the subscriber; frees it (and an emptied list) at once when no walk
// stands on them, else the walk does.
inline void cancel(Publisher& publisher, Subscription* subscription)
{
    subscription->subscriber = nullptr;
    OV::SD::SubscriptionList* list = publisher.subscriptions();
    if (subscription->useCount > 0)
        return;
    list->unlink(subscription);
    delete subscription;
    if (list->first == nullptr && list->holderCount <= 0) {
        *list->owner = nullptr;
        delete list;
    }
}

struct HeardEvent {
    const void* sender;
    uint32_t code;
    uintptr_t value;
    const void* subject;
    const void* secondSubject;
    bool operator==(const HeardEvent&) const = default;
};

// Records (sender, code, payload words); `reaction` runs after recording.
class RecordingSubscriber final : public OV::SD::Subscriber {
public:
    uint32_t onEvent(const Sender& sender, uint32_t, uint32_t code, const EventRecord* payload) override
    {
        heard.push_back({sender.subject, code, payload ? payload->value : 0, payload ? payload->subject : nullptr,
                         payload ? payload->secondSubject : nullptr});
        if (reaction)
            reaction(code);
        return answer;
    }

    std::vector<uint32_t> codes() const
    {
        std::vector<uint32_t> all;
        for (const HeardEvent& event : heard)
            all.push_back(event.code);
        return all;
    }

    std::vector<HeardEvent> heard;
    std::function<void(uint32_t)> reaction;
    uint32_t answer = 0;
};

} // namespace structure_testing
