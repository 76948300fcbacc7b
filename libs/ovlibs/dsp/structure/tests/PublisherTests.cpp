/*
 * Checks how a publisher walks its subscription list, above all when callbacks cancel
 * subscriptions or deliver again during the walk. Subscribers record what they hear and then run a
 * reaction, which is where the tests change the list under the walk. Afterwards the tests compare
 * what was heard, how many subscriptions are still linked, and how often the publisher was told
 * that its list went away. The last test covers the delivery that gives back a callback's answer.
 */
#include "Subscriptions.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace structure_testing;

// Counts its subscription list going away.
class CountingPublisher final : public Publisher {
public:
    // Must stay 0 while a subscription is left and become 1 when the last one goes; a 2 would mean
    // the list was given up twice.
    int gone = 0;

private:
    void onSubscribersGone() override { ++gone; }
};

// The subscriptions still linked, cancelled or not.
int listed(const Publisher& publisher)
{
    int count = 0;
    if (publisher.subscriptions() != nullptr)
        for (const Subscription* s = publisher.subscriptions()->first; s != nullptr; s = s->next)
            ++count;
    return count;
}

// One publisher with three subscribers, subscribed in index order with the index as context. The
// publisher is declared first and so is destroyed last, after the subscribers.
struct Walk {
    CountingPublisher publisher;
    std::array<RecordingSubscriber, 3> subscribers;
    std::array<Subscription*, 3> subscriptions{};

    Walk()
    {
        for (size_t i = 0; i < subscribers.size(); ++i)
            subscriptions[i] = subscribeObject(publisher, subscribers[i], static_cast<uint32_t>(i));
    }
};

TEST(Publisher, DeliversInListOrderWithSenderAndPayload)
{
    Walk walk;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        walk.subscribers[i].reaction = [&order, i](uint32_t) { order.push_back(i); };
    EventRecord record;
    record.value = 1004;
    record.subject = &walk;
    deliver(walk.publisher, 4000, &record);
    // Without a record the subscriber hears value 0 and null pointers, as the second expected
    // event spells out.
    deliver(walk.publisher, 4001, nullptr);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    const HeardEvent first{&walk.publisher, 4000, 1004, &walk, nullptr};
    const HeardEvent second{&walk.publisher, 4001, 0, nullptr, nullptr};
    EXPECT_EQ(walk.subscribers[2].heard, (std::vector<HeardEvent>{first, second}));
    EXPECT_EQ(walk.publisher.gone, 0);
}

// Which subscriptions the first subscriber cancels while it is called; each
// is freed once (LSan and ASan see a leak or a second free), the rest still hear.
TEST(Publisher, CancellingDuringAWalkFreesEachSubscriptionOnceAndSkipsTheCancelled)
{
    struct Case {
        const char* name;
        std::vector<int> cancelled;
        std::array<size_t, 3> heard;
    };
    // The last column is what each subscriber hears in the first walk. In the third case
    // subscriber 0 is already being called and counts 1, subscriber 1 is cancelled before its turn
    // and counts 0, and subscriber 2 still counts 1.
    const Case cases[] = {
        {"itself", {0}, {1, 1, 1}},
        {"a later one", {2}, {1, 1, 0}},
        {"itself and a later one", {0, 1}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        walk.subscribers[0].reaction = [&](uint32_t) {
            for (int index : c.cancelled)
                cancel(walk.publisher, walk.subscriptions[index]);
        };
        deliver(walk.publisher, 1, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(walk.subscribers[i].heard.size(), c.heard[i]) << i;
        EXPECT_EQ(listed(walk.publisher), 3 - static_cast<int>(c.cancelled.size()));
        // The reaction has to go before the second delivery: where subscriber 0 is still
        // subscribed, it would cancel subscriptions that have been freed.
        walk.subscribers[0].reaction = nullptr;
        deliver(walk.publisher, 2, nullptr);
        EXPECT_EQ(walk.publisher.gone, 0);
    }
}

TEST(Publisher, TheLastCancelledDuringAWalkFreesTheListOnceAndTellsThePublisher)
{
    Walk walk;
    walk.subscribers[1].reaction = [&](uint32_t) {
        // Covers all three positions at once: one already called, the one being called, and one
        // still to come, which must hear nothing.
        for (Subscription* subscription : walk.subscriptions)
            cancel(walk.publisher, subscription);
    };
    deliver(walk.publisher, 1, nullptr);
    EXPECT_EQ(walk.publisher.subscriptions(), nullptr);
    EXPECT_EQ(walk.publisher.gone, 1);
    EXPECT_EQ(walk.subscribers[2].heard.size(), 0u);
    deliver(walk.publisher, 2, nullptr);
    EXPECT_EQ(walk.publisher.gone, 1) << "no list, no walk";
}

// A callback delivers again on the same publisher, and the inner walk cancels:
// the inner walk reaches every subscriber still set, both end on one list.
TEST(Publisher, ANestedDeliveryReachesEverySubscriberStillSet)
{
    Walk walk;
    walk.subscribers[0].reaction = [&](uint32_t code) {
        if (code == 1)
            deliver(walk.publisher, 2, nullptr);
    };
    walk.subscribers[1].reaction = [&](uint32_t code) {
        if (code == 2)
            cancel(walk.publisher, walk.subscriptions[2]);
    };
    deliver(walk.publisher, 1, nullptr);
    // Subscriber 0 records 1, then its reaction starts the inner walk and it records 2. Subscriber
    // 1 hears the inner 2 first and the outer 1 afterwards, hence the reversed order.
    EXPECT_EQ(walk.subscribers[0].codes(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(walk.subscribers[1].codes(), (std::vector<uint32_t>{2, 1}));
    EXPECT_TRUE(walk.subscribers[2].heard.empty());
    EXPECT_EQ(listed(walk.publisher), 2);
    // Both counters must be back at 0 once the walks are over, or a later cancel would still find
    // the list in use.
    EXPECT_EQ(walk.publisher.subscriptions()->holderCount, 0);
    EXPECT_EQ(walk.publisher.subscriptions()->walkDepth, 0);

    // Cancelling all in the inner walk: the list goes when the outer walk ends, once.
    walk.subscribers[1].reaction = [&](uint32_t code) {
        if (code == 2) {
            cancel(walk.publisher, walk.subscriptions[0]);
            cancel(walk.publisher, walk.subscriptions[1]);
            EXPECT_NE(walk.publisher.subscriptions(), nullptr) << "the outer walk still holds it";
        }
    };
    // Subscriber 0 still has its first reaction, so this delivery of 1 starts the inner walk with
    // 2 again.
    deliver(walk.publisher, 1, nullptr);
    EXPECT_EQ(walk.publisher.subscriptions(), nullptr);
    EXPECT_EQ(walk.publisher.gone, 1);
}

uint32_t answerContext(void*, const Sender&, uint32_t context, uint32_t, const EventRecord*) { return context; }

TEST(Publisher, DeliverForAnswerStopsAtTheFirstNonZeroAnswerWhenAsked)
{
    Publisher publisher;
    RecordingSubscriber late;
    int called = 0;
    // Counts its calls through the first argument and answers its context, so the number given to
    // subscribe decides the answer.
    auto counting = [](void* count, const Sender&, uint32_t context, uint32_t, const EventRecord*) -> uint32_t {
        ++*static_cast<int*>(count);
        return context;
    };
    subscribe(publisher, counting, &called, 0);
    subscribe(publisher, counting, &called, 7);
    subscribeObject(publisher, late);
    late.answer = 9;
    // Context 0 lets the walk go on and 7 ends it, so two callbacks run and the subscriber that
    // would answer 9 is not reached.
    EXPECT_EQ(deliverForAnswer(publisher, 1003, nullptr, true), 7u);
    EXPECT_EQ(called, 2);
    EXPECT_TRUE(late.heard.empty());
    // Without the stop all three are called, and the result is 0 although two of them answer 7 and
    // 9.
    EXPECT_EQ(deliverForAnswer(publisher, 1003, nullptr, false), 0u);
    EXPECT_EQ(called, 4);
    EXPECT_EQ(late.heard.size(), 1u);
    EXPECT_EQ(publisher.subscriptions()->holderCount, 0);

    Publisher silent;
    subscribe(silent, answerContext, &called, 0);
    EXPECT_EQ(deliverForAnswer(silent, 1, nullptr, true), 0u);
    Publisher nobody;
    EXPECT_EQ(deliverForAnswer(nobody, 1, nullptr, true), 0u);
}

} // namespace
