// Zone envelopes as a musician hears them: the envelope a zone draws over its
// sample, bound to the voice that plays the zone, shapes the level and the
// pitch along the voice's play position (faster with the key, the pitch and
// the rate ratio, counted back when the group plays backwards). Played
// through the host's own buffer entry at buffer lengths that cut control
// periods, and measured against the envelope's points.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace zone_envelope_heard_test {

using sample_signals::Signal;

constexpr float kLevel = 0.5f;
constexpr int32_t kVolume = 2;
constexpr int32_t kPitch = 6;

struct Point {
    int32_t position;
    double value;
};

// The straight-segment envelope at `place`, as the zone draws it: the first
// point's value before it, the last point's after it.
double EnvelopeAt(const std::vector<Point>& points, double place)
{
    if (place <= points.front().position)
        return points.front().value;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Point& a = points[i];
        const Point& b = points[i + 1];
        if (place < b.position)
            return a.value + (b.value - a.value) * (place - a.position) / double(b.position - a.position);
    }
    return points.back().value;
}

// Upward zero crossings between `first` and `end`, as a frequency.
double ZeroCrossingHz(const std::vector<float>& x, size_t first, size_t end, double rate)
{
    double firstCrossing = -1.0;
    double lastCrossing = -1.0;
    int32_t crossings = 0;
    for (size_t f = first + 1; f < end; ++f) {
        if (x[f - 1] < 0.0f && x[f] >= 0.0f) {
            const double t = double(f - 1) + double(x[f - 1]) / double(x[f - 1] - x[f]);
            if (firstCrossing < 0.0)
                firstCrossing = t;
            lastCrossing = t;
            ++crossings;
        }
    }
    return crossings > 1 ? double(crossings - 1) * rate / (lastCrossing - firstCrossing) : 0.0;
}

class ZoneEnvelopeHeard : public engine_test::HostedGroupTest {
protected:
    void TearDown() override
    {
        for (int32_t i = 0; program_ != nullptr && i < program_->GetZoneCount(); ++i)
            for (BZoneLevelEnv& envelope : program_->GetZone(i)->levelEnvelopes)
                envelope.Reset();
        HostedGroupTest::TearDown();
    }

    void MakeRack(float rate)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        // Another rate reaches the engine as a device's rate change does.
        if (rate != 44100.0f) {
            host_->setDeviceSampleRate(uint32_t(rate));
            ASSERT_EQ(host_->getInstrumentSampleRate(), uint32_t(rate));
        }
    }

    // The zone's first envelope entry drives external modulator 0 (module
    // id 16) with these points; straight segments.
    static void DrawEnvelope(BZone& zone, const std::vector<Point>& points)
    {
        std::vector<BZoneEnvPoint> drawn;
        for (const Point& p : points)
            drawn.push_back({p.position, float(p.value), 0.0f});
        BZoneLevelEnv& envelope = zone.levelEnvelopes[0];
        ASSERT_TRUE(envelope.SetPoints(drawn.data(), int32_t(drawn.size())));
        envelope.target = 0;
    }

    // External modulator 0 of the group as a zone envelope on `target`, put
    // into service as a loaded instrument has it.
    void UseZoneEnvelope(int32_t target, float intensity)
    {
        BParExternalMod* block = Group().externalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->sourceClass = BParExternalMod::kOtherClass;
        block->assignments[0].targetKind = target;
        block->assignments[0].intensity = intensity;
        block->assignmentCount = 1;
        Group().RebuildModulation(true, true, false, true);
        ASSERT_TRUE(Group().modulatorInstances[BGroup::kInternalModulators].IsLive());
    }

    // Cut to `frames`.
    Signal Play(const std::vector<Event>& events, int32_t frames, int32_t hostFrames,
                const std::function<void(int32_t)>& beforeBuffer = {})
    {
        Signal out = HostedGroupTest::Play(events, frames, hostFrames, beforeBuffer);
        for (auto& channel : out)
            channel.resize(size_t(frames));
        return out;
    }
};

// The level follows the envelope's points at the positions the voice plays:
// one value per 32-frame tick, at the position the tick starts at, glided
// into over the tick.
TEST_F(ZoneEnvelopeHeard, AVolumeEnvelopeFollowsThePlayPositionAtTheVoicesSpeed)
{
    const std::vector<Point> points = {{0, 0.2}, {6000, 1.0}, {20000, 0.1}, {40000, 0.6}};
    constexpr int32_t kLength = 50000;
    constexpr int32_t kFrames = 22000;
    struct Case {
        const char* what;
        float rate;
        uint8_t key;
        bool pitchUp;   // an envelope holds the pitch one octave up
        bool reverse;
        bool envelopeData;
        double speed;   // sample frames per output frame
    };
    const Case cases[] = {
        {"at the root key", 44100.0f, 60, false, false, true, 1.0},
        {"an octave up by key", 44100.0f, 72, false, false, true, 2.0},
        {"an octave up by a pitch modulator", 44100.0f, 60, true, false, true, 2.0},
        {"a 44.1 kHz sample at 48 kHz", 48000.0f, 60, false, false, true, 44100.0 / 48000.0},
        {"played backwards", 44100.0f, 60, false, true, true, 1.0},
        {"a zone without envelope data", 44100.0f, 60, false, false, false, 1.0},
    };
    for (const int32_t hostFrames : {33, 100, 441}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(hostFrames);
            ASSERT_NO_FATAL_FAILURE(MakeRack(c.rate));
            BZone* zone = AddZone(sample_signals::Constant(kLength, kLevel));
            ASSERT_NE(zone, nullptr);
            if (c.envelopeData) {
                ASSERT_NO_FATAL_FAILURE(DrawEnvelope(*zone, points));
            }
            Group().reverse = c.reverse ? 1 : 0;
            if (c.pitchUp) {
                ASSERT_NO_FATAL_FAILURE(UseEnvelope(0, kPitch, 1.0f));
            }
            ASSERT_NO_FATAL_FAILURE(UseZoneEnvelope(kVolume, 1.0f));

            const Signal out = Play({{0, 0x90, c.key, 100}}, kFrames, hostFrames);
            const auto tick = [&](int32_t k) {
                if (!c.envelopeData)
                    return 1.0;
                const double travelled = c.speed * 32.0 * k;
                return EnvelopeAt(points, c.reverse ? kLength - travelled : travelled);
            };
            // The first frames of a resampled start read silence before the sample.
            for (size_t ch = 0; ch < 2; ++ch) {
                for (int32_t f = 8; f < kFrames; ++f) {
                    const int32_t k = f / 32;
                    const double previous = tick(std::max(k - 1, 0));
                    const double expected = kLevel * (previous + (tick(k) - previous) * (f % 32) / 32.0);
                    ASSERT_NEAR(out[ch][size_t(f)], expected, 2e-4) << "channel " << ch << " frame " << f;
                }
            }
            TearDown();
            SetUp();
        }
    }
}

// A looping zone whose volume envelope holds above the bottom: the note-off
// ends the voice with the release fade, as it would without the envelope,
// a note-on and its note-off in one buffer too; before the note-off the
// level is the envelope's.
TEST_F(ZoneEnvelopeHeard, AReleasedVoiceEndsThoughItsVolumeEnvelopeHoldsAboveTheBottom)
{
    constexpr int32_t kLength = 20000;
    constexpr int32_t kOff = 8000;
    for (const int32_t hostFrames : {1, 17, 441}) {
        for (const int32_t off : {kOff, 10}) {
            SCOPED_TRACE(hostFrames);
            SCOPED_TRACE(off);
            ASSERT_NO_FATAL_FAILURE(MakeRack(44100.0f));
            BZone* zone = AddZone(sample_signals::Constant(kLength, kLevel));
            ASSERT_NE(zone, nullptr);
            BLoop& loop = *zone->loops.GetLoop(0);
            loop.start = loop.liveStart = 1000;
            loop.length = loop.liveLength = 2000;
            loop.mode = BLoop::kModeUntilEnd;
            ASSERT_NO_FATAL_FAILURE(DrawEnvelope(*zone, {{0, 0.5}, {4000, 0.5}}));
            ASSERT_NO_FATAL_FAILURE(UseZoneEnvelope(kVolume, 1.0f));
            const Signal out = Play({{0, 0x90, 60, 100}, {off, 0x80, 60, 0}}, 30000, hostFrames);
            if (off == kOff) {
                EXPECT_NEAR(out[0][6000], kLevel * 0.5, 2e-4);
            }
            // Ten milliseconds of fade after the note-off, then silence.
            EXPECT_LT(sample_signals::PeakDb(out[0], size_t(off) + 600, out[0].size()), -120.0);
            TearDown();
            SetUp();
        }
    }
}

// A zone envelope on the pitch raises a sine by a fifth where the envelope
// steps; a voice an octave up reaches that place in half the time.
TEST_F(ZoneEnvelopeHeard, APitchEnvelopeChangesThePitchWhereThePlayPositionReachesItsStep)
{
    constexpr double kSineHz = 441.0;
    constexpr int32_t kStep = 24000;
    constexpr int32_t kFrames = 27000;
    const int32_t length = 3 * kFrames;
    Signal sine(1, std::vector<float>(size_t(length)));
    for (int32_t f = 0; f < length; ++f)
        sine[0][size_t(f)] = float(std::lrint(0.5 * 32767.0 * std::sin(2.0 * std::numbers::pi * kSineHz * f / 44100.0))) /
                             32768.0f;
    for (const int32_t hostFrames : {33, 100, 441}) {
        for (const uint8_t key : {uint8_t(60), uint8_t(72)}) {
            SCOPED_TRACE(int(key));
            SCOPED_TRACE(hostFrames);
            ASSERT_NO_FATAL_FAILURE(MakeRack(44100.0f));
            BZone* zone = AddZone(sine);
            ASSERT_NE(zone, nullptr);
            ASSERT_NO_FATAL_FAILURE(DrawEnvelope(*zone, {{0, 0.0}, {kStep, 0.0}, {kStep + 1, 1.0}}));
            ASSERT_NO_FATAL_FAILURE(UseZoneEnvelope(kPitch, 7.0f / 12.0f));

            const Signal out = Play({{0, 0x90, key, 100}}, kFrames, hostFrames);
            const double speed = key == 72 ? 2.0 : 1.0;
            const double low = kSineHz * speed;
            const double high = low * std::exp2(7.0 / 12.0);
            // The step is heard where the voice has played kStep frames of
            // its sample.
            const auto heardStep = size_t(kStep / speed);
            EXPECT_NEAR(ZeroCrossingHz(out[0], 500, heardStep - 300, 44100.0), low, 0.5);
            if (heardStep + 2300 < size_t(kFrames)) {
                EXPECT_NEAR(ZeroCrossingHz(out[0], heardStep + 300, heardStep + 2300, 44100.0), high, 1.0);
            }
            TearDown();
            SetUp();
        }
    }
}

// Curved segments as a musician hears them: the held note's level, in dB at
// frames along the play position, is where the envelope's own level says, and
// the curves bend it well away from straight lines. A note released in the
// buffer it started in drops to the release point's level.
TEST_F(ZoneEnvelopeHeard, ACurvedVolumeEnvelopeIsHeardAtTheLevelItsPointsGive)
{
    constexpr int32_t kLength = 60000;
    constexpr int32_t kFrames = 22000;
    const BZoneEnvPoint curved[] = {
        {0, 1.0f, 0.0f}, {3000, 1.0f, 0.15f}, {11000, 0.1f, -0.12f}, {19000, 0.6f, 0.0f}, {30000, 0.6f, 0.0f}};
    // A flat envelope that falls to a tenth from its release point on.
    const BZoneEnvPoint released[] = {{0, 1.0f, 0.0f}, {20000, 1.0f, 0.0f}, {20032, 0.1f, 0.0f}, {40000, 0.1f, 0.0f}};
    for (const float rate : {44100.0f, 48000.0f}) {
        for (const int32_t hostFrames : {1, 17, 33, 100, 441}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, buffers of " << hostFrames);
            const double speed = 44100.0 / rate;
            ASSERT_NO_FATAL_FAILURE(MakeRack(rate));
            BZone* zone = AddZone(sample_signals::Constant(kLength, kLevel));
            ASSERT_NE(zone, nullptr);
            BZoneLevelEnv& envelope = zone->levelEnvelopes[0];
            ASSERT_TRUE(envelope.SetPoints(curved, 5));
            envelope.target = 0;
            ASSERT_NO_FATAL_FAILURE(UseZoneEnvelope(kVolume, 1.0f));

            const Signal out = Play({{0, 0x90, 60, 100}}, kFrames, hostFrames);
            // One envelope value per 32-frame tick, glided into over the tick.
            const auto expected = [&](int32_t f) {
                const int32_t k = f / 32;
                const double previous = envelope.GetValue(speed * 32.0 * std::max(k - 1, 0));
                const double current = envelope.GetValue(speed * 32.0 * k);
                return kLevel * (previous + (current - previous) * (f % 32) / 32.0);
            };
            for (const int32_t f : {1500, 5000, 7000, 9000, 10500, 13000, 16000, 21000}) {
                SCOPED_TRACE(f);
                const double heardDb = 20.0 * std::log10(std::fabs(double(out[0][size_t(f)])));
                // The render bends curves with a fast exponential, within half a percent.
                EXPECT_NEAR(heardDb, 20.0 * std::log10(expected(f)), 0.05);
                EXPECT_NEAR(out[1][size_t(f)], out[0][size_t(f)], 1e-7);
            }
            // The bend is heard: several dB off the straight line at 7000 frames.
            const double place = speed * 7000.0;
            const double straight = 1.0 - 0.9 * (place - 3000.0) / 8000.0;
            EXPECT_GT(20.0 * std::log10(straight) - 20.0 * std::log10(out[0][7000] / kLevel), 3.0);
            TearDown();
            SetUp();

            // On and off in one buffer (in two for single frames): before
            // its first render the voice has its release. A long
            // release keeps the note sounding, and the same note without the
            // release point is the reference the release level is read against.
            Signal heard[2];
            for (const bool withReleasePoint : {false, true}) {
                ASSERT_NO_FATAL_FAILURE(MakeRack(rate));
                BZone* releasing = AddZone(sample_signals::Constant(kLength, kLevel));
                ASSERT_NE(releasing, nullptr);
                BZoneLevelEnv& data = releasing->levelEnvelopes[0];
                ASSERT_TRUE(data.SetPoints(released, 4));
                data.target = 0;
                data.releasePoint = withReleasePoint ? 2 : -1;
                ASSERT_NO_FATAL_FAILURE(UseZoneEnvelope(kVolume, 1.0f));
                ASSERT_NO_FATAL_FAILURE(UseEnvelope(0, kVolume, 1.0f));
                Group().internalModulators.Get(0)->env.ahdsr.values[BParEnv_AHDSR::Release] = 5000.0f;
                Group().RebuildModulation(true, true, false, true);
                heard[withReleasePoint ? 1 : 0] = Play({{3, 0x90, 60, 100}, {12, 0x80, 60, 0}}, 4000, hostFrames);
                TearDown();
                SetUp();
            }
            // The release point is taken within the control tick the release
            // falls in; from the next tick on the note sounds a tenth as loud.
            for (const size_t f : {size_t(200), size_t(1000), size_t(3900)}) {
                SCOPED_TRACE(f);
                EXPECT_GT(std::fabs(heard[0][0][f]), 0.01f);
                EXPECT_NEAR(20.0 * std::log10(std::fabs(heard[1][0][f] / heard[0][0][f])), -20.0, 0.01);
            }
        }
    }
}

} // namespace zone_envelope_heard_test
