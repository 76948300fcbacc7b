#include "PrivateLoopback.h"

#include "platform/HostClock.h"
#include "platform/LinkSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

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
    const std::string why = testing_support::runOnPrivateLoopback([&outcome] {
        LinkSession a(120.0), b(100.0);
        a.enable(true);
        b.enable(true);
        outcome.met = testing_support::pollUntil([&] { return a.numPeers() == 1 && b.numPeers() == 1; },
                                                 std::chrono::seconds(30));
        if (!outcome.met) return;

        a.captureAudioState();
        a.setTempo(97.5, nowUs());
        a.commitAudioState();
        outcome.tempoArrived = testing_support::pollUntil(
            [&] { return std::fabs(capturedTempo(b) - 97.5) < kTempoResolution; }, std::chrono::seconds(30));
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
