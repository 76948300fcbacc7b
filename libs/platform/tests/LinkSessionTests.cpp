#include "platform/HostClock.h"
#include "platform/LinkSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

using platform::link::LinkSession;

int64_t nowUs() { return int64_t(platform::currentTimeUs()); }

// The session keeps a tempo as whole microseconds per beat.
constexpr double kTempoResolution = 1e-3;

// The session's clock is the host clock: a fresh filter answers the time it
// read, which lies between two reads of the host clock.
TEST(LinkSession, HostTimeFilterRunsOnTheHostClock)
{
    LinkSession session(120.0);
    for (int round = 0; round < 2; ++round) {
        session.resetHostTimeFilter();
        const int64_t before = nowUs();
        const int64_t host = session.hostTimeAtSample(1000.0 * round);
        const int64_t after = nowUs();
        EXPECT_LE(before, host) << round;
        EXPECT_LE(host, after) << round;
    }
}

TEST(LinkSession, WithoutPeersARequestedBeatLandsAtItsTimeAndMovesAtTheTempo)
{
    LinkSession session(120.0);
    EXPECT_FALSE(session.isEnabled());
    EXPECT_EQ(session.numPeers(), 0u);
    const int64_t t = nowUs() + 50000;
    session.captureAudioState();
    session.setTempo(90.0, t);
    session.requestBeatAtTime(13.25, t, 4.0);
    session.commitAudioState();

    session.captureAudioState();
    EXPECT_NEAR(session.tempo(), 90.0, kTempoResolution);
    // The session counts in millionths of a beat.
    EXPECT_NEAR(session.beatAtTime(t, 4.0), 13.25, 2e-6);
    // Two seconds at 90 BPM are three beats.
    EXPECT_NEAR(session.beatAtTime(t + 2000000, 4.0), 16.25, 2e-6);
    EXPECT_NEAR(session.phaseAtTime(t + 2000000, 4.0), 0.25, 2e-6);
}

// --- Two peers on the loopback.

// Link's discovery group; the probe uses a port of its own.
constexpr const char* kLinkGroup = "224.76.78.75";

// Brings the loopback of the calling thread's network namespace up.
bool bringLoopbackUp(std::string& why)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        why = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up) why = std::string("the loopback does not come up: ") + std::strerror(errno);
    close(fd);
    return up;
}

// Whether a datagram sent to Link's multicast group on the loopback comes
// back; without that, peers on the loopback can never meet.
bool loopbackCarriesMulticast(std::string& why)
{
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    bool received = false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof(address);
    ip_mreq membership{};
    inet_pton(AF_INET, kLinkGroup, &membership.imr_multiaddr);
    inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    if (receiver >= 0 && sender >= 0 && bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        setsockopt(receiver, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) == 0 &&
        setsockopt(sender, IPPROTO_IP, IP_MULTICAST_IF, &membership.imr_interface, sizeof(in_addr)) == 0) {
        address.sin_addr = membership.imr_multiaddr;
        const char probe[] = "probe";
        if (sendto(sender, probe, sizeof(probe), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) > 0) {
            pollfd wait{receiver, POLLIN, 0};
            char answer[16];
            received = poll(&wait, 1, 2000) == 1 && recv(receiver, answer, sizeof(answer), 0) == sizeof(probe);
        }
    }
    if (!received) why = std::string("the loopback carries no multicast: ") + std::strerror(errno);
    if (receiver >= 0) close(receiver);
    if (sender >= 0) close(sender);
    return received;
}

// Runs `body` on a thread of its own in a new network namespace whose only
// interface is the loopback, so the peers it starts (and the library threads
// they start, which inherit the namespace) reach nothing beyond this machine.
// Returns why it could not, or an empty string.
std::string runOnPrivateLoopback(const std::function<void()>& body)
{
    std::string why;
    std::thread thread([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            why = std::string("no network namespace of its own: ") + std::strerror(errno);
            return;
        }
        if (bringLoopbackUp(why) && loopbackCarriesMulticast(why)) body();
    });
    thread.join();
    return why;
}

// Polls `condition` every 10 ms for at most `limit`.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

double capturedTempo(LinkSession& session)
{
    session.captureAudioState();
    return session.tempo();
}

// Two sessions in one process find each other on the loopback: a tempo set
// on one reaches the other, and at one host time both stand at the same
// phase of the bar to within a millisecond.
TEST(LinkSession, TwoPeersOnTheLoopbackShareTempoAndPhase)
{
    struct Outcome {
        bool met = false;
        bool tempoArrived = false;
        double tempoA = 0, tempoB = 0;
        double phaseA = 0, phaseB = 0;
    } outcome;
    const std::string why = runOnPrivateLoopback([&outcome] {
        LinkSession a(120.0), b(100.0);
        a.enable(true);
        b.enable(true);
        outcome.met = waitFor([&] { return a.numPeers() == 1 && b.numPeers() == 1; }, std::chrono::seconds(30));
        if (!outcome.met) return;

        a.captureAudioState();
        a.setTempo(97.5, nowUs());
        a.commitAudioState();
        outcome.tempoArrived = waitFor([&] { return std::fabs(capturedTempo(b) - 97.5) < kTempoResolution; },
                                       std::chrono::seconds(30));
        outcome.tempoA = capturedTempo(a);
        outcome.tempoB = capturedTempo(b);

        const int64_t t = nowUs();
        a.captureAudioState();
        b.captureAudioState();
        outcome.phaseA = a.phaseAtTime(t, 4.0);
        outcome.phaseB = b.phaseAtTime(t, 4.0);
        a.enable(false);
        b.enable(false);
    });
    if (!why.empty()) GTEST_SKIP() << "Link peers cannot meet here (" << why << ")";

    ASSERT_TRUE(outcome.met) << "the peers did not see each other within 30 s";
    EXPECT_TRUE(outcome.tempoArrived);
    EXPECT_NEAR(outcome.tempoA, 97.5, kTempoResolution);
    EXPECT_NEAR(outcome.tempoB, 97.5, kTempoResolution);
    // The phases may sit on either side of the bar line.
    double apart = std::fabs(outcome.phaseA - outcome.phaseB);
    apart = std::min(apart, 4.0 - apart);
    EXPECT_LT(apart * 60000.0 / 97.5, 1.0) << outcome.phaseA << " " << outcome.phaseB;
}

} // namespace
