// The groups of one instrument sound together whatever their insert filters
// delay: a group whose oversampling filter holds its voices back sets the
// time the instrument's plain groups play at, note-on and note-off alike,
// heard through the host's render entry at any buffer length.

#include "engine/parameters/ParameterAddress.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/units/BEffectBase.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace group_latency_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr int32_t kStepFrame = 20;     // where the samples' level starts
constexpr float kLevel = 0.25f;
constexpr int32_t kHeldFrames = 400;   // note-on to note-off
constexpr int32_t kPlainNoteFrame = 1000;
constexpr int32_t kFilteredNoteFrame = 7000;
constexpr uint8_t kPlainKey = 48;
constexpr uint8_t kFilteredKey = 72;

struct LatentFilter {
    const char* name;
    int32_t subtype;
    bool oversampled;
    bool afterAmplifier;
    int32_t latency;
    // Frames beyond its latency the filter's own response takes to pass half
    // the step: the oversampled ladder's four poles at its highest cutoff
    // rise over a frame more than the plain ladder's.
    int32_t ownDelay;
};

// A step from silence to a constant level: the onset is one frame.
Signal Step(int64_t frames)
{
    Signal signal(2, std::vector<float>(size_t(frames), 0.0f));
    for (int64_t i = kStepFrame; i < frames; ++i)
        signal[0][size_t(i)] = signal[1][size_t(i)] = kLevel;
    return signal;
}

// The first frame from `from` on whose level passes half the held level,
// and the first after it whose level has left the held level by 1 %.
struct Edges {
    int64_t onset = -1;
    int64_t releaseStart = -1;
};

Edges EdgesOf(const std::vector<float>& x, size_t from, size_t to)
{
    Edges edges;
    size_t i = from;
    for (; i < to; ++i)
        if (std::fabs(x[i]) > 0.5f * kLevel * 0.5f)
            break;
    if (i == to)
        return edges;
    edges.onset = int64_t(i - from);
    // The level it holds once the filter has settled.
    const float held = std::fabs(x[i + 100]);
    for (size_t j = i + 100; j < to; ++j)
        if (std::fabs(std::fabs(x[j]) - held) > 0.01f * held) {
            edges.releaseStart = int64_t(j - from);
            break;
        }
    return edges;
}

// An instrument of two groups: one plays the low keys plainly, the other
// the high keys through a filter in its first slot.
class TwoGroupInstrument : public HostedGroupTest {
protected:
    void MakeInstrument(const LatentFilter& kind)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(2));
        // Group 0 plays the low keys plainly, group 1 the high keys through the filter,
        // at their root keys.
        BZone* plain = AddZone(Step(6000), 0, 63);
        ASSERT_NE(plain, nullptr);
        plain->rootKey = kPlainKey;
        BZone* filtered = engine_test::AddSampleZone(*program_, NewSample(Step(6000)), 64, 127, 1);
        ASSERT_NE(filtered, nullptr);
        filtered->rootKey = kFilteredKey;
        BGroup& group = *program_->GetGroup(1);
        BParFX* block = group.insertEffects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kFilter;
        block->filter.filterType = uint8_t(kind.subtype);
        block->filter.values[BParFXFilter::Cutoff] = 1.0f;
        block->filter.values[BParFXFilter::Reso] = 0.0f;
        block->filter.option560 = kind.oversampled;
        group.fxIdxAmpSplitPoint = kind.afterAmplifier ? 0 : BGroup::kInsertEffectSlots;
        group.RebuildModulation(true, false, false, true);
        program_->RebuildKeyZoneTable();
        const auto* effect = dynamic_cast<const BEffectBase*>(group.effectInstances[0].object);
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(effect->GetLatency(), kind.latency);
    }

    static Edges PlainEdges(const Signal& out) { return EdgesOf(out[0], kPlainNoteFrame, kFilteredNoteFrame); }
    static Edges FilteredEdges(const Signal& out) { return EdgesOf(out[0], kFilteredNoteFrame, out[0].size()); }

    const std::vector<Event> events_ = {
        {kPlainNoteFrame, 0x90, kPlainKey, 100},
        {kPlainNoteFrame + kHeldFrames, 0x80, kPlainKey, 0},
        {kFilteredNoteFrame, 0x90, kFilteredKey, 100},
        {kFilteredNoteFrame + kHeldFrames, 0x80, kFilteredKey, 0},
    };
};

class GroupLatencyHeard : public TwoGroupInstrument, public testing::WithParamInterface<LatentFilter> {
protected:
    void SetUp() override
    {
        TwoGroupInstrument::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeInstrument(GetParam()));
    }
};

// The plain group's note starts where the filtered group's does, as late as
// the filter's latency, and both fades start on one frame: before the
// amplifier only the plain group's sample waits, after it its whole voice.
// At every buffer length, and after the device's rate changed.
TEST_P(GroupLatencyHeard, APlainGroupSoundsOnTheFramesOfTheFilteredGroup)
{
    const LatentFilter& kind = GetParam();
    // The step of the 44100 samples reaches half its level on its own frame
    // at 44100, a frame later at 48000; there a filter's own response may
    // take a frame more than at 44100 (`slack`).
    const auto expectAligned = [&](int32_t length, int32_t stepOnset, int64_t slack) {
        SCOPED_TRACE(length);
        const Signal out = Play(events_, 13000, length);
        const Edges plain = PlainEdges(out);
        const Edges filtered = FilteredEdges(out);
        EXPECT_EQ(plain.onset, stepOnset + kind.latency);
        EXPECT_GE(filtered.onset, plain.onset + kind.ownDelay);
        EXPECT_LE(filtered.onset, plain.onset + kind.ownDelay + slack);
        // The amplifier's fade passes a filter after it.
        ASSERT_GT(filtered.releaseStart, kHeldFrames + (kind.afterAmplifier ? kind.latency : 0));
        EXPECT_GE(filtered.releaseStart, plain.releaseStart);
        EXPECT_LE(filtered.releaseStart, plain.releaseStart + slack);
        if (length == 441)
            std::printf("%s: onsets %lld (plain) and %lld, fades %lld and %lld frames after the notes\n", kind.name,
                        static_cast<long long>(plain.onset), static_cast<long long>(filtered.onset),
                        static_cast<long long>(plain.releaseStart), static_cast<long long>(filtered.releaseStart));
    };
    for (const int32_t length : {1, 17, 33, 100, 441})
        expectAligned(length, kStepFrame, 0);
    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(48000.0f));
    expectAligned(100, kStepFrame + 1, 1);
}

INSTANTIATE_TEST_SUITE_P(LatentFilters, GroupLatencyHeard,
                         testing::Values(LatentFilter{"DaftLP", 62, false, false, 16, 0},
                                         LatentFilter{"DaftLPAfterTheAmplifier", 62, false, true, 16, 0},
                                         LatentFilter{"LadderLP4", 25, false, false, 0, 0},
                                         LatentFilter{"OversampledLadderLP4", 25, true, false, 16, 1}),
                         [](const testing::TestParamInfo<LatentFilter>& info) { return info.param.name; });

// The ladder's oversampling switched on and off through the parameter road
// on an editing thread while the host plays both groups: the alignment
// follows every switch, and once it ends on, the plain group waits for the
// filter again.
class GroupLatencyEdits : public TwoGroupInstrument {};

TEST_F(GroupLatencyEdits, OversamplingSwitchedWhileNotesPlayMovesTheAlignmentWithIt)
{
    ASSERT_NO_FATAL_FAILURE(MakeInstrument(LatentFilter{"LadderLP4", 25, false, false, 0, 0}));
    std::atomic<bool> editing{true};
    std::thread edits([&] {
        for (int32_t i = 1; i <= 200; ++i) {
            const BParameterCell on = BParameterCell::Byte(i % 2 == 0 ? 1 : 0);
            EXPECT_EQ(rack_->SetEngineParameter(0, 560, kValuePlain, &on, 0, 1, -1, true, false, true, false),
                      0);
        }
        editing = false;
    });
    while (editing)
        Play(events_, 13000, 441);
    edits.join();
    const Signal out = Play(events_, 13000, 33);
    const Edges plain = PlainEdges(out);
    EXPECT_EQ(plain.onset, kStepFrame + 16);
    EXPECT_EQ(FilteredEdges(out).onset, plain.onset + 1);
    EXPECT_EQ(rack_->GetVoiceRenderFailures(false), 0u);
}

} // namespace group_latency_heard
