// The tracking client's queue, payloads, consent and offline cache, without
// a network.

#include "usagedata/OfflineCache.h"

#include "TrackingTestSupport.h"

#include <filesystem>
#include <fstream>

namespace {

using ov::zelk::Client;
using ov::zelk::Event;
using ov::zelk::Value;
using ov::zelk::ValueMap;
using ov::zelk::ValueVector;
using tracking_test::kAppKey;

class TrackingQueueTest : public tracking_test::SettingsFixture {
protected:
    // Absolute, because writeJsonFile refuses a relative path.
    std::string cachePath() const { return (home.path() / "UsageData" / "offlineCache").string(); }
    void writeCache(const std::string& text)
    {
        // An output stream does not create missing folders, so the parent has to exist before the
        // file is opened.
        std::filesystem::create_directories(home.path() / "UsageData");
        std::ofstream(cachePath()) << text;
    }
    std::string readCache() const
    {
        std::ifstream in(cachePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Builds a payload by hand, without the properties that track() would add. A session of 0
    // leaves "Session ID" out, and "i" records the item's position, so that a test can tell which
    // items survived a trim.
    static Value payload(int index, int64_t session)
    {
        Value value = ValueMap{{"event", "e" + std::to_string(index)}, {"properties", ValueMap{}}};
        if (session != 0)
            ov::zelk::setPayloadProperty(value, "Session ID", Value(session));
        ov::zelk::setPayloadProperty(value, "i", Value(int64_t(index)));
        return value;
    }
};

TEST_F(TrackingQueueTest, ARefusalQueuesNothingAndNoChoiceQueuesWithoutUploading)
{
    // The application's own choice outranks the shared one: 0 here against 1 in Shared is a
    // refusal.
    storeNumber(kAppKey, "zelk-allow-transfer", 0);
    storeNumber("Shared", "zelk-allow-transfer", 1);
    ov::zelk::setApplicationKey(kAppKey);
    EXPECT_FALSE(ov::zelk::isTransferAllowed());
    ov::zelk::track(Event("x", true), 0);
    EXPECT_TRUE(Client::instance().queue.isEmpty());
    // At once: nothing is queued, so nothing is waited for.
    EXPECT_FALSE(ov::zelk::trackAndWait(Event("x", true), 0, 3600000));

    ov::zelk::setApplicationKey("Other Program");
    // The consent is remembered between reads, so it is reset after the key or a stored choice
    // changes. A key with no choice of its own falls back to Shared, where 1 reads as 3 here and 0
    // reads as 2 below.
    ov::zelk::resetTransferConsent();
    EXPECT_EQ(ov::zelk::readTransferConsent(), 3);
    ov::zelk::setApplicationKey("Third Program");
    storeNumber("Shared", "zelk-allow-transfer", 0);
    ov::zelk::resetTransferConsent();
    EXPECT_EQ(ov::zelk::readTransferConsent(), 2);

    // No choice anywhere: events wait in the queue, nothing may be uploaded.
    {
        // The value is deleted rather than set to 0, because a stored 0 is a refusal and not a
        // missing choice.
        OV::GP::Registry shared;
        shared.open("Software\\Orvelle\\Shared", OV::GP::Registry::KeyWrite | OV::GP::Registry::KeyCurrentUser);
        shared.deleteValue("zelk-allow-transfer");
    }
    ov::zelk::resetTransferConsent();
    EXPECT_EQ(ov::zelk::readTransferConsent(), 1);
    ov::zelk::track(Event("x", true), 0);
    EXPECT_EQ(Client::instance().queue.size(), 1u);
    EXPECT_FALSE(ov::zelk::isUploadAllowed());
}

TEST_F(TrackingQueueTest, EventsTakeTheClientsPropertiesWithoutLosingTheirOwn)
{
    // Counts how often the computed property is asked for, to show that an event with its own
    // "time" does not run the callback.
    int calls = 0;
    ov::zelk::setProperty("static", "s");
    ov::zelk::registerComputedProperty("time", [&](uint64_t context) {
        ++calls;
        return Value(int64_t(context));
    });
    // Stored under one kind, a name leaves the other.
    ov::zelk::registerComputedProperty("both", [](uint64_t) { return Value("computed"); });
    ov::zelk::setProperty("both", "static");
    // Its own "time" of 5 wins over the computed one, so the context 9 appears nowhere. The second
    // event has none and gets its context, 7.
    Event own("own", true);
    own.property("time") = int64_t(5);
    ov::zelk::track(own, 9);
    ov::zelk::track(Event("plain", false), 7);
    std::vector<ov::zelk::QueueItem> items = Client::instance().queue.takeItems(10);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(calls, 1);
    // Members come out in byte order of their keys, which puts the capital of "Was cached" before
    // the lower-case names.
    EXPECT_EQ(ov::zelk::writeJson(items[0].payload),
              "{\"event\":\"own\",\"properties\":{\"Was cached\":0,\"both\":\"static\",\"static\":\"s\",\"time\":5}}");
    EXPECT_EQ(ov::zelk::writeJson(items[1].payload),
              "{\"event\":\"plain\",\"properties\":{\"Was cached\":0,\"both\":\"static\",\"static\":\"s\",\"time\":7}}");
    // The second argument of Event arrives in the queue as the item's keepOnFailure.
    EXPECT_FALSE(items[1].keepOnFailure);
}

TEST_F(TrackingQueueTest, TheOfflineCacheIsTrimmedByWholeSessions)
{
    ov::zelk::QueueState& queue = Client::instance().queue;
    queue.setOfflineCache(cachePath(), 1500);
    // Fills the queue with 2000 items, of which those from sessionFrom to sessionTo belong to
    // session 77 and the rest to none.
    const auto fill = [&](int sessionFrom, int sessionTo) {
        for (int i = 0; i < 2000; ++i)
            queue.enqueuePayload(payload(i, i >= sessionFrom && i <= sessionTo ? 77 : 0));
    };
    fill(495, 510);
    std::vector<Value> kept = queue.takeForOfflineCache();
    // Keeping the newest 1500 of 2000 would cut at item 500, inside the session that runs from 495
    // to 510. The rest of that session is dropped too, so the cache starts at 511 and holds 2000 -
    // 511 = 1489 items.
    ASSERT_EQ(kept.size(), 1489u);
    // payloadSessionId reads the integer under the key it is given, so with "i" it returns the
    // item's position.
    EXPECT_EQ(ov::zelk::payloadSessionId(kept.front(), "i"), 511);
    EXPECT_EQ(ov::zelk::payloadSessionId(kept.back(), "i"), 1999);
    EXPECT_TRUE(queue.isEmpty());
    // This session ends at 498, before the cut at 500, so nothing beyond the cut is dropped and
    // the full 1500 stay.
    fill(400, 498);
    kept = queue.takeForOfflineCache();
    ASSERT_EQ(kept.size(), 1500u);
    EXPECT_EQ(ov::zelk::payloadSessionId(kept.front(), "i"), 500);
    // Items not kept on failure never reach the cache, and their callbacks are not called.
    bool called = false;
    queue.enqueue(Event("lost", false), 0, [&](bool, std::string) { called = true; });
    EXPECT_TRUE(queue.takeForOfflineCache().empty());
    EXPECT_FALSE(called);
}

TEST_F(TrackingQueueTest, TheCacheReadsBackOnlyValidEventsMarkedAsCached)
{
    ov::zelk::QueueState& queue = Client::instance().queue;
    queue.setOfflineCache(cachePath(), 1500);
    // A text that is not JSON, or whose top level is not an array, gives nothing. In the last case
    // the entries are judged one by one: the empty text, the number and the object with an empty
    // event name are skipped, while "A" is queued with its "Was cached" turned from 0 to 1.
    const struct {
        const char* text;
        size_t queued;
    } cases[] = {
        {"not json", 0},
        {"{\"event\":\"A\",\"properties\":{}}", 0},
        {"[]", 0},
        {"[{\"event\":\"A\",\"properties\":{\"Was cached\":0}},\"\",5,{\"event\":\"\",\"properties\":{}}]", 1},
    };
    for (const auto& c : cases) {
        writeCache(c.text);
        queue.reloadOfflineCache();
        // Taking the items also empties the queue, so the counts of the cases do not add up.
        std::vector<ov::zelk::QueueItem> items = queue.takeItems(10);
        ASSERT_EQ(items.size(), c.queued) << c.text;
        if (c.queued == 1) {
            EXPECT_EQ(ov::zelk::writeJson(items[0].payload), "{\"event\":\"A\",\"properties\":{\"Was cached\":1}}");
        }
    }
    // The file stays until the next shut-down overwrites it.
    queue.enqueuePayload(payload(3, 0));
    // Saving moves the queue's items into the file. The second save therefore finds an empty queue
    // and writes an empty array over the first.
    queue.saveOfflineCache();
    EXPECT_EQ(readCache(), "[{\"event\":\"e3\",\"properties\":{\"i\":3}}]");
    queue.saveOfflineCache();
    EXPECT_EQ(readCache(), "[]");
}

TEST_F(TrackingQueueTest, AFailedWriteLeavesThePreviousFileAndRelativePathsWriteNothing)
{
    writeCache("[{\"event\":\"old\",\"properties\":{}}]");
    // The write goes beside the file first: where it cannot, the old file stays.
    std::filesystem::create_directories(cachePath() + ".writing");
    // A folder now holds the name the write needs for its temporary file, so the write fails
    // before the old file is replaced.
    EXPECT_THROW(ov::zelk::writeJsonFile(cachePath(), Value(ValueVector{})), std::runtime_error);
    EXPECT_EQ(readCache(), "[{\"event\":\"old\",\"properties\":{}}]");
    // A path that cannot be used is an std::invalid_argument, unlike the std::runtime_error of a
    // write that failed.
    EXPECT_THROW(ov::zelk::writeJsonFile("offlineCache", Value(ValueVector{})), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists("offlineCache"));
    EXPECT_THROW(ov::zelk::readJsonFile(cachePath() + ".missing"), std::invalid_argument);
}

TEST_F(TrackingQueueTest, UploadBodiesPercentEncodeTheirBase64)
{
    // An empty text still gives the complete form, with nothing after "data=".
    EXPECT_EQ(ov::zelk::makeUploadBody(""), "ip=1&data=");
    // "\xfb\xff" encodes to "+/8=".
    EXPECT_EQ(ov::zelk::makeUploadBody("\xfb\xff"), "ip=1&data=%2B%2F8%3D");
    // A round trip through the decoder, with a two-byte character, shows that the text's bytes
    // come back unchanged.
    EXPECT_EQ(tracking_test::decodeUploadBody(ov::zelk::makeUploadBody("[{\"a\":\"\xC3\xA9?\"}]")),
              "[{\"a\":\"\xC3\xA9?\"}]");
}

TEST_F(TrackingQueueTest, TheInstanceMarkerTellsARunThatDidNotShutDown)
{
    {
        // The first marker must stay alive while the second is acquired: the second then finds the
        // mark set, as it would after a run that ended without releasing it.
        auto first = ov::zelk::InstanceMarker::acquire(kAppKey);
        EXPECT_FALSE(first->wasSet);
        auto second = ov::zelk::InstanceMarker::acquire(kAppKey);
        EXPECT_TRUE(second->wasSet);
    }
    // Starts at 9 so that the 0 below can only come from the store: leaving the block cleared the
    // mark but kept the value.
    uint32_t value = 9;
    ASSERT_TRUE(ov::zelk::readSettingNumber(kAppKey, "zelk-init", value));
    EXPECT_EQ(value, 0u);
}

} // namespace
