// What a musician hears around idle blocks, through the host's own render: a
// note after a long idle stretch starts on its frame at its level, an output
// effect's tail rings out completely while no voice plays, and the outputs
// fall back to zero once the sound has gone.

#include "engine/units/BEffectBase.h"
#include "engine/effects/BEffectCreation.h"
#include "memory/SampleMemory.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

namespace idle_block_test {

// An echo: every kEchoFrames the line plays back a quarter of what went in,
// so a click's echoes are exact powers of two until they flush to zero. It
// rings while its line holds anything but zeros.
class EchoEffect : public BEffectBase {
public:
    static constexpr int32_t kEchoFrames = 441;
    static constexpr float kFeedback = 0.25f;

    bool IsSounding() const override { return BEffectBase::IsSounding() || held; }
    void ProcessBlock(BRenderThreadArea&, bool) override
    {
        const int32_t channels = std::min(InputChannelCount(), 2);
        held = false;
        for (int32_t c = 0; c < channels; ++c) {
            float* row = inputs[c];
            if (row == nullptr)
                continue;
            int32_t at = position;
            for (int32_t i = 0; i < BlockLength(); ++i) {
                row[i] += kFeedback * lines[c][at];
                lines[c][at] = row[i];
                at = at + 1 == kEchoFrames ? 0 : at + 1;
            }
            held = held || std::any_of(lines[c].begin(), lines[c].end(), [](float x) { return x != 0.0f; });
        }
        position = int32_t((int64_t{position} + BlockLength()) % kEchoFrames);
        ringing = held ? 1 : 0;
    }

    std::vector<float> lines[2] = {std::vector<float>(kEchoFrames), std::vector<float>(kEchoFrames)};
    int32_t position = 0;
    bool held = false;
};

void createEcho(BModuleSlot& slot, const BParFX&) { slot.Create<EchoEffect>(GetGlobalEnginePool()); }

// The test's echo stands for one effect type while the test runs.
constexpr int32_t kEchoType = BParFX::kDelay;

constexpr uint32_t kLengths[] = {1, 17, 33, 100, 441};
// Longer than any buffer and than the slot's meters take to settle.
constexpr int32_t kIdleFrames = 20011;

double decibels(float x) { return 20.0 * std::log10(std::max(double(std::fabs(x)), 1e-30)); }

// First frame at or above -60 dB of full scale, or -1.
int32_t onsetOf(const std::vector<float>& channel, size_t from = 0)
{
    for (size_t i = from; i < channel.size(); ++i)
        if (decibels(channel[i]) >= -60.0)
            return static_cast<int32_t>(i);
    return -1;
}

// Last frame that is not exactly zero, or -1.
int32_t lastSoundOf(const std::vector<float>& channel)
{
    for (size_t i = channel.size(); i > 0; --i)
        if (channel[i - 1] != 0.0f)
            return static_cast<int32_t>(i - 1);
    return -1;
}

class IdleBlockTest : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        previous_ = SetEffectCreatorForTesting(kEchoType, &createEcho);
    }
    void TearDown() override
    {
        HostedGroupTest::TearDown();
        SetEffectCreatorForTesting(kEchoType, previous_);
    }

    // Every key plays a one-frame click of `level` (0.5: -6.02 dB) on output 0.
    void MakeClickRack(float level = 0.5f)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        std::vector<float> click(64, 0.0f);
        click[0] = level;
        ASSERT_NE(AddZone({click, click}), nullptr);
        program_->RebuildKeyZoneTable();
    }

    BOutputConfiguration::OutputPartition& Output0() { return rack_->GetRack()->GetOutputConfiguration().partitions[0]; }

    // The echo in output 0's first slot.
    void UseOutputEcho()
    {
        BParFX& block = Output0().effects[0];
        block.SetDefaults();
        block.effectType = kEchoType;
        rack_->GetRack()->UpdateOutputEffects(false, false, true, 0, 0, true);
        ASSERT_TRUE(Output0().mainSlots[0].IsLive());
    }

    // Note-on at `at` and its note-off one frame later, in one buffer where
    // the buffer holds both.
    sample_signals::Signal Click(int32_t at, int32_t frames, uint32_t length)
    {
        return Play({{at, 0x90, 60, 127}, {at + 1, 0x80, 60, 0}}, frames, int32_t(length));
    }

    BEffectCreator previous_ = nullptr;
};

TEST_F(IdleBlockTest, ANoteAfterALongIdleStretchStartsOnItsFrameAtItsLevel)
{
    for (const uint32_t length : kLengths) {
        ASSERT_NO_FATAL_FAILURE(MakeClickRack());
        const sample_signals::Signal out = Click(kIdleFrames, kIdleFrames + 2000, length);
        for (size_t c = 0; c < 2; ++c) {
            const std::vector<float>& channel = out[c];
            EXPECT_EQ(onsetOf(channel), kIdleFrames) << length << "-frame buffers, channel " << c;
            EXPECT_NEAR(decibels(channel[size_t(kIdleFrames)]), -6.02, 0.01) << length << "-frame buffers";
            EXPECT_EQ(lastSoundOf(channel), kIdleFrames) << length << "-frame buffers";
        }
    }
}

// The echo gets input in one block only; every later block has no voice,
// so its echoes come from its own state alone: each on its frame at its
// level, at any buffer length, down to the last one above the smallest
// normal float, then exact silence with the chain at rest.
TEST_F(IdleBlockTest, AnOutputEchoRingsOutCompletelyWhileNoVoicePlays)
{
    constexpr int32_t kNote = 300;
    constexpr int32_t kFrames = 40000;
    for (const uint32_t length : kLengths) {
        ASSERT_NO_FATAL_FAILURE(MakeClickRack());
        ASSERT_NO_FATAL_FAILURE(UseOutputEcho());
        const sample_signals::Signal out = Click(kNote, kFrames, length);
        for (size_t c = 0; c < 2; ++c) {
            std::vector<float> expected(out[c].size(), 0.0f);
            float echo = 0.5f;
            for (size_t at = kNote; at < expected.size() && echo >= FLT_MIN; at += EchoEffect::kEchoFrames) {
                expected[at] = echo;
                echo *= EchoEffect::kFeedback;
            }
            ASSERT_LT(echo, FLT_MIN) << "the render ends before the tail";
            size_t wrong = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                wrong += out[c][i] != expected[i] ? 1 : 0;
            EXPECT_EQ(wrong, 0u) << length << "-frame buffers, channel " << c << ", first wrong frame "
                                 << std::distance(expected.begin(),
                                                  std::mismatch(expected.begin(), expected.end(), out[c].begin()).first);
        }
        EXPECT_NEAR(decibels(out[0][size_t(kNote + 3 * EchoEffect::kEchoFrames)]), -6.02 - 3 * 12.04, 0.01);
        EXPECT_EQ(Output0().chainActive, 0) << length << "-frame buffers";
    }
}

// The click's loudest frame reaches both outputs; the idle stretch after it
// leaves every frame of both exactly zero.
TEST_F(IdleBlockTest, TheOutputsFallBackToZeroOnceTheSoundHasGone)
{
    const auto peakOf = [](const std::vector<float>& channel) {
        float peak = 0.0f;
        for (const float x : channel)
            peak = std::max(peak, std::fabs(x));
        return peak;
    };
    for (const uint32_t length : kLengths) {
        ASSERT_NO_FATAL_FAILURE(MakeClickRack());
        const sample_signals::Signal sounding = Click(0, 2000, length);
        const sample_signals::Signal idle = Render(size_t(kIdleFrames), length);
        for (size_t c = 0; c < 2; ++c) {
            EXPECT_NEAR(decibels(peakOf(sounding[c])), -6.02, 0.01) << length << "-frame buffers, channel " << c;
            ASSERT_GE(idle[c].size(), size_t(kIdleFrames));
            EXPECT_EQ(peakOf(idle[c]), 0.0f) << length << "-frame buffers, channel " << c << ", last sound at "
                                             << lastSoundOf(idle[c]);
        }
    }
}

// Idle buffers skip the host's clip; the first buffer with sound after
// them is clipped all the same: two zones' clicks of 0.75 on one key sum to
// 1.5 and leave the host at full scale exactly, after one idle stretch and
// after another.
TEST_F(IdleBlockTest, ANoteAboveFullScaleAfterAnIdleStretchIsClippedOnItsFrame)
{
    constexpr int32_t kSecond = 2 * kIdleFrames + 3;
    for (const uint32_t length : kLengths) {
        ASSERT_NO_FATAL_FAILURE(MakeClickRack(0.75f));
        std::vector<float> click(64, 0.0f);
        click[0] = 0.75f;
        ASSERT_NE(AddZone({click, click}), nullptr);
        program_->RebuildKeyZoneTable();
        const sample_signals::Signal out = Play({{kIdleFrames, 0x90, 60, 127},
                                                 {kIdleFrames + 1, 0x80, 60, 0},
                                                 {kSecond, 0x90, 60, 127},
                                                 {kSecond + 1, 0x80, 60, 0}},
                                                kSecond + 2000, int32_t(length));
        for (size_t c = 0; c < 2; ++c) {
            std::vector<float> expected(out[c].size(), 0.0f);
            expected[size_t(kIdleFrames)] = 1.0f;
            expected[size_t(kSecond)] = 1.0f;
            const auto wrong = std::mismatch(expected.begin(), expected.end(), out[c].begin()).first;
            EXPECT_EQ(wrong, expected.end()) << length << "-frame buffers, channel " << c << ", first wrong frame "
                                             << std::distance(expected.begin(), wrong) << " ("
                                             << (wrong != expected.end() ? out[c][size_t(wrong - expected.begin())] : 0.0f) << ")";
        }
    }
}

// The frame counters and the key clock move by every frame of an idle
// stretch: a key's time since its note-on reads right long after it. The
// frame counter starts just short of 2^31 frames (13.5 hours at 44.1 kHz),
// which it passes without wrapping.
TEST_F(IdleBlockTest, TheClocksCountEveryFrameOfAnIdleStretch)
{
    constexpr int32_t kNote = 123;
    for (const uint32_t length : kLengths) {
        ASSERT_NO_FATAL_FAILURE(MakeClickRack());
        BEngineRenderState& state = rack_->GetRenderState();
        state.totalFrames = int64_t(INT32_MAX) - 100;
        const int64_t framesBefore = state.totalFrames;
        const sample_signals::Signal out = Click(kNote, kIdleFrames, length);
        const auto rendered = int32_t(out[0].size());
        EXPECT_EQ(state.totalFrames - framesBefore, rendered) << length << "-frame buffers";
        EXPECT_EQ(state.KeySinceNoteOnFrames(60), rendered - kNote) << length << "-frame buffers";
        const auto idle = int32_t(Render(size_t(kIdleFrames), length)[0].size());
        EXPECT_EQ(state.KeySinceNoteOnFrames(60), rendered + idle - kNote) << length << "-frame buffers";
        EXPECT_EQ(state.totalFrames - framesBefore, rendered + idle) << length << "-frame buffers";
    }
}

} // namespace idle_block_test
