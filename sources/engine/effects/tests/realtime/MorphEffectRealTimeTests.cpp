// Rendering the morph effect allocates and locks nothing: both layers
// filtered through the transforms, a sudden morph and its ramp, control
// values, the converters at 48 kHz, 16 channels and blocks of any length.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/effects/morph/BEffectDYXBase.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/MorphCellTable.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace morph_real_time {

using MorphEffectRealTime = EngineTest;

TEST_F(MorphEffectRealTime, RenderingNeedsNoHeapAndNoLock)
{
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<core_test::BlockBuffers>();
    auto tracks = std::make_shared<BSampleMorphTracks>(2);
    for (auto& bin : tracks->inverse)
        bin = 1.0f;
    for (auto& bin : tracks->forward)
        bin = 0.5f;
    BDyxMorphNode source;
    BDyxMorphNode target;
    const float sourcePositions[5] = {0.0f, 0.0f, 0.0f, 0.5f, 1.0f};
    const float targetPositions[5] = {0.0f, 0.5f, 1.0001f, 1.0001f, 1.0001f};
    std::copy(std::begin(sourcePositions), std::end(sourcePositions), source.positions);
    std::copy(std::begin(targetPositions), std::end(targetPositions), target.positions);
    // Both nodes share ownership of one set of tracks, so they differ only in their positions and
    // in the link to the next node.
    source.tracks = target.tracks = tracks;
    // A plain pointer to a local: `target` has to outlive the rendering, as it does here.
    source.next = &target;
    BModuleSlot slot;
    CreateMorphEffect(slot, 16);
    auto* morph = dynamic_cast<BEffectDYXBase*>(slot.object);
    // Stops the test if the slot holds no morph effect, since everything below uses the pointer.
    ASSERT_NE(morph, nullptr);
    float controls[33] = {};
    for (auto& row : buffers->samples)
        std::fill(std::begin(row), std::end(row), 0.3f);

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    for (const float rate : {44100.0f, 48000.0f}) {
        // The rate is set inside the scopes, so the change from 44.1 to 48 kHz is counted as well.
        morph->SetValue(rate);
        morph->SetMorphNodes(&source, &source);
        morph->SetInputActive(true);
        for (int32_t block = 0; block < 24; ++block) {
            // Blocks 0 to 7 run before the morph moves, which leaves 16 blocks for what follows
            // it.
            if (block == 8)
                morph->ApplyTransfer({0.0f, 0.0f, 0, false});
            // The control values join for the last eight blocks only, so the first sixteen run
            // without any.
            morph->SetControlBuffers(block >= 16 ? controls : nullptr, nullptr);
            // Lengths repeat every three blocks and channel counts every two, so six blocks bring
            // each length with both 16 and 15 channels: block 0 has 1024 frames on 16, block 3 the
            // same on 15.
            const int32_t frames = block % 3 == 0 ? 1024 : block % 3 == 1 ? 77 : 1;
            buffers->WireInPlace(*morph, block % 2 == 0 ? 16 : 15, frames);
            morph->ProcessBlock(*context, block % 4 != 0);
        }
        // The tail keeps block 23's wiring: 15 channels and a single frame.
        morph->SetInputActive(false);
        morph->ProcessBlock(*context, true);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace morph_real_time
