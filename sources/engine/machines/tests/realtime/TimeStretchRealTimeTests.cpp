// Driving a time-stretch kit through its wrapper from a voice render never
// reaches the heap: priming, blocks at changing stretch and pitch, formant
// settings, the drain and a note restart, on both kits.

#include "AllocationCounter.h"

#include "engine/machines/BTM3ElastiqueWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace {

using platform::TimeStretcher;

// Takes each of two kits through two notes and checks that nothing is allocated once the kit and
// buffers exist. A note resets the kit, primes it with its first input, then repeats submit,
// process steps and fetch under changing settings, and finally drains it. The second note
// therefore starts on a kit that has just been drained.
TEST(TimeStretchRealTime, DrivingAKitNeedsNoHeap)
{
    constexpr int32_t kChannels = 2;
    BTM3ElastiqueEfficientWrapper efficient;
    BTM3ElastiqueProWrapper pro;
    for (BTM3ElastiqueBaseWrapper* kit : {static_cast<BTM3ElastiqueBaseWrapper*>(&efficient),
                                          static_cast<BTM3ElastiqueBaseWrapper*>(&pro)}) {
        ASSERT_EQ(kit->CreateInstance(kChannels, 48000.0f), 0);
        std::vector<float> source(static_cast<size_t>(kit->GetMaxInputFrames(0.05f, 2.0f)) * kChannels);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * i / 48000.0));
        std::vector<float> block(TimeStretcher::kOutputBlockFrames * kChannels);
        // The channels lie one after the other in a single vector, so the second pointer starts
        // halfway through it; the output block is split the same way.
        const float* in[] = {source.data(), source.data() + source.size() / kChannels};
        float* out[] = {block.data(), block.data() + TimeStretcher::kOutputBlockFrames};
        // Stretch and pitch: the corners of the ranges, then a seeded walk between them.
        std::vector<std::pair<float, float>> settings = {{1.0f, 1.0f},  {2.0f, 1.0f},   {0.5f, 2.0f},
                                                         {50.0f, 0.2f}, {0.1f, 10.0f},  {1.3f, 0.7f},
                                                         {25.0f, 0.01f}, {0.2f, 50.0f}, {1.0f, 1.0f}};
        // The fixed seed keeps the generator's sequence the same in every run. Drawing exponents
        // spreads the values evenly by octave, from about 0.01 to 48.5.
        std::mt19937 walk(15);
        std::uniform_real_distribution<float> octaves(-6.6f, 5.6f);
        for (int i = 0; i < 24; ++i)
            settings.emplace_back(std::exp2(octaves(walk)), std::exp2(octaves(walk)));

        testing_support::AllocationScope scope;
        for (int note = 0; note < 2; ++note) {
            kit->ResetKit();
            float stretch = 1.0f;
            kit->SetStretchAndPitch(&stretch, 1.0f, 0);
            ASSERT_GE(kit->ProcessBlockFlagged(in, kit->GetFirstInputFramesNeeded(), out, 1), 0);
            for (int round = 0; round < 2; ++round)
                for (const auto& [requested, pitch] : settings) {
                    // The setter takes the stretch by pointer to non-const, so it gets a copy and
                    // the list stays as it is for the next round and note.
                    stretch = requested;
                    kit->SetStretchAndPitch(&stretch, pitch, 0);
                    kit->SetFormantFactors(1.0f - 0.25f * round, 0.25f * round);
                    kit->SetKitEnvelopeOrder(8 + 100 * round);
                    for (int blocks = 0; blocks < 3; ++blocks) {
                        ASSERT_EQ(kit->SubmitInput(in, kit->GetInputFramesNeeded()), 0);
                        // The step count is read once after the input is submitted, and that many
                        // steps run before the output is fetched.
                        for (int32_t steps = kit->GetProcessStepCount(); steps > 0; --steps)
                            kit->RunProcessStep();
                        ASSERT_GE(kit->FetchOutput(out), 0);
                    }
                }
            // Fetching continues until no frames are left or an error comes back; the limit of 400
            // keeps a kit that never runs dry from hanging the test.
            for (int drains = 0; drains < 400 && kit->FetchRemainingOutput(out) > 0; ++drains) {
            }
        }
        EXPECT_EQ(scope.count(), 0u) << (kit == &pro ? "pro" : "efficient");
    }
}

}  // namespace
