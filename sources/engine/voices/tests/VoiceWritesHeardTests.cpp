// Insert effects and audio-fed modulators added to or taken from a group
// during a held note, heard through the host's render entry: a voice that
// started without them takes them on from the block after the write, one
// that loses them plays as if it never had them, at every buffer length.

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace chain_writes_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kFrames = 12000;
constexpr int32_t kWriteAt = 3001;
constexpr int32_t kVolumeTarget = 2;

// A 5 kHz tone: far above the filter's cutoff.
Signal HighTone() { return sample_signals::Sine(int64_t(kFrames) * 2, kRate, 5000.0, 0.25); }

int32_t BoundaryAfter(int32_t frame, uint32_t length)
{
    return (frame + int32_t(length) - 1) / int32_t(length) * int32_t(length);
}

class ChainWritesHeard : public engine_test::HostedGroupTest {
public:
    void Prepare()
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        ASSERT_NE(AddZone(HighTone()), nullptr);
    }

    // A low pass at cutoff 0.3 in insert slot 0, or none, the group rebuilt
    // as an edit does it.
    void SetFilter(bool on)
    {
        BParFX* block = Group().insertEffects.Get(0);
        if (block == nullptr)
            block = Group().insertEffects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = on ? BParFX::kFilter : BParFX::kNone;
        block->filter.filterType = 2;
        block->filter.values[BParFXFilter::Cutoff] = 0.3f;
        block->filter.values[BParFXFilter::Reso] = 0.0f;
        Group().RebuildModulation(true, false, false, true);
    }

    // An envelope follower ducking the voice's own volume.
    void AddFollower()
    {
        BParInternalMod* block = Group().internalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->modulatorKind = BParInternalMod::kEnvelopeFollower;
        float* values = block->envFollower.values;
        values[BParEnvF::Attack] = 5.0f;
        values[BParEnvF::Decay] = 50.0f;
        values[BParEnvF::Gain] = 6.0f;
        values[BParEnvF::Adapt] = -12.0f;
        block->assignments[0].targetKind = kVolumeTarget;
        block->assignments[0].intensity = 1.0f;
        block->assignments[0].flags = 1;
        block->assignmentCount = 1;
        Group().RebuildModulation(true, true, false, true);
        ASSERT_TRUE(Group().modulatorInstances[0].IsLive());
    }

    // The held note in buffers of `length`, `write` run once before the
    // buffer that starts at `at`.
    Signal Held(uint32_t length, int32_t at, const std::function<void()>& write)
    {
        return Play({{0, 0x90, 60, 100}}, kFrames, int32_t(length), [&](int32_t done) {
            if (write && done == at)
                write();
        });
    }
};

// The first frame at or after `from` where two renders differ, else -1.
int32_t FirstDifference(const Signal& a, const Signal& b, int32_t from)
{
    for (int32_t f = from; f < kFrames; ++f)
        for (size_t ch = 0; ch < 2; ++ch)
            if (a[ch][size_t(f)] != b[ch][size_t(f)])
                return f;
    return -1;
}

TEST_F(ChainWritesHeard, AnInsertEffectAddedOrTakenDuringTheNoteIsHeardFromTheWriteOnAtEveryBufferLength)
{
    Prepare();
    const Signal plain = Held(512, -1, {});
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u, 512u}) {
        SCOPED_TRACE(length);
        const int32_t at = BoundaryAfter(kWriteAt, length);

        // Added: the plain note up to the write, filtered from its frame on,
        // the same bits as with the write before the same frame in buffers
        // of one frame.
        Prepare();
        const Signal reference = Held(1, at, [&] { SetFilter(true); });
        Prepare();
        const Signal added = Held(length, at, [&] { SetFilter(true); });
        EXPECT_EQ(FirstDifference(added, reference, 0), -1);
        // The tone may cross zero on the write's frame: the filter's first
        // output is then as small as the plain one.
        const int32_t first = FirstDifference(added, plain, 0);
        EXPECT_GE(first, at);
        EXPECT_LE(first, at + 1);
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_LT(sample_signals::RmsDb(added[ch], size_t(at) + 2000, size_t(kFrames)),
                      sample_signals::RmsDb(plain[ch], size_t(at) + 2000, size_t(kFrames)) - 12.0)
                << "channel " << ch;

        // Taken: the note filtered up to the write, then the plain note to
        // the bit.
        Prepare();
        SetFilter(true);
        const Signal taken = Held(length, at, [&] { SetFilter(false); });
        const int32_t filtered = FirstDifference(taken, plain, 0);
        EXPECT_GE(filtered, 0);
        EXPECT_LT(filtered, 8);
        EXPECT_EQ(FirstDifference(taken, plain, at), -1);
    }
}

TEST_F(ChainWritesHeard, AFollowerAddedDuringTheNoteDucksItWithinTwoControlPeriodsOfTheWrite)
{
    Prepare();
    const Signal plain = Held(512, -1, {});
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u, 512u}) {
        SCOPED_TRACE(length);
        const int32_t at = BoundaryAfter(kWriteAt, length);
        Prepare();
        const Signal ducked = Held(length, at, [&] { AddFollower(); });
        // Its first tick interpolates from the volume held before it: the
        // change shows from the next control period's second frame at most.
        const int32_t first = FirstDifference(ducked, plain, 0);
        EXPECT_GE(first, at);
        EXPECT_LE(first, at + 64);
        // The tone's peak at +6 dB is 0.5: the volume settles near half.
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(sample_signals::RmsDb(ducked[ch], size_t(at) + 2000, size_t(kFrames)) -
                            sample_signals::RmsDb(plain[ch], size_t(at) + 2000, size_t(kFrames)),
                        20.0 * std::log10(0.5), 1.0)
                << "channel " << ch;
    }
}

} // namespace chain_writes_heard
