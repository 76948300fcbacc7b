/*
 * Feeds hand-made sightings to a DiscoveredEndpointTracker and checks the exact events it reports
 * and the list it keeps. The fixture connects a slot to four signals, and each slot appends "kind
 * port" to one shared list, so the order across kinds is checked as well. Time moves only when a
 * test steps the clock. Each test builds its tracker as a local, after the settings, signals,
 * clock and context it is given, so it is destroyed before them.
 */
#include "LinkTestSupport.h"

#include "scrivo-common/ipc/DiscoveredEndpointTracker.h"

#include <gtest/gtest.h>

namespace {

using namespace ov::scrivo::ipc;
using link_test::ManualClock;

class Tracker : public ::testing::Test {
protected:
    Tracker()
    {
        settings.endpoint.name = "Quillo Tessaro Debugging Service";
        settings.endpoint.version = {5, 0};
        // The slots keep the bare pointer to kind, which stays valid because string literals are
        // passed.
        const auto record = [this](const char* kind) {
            return [this, kind](const DiscoveredServiceEndpoint& e) {
                events.push_back(std::string(kind) + " " + std::to_string(e.endpoint.port));
            };
        };
        signals.endpointAdded.connect(record("added"));
        signals.endpointIncompatible.connect(record("incompatible"));
        signals.endpointLost.connect(record("lost"));
        signals.endpointChanged.connect(record("changed"));
    }

    DiscoveredServiceEndpoint sighting(uint16_t port, std::string info = {}) const
    {
        DiscoveredServiceEndpoint e;
        e.endpoint = settings.endpoint;
        e.endpoint.port = port;
        e.endpoint.instanceInfo = std::move(info);
        e.address = "127.0.0.1";
        // The stamp is the clock's time when the sighting is made, not when it is handed over, so
        // make a new sighting after each step. One millisecond is 10000 ticks.
        e.timestamp = clock.ticks;
        return e;
    }

    ServiceDiscoverySettings settings;
    EndpointSignals signals;
    ManualClock clock;
    boost::asio::io_context context;
    std::vector<std::string> events;
};

TEST_F(Tracker, RefreshesAreSilentAndChangesOfTheDescriptionAreReportedOnce)
{
    DiscoveredEndpointTracker tracker(context, settings, signals, clock);
    for (int refresh = 0; refresh < 4; ++refresh) {
        tracker.update(sighting(41000));
        clock.advanceMs(600);
    }
    tracker.update(sighting(41000, "name"));
    tracker.update(sighting(41000, "name"));
    // Extra info, minor version and message version differ here, yet no event follows. The kept
    // entry is replaced all the same, as the last expectation shows.
    auto other = sighting(41000, "name");
    other.endpoint.extraInfo = "extra";
    other.endpoint.version.minor = 3;
    other.messageVersion = {1, 0};
    tracker.update(other);
    EXPECT_EQ(events, (std::vector<std::string>{"added 41000", "changed 41000"}));
    ASSERT_EQ(tracker.endpoints().size(), 1u);
    EXPECT_EQ(tracker.endpoints()[0].endpoint.extraInfo, "extra");
}

TEST_F(Tracker, AnotherMajorVersionIsIncompatibleEveryTimeAndNeverKept)
{
    DiscoveredEndpointTracker tracker(context, settings, signals, clock);
    auto newer = sighting(41001);
    // The settings ask for 5.0, so major 6 differs. With no entry kept, the second sighting is
    // reported like the first.
    newer.endpoint.version = {6, 0};
    tracker.update(newer);
    tracker.update(newer);
    EXPECT_EQ(events, (std::vector<std::string>{"incompatible 41001", "incompatible 41001"}));
    EXPECT_TRUE(tracker.endpoints().empty());
}

TEST_F(Tracker, EndpointsNotSeenForMaxAgeAreLostInListOrder)
{
    DiscoveredEndpointTracker tracker(context, settings, signals, clock);
    tracker.update(sighting(41010));
    tracker.update(sighting(41011));
    tracker.update(sighting(41012));
    // Only 41011 is seen again, at 1000 ms. After the next step the other two are 2499 ms old and
    // stay; one more millisecond makes them 2500 and they go, while 41011 is just 1500 ms old.
    clock.advanceMs(1000);
    tracker.update(sighting(41011));
    clock.advanceMs(1499);
    tracker.expireStale();
    EXPECT_EQ(events.size(), 3u) << "2499 ms old is still present";
    clock.advanceMs(1);
    tracker.expireStale();
    EXPECT_EQ(events, (std::vector<std::string>{"added 41010", "added 41011", "added 41012", "lost 41010",
                                                "lost 41012"}));
    ASSERT_EQ(tracker.endpoints().size(), 1u);
    EXPECT_EQ(tracker.endpoints()[0].endpoint.port, 41011);
    // A clock set back keeps the entry.
    clock.ticks -= 100000000;
    // The step back is 10 s, so the entry's stamp now lies 8.5 s ahead of the clock. Its age is
    // negative and must not be taken for a huge unsigned one.
    tracker.expireStale();
    EXPECT_EQ(tracker.endpoints().size(), 1u);
}

TEST_F(Tracker, ANewPortOfTheSameServiceIsASecondEntry)
{
    DiscoveredEndpointTracker tracker(context, settings, signals, clock);
    tracker.update(sighting(41020));
    tracker.update(sighting(41021));
    // The port is that of the first entry but the computer id is another, which makes a third
    // entry.
    auto elsewhere = sighting(41020);
    elsewhere.endpoint.computerId = {1, 2};
    tracker.update(elsewhere);
    EXPECT_EQ(tracker.endpoints().size(), 3u);
}

TEST_F(Tracker, ADestroyedTrackerIgnoresItsQueuedExpiry)
{
    settings.maxAgeMs = 1;
    {
        DiscoveredEndpointTracker tracker(context, settings, signals, clock);
        tracker.update(sighting(41030));
        tracker.start();
    }
    // Runs what the tracker left queued after its end. It returns once the context has no work
    // left, so a handler that kept rearming itself would hang here.
    context.run();
    EXPECT_EQ(events, (std::vector<std::string>{"added 41030"}));
}

} // namespace
