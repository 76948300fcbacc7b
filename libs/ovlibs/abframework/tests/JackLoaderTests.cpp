#include "abframework/JackAudioDevice.h"
#include "abframework/JackDriver.h"
#include "abframework/JackLibrary.h"

#include "JackTestServer.h"
#include "RecordingAudioEngine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using OV::HAF::JackAudioDevice;
using OV::HAF::JackDriver;
using testing_support::JackServerScope;
using testing_support::JackTestServer;

// The driver's timer ticks, delivered by hand: one look for a server.
void JackLoaderLookOnce(JackDriver& driver)
{
    for (int32_t tick = 0; tick < JackDriver::kServerLookTicks; ++tick)
        driver.onEvent(JackDriver::kTimerEvent, nullptr, 0);
}

TEST(JackLoader, AServerIsSeenWhileItRunsUnderTheNameLookedFor)
{
    TESSARO_REQUIRE_JACK();
    JackTestServer server;
    {
        JackServerScope scope(server.name());
        EXPECT_FALSE(OV::HAF::jackServerMayRun());
        ASSERT_TRUE(server.start()) << JackTestServer::reason();
        EXPECT_TRUE(OV::HAF::jackServerMayRun());
    }
    struct Case {
        std::string name;
        bool mayRun;
    };
    const std::vector<Case> cases = {
        {server.name(), true},
        {server.name() + "-other", false},
        {"tessaro-loader/" + std::to_string(getpid()), true}, // not followed: yes
    };
    for (const Case& c : cases) {
        JackServerScope scope(c.name);
        EXPECT_EQ(OV::HAF::jackServerMayRun(), c.mayRun) << c.name;
    }
    server.stop();
    JackServerScope scope(server.name());
    EXPECT_FALSE(OV::HAF::jackServerMayRun());
}

TEST(JackLoader, WithoutAServerTheLibraryStaysOutAndAServerStartedLaterIsJoined)
{
    TESSARO_REQUIRE_JACK();
    OV::HAF::testsupport::RecordingAudioEngine engine;
    JackTestServer server;
    JackServerScope scope(server.name());
    JackDriver driver(&engine);
    EXPECT_FALSE(driver.scanDevices());
    EXPECT_FALSE(driver.isLibraryLoaded());
    JackLoaderLookOnce(driver);
    EXPECT_FALSE(driver.isLibraryLoaded());
    EXPECT_EQ(driver.getClient(), nullptr);

    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    JackLoaderLookOnce(driver);
    ASSERT_NE(driver.getClient(), nullptr);
    EXPECT_TRUE(driver.isLibraryLoaded());
    EXPECT_EQ(engine.added, std::vector<std::string>{JackAudioDevice::kPlainName});

    // Killed, the server is dropped once Jack reports it gone; started
    // again, it is joined on the next look.
    server.stop(true);
    // Nothing of the killed server says one runs: the next test of its place starts clean.
    EXPECT_FALSE(OV::HAF::jackServerMayRun());
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (driver.getClient() != nullptr && std::chrono::steady_clock::now() < bound) {
        driver.onEvent(JackDriver::kTimerEvent, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(driver.getClient(), nullptr);
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    JackLoaderLookOnce(driver);
    ASSERT_NE(driver.getClient(), nullptr);
    EXPECT_EQ(engine.added, (std::vector<std::string>{JackAudioDevice::kPlainName, JackAudioDevice::kPlainName}));
    EXPECT_EQ(engine.removed, std::vector<std::string>{JackAudioDevice::kPlainName});
    driver.releaseDevices();
    EXPECT_FALSE(driver.isLibraryLoaded());
}

} // namespace
