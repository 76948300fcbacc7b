#include "abframework/JackAudioDevice.h"
#include "abframework/JackDriver.h"
#include "abframework/JackLibrary.h"

#include "JackClientInTurn.h"
#include "JackTestServer.h"
#include "RecordingAudioEngine.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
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
    TESSARO_REQUIRE_JACKD();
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
    TESSARO_REQUIRE_JACKD();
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

// A driver whose pause between two opens at the start runs the test's step.
class JackDriverWithSteps : public JackDriver {
public:
    using JackDriver::JackDriver;
    std::function<void()> step;
    int pauses = 0;

protected:
    void waitBeforeNextOpen() override
    {
        ++pauses;
        if (step)
            step();
    }
};

// A server that cannot name another client of the program's name refuses
// it at the start: it is asked again while it answers, and a name that comes
// free between two opens is taken; a server that stays so is given up after
// the last try and joined by the timer once it can. A socket that a killed
// server left is not asked again.
TEST(JackLoader, AServerThatAnswersIsAskedAgainAtTheStartUntilItTakesTheClient)
{
    TESSARO_REQUIRE_JACKD();
    JackTestServer server;
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    JackServerScope scope(server.name());
    const std::vector<std::string> names = testing_support::namesAServerGives(OV::HAF::JackClient::kClientName);
    std::vector<jack_client_t*> holders;
    const auto holdName = [&holders, &names] {
        jack_client_t* client = testing_support::openClientInTurn(names[holders.size()].c_str());
        if (client != nullptr)
            holders.push_back(client);
        return client != nullptr;
    };
    const auto freeName = [&holders] {
        testing_support::closeClientInTurn(holders.back());
        holders.pop_back();
    };
    while (holders.size() < names.size())
        ASSERT_TRUE(holdName()) << names[holders.size()];
    {
        OV::HAF::testsupport::RecordingAudioEngine engine;
        JackDriverWithSteps full(&engine);
        EXPECT_FALSE(full.scanDevices());
        EXPECT_EQ(full.pauses, JackDriver::kStartOpenAttempts - 1);
        EXPECT_EQ(full.getClient(), nullptr);
        freeName();
        JackLoaderLookOnce(full);
        ASSERT_NE(full.getClient(), nullptr) << "the timer's look finds the room";
        full.releaseDevices();
    }
    {
        OV::HAF::testsupport::RecordingAudioEngine engine;
        JackDriverWithSteps driver(&engine);
        // The name the last driver had is held again; one comes free after the first try.
        ASSERT_TRUE(holdName());
        driver.step = [&] {
            if (driver.pauses == 1)
                freeName();
        };
        EXPECT_TRUE(driver.scanDevices());
        EXPECT_EQ(driver.pauses, 1);
        ASSERT_NE(driver.getClient(), nullptr);
        EXPECT_EQ(engine.added, std::vector<std::string>{JackAudioDevice::kPlainName});
        driver.releaseDevices();
    }
    while (!holders.empty())
        freeName();

    // A socket bound and closed, as a killed server leaves its own.
    const std::string stale = "tessaro-stale-" + std::to_string(getpid());
    const std::string path = "/dev/shm/jack_" + stale + "_" + std::to_string(getuid()) + "_0";
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << path;
    ::close(descriptor);
    {
        JackServerScope staleScope(stale);
        EXPECT_TRUE(OV::HAF::jackServerMayRun());
        EXPECT_FALSE(OV::HAF::jackServerAnswers());
        OV::HAF::testsupport::RecordingAudioEngine engine;
        JackDriverWithSteps driver(&engine);
        EXPECT_FALSE(driver.scanDevices());
        EXPECT_EQ(driver.pauses, 0);
        driver.releaseDevices();
    }
    ::unlink(path.c_str());
    // The clients' turn file of the server name this test made its own.
    ::unlink(("/dev/shm/tessaro-jack-server-" + std::to_string(getuid()) + "-" + stale + ".lock").c_str());
}

} // namespace
