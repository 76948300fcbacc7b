/*
 * Runs the sample rate converter over block lists and over plain pointer arrays and checks that
 * neither path reaches the heap. For each rate pair, setRates and the buffers come first, then the
 * counted part begins.
 */
#include "AllocationCounter.h"

#include "ab/AudioBlock.h"
#include "ab/SampleRateConverter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Every mode converts pointer arrays and block lists, with a channel switched
// off and on, without reaching the heap: setRates made every buffer.
TEST(SampleRateConverterRealTime, ProcessingAllocatesNothing)
{
    const float rates[][2] = {{44100, 44100}, {44100, 48000}, {48000, 44100}, {44100, 88200},
                              {16000, 48000}, {96000, 48000}, {176400, 44100}};
    for (const auto& r : rates) {
        SCOPED_TRACE(testing::Message() << r[0] << " -> " << r[1]);
        OV::AB::SampleRateConverter src;
        ASSERT_TRUE(src.setRates(r[0], r[1], 2, 2));
        OV::AB::AudioBlockList in, out;
        OV::AB::AudioBlock* inBlock = in.add(std::make_unique<OV::AB::AudioBlock>());
        OV::AB::AudioBlock* outBlock = out.add(std::make_unique<OV::AB::AudioBlock>());
        inBlock->allocate(2, 512);
        // 2048 frames hold the largest result: 512 frames from 16000 to 48000 become about 1536.
        outBlock->allocate(2, 2048);
        for (uint32_t c = 0; c < 2; ++c) std::fill_n(inBlock->getChannel(c), 512, 0.5f);
        in.capacity = 512;
        out.capacity = 2048;
        std::vector<float> plainOut(2048);

        testing_support::AllocationScope scope;
        for (uint32_t frames : {512u, 64u, 1u, 300u}) {
            in.frames = frames;
            out.frames = uint32_t(src.outputFramesFor(int32_t(frames)));
            // Channel 1 is off for the 64-frame buffer only, so the next one, of a single frame,
            // covers switching it back on.
            inBlock->setChannelEnabled(1, frames != 64);
            ASSERT_TRUE(src.processBlocks(in, out));
            // The null second entry covers a channel without a buffer on either side.
            const float* inPtr[] = {inBlock->getChannel(0), nullptr};
            float* outPtr[] = {plainOut.data(), nullptr};
            src.process(inPtr, int32_t(frames), outPtr, src.outputFramesFor(int32_t(frames)), 2);
        }
        // The last conversion runs with both input channels off and the 300 frames left from the
        // loop.
        inBlock->setChannelEnabled(0, false);
        inBlock->setChannelEnabled(1, false);
        ASSERT_TRUE(src.processBlocks(in, out));
        EXPECT_EQ(scope.count(), 0u);
    }
}

} // namespace
