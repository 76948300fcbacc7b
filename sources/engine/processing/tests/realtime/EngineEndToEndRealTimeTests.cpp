// Once the engine is prepared, the whole process step of a host buffer (MIDI
// handed over, event stage, voices reading their samples, block render) must
// never reach the heap, on the audio thread nor on the processing threads.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using EngineEndToEndRealTime = EngineTest;

TEST_F(EngineEndToEndRealTime, ProcessingHostBuffersWithNotesAndControllersNeedsNoHeap)
{
    for (const int32_t threads : {1, 4}) {
        SetThreads(threads);
        BSamplePoolItem sample(BPath(), BSample::kFileWav);
        constexpr int32_t kFrames = 30000;
        sample.info.formatCode = 2;
        sample.info.channelCount = 2;
        sample.info.frameCount = kFrames;
        sample.info.sampleRate = 44100;
        ASSERT_EQ(sample.audioMemory.Allocate(kFrames * 4), 0);
        auto* data = static_cast<int16_t*>(sample.audioMemory.GetData());
        for (int32_t f = 0; f < 2 * kFrames; ++f)
            data[f] = int16_t(12000.0 * std::sin(0.01 * f));
        sample.flags |= BSample::kFlagDataResident;

        auto engine = std::make_unique<BInstrument>(nullptr);
        engine->SetSampleRate(44100.0f);
        engine->SetVoiceCapacity(64);
        ASSERT_EQ(engine->Prepare(), 0);
        engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        ASSERT_EQ(engine->PrepareRender(), 0);
        BProgram* program = engine->GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        program->outputChannelCount = 2;
        program->GetGroup(0)->volume = 0.5f;
        for (int32_t i = 0; i < 2; ++i)
            engine->SetRoutingCode(0, 0, i, i, 4);
        const int32_t zoneIndex = program->AddZone(0);
        ASSERT_GE(zoneIndex, 0);
        BZone* zone = program->GetZone(zoneIndex);
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        zone->SetSample(&sample);
        BHeapArray<BAutomationObject>& assignments = program->GetAutomation();
        ASSERT_EQ(assignments.Resize(1), 0);
        assignments[0].kind = BAutomationObject::kKindMidiController;
        assignments[0].number = 1;

        std::vector<float> left(512), right(512);
        float* outputs[128] = {left.data(), right.data()};
        int32_t mostVoices = 0;
        {
            testing_support::AllocationScope scope;
            for (int32_t buffer = 0; buffer < 24; ++buffer) {
                if (buffer % 4 == 0)
                    for (int32_t k = 0; k < 6; ++k)
                        engine->QueueMidiEvent(0x90, 48 + buffer + k * 2, 100, 0, (k * 50) * 1024);
                if (buffer % 4 == 2)
                    for (int32_t k = 0; k < 6; k += 2)
                        engine->QueueMidiEvent(0x80, 48 + buffer - 2 + k * 2, 0, 0, (k * 30) * 1024);
                engine->QueueMidiEvent(0xB0, 1, buffer * 5, 0, 100 * 1024);
                engine->QueueMidiEvent(0xE0, 0, buffer * 3, 0, 200 * 1024);
                if (buffer == 5) {
                    const int32_t rpn[][2] = {{101, 0}, {100, 0}, {6, 2}, {38, 5}};
                    for (const auto& cc : rpn)
                        engine->QueueMidiEvent(0xB0, cc[0], cc[1], 0, 300 * 1024);
                }
                engine->ProcessHostBuffer(outputs, 512);
                mostVoices = std::max(mostVoices, engine->GetRenderState().voicesInLastBlock.load());
            }
            EXPECT_EQ(scope.count(), 0u) << threads << " threads";
        }
        EXPECT_GE(mostVoices, 8) << threads << " threads";
        EXPECT_EQ(assignments[0].valuePending, 1);
        zone->SetSample(nullptr);
        engine.reset();
    }
}

} // namespace
