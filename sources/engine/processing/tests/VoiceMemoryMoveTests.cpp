// Growing the voices' module memory while they play moves every voice's
// modulator copies into the new memory between two blocks: what is heard
// does not change by a single bit.

#include "engine/parblocks/BParInternalMod.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace voice_memory_move_test {

using sample_signals::Signal;

class VoiceMemoryMove : public engine_test::HostedGroupTest {
protected:
    static constexpr int32_t kVoices = 32;
    static constexpr int32_t kMoveFrame = 4410;

    // A fresh rack for each run, so that both start from the same state.
    void MakeInstrument()
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate, 48));
        ASSERT_NE(AddZone(sample_signals::MakeSignal(44100)), nullptr);
        // A per-voice LFO on the volume: each voice's copy runs its own phase,
        // which a move that lost or reset it would make heard.
        BParInternalMod* block = Group().internalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->modulatorKind = BParInternalMod::kLFO;
        block->retrigger = 1;
        block->lfo.waveform = BParLFO::kSine;
        block->lfo.values[BParLFO::Freq] = 7.0f;
        block->lfo.values[BParLFO::PW] = 0.5f;
        block->assignments[0].targetKind = 2;
        block->assignments[0].intensity = 0.5f;
        block->assignmentCount = 1;
        Group().RebuildModulation(true, true, false, true);
        ASSERT_TRUE(Group().modulatorInstances[0].IsLive());
    }

    // 32 notes started at different frames of the first buffers; four of
    // them end in the buffer they start in.
    std::vector<Event> Chord() const
    {
        std::vector<Event> events;
        for (int32_t k = 0; k < kVoices + 4; ++k)
            events.push_back({k * 29, 0x90, uint8_t(36 + k), uint8_t(60 + k)});
        for (int32_t k = kVoices; k < kVoices + 4; ++k)
            events.push_back({k * 29 + 5, 0x80, uint8_t(36 + k), 0});
        return events;
    }

    int32_t PlayingVoices()
    {
        int32_t n = 0;
        for (BVoice* v = rack_->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            n += v->retire ? 0 : 1;
        return n;
    }

    Signal Play(bool move, uint32_t length)
    {
        bool moved = false;
        return HostedGroupTest::Play(Chord(), 3 * kMoveFrame, int32_t(length), [&](int32_t at) {
            if (!move || moved || at < kMoveFrame)
                return;
            moved = true;
            EXPECT_EQ(PlayingVoices(), kVoices);
            std::set<void*> before;
            for (BVoice* v = rack_->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive()) {
                EXPECT_NE(v->moduleBlock, nullptr);
                before.insert(v->moduleBlock);
            }
            const int32_t bytes = Group().cloneBytes.load();
            ASSERT_GT(bytes, 0);
            ASSERT_EQ(rack_->ResizeVoicePool(4 * bytes), 0);
            // Every voice now works in memory it did not have before.
            for (BVoice* v = rack_->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive()) {
                EXPECT_NE(v->moduleBlock, nullptr);
                EXPECT_EQ(before.count(v->moduleBlock), 0u);
            }
            EXPECT_EQ(PlayingVoices(), kVoices);
        });
    }
};

TEST_F(VoiceMemoryMove, PlayingVoicesSoundTheSameAfterTheirMemoryMoved)
{
    for (uint32_t length : {441u, 100u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeInstrument());
        const Signal still = Play(false, length);
        ASSERT_NO_FATAL_FAILURE(MakeInstrument());
        const Signal moved = Play(true, length);
        ASSERT_EQ(still[0].size(), moved[0].size());
        double peak = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t f = 0; f < still[c].size(); ++f) {
                peak = std::max(peak, double(std::fabs(still[c][f])));
                ASSERT_EQ(still[c][f], moved[c][f]) << "channel " << c << " frame " << f;
            }
        EXPECT_GT(peak, 0.05); // the notes were heard
    }
}

} // namespace voice_memory_move_test
