#include "ab/IInstrument.h"
#include "ab/MasterClock.h"
#include "abframework/InterfaceHAF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

using OV::AB::MidiEvent;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 441;
constexpr uint64_t kFirstBufferUs = 2000000;

// Asks its host to follow an outside tempo from its own setting on every
// block, as the rack does with the application's setting.
class FollowingInstrument : public OV::AB::IInstrument {
public:
    explicit FollowingInstrument(OV::AB::InterfaceBase* host) : IInstrument(host, 0) {}
    void process() override
    {
        if (getInterface()->getExternalTempoSync() != follow) getInterface()->setExternalTempoSync(follow);
    }
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t) override {}
    void reset() override {}

    bool follow = true;
};

class InterfaceWithoutDrivers : public OV::AB::InterfaceHAF {
public:
    using InterfaceHAF::InterfaceHAF;

protected:
    void createDrivers() override {}
};

// Device buffers of 441 frames at 48 kHz over one stream of samples; MIDI
// arrives through the interface's input, stamped so that the interface
// places each message on its own sample.
struct ClockHost {
    ClockHost() : instrument(new FollowingInstrument(&host))
    {
        host.setInstrument(instrument);
        EXPECT_TRUE(host.open());
        host.setDeviceSampleRate(kRate);
        input.allocate(2, kFrames);
        output.allocate(2, kFrames);
    }
    static uint64_t bufferTime(uint64_t buffer) { return kFirstBufferUs + buffer * kFrames * 1000000 / kRate; }
    // A message sent at sample `at`, stamped `lateUs` off its sample's time
    // (the jitter of the sender and of the MIDI input).
    void receive(double at, uint8_t status, int64_t lateUs = 0)
    {
        const uint64_t sampleIndex = uint64_t(at);
        const uint64_t buffer = sampleIndex / kFrames;
        const uint64_t offset = sampleIndex - buffer * kFrames;
        MidiEvent event = MidiEvent::makeShort(0, 0, status, 0, 0);
        event.hostTime = uint64_t(int64_t(bufferTime(buffer) + (offset * 1000000 + kRate - 1) / kRate) + lateUs);
        host.midiEventReceived(nullptr, &event);
    }
    void runBuffer()
    {
        const uint64_t time = bufferTime(buffers);
        host.processAudio(nullptr, &input, time, &output, time + 3000);
        ++buffers;
    }
    uint64_t nextSample() const { return buffers * kFrames; }
    OV::AB::SyncMode syncMode() { return static_cast<OV::AB::MasterClock*>(host.masterClock())->getSyncMode(); }
    OV::AB::TimeInfo timeInfo()
    {
        OV::AB::TimeInfo info;
        host.getTimeInfo(&info);
        return info;
    }

    InterfaceWithoutDrivers host{0, 2};
    FollowingInstrument* instrument;
    OV::AB::AudioBlock input;
    OV::AB::AudioBlock output;
    uint64_t buffers = 0;
};

// With the rack asking to follow an outside tempo, MIDI clock received on the
// interface's input becomes the transport's tempo, Start and Stop its play
// state, and the song position follows the sender; asked no more, the clock
// runs on its own again.
TEST(ExternalClockSync, ReceivedMidiClockDrivesTheTransport)
{
    ClockHost rig;
    const double samplesPerClock = 60.0 * kRate / 150.0 / 24.0; // 800
    const double firstClock = 1000.5;
    const double stopAt = firstClock + 96 * samplesPerClock + 100;
    double nextClock = firstClock;
    const auto runTo = [&](double until) {
        while (double(rig.nextSample()) < until) {
            const double end = double(rig.nextSample() + kFrames);
            if (rig.buffers == 2) rig.receive(900.0, 0xFA);
            if (stopAt >= double(rig.nextSample()) && stopAt < end) rig.receive(stopAt, 0xFC);
            for (; nextClock < end; nextClock += samplesPerClock) rig.receive(nextClock, 0xF8);
            rig.runBuffer();
        }
    };

    runTo(firstClock + 48 * samplesPerClock);
    EXPECT_TRUE(rig.host.getExternalTempoSync());
    EXPECT_EQ(rig.syncMode(), OV::AB::SyncMode::Slave);
    OV::AB::TimeInfo info = rig.timeInfo();
    EXPECT_NEAR(info.tempo, 150.0, 0.1);
    EXPECT_EQ(info.flags & 2u, 2u);
    // 12.5 ticks a sample from the first clock on, at the buffer's start.
    const double expectedTicks = (double(rig.nextSample() - kFrames) - firstClock) * 12.5;
    const double ticks = double(info.position.beat) * 240000.0 + info.position.tick;
    EXPECT_NEAR(ticks, expectedTicks, 100.0);

    runTo(stopAt + kFrames);
    info = rig.timeInfo();
    EXPECT_EQ(info.flags & 2u, 0u);
    EXPECT_NEAR(info.position.quarters, 4.0, 0.05);

    rig.instrument->follow = false;
    runTo(double(rig.nextSample() + 2 * kFrames));
    EXPECT_FALSE(rig.host.getExternalTempoSync());
    EXPECT_EQ(rig.syncMode(), OV::AB::SyncMode::Internal);
}

struct JitterCase {
    double bpm;
    uint32_t seed;
};

// A clock whose every message arrives up to half a millisecond early or late
// (uniform, from a fixed seed): two beats after the first clock the tempo is
// within a tenth of a BPM of the sender's, and it stays there.
TEST(ExternalClockSync, AJitteredClocksTempoIsWithinATenthOfABpmFromTheSecondBeatOn)
{
    const JitterCase cases[] = {{150.0, 1}, {150.0, 2}, {150.0, 3}, {200.0, 1}, {200.0, 2}, {200.0, 3}};
    for (const JitterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, seed " << c.seed);
        ClockHost rig;
        std::mt19937 jitter(c.seed);
        const auto lateUs = [&] { return int64_t(jitter() % 1001) - 500; };
        const double samplesPerClock = 60.0 * kRate / c.bpm / 24.0;
        const double firstClock = 1000.5;
        double nextClock = firstClock;
        double worst = 0.0;
        const auto runTo = [&](double until, bool measure) {
            while (double(rig.nextSample()) < until) {
                const double end = double(rig.nextSample() + kFrames);
                if (rig.buffers == 2) rig.receive(900.0, 0xFA);
                for (; nextClock < end; nextClock += samplesPerClock) rig.receive(nextClock, 0xF8, lateUs());
                rig.runBuffer();
                if (measure) worst = std::max(worst, double(std::abs(rig.timeInfo().tempo - c.bpm)));
            }
        };
        runTo(firstClock + 48 * samplesPerClock, false);
        EXPECT_EQ(rig.timeInfo().flags & 2u, 2u);
        EXPECT_LT(std::abs(rig.timeInfo().tempo - c.bpm), 0.1) << rig.timeInfo().tempo;
        runTo(firstClock + 8 * 24 * samplesPerClock, true);
        EXPECT_LT(worst, 0.1);
    }
}

} // namespace
