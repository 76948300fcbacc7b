// The time machines' render entries reach no heap: every variant, both
// schedulers, loops, transients, grain-size and speed modulation.

#include "AllocationCounter.h"
#include "CachedSampleVoice.h"
#include "EngineTestSupport.h"
#include "engine/machines/BGrainMachine.h"
#include "engine/patch/BSample.h"
#include "engine/patch/SliceTable.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using TimeMachineRealTimeTest = EngineTest;

// Plays notes on three grain machines under one allocation count: two set-ups of one type, one of
// them with hiQuality on, and a second type. Each machine goes through three render entries at
// three speeds, which makes 27 notes. Sample, slice table, modulation curves and machines are all
// built before the count starts, and the machines reach the table and curves through plain
// pointers, so these must outlive the rendering.
TEST_F(TimeMachineRealTimeTest, RenderingTheTimeMachinesNeedsNoHeap)
{
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    CachedSampleVoice played(20000);
    BVoice& voice = played.voice;
    std::vector<SliceTable::Entry> entries;
    // The step uses i before it is raised, so the points fall at 0, 173, 383, 630 and so on, with
    // uneven gaps of 173 to 372 frames. Every fifth point is strong at 0.9, the others weak at
    // 0.2.
    for (int32_t p = 0, i = 0; p <= 20000; p += 173 + (i * 37) % 200, ++i)
        entries.push_back({p, float(p), SliceTable::StrengthBits(i % 5 == 0 ? 0.9f : 0.2f)});
    entries.push_back({20000, 20000.0f, 0});
    const SliceTable table(entries, 20000);

    std::vector<float> pitch(BRenderThreadArea::kFrames);
    for (size_t i = 0; i < pitch.size(); ++i)
        pitch[i] = 1.0f + 0.3f * float(std::sin(0.01 * double(i)));
    std::vector<float> modulation(BRenderThreadArea::kControlValues);
    for (size_t i = 0; i < modulation.size(); ++i)
        modulation[i] = 0.4f * float(std::sin(0.7 * double(i)));
    float* outputs[BRenderThreadArea::kChannels];
    for (int32_t c = 0; c < BRenderThreadArea::kChannels; ++c)
        outputs[c] = area->channels[c];

    BTimeMachine tm;
    tm.SetValue(44100.0f);
    tm.SetGrainLength(20.0f);
    tm.fadeFactor = 0.7f;
    tm.fadeFollowsPitch = 1;
    BTimeMachine hq;
    hq.SetValue(44100.0f);
    hq.SetGrainLength(20.0f);
    hq.hiQuality = 1;
    BTimeMachine2 tm2;
    tm2.SetValue(44100.0f);

    testing_support::AllocationScope scope;
    for (BGrainMachine* machine : {static_cast<BGrainMachine*>(&tm), static_cast<BGrainMachine*>(&hq),
                                   static_cast<BGrainMachine*>(&tm2)}) {
        for (int32_t variant = 0; variant < 3; ++variant) {
            for (const float speed : {0.4f, 1.0f, 2.5f}) {
                machine->SetSpeed(speed);
                machine->sliceTable = &table;
                machine->StartNote(100.0);
                // A note ends when the machine finishes or after 40 blocks, at most 17640 output
                // frames, so slow notes may stop short of the sample's end.
                for (int32_t block = 0; block < 40 && machine->finished == 0; ++block) {
                    machine->loopWrapped = 0;
                    // The loop from 2000 to 9000 holds for the first 20 blocks, then -1 takes it
                    // away in mid-note.
                    machine->loopStart = block < 20 ? 2000 : -1;
                    machine->loopEnd = block < 20 ? 9000 : -1;
                    machine->speedModulation = modulation.data();
                    // Set on tm itself, not through the base pointer, so the other two machines
                    // get no grain-size curve here.
                    tm.grainSizeModulation = modulation.data();
                    int32_t frames = 441;
                    if (variant == 0)
                        machine->RenderDirect(*area, voice, outputs, frames);
                    else if (variant == 1)
                        machine->RenderResampled(*area, voice, outputs, 1.26f, frames);
                    else
                        machine->RenderModulated(*area, voice, outputs, pitch.data(), 0.8f, frames);
                }
            }
        }
    }
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
