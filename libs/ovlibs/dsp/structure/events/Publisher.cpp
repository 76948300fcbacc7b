/*
 * Keeps a publisher's subscriptions in a doubly linked list and calls them in order for an event.
 * The list is made on demand and goes away when the last walk over it ends with nothing
 * subscribed. A cancelled subscription stays linked with a null subscriber until a walk finds that
 * no other walk stands on it, so callbacks may start further walks over the same list.
 */
#include "dsp/structure/events/Publisher.h"

#include <new>

namespace OV::SD {

void SubscriptionList::append(Subscription* subscription)
{
    subscription->previous = last;
    subscription->next = nullptr;
    if (last != nullptr)
        last->next = subscription;
    else
        first = subscription;
    last = subscription;
}

void SubscriptionList::unlink(Subscription* subscription)
{
    if (subscription->previous != nullptr)
        subscription->previous->next = subscription->next;
    else
        first = subscription->next;
    if (subscription->next != nullptr)
        subscription->next->previous = subscription->previous;
    else
        last = subscription->previous;
    subscription->previous = subscription->next = nullptr;
}

Publisher::~Publisher()
{
    if (subscriptions_ == nullptr)
        return;
    while (Subscription* subscription = subscriptions_->first) {
        subscriptions_->unlink(subscription);
        delete subscription;
    }
    delete subscriptions_;
}

SubscriptionList* Publisher::ensureSubscriptions()
{
    if (subscriptions_ == nullptr) {
        subscriptions_ = new (std::nothrow) SubscriptionList;
        if (subscriptions_ != nullptr)
            subscriptions_->owner = &subscriptions_;
    }
    return subscriptions_;
}

namespace {

uint32_t call(const Subscription& subscription, const Sender& sender, uint32_t code, const EventRecord* payload)
{
    // The void pointer must have been made from a Subscriber pointer, since this cast adjusts
    // nothing. Both function kinds take the path below.
    if (subscription.kind == Subscription::Kind::kObject)
        return static_cast<Subscriber*>(subscription.subscriber)
            ->onEvent(sender, subscription.context, code, payload);
    return subscription.function(subscription.subscriber, sender, subscription.context, code, payload);
}

} // namespace

uint32_t Publisher::walk(uint32_t code, const EventRecord* payload, bool stopAtFirst)
{
    const Sender from = sender();
    SubscriptionList* list = subscriptions_;
    if (list == nullptr || list->first == nullptr)
        return 0;
    ++list->holderCount;
    uint32_t answer = 0;
    Subscription* subscription = list->first;
    while (subscription != nullptr) {
        // If a callback cancels its own subscription and starts an inner walk, the count goes from
        // 2 to 3 and back to 2, so the inner walk leaves the entry alone; the outer walk then
        // brings it to 0 and deletes it.
        ++subscription->useCount;
        ++list->walkDepth;
        if (subscription->subscriber != nullptr) {
            ++subscription->useCount;
            answer = call(*subscription, from, code, payload);
            --subscription->useCount;
        }
        --list->walkDepth;
        // Read after the callback: an inner walk may have unlinked the next one.
        Subscription* next = subscription->next;
        if (--subscription->useCount <= 0 && subscription->subscriber == nullptr) {
            list->unlink(subscription);
            delete subscription;
        }
        if (stopAtFirst && answer != 0)
            break;
        // A full walk forgets each answer, so only a stopped walk returns non-zero.
        answer = 0;
        subscription = next;
    }
    // An inner walk still finds the outer one's holder counted here, so it cannot delete the list
    // under it.
    if (--list->holderCount <= 0 && list->first == nullptr) {
        *list->owner = nullptr;
        delete list;
    }
    // Asks the member and not `list`, which may just have been deleted.
    if (subscriptions_ == nullptr)
        onSubscribersGone();
    return answer;
}

void deliver(Publisher& publisher, uint32_t code, const EventRecord* payload)
{
    publisher.walk(code, payload, false);
}

uint32_t deliverForAnswer(Publisher& publisher, uint32_t code, const EventRecord* payload, bool stopAtFirst)
{
    return publisher.walk(code, payload, stopAtFirst);
}

} // namespace OV::SD
