// The tracking client against a local HTTP server of the test's own: the
// configuration download, the alias request, the batches, failures, consent,
// the offline cache across a restart and the exit's bound.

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
using tracking_test::Request;

class TrackingUploadTest : public tracking_test::SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        server = std::make_unique<tracking_test::TestServer>(home.path() / "server");
        // The address is known once the server runs, and it has to be stored before the client
        // starts.
        storeText("Shared", "zelk-configuration-url", server->url("/tracking.cfg"));
    }
    void TearDown() override
    {
        // The shutdown may still send, so the server must outlive it. The base then destroys the
        // client and removes the settings.
        ov::zelk::shutdown();
        server.reset();
        SettingsFixture::TearDown();
    }
    // Records the user's consent in the store without going through setTransferAllowed, so the
    // client finds it as an earlier choice.
    void allowTransfer() { storeNumber(kAppKey, "zelk-allow-transfer", 1); }
    // The start and end events are switched off so that batches hold just what a test tracks. The
    // cache is set before start(), which loads what an earlier run left there. The token is set
    // after it, so events queued earlier must get theirs at upload.
    void startClient()
    {
        ov::zelk::setSendApplicationStartEvent(false);
        ov::zelk::setSendApplicationEndEvent(false);
        ov::zelk::setOfflineCache(cachePath(), 1500);
        ov::zelk::start(kAppKey, {6, 6, 1, 0}, 0, true);
        ov::zelk::setProjectToken("0123456789abcdef0123456789abcdef");
    }
    std::string cachePath() const { return (home.path() / "offlineCache").string(); }
    // Decodes a posted body into its events. A body that is not a JSON array gives an empty batch,
    // so the callers' size checks fail cleanly instead of following a null pointer.
    static ValueVector batchOf(const Request& request)
    {
        Value parsed;
        EXPECT_TRUE(ov::zelk::parseJson(tracking_test::decodeUploadBody(request.body), parsed)) << request.body;
        const ValueVector* list = parsed.get<ValueVector>();
        return list != nullptr ? *list : ValueVector{};
    }
    // A missing property leaves the value null, which equals none of the values the tests expect.
    static Value propertyOf(const Value& event, const std::string& key)
    {
        Value value;
        ov::zelk::payloadProperty(event, key, value);
        return value;
    }
    // The index lets a test follow the order of the events and tell them apart.
    static Event numbered(int index)
    {
        Event event("n", true);
        event.property("index") = int64_t(index);
        return event;
    }

    std::unique_ptr<tracking_test::TestServer> server;
};

TEST_F(TrackingUploadTest, OnlyA2xxAnswerIsASuccessAndAUrlThatIsNoneMakesNoRequest)
{
    // 299 and 300 stand on either side of the upper bound, and 199 just below the lower one.
    const struct {
        const char* mode;
        bool ok;
        const char* text;
    } cases[] = {
        {"status 204", true, ""},
        {"status 299", true, ""},
        {"status 199", false, "HTTP status code not in 2xx range"},
        {"status 300", false, "HTTP status code not in 2xx range"},
        {"fail", false, "HTTP status code not in 2xx range"},
    };
    ov::zelk::HttpRequests requests;
    for (const auto& c : cases) {
        server->setMode(c.mode);
        // Shared with the callback, so the result still exists if an answer comes after the wait
        // has given up.
        auto result = std::make_shared<ov::zelk::AsyncHttpResult>();
        requests.post(server->url("/track"), "body", ov::zelk::resultCallback(result));
        result->wait(30000);
        // The callback may write these fields from another thread, so they are read under the
        // result's mutex.
        std::lock_guard lock(result->mutex);
        EXPECT_TRUE(result->delivered) << c.mode;
        EXPECT_EQ(result->success, c.ok) << c.mode;
        EXPECT_EQ(result->message, c.text) << c.mode;
    }
    // Nothing is sent to "nothing": the waiting side reads a time-out.
    auto result = std::make_shared<ov::zelk::AsyncHttpResult>();
    requests.post("nothing", "body", ov::zelk::resultCallback(result));
    // With a deadline of now there is no time to wait, so true means that no request is under way.
    EXPECT_TRUE(requests.awaitLast(std::chrono::steady_clock::now()));
    // The callback was not run, so a wait of 0 milliseconds ends at once as a time-out instead of
    // blocking the test.
    result->wait(0);
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->message, "Timeout expired");
    // One request for each of the five cases, and none for "nothing".
    EXPECT_EQ(server->requests().size(), 5u);
}

TEST_F(TrackingUploadTest, EventsGoOutInBatchesOfFiftyAfterTheConfigurationAndTheAlias)
{
    // Consent comes before the first event; the events are then queued, and the worker has
    // permission to upload when the client starts.
    allowTransfer();
    // Queued before the start: the worker finds them all.
    for (int i = 0; i < 120; ++i)
        ov::zelk::track(numbered(i), 0);
    startClient();
    // The start's own download, then the worker's, the alias and the three posts.
    ASSERT_TRUE(server->waitForRequests(6));
    const std::vector<Request> requests = server->requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/tracking.cfg");
    EXPECT_EQ(requests[1].method, "GET");
    const Value alias = [&] {
        Value parsed;
        ov::zelk::parseJson(tracking_test::decodeUploadBody(requests[2].body), parsed);
        return parsed;
    }();
    EXPECT_EQ(alias.get<ValueMap>()->at("event"), Value("$create_alias"));
    const std::string aliasId = *propertyOf(alias, "distinct_id").get<std::string>();
    // "ALIAS" is 5 characters, followed by an id of 36.
    EXPECT_EQ(aliasId.size(), 41u);
    EXPECT_EQ(aliasId.rfind("ALIAS", 0), 0u);
    EXPECT_EQ(propertyOf(alias, "token"), Value("0123456789abcdef0123456789abcdef"));
    // 120 events in batches of at most 50 make 50, 50 and a last one of 20.
    const size_t sizes[] = {50, 50, 20};
    // Runs on across the three posts, so the batches must start at 0, 50 and 100 with no event
    // lost, repeated or moved.
    int next = 0;
    for (size_t post = 0; post < 3; ++post) {
        const Request& request = requests[3 + post];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/track");
        EXPECT_EQ(request.type, "text/plain; charset=utf-8");
        const ValueVector batch = batchOf(request);
        ASSERT_EQ(batch.size(), sizes[post]);
        for (const Value& event : batch) {
            EXPECT_EQ(propertyOf(event, "index"), Value(int64_t(next++)));
            // These events were queued before the project token was set, so it is added when the
            // batch is built, not when the event is tracked.
            EXPECT_EQ(propertyOf(event, "token"), Value("0123456789abcdef0123456789abcdef"));
            EXPECT_EQ(propertyOf(event, "Was cached"), Value(int64_t(0)));
        }
    }
    // The compact text, members in key order.
    const std::string text = tracking_test::decodeUploadBody(requests[5].body);
    // The third batch starts at index 100. Comparing the raw text also pins the order of the
    // members, which the parsed checks above cannot show.
    EXPECT_EQ(text.rfind("[{\"event\":\"n\",\"properties\":{\"Was cached\":0,\"index\":100,\"token\":", 0), 0u) << text;
}

TEST_F(TrackingUploadTest, AFailedPostRequeuesTheKeptEventsAndPausesUntilTheNextEvent)
{
    allowTransfer();
    startClient();
    // Gets the configuration and alias requests out of the way, so that later counts see nothing
    // but batches.
    ASSERT_TRUE(ov::zelk::trackAndWait(Event("first", true), 0, 30000));
    server->setMode("fail");
    std::vector<bool> outcomes;
    std::mutex outcomesMutex;
    Client& client = Client::instance();
    client.submit(Event("kept", true), 0, [&](bool ok, std::string) {
        std::lock_guard lock(outcomesMutex);
        outcomes.push_back(ok);
    });
    // The failure is handled on the worker's thread; once it pauses, the callback has run and the
    // event is back in the queue.
    ASSERT_TRUE(tracking_test::waitForUsage([&] { return client.worker.isPausing(); }));
    {
        std::lock_guard lock(outcomesMutex);
        // The callback hears of the failure once, although the event itself is kept for another
        // try.
        EXPECT_EQ(outcomes, std::vector<bool>{false});
    }
    EXPECT_EQ(client.queue.size(), 1u);
    // The pause sends nothing more, so this count is stable. One further request below then proves
    // that both events travelled in a single batch, the older one first.
    const size_t afterFailure = server->requests().size();
    server->setMode("ok");
    // A new event ends the pause: both go out, the kept one with the current token.
    ASSERT_TRUE(ov::zelk::trackAndWait(Event("second", true), 0, 30000));
    const std::vector<Request> requests = server->requests();
    ASSERT_EQ(requests.size(), afterFailure + 1);
    const ValueVector batch = batchOf(requests.back());
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].get<ValueMap>()->at("event"), Value("kept"));
    EXPECT_EQ(propertyOf(batch[0], "token"), Value("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(batch[1].get<ValueMap>()->at("event"), Value("second"));
}

TEST_F(TrackingUploadTest, NothingIsUploadedBeforeTheUserAllowsIt)
{
    startClient();
    ov::zelk::track(Event("waiting", true), 0);
    // Without a stored choice the start makes no worker and downloads no configuration, so the
    // server has seen nothing at all.
    EXPECT_FALSE(Client::instance().worker.hasThread());
    EXPECT_TRUE(server->requests().empty());
    ov::zelk::setTransferAllowed(true);
    // The configuration and alias requests come first, and the batch is the fourth and last.
    ASSERT_TRUE(server->waitForRequests(4));
    const ValueVector batch = batchOf(server->requests().back());
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].get<ValueMap>()->at("event"), Value("waiting"));
    uint32_t stored = 0;
    // The permission is also written under the application's key, so it holds for the next run.
    ASSERT_TRUE(ov::zelk::readSettingNumber(kAppKey, "zelk-allow-transfer", stored));
    EXPECT_EQ(stored, 1u);
}

TEST_F(TrackingUploadTest, AllowingAfterARefusalStartsTheWorkerWithWhatWaited)
{
    startClient();
    // Refusing queues "Opt out", and with no worker running it stays there. It is therefore the
    // one event that goes out once the transfer is allowed again.
    ov::zelk::setTransferAllowed(false);
    EXPECT_FALSE(ov::zelk::isTransferAllowed());
    ov::zelk::setTransferAllowed(true);
    ASSERT_TRUE(server->waitForRequests(4));
    const ValueVector batch = batchOf(server->requests().back());
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].get<ValueMap>()->at("event"), Value("Opt out"));
}

TEST_F(TrackingUploadTest, ARefusalSendsOptOutAndStopsTheWorker)
{
    allowTransfer();
    startClient();
    ASSERT_TRUE(ov::zelk::trackAndWait(Event("first", true), 0, 30000));
    // Set after the first event was answered, so that "Opt out" is the upload that gets no answer.
    server->setMode("hang");
    ov::zelk::setTransferAllowed(false);
    Client& client = Client::instance();
    // setTransferAllowed(false) returns with the worker already ended, so this needs no waiting.
    EXPECT_FALSE(client.worker.hasThread());
    EXPECT_FALSE(ov::zelk::isTransferAllowed());
    // Unanswered within the drain, "Opt out" waits in the queue for the offline cache.
    const std::vector<ov::zelk::QueueItem> left = client.queue.takeItems(10);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].payload.get<ValueMap>()->at("event"), Value("Opt out"));
    // The refused event is not queued, so this returns false at once and not after the hour it is
    // allowed.
    EXPECT_FALSE(ov::zelk::trackAndWait(Event("refused", true), 0, 3600000));
    uint32_t stored = 9;
    ASSERT_TRUE(ov::zelk::readSettingNumber(kAppKey, "zelk-allow-transfer", stored));
    EXPECT_EQ(stored, 0u);
}

TEST_F(TrackingUploadTest, WhatTheExitCouldNotSendIsSentByTheNextStart)
{
    allowTransfer();
    server->setMode("fail");
    startClient();
    ov::zelk::track(Event("unsent", true), 0);
    // Shutting down before the attempt has failed would test another path; the pause shows that
    // the event is back in the queue.
    ASSERT_TRUE(tracking_test::waitForUsage([&] { return Client::instance().worker.isPausing(); }));
    EXPECT_TRUE(ov::zelk::shutdown());
    std::ifstream in(cachePath());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"event\":\"unsent\""), std::string::npos) << text.str();

    server->setMode("ok");
    // Counted after the first run has ended, so that the four requests awaited below belong to the
    // restart.
    const size_t before = server->requests().size();
    startClient();
    ASSERT_TRUE(server->waitForRequests(before + 4));
    const ValueVector batch = batchOf(server->requests().back());
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].get<ValueMap>()->at("event"), Value("unsent"));
    // The 1 shows that the event came from the file; one tracked in this run would carry 0.
    EXPECT_EQ(propertyOf(batch[0], "Was cached"), Value(int64_t(1)));
}

TEST_F(TrackingUploadTest, TheExitIsNeverHeldLongerThanItsBound)
{
    allowTransfer();
    startClient();
    ASSERT_TRUE(ov::zelk::trackAndWait(Event("first", true), 0, 30000));
    server->setMode("hang");
    // Counted before the events: the worker may send them at once.
    const size_t before = server->requests().size();
    for (int i = 0; i < 3; ++i)
        ov::zelk::track(numbered(i), 0);
    // Makes sure that a batch is under way and unanswered before the exit begins, which is the
    // case that could hold it up.
    ASSERT_TRUE(server->waitForRequests(before + 1));
    // The service never answers: that the exit returns at all is its bound.
    EXPECT_FALSE(ov::zelk::trackAndWait(ov::zelk::applicationEndEvent(), 0, ov::zelk::kEndEventWaitMs));
    EXPECT_TRUE(ov::zelk::shutdown());
    // The unanswered batch was put back and kept for the next start.
    std::ifstream in(cachePath());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"Application end\""), std::string::npos);
    // Index 2 is the last of the three tracked events, found in the file whether it was in the
    // unanswered batch or still waiting in the queue.
    EXPECT_NE(text.str().find("\"index\":2"), std::string::npos);
}

} // namespace
