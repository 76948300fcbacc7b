// The counters every usage event carries, read back from an event queued
// after the counting.

#include "usagedata/TrackingClient.h"
#include "usagedata/UsageMetrics.h"
#include "usagedata/UsageTimeTracker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using ov::zelk::Value;
using ov::zelk::ValueMap;
using ov::zelk::ValueVector;

// The process-wide tracker: providers registered with the client keep
// referring to it after the test.
UsageTimeTracker& Tracker()
{
    return UsageTimeTracker::instance();
}

// Reads a property the way it would be sent: queues a probe event, then looks the key up in that
// event's payload. It empties the queue as it goes, so nothing queued earlier survives a call.
Value QueuedProperty(const std::string& key)
{
    ov::zelk::QueueState& queue = ov::zelk::Client::instance().queue;
    queue.enqueue(ov::zelk::Event("Metrics", true), 0, {});
    // Takes everything, since the probe is the last item and others may stand before it.
    std::vector<ov::zelk::QueueItem> items = queue.takeItems(queue.size());
    Value value;
    // EXPECT does not end the function, so the test for an empty list is repeated before back() is
    // called.
    EXPECT_FALSE(items.empty());
    if (!items.empty()) {
        EXPECT_TRUE(ov::zelk::payloadProperty(items.back().payload, key, value)) << key;
    }
    return value;
}

// Counts travel as uint64_t. A value of another type gives a null pointer here, which fails the
// test and reads as 0 instead of being dereferenced.
uint64_t QueuedCount(const std::string& key)
{
    const Value value = QueuedProperty(key);
    const uint64_t* number = value.get<uint64_t>();
    EXPECT_NE(number, nullptr) << key;
    return number != nullptr ? *number : 0;
}

// Products 4081 and 4082 share a name; 4083 has none.
std::string ProductName(uint32_t number)
{
    switch (number) {
    case 4081:
    case 4082: return "Strings";
    case 4096: return "Organ";
    default: return {};
    }
}

// The tracker is shared by the whole process and keeps its counts between tests, so each check
// compares with the count read just before.
TEST(UsageMetrics, ClicksCountOnceOnTheReleaseAndOnlyForTheFivePanels)
{
    registerUsageMetrics(Tracker());
    // Only click value 2 adds to a count; 1 and 3 on a valid panel add nothing. Panels run from 0
    // to 4, so 5 and -1 are the nearest misses.
    const struct {
        int panel;
        int32_t click;
        uint64_t added;
    } cases[] = {{0, 2, 1}, {1, 2, 1}, {2, 2, 1}, {3, 2, 1}, {4, 2, 1}, {1, 1, 0}, {1, 3, 0}, {5, 2, 0}, {-1, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.panel << " " << c.click);
        // A panel outside the range has no key of its own, so the test watches panel 1 instead:
        // the click on panel 5 must leave that count as it was.
        const int panel = c.panel >= 0 && c.panel < 5 ? c.panel : 1;
        const std::string key = UsagePanelKey(panel) + ":Clicks";
        const uint64_t before = QueuedCount(key);
        Tracker().countPanelClick(c.panel, c.click);
        EXPECT_EQ(QueuedCount(key), before + c.added);
    }
}

TEST(UsageMetrics, DropsEditorsMidiInputAndScriptFileUpdatesAreCounted)
{
    registerUsageMetrics(Tracker());
    const uint64_t dropped = QueuedCount("Samples dropped count");
    Tracker().addSamplesDropped(3);
    // A drop of nothing is accepted and adds nothing, so the total rises by 3 in all.
    Tracker().addSamplesDropped(0);
    EXPECT_EQ(QueuedCount("Samples dropped count"), dropped + 3);

    const uint64_t editors = QueuedCount("Editors open count");
    Tracker().countEditorOpened();
    EXPECT_EQ(QueuedCount("Editors open count"), editors + 1);

    // A flag and not a counter: setting it twice still reads 1, which is why this check can use a
    // fixed number.
    Tracker().setMidiInputReceived(true);
    EXPECT_EQ(QueuedCount("Received MIDI input"), 1u);
    Tracker().setMidiInputReceived(true);
    EXPECT_EQ(QueuedCount("Received MIDI input"), 1u);

    const uint64_t updates = QueuedCount("Script file update count");
    Tracker().countScriptFileUpdate();
    EXPECT_EQ(QueuedCount("Script file update count"), updates + 1);
}

// Each save names its own count and no other.
TEST(UsageMetrics, EverySaveKindHasItsOwnCount)
{
    registerUsageMetrics(Tracker());
    // All five counts are read around each save, so a save that also raised a neighbour's count
    // would fail.
    const char* const keys[] = {"Multi saved count", "Instrument saved count", "Bank saved count",
                                "Snapshot saved count", "DAW session saved count"};
    const struct {
        // A plain function pointer is enough, because the lambdas capture nothing and reach the
        // tracker through Tracker().
        void (*save)();
        const char* key;
    } cases[] = {
        {[] { Tracker().countSave(0); }, "Multi saved count"},
        {[] { Tracker().countSave(1); }, "Instrument saved count"},
        {[] { Tracker().countSave(2); }, "Bank saved count"},
        {[] { Tracker().countSnapshotSave(); }, "Snapshot saved count"},
        {[] { Tracker().countExport(); }, "DAW session saved count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::map<std::string, uint64_t> before;
        for (const char* key : keys)
            before[key] = QueuedCount(key);
        // One call is expected to add 1 under its own key and 0 under the other four. The keys are
        // compared as text, not as pointers.
        c.save();
        for (const char* key : keys)
            EXPECT_EQ(QueuedCount(key), before[key] + (std::string(key) == c.key ? 1 : 0)) << key;
    }
}

// Two products of one name are listed twice and timed once; timers of
// product 0, of a product without a name and of no product are passed over.
TEST(UsageMetrics, ContentTimersNameTheirProducts)
{
    // Only this test passes a name lookup; the list, the times and the numbers below are all built
    // from its names.
    registerUsageMetrics(Tracker(), &ProductName);
    // Each timer is opened and closed at once. That leaves a total of 0 whole seconds, which is
    // still an entry and so still lists the product.
    for (const uint32_t number : {4081u, 4082u, 4083u, 0u, 4096u}) {
        Tracker().trackContentTime(number, 1);
        Tracker().trackContentTime(number, 0);
    }
    // A content key whose tail is not a number, so it belongs to no product.
    Tracker().trackTime("Content:x", 1);
    Tracker().trackTime("Content:x", 0);

    // 4081 and 4082 give "Strings" one entry each in the list, but the two maps are keyed by name
    // and hold it once. 4083 and 0 have no name and drop out. In the number map 4082 replaces
    // 4081, hence ff2.
    EXPECT_EQ(QueuedProperty("Content:Products:List"), Value(ValueVector{"Strings", "Strings", "Organ"}));
    EXPECT_EQ(QueuedProperty("Content:Products:ListTime"),
              Value(ValueMap{{"Organ", uint64_t(0)}, {"Strings", uint64_t(0)}}));
    // The later product of the name gives its number.
    EXPECT_EQ(QueuedProperty("Content:Products:ListSNPID"), Value(ValueMap{{"Organ", "00G"}, {"Strings", "ff2"}}));
    // Goes back to the registration without a lookup that the other tests use.
    registerUsageMetrics(Tracker());
}

} // namespace
