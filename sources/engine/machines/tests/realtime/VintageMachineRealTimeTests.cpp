// Both converter models render without reaching the heap: every entry, at
// and beyond the clock's range, with a pitch buffer, across a loop end and
// the sample's end, and a note restart.

#include "AllocationCounter.h"
#include "engine/machines/tests/VintageMachineFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace vt = vintage_test;

// Runs two converter models at three output rates, each with an allocation count of its own that
// opens after the fixture's Start. Two notes per count go through the unity, fixed-ratio and
// pitch-buffer entries inside a loop, then play out past the sample's end, so the second note
// restarts a machine that has finished.
class VintageMachineRealTime : public vt::VintageMachineTest {};

TEST_F(VintageMachineRealTime, RenderingNeedsNoHeap)
{
    vt::Signal signal = vt::Sine(20000, 440.0, 44100.0);
    // The second channel is a copy of the first, which makes the sample stereo.
    signal.push_back(signal[0]);
    BSample& sample = Load(signal, 44100);
    std::vector<float> pitch(BRenderThreadArea::kFrames, 1.2f);
    BSP1200 s1200;
    BMPC60 mp60;
    s1200.SetFilterSetting(2);
    for (BVintageMachine* machine : {static_cast<BVintageMachine*>(&s1200), static_cast<BVintageMachine*>(&mp60)})
        for (float rate : {44100.0f, 48000.0f, 192000.0f}) {
            Start(*machine, sample, rate);
            testing_support::AllocationScope scope;
            for (int note = 0; note < 2; ++note) {
                machine->StartNote(100.0 * note);
                machine->loopStart = 2000;
                machine->loopEnd = 6000;
                for (float ratio : {1.0f, 0.3f, 1.2f, 3.0f}) {
                    int32_t frames = 33;
                    machine->RenderUnity(*area, voice, outputs, frames, 0);
                    frames = 1024;
                    machine->RenderAtRatio(*area, voice, outputs, ratio, frames, 0);
                    frames = 441;
                    machine->Render(*area, voice, outputs, pitch.data(), ratio, frames, 17);
                }
                // Just 100 frames remain from here, and 1000 output frames at ratio 1.5 would need
                // about 1500, so this one call must reach the end.
                machine->SetPosition(19900.0);
                machine->loopStart = machine->loopEnd = -1;
                int32_t frames = 1000;
                machine->RenderAtRatio(*area, voice, outputs, 1.5f, frames, 0);
                EXPECT_TRUE(machine->IsAtEnd());
            }
            EXPECT_EQ(scope.count(), 0u) << rate;
        }
}

}  // namespace
