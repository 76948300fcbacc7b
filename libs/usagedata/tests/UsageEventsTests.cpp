// The program's own usage events: "Instrument loaded" parked and completed.

#include "usagedata/BUsageData.h"
#include "usagedata/UsageEvents.h"
#include "usagedata/UsageMetrics.h"
#include "usagedata/UsageTimeTracker.h"

#include "TrackingTestSupport.h"

#include <ctime>

namespace {

using BusinessAnalytics::event::EventValue;
using BusinessAnalytics::event::InstrumentLoadedEventRegistry;

// Stands in for the real sender. The registry takes ownership of it, so it records into a vector
// that the test keeps and can still read afterwards.
struct RecordingSender : BusinessAnalytics::event::EventSender {
    explicit RecordingSender(std::vector<std::map<std::string, EventValue>>& sent) : sent_(sent) {}
    void send(const BusinessAnalytics::event::Event& event) override
    {
        // Checked on each send, so an event of any other name fails the test even if its
        // properties fit.
        EXPECT_EQ(event.name(), "Instrument loaded");
        sent_.push_back(event.properties());
    }
    // Held by reference: the vector has to outlive the registry. The test declares it first, so it
    // is destroyed last.
    std::vector<std::map<std::string, EventValue>>& sent_;
};

// Nanoseconds since the Unix epoch for a moment given in UTC. The fraction is in nanoseconds too,
// so 900000000 adds nine tenths of a second.
int64_t utcNanoseconds(int year, int month, int day, int hour, int minute, int second, int64_t fraction)
{
    std::tm utc{};
    // std::tm counts years from 1900 and months from 0, so March 2021 is stored as 121 and 2.
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // timegm reads the fields as UTC, where mktime would apply the machine's time zone and shift
    // the expected text. The cast comes before the multiplication so that the product is formed in
    // 64 bits.
    return int64_t(timegm(&utc)) * 1000000000 + fraction;
}

TEST(UsageEvents, AnInstrumentsFactsWaitForTheEndOfItsLoadAndGoOnce)
{
    std::vector<std::map<std::string, EventValue>> sent;
    InstrumentLoadedEventRegistry registry(std::make_unique<RecordingSender>(sent));
    // The answers seen in this test: 1 for a negative slot, 0 for success, and 2 either for a send
    // with nothing parked or for a registration that replaces parked facts.
    EXPECT_EQ(registry.registerPending(-1, 7, "x", 0), 1);
    EXPECT_EQ(registry.sendPending(-1, false), 1);
    EXPECT_EQ(registry.sendPending(3, false), 2);
    EXPECT_EQ(registry.registerPending(3, 7, "first", 0), 0);
    // A second read into the slot before the load ended: its facts go.
    EXPECT_EQ(registry.registerPending(3, 9, "second", utcNanoseconds(2021, 3, 4, 15, 7, 42, 900000000)), 2);
    EXPECT_EQ(registry.sendPending(3, true), 0);
    // The first send used up the parked facts, so the same slot is empty again and nothing goes
    // twice.
    EXPECT_EQ(registry.sendPending(3, true), 2);
    ASSERT_EQ(sent.size(), 1u);
    // The flag comes from sendPending, the rest from the second registration; 7 and "first" must
    // not appear. The time 15:07:42.9 is cut to its minute, 15:07:00, not rounded up to 15:08.
    const std::map<std::string, EventValue> expected = {
        {"Has custom GUI", uint64_t(1)},
        {"Library ID", uint64_t(9)},
        {"Resource container name hash", std::string("second")},
        {"Resource container modification timestamp", std::string("2021-03-04T15:07:00")}};
    EXPECT_EQ(sent[0], expected);
    // After clear the slot answers 2, just as one that was never filled.
    registry.registerPending(4, 1, "", 0);
    registry.clear();
    EXPECT_EQ(registry.sendPending(4, false), 2);
}

TEST(UsageEvents, FileNamesAreHashedAndUnknownTimesLeftEmpty)
{
    // An empty name gives empty text, not the MD5 of zero bytes.
    EXPECT_EQ(BusinessAnalytics::event::fileNameHash(""), "");
    // MD5 of "Piano.qzi", whatever folder holds it.
    EXPECT_EQ(BusinessAnalytics::event::fileNameHash("/a/b/Piano.qzi"),
              BusinessAnalytics::event::fileNameHash("Piano.qzi"));
    // The standard MD5 test value, which also fixes the output as lowercase hex.
    EXPECT_EQ(BusinessAnalytics::event::fileNameHash("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Zero means that no time is known; it is not shown as a moment in 1970.
    EXPECT_EQ(BusinessAnalytics::event::minuteTimestamp(0), "");
}

TEST(UsageMetrics, ProductNumbersAreThreeCharacters)
{
    // Up to 4095 the text is three lowercase hex digits: 4081 is ff1. From 4096 on the cases fit
    // the number less 4080 in base 36 with capitals: 4096 gives 16, which is G; 4116 gives 36,
    // which is 010; 50735 gives 46655, the largest three-digit value, ZZZ.
    const struct {
        uint32_t number;
        const char* text;
    } cases[] = {{0, "000"}, {4081, "ff1"}, {4095, "fff"}, {4096, "00G"}, {4116, "010"}, {50735, "ZZZ"}};
    for (const auto& c : cases)
        EXPECT_EQ(ProductNumberText(c.number), c.text) << c.number;
}

class UsageEventSendTest : public tracking_test::SettingsFixture {};

// The front is started once per process: this is the test that does it.
TEST_F(UsageEventSendTest, EventsMadeBeforeTheStartWaitForItAndGoWithTheClientsProperties)
{
    // Set before the start and removed at the end, so the data home is the fixture's folder for as
    // long as the front runs here.
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    BusinessAnalytics::event::InstrumentLoadedEvent(false, 42, "h", 0).send();
    // An event sent before the start is held back and does not reach the client's queue yet.
    EXPECT_TRUE(ov::zelk::Client::instance().queue.isEmpty());
    BUsageData::startUsageData(tracking_test::kAppKey);
    // Asks for more than the two expected, so that a surplus event would show in the size check.
    std::vector<ov::zelk::QueueItem> items = ov::zelk::Client::instance().queue.takeItems(5);
    ASSERT_EQ(items.size(), 2u);
    // The start's own event comes first, although the instrument event was sent before it.
    EXPECT_EQ(items[0].payload.get<ov::zelk::ValueMap>()->at("event"), ov::zelk::Value("Application start"));
    const ov::zelk::Value& loaded = items[1].payload;
    EXPECT_TRUE(items[1].keepOnFailure);
    EXPECT_EQ(loaded.get<ov::zelk::ValueMap>()->at("event"), ov::zelk::Value("Instrument loaded"));
    // The first four values belong to the event itself, the last three are added to it on the way
    // into the queue.
    const struct {
        const char* key;
        ov::zelk::Value value;
    } expected[] = {
        {"Has custom GUI", uint64_t(0)},
        {"Library ID", uint64_t(42)},
        {"Resource container name hash", "h"},
        {"Resource container modification timestamp", ""},
        {"OS name", "linux"},
        {"Instance count", uint64_t(UsageTimeTracker::instance().getInstanceCount())},
        {"Panel:Master:Time", uint64_t(0)},
    };
    for (const auto& e : expected) {
        ov::zelk::Value value;
        EXPECT_TRUE(ov::zelk::payloadProperty(loaded, e.key, value)) << e.key;
        EXPECT_EQ(value, e.value) << e.key;
    }
    // Without the user's choice the exit keeps the end event for the next start.
    EXPECT_TRUE(BUsageData::finishUsageData());
    // Once usage data is finished, a further event no longer reaches the queue.
    BusinessAnalytics::event::InstrumentLoadedEvent(false, 42, "h", 0).send();
    EXPECT_TRUE(ov::zelk::Client::instance().queue.isEmpty());
    unsetenv("XDG_DATA_HOME");
}

} // namespace
