// A wavetable group's note start and render reach no heap and take no lock:
// through the host in every quality and both families, and each kernel key
// with no input and with all four.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "engine/machines/BWavetableMachine.h"
#include "engine/machines/tests/WavetableTestTables.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BSample.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/renderdata/BVoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine_test {

// Counts allocations and locks while wavetables sound, at two levels. The hosted test sets up a
// fresh group for each of 2 families and 4 qualities, starts two notes inside the counted renders
// and then checks that they were heard and came from the machine. The kernel test needs no host:
// it takes one machine through its settings directly, under a single count. Both hand the machine
// a bare pointer to tables the test owns, so the tables have to outlive the rendering.
class WavetableVoiceRealTime : public HostedGroupTest {};

TEST_F(WavetableVoiceRealTime, NoteStartAndRenderNeedNoHeapNorLock)
{
    const auto saw = wavetable_test::MakeSawMips(0.3f, 4);
    for (const bool inharmonicFamily : {false, true}) {
        for (int32_t quality = 0; quality <= 3; ++quality) {
            SCOPED_TRACE(testing::Message() << "family " << inharmonicFamily << " quality " << quality);
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
            ASSERT_NE(AddZone(sample_signals::MakeSignal(4410)), nullptr);
            BParSrcMode& block = Group().sourceMode;
            block.quality = quality;
            block.wavetableSwitch = inharmonicFamily;
            block.inharmonic = 0.8f;
            block.formType = 2;
            block.form = 0.4f;
            block.position = 0.5f;
            block.phaseRandom = 0.7f;
            block.sourceMode = BParSrcMode::kWavetable;
            // The machine instance is reached after this rebuild, so the block's settings come
            // before it and the tables, written into the instance itself, come after.
            Group().RebuildModulation(true, true, false, true);
            static_cast<BMachineBase&>(*Group().machineInstance.object).wavetableData = saw.get();
            RenderLeft(441, 441);
            // Clearing keeps the capacity of 1024, so the 441 + 17 + 100 = 558 frames rendered
            // below fit without these buffers growing under the count.
            sample_signals::Signal out(2, std::vector<float>(1024));
            out[0].clear();
            out[1].clear();
            // Posted from this thread before the count; the notes start in
            // the render.
            NoteOn(5, 60);
            NoteOn(20, 67);
            {
                testing_support::AllocationScope heap;
                testing_support::LockScope locks;
                RenderBufferInto(out, 441);
                RenderBufferInto(out, 17);
                RenderBufferInto(out, 100);
                EXPECT_EQ(heap.count(), 0u);
                EXPECT_EQ(locks.count(), 0u);
            }
            EXPECT_GT(sample_signals::PeakDb(out[0], 0, out[0].size()), -30.0);
            const BVoice* voice = rack_->GetVoicePool().GetFirstActiveVoice();
            ASSERT_NE(voice, nullptr);
            EXPECT_TRUE(voice->onMachinePath);
            // gtest calls these once per test, so the loop changes the fixture by hand; the last
            // SetUp leaves one for gtest's own TearDown.
            TearDown();
            SetUp();
        }
    }
}

TEST(WavetableKernelRealTime, EveryKeyRendersWithoutHeapOrLock)
{
    const auto saw = wavetable_test::MakeSawMips(0.3f, 3);
    BSample sample(BPath(), BSample::kFileWav);
    sample.info.channelCount = 2;
    BVoice voice;
    voice.sample = &sample;
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    const std::vector<float> controls(8, 0.3f);
    const std::vector<float> pitch(256, 1.01f);
    BWavetableMachine machine;
    machine.SetValue(48000.0f);
    machine.wavetableData = saw.get();

    testing_support::AllocationScope heap;
    testing_support::LockScope locks;
    // 2 families, 14 modes, 4 qualities and inputs off or on make 224 renders. None runs ahead of
    // the count, so the first use of a key has to do without the heap as well.
    for (const bool inharmonicFamily : {false, true})
        for (int32_t mode = 0; mode <= 13; ++mode)
            for (int32_t quality = 0; quality <= 3; ++quality)
                for (const bool inputs : {false, true}) {
                    machine.SetFamily(inharmonicFamily);
                    machine.SetFormMode(mode);
                    machine.SetQuality(quality);
                    machine.StartNote(0.0);
                    machine.SetFrequency(330.0f);
                    // The machine is reused, so null has to be passed to replace the buffers an
                    // earlier pass has set.
                    machine.SetPositionModBuffer(inputs ? controls.data() : nullptr);
                    machine.SetFormModBuffer(inputs ? controls.data() : nullptr);
                    machine.SetInharmonicModBuffer(inputs ? controls.data() : nullptr);
                    int32_t frames = 233;
                    machine.Render(voice, outputs, frames, inputs ? pitch.data() : nullptr);
                }
    EXPECT_EQ(heap.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace engine_test
