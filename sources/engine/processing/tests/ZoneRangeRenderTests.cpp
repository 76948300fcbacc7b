/*
 * Checks that editing a zone's key range changes which notes sound. SetUp builds a one-group
 * engine holding one sample zone, and PeakOfNote measures how loud a key plays by queueing MIDI
 * and rendering blocks on the calling thread. SetKey edits a bound between notes, so each
 * measurement starts under the new range. The engine state carries over from one call to the next.
 */
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kZoneRangeFrames = 512;

class ZoneRangeRender : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        // 40 blocks of constant level outlast the 12 blocks one PeakOfNote call renders, so
        // silence cannot come from the sample running out.
        ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(sample_signals::Constant(40 * kZoneRangeFrames,
                                                                                           0.5f))),
                  nullptr);
        // Runs once, after the zone exists. The test doesn't call it again after SetKey, so the
        // edit itself must reach the notes.
        program->RebuildKeyZoneTable();
    }

    // The loudest frame of a few blocks after a note on `key`, then its note-off.
    float PeakOfNote(int32_t key)
    {
        engine->QueueMidiEvent(0x90, key, 100, 0, 0);
        float peak = 0.0f;
        std::vector<float> left(kZoneRangeFrames), right(kZoneRangeFrames);
        for (int32_t block = 0; block < 4; ++block) {
            float* outputs[128] = {left.data(), right.data()};
            engine->ProcessBlock(outputs, kZoneRangeFrames);
            for (float v : left)
                peak = std::max(peak, std::fabs(v));
        }
        engine->QueueMidiEvent(0x80, key, 0, 0, 0);
        // Renders the release away unmeasured; a leftover tail would spoil the exact zero expected
        // of the next key.
        for (int32_t block = 0; block < 8; ++block) {
            float* outputs[128] = {left.data(), right.data()};
            engine->ProcessBlock(outputs, kZoneRangeFrames);
        }
        return peak;
    }

    void SetKey(BEngine::eZonePar which, int32_t key)
    {
        engine->SetZoneRangeValue(0, 0, which, key, false, &BEngine::NormalizeZoneRange);
    }
};

TEST_F(ZoneRangeRender, NotesFollowTheEditedKeyRange)
{
    EXPECT_GT(PeakOfNote(70), 0.1f);
    SetKey(BEngine::kZoneHighKey, 64);
    SetKey(BEngine::kZoneLowKey, 60);
    EXPECT_EQ(PeakOfNote(70), 0.0f);
    EXPECT_EQ(PeakOfNote(59), 0.0f);
    EXPECT_GT(PeakOfNote(62), 0.1f);
    // Widened again, the key sounds once more.
    SetKey(BEngine::kZoneHighKey, 80);
    EXPECT_GT(PeakOfNote(70), 0.1f);
}

} // namespace
