// The program's Jack client closes while another client arrives on its
// server at the worst moment: as the library cancels its notification thread,
// that thread takes in the news of the arrival, holding the library's lock,
// which the library's close then takes. The close returns, whether the client
// was active or not when it was asked to close.

#include "abframework/JackClient.h"
#include "abframework/JackLibrary.h"

#include "ChildProcess.h"
#include "HangGuard.h"
#include "JackTestServer.h"
#include "NotificationThreadHooks.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using OV::HAF::JackClient;
using testing_support::JackTestServer;

// Learns which thread is the library's notification thread: the one that
// brings the news of ports.
struct NotificationThreadListener : JackClient::Listener {
    std::atomic<bool> seen{false};
    pthread_t thread{};
    pid_t task = 0;

    void jackServerGone() override {}
    void jackPortsChanged() override
    {
        if (seen.load())
            return;
        thread = pthread_self();
        task = gettid();
        seen.store(true);
    }
    void jackBufferSizeChanged(uint32_t) override {}
    void jackSampleRateChanged(uint32_t) override {}
};

template <typename Condition>
bool WaitUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + testing_support::kHangGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(JackClientClose, ReturnsWhenAnotherClientArrivesAsTheLibraryCancelsItsNotificationThread)
{
    TESSARO_REQUIRE_JACKD();
    if (!testing_support::onPath("jack_lsp"))
        GTEST_SKIP() << "jack_lsp is not installed";
    JackTestServer server;
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    const testing_support::JackServerScope scope(server.name());
    void* library = OV::HAF::loadJackLibrary();
    OV::HAF::JackApi api;
    ASSERT_TRUE(library != nullptr && OV::HAF::bindJackApi(library, api));
    for (const bool activeAtClose : {false, true}) {
        SCOPED_TRACE(activeAtClose ? "active at the close" : "inactive at the close");
        NotificationThreadListener listener;
        auto* client = new JackClient(api);
        ASSERT_TRUE(client->open(&listener));
        ASSERT_TRUE(client->acquireActivation());
        ASSERT_NE(api.portRegister(client->handle(), "probe", platform::jack::kMidiPortType,
                                   platform::jack::kPortIsInput, 0),
                  nullptr);
        ASSERT_TRUE(WaitUntil([&] { return listener.seen.load(); }));
        if (!activeAtClose)
            client->releaseActivation();

        // jack_lsp: a client of no turn, as a user's other programs are.
        jackclose_test::armNotificationThread(listener.thread, listener.task, [&server] {
            return testing_support::spawn({"jack_lsp"},
                                          testing_support::environmentWith("JACK_DEFAULT_SERVER", server.name()));
        });
        std::atomic<bool> closed{false};
        std::thread closer([client, &closed] {
            client->close();
            closed.store(true);
        });
        ASSERT_TRUE(WaitUntil([&] { return closed.load() || jackclose_test::cancelMoment().duringArrival; }));
        jackclose_test::disarm();
        const jackclose_test::CancelMoment moment = jackclose_test::cancelMoment();
        if (!closed.load()) {
            // The library's lock stays held by the cancelled thread: the close never returns.
            ADD_FAILURE() << "the close cancelled the notification thread while it took in another client's "
                             "arrival, and waits for ever for the lock that thread held";
            closer.detach();
            return;
        }
        closer.join();
        delete client;
        EXPECT_TRUE(moment.cancelled) << "the close did not end the notification thread through the library";
        EXPECT_FALSE(moment.arrivalFailed) << "jack_lsp did not reach the server";
        if (const pid_t arrived = jackclose_test::arrivedClient(); arrived > 0) {
            int status = 0;
            EXPECT_EQ(waitpid(arrived, &status, 0), arrived);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
}

} // namespace
