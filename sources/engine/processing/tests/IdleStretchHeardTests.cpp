// A long silent stretch through the host's render entry: what comes after it
// sounds as if the rack had never idled, and what sounded before it leaves no
// meter standing.

#include "engine/patch/BOutputConfiguration.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace idle_stretch_heard {

using sample_signals::Signal;

class IdleStretchHeard : public engine_test::HostedGroupTest {
protected:
    void MakeFresh()
    {
        engine_test::ReleaseZoneSamples(program_);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate));
        AddZone(sample_signals::Constant(20000, 0.5f));
    }

    BOutputConfiguration::OutputPartition& MainOutput()
    {
        return rack_->GetRack()->GetOutputConfiguration().partitions[0];
    }

    // A note at `offset` of the next buffer, and in the same buffer a second
    // one that starts and ends.
    Signal PlayAfter(uint32_t offset, uint32_t length)
    {
        NoteOn(offset, 60);
        NoteOn(offset + 2, 64);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(offset + 9, 0, 0x80, 64, 0));
        return Render(3000, length);
    }

    float LargestShownLevel()
    {
        float largest = 0.0f;
        for (const auto& row : program_->displayedLevels)
            for (const float level : row)
                largest = std::max(largest, std::fabs(level));
        for (const float level : program_->displayedBusLevels)
            largest = std::max(largest, std::fabs(level));
        return largest;
    }
};

// The output's volume set while the rack idles holds from the note's first
// frame, as if it had been set before the first buffer: no ramp from the old
// volume, no frame early or late.
TEST_F(IdleStretchHeard, ANoteAfterALongSilenceStartsOnItsFrameAtTheVolumeSetMeanwhile)
{
    constexpr uint32_t kOffset = 13;
    for (const uint32_t length : {17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const size_t idleFrames = size_t(length) * (20000 / length);

        ASSERT_NO_FATAL_FAILURE(MakeFresh());
        MainOutput().volume = MainOutput().currentVolume = 0.5f;
        EXPECT_EQ(Render(idleFrames, length)[0], std::vector<float>(idleFrames, 0.0f));
        const Signal expected = PlayAfter(kOffset, length);

        ASSERT_NO_FATAL_FAILURE(MakeFresh());
        const size_t firstHalf = size_t(length) * (idleFrames / length / 2);
        Render(firstHalf, length);
        MainOutput().volume = 0.5f;
        Render(idleFrames - firstHalf, length);
        const Signal heard = PlayAfter(kOffset, length);

        ASSERT_EQ(heard, expected);
        EXPECT_EQ(heard[0][kOffset - 1], 0.0f);
        EXPECT_GT(std::fabs(heard[0][kOffset]), 0.01f);
    }
}

// While a note sounds the instrument shows its level on the two channels it
// plays on and nothing on the others, at every buffer length.
TEST_F(IdleStretchHeard, TheShownLevelsAreThoseOfTheChannelsThatSound)
{
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeFresh());
        NoteOn(0, 60);
        const Signal heard = Render(2000, length);
        EXPECT_GT(std::fabs(heard[0][1999]), 0.01f);
        EXPECT_GT(program_->displayedBusLevels[0], 0.01f);
        EXPECT_EQ(program_->displayedBusLevels[1], program_->displayedBusLevels[0]);
        for (int32_t m = 2; m < BProgram::kMetersPerRow; ++m)
            EXPECT_EQ(program_->displayedBusLevels[m], 0.0f) << "meter " << m;
    }
}

// Once the last voice has ended, the instrument's shown levels fall to zero
// and stay there through the silence that follows.
TEST_F(IdleStretchHeard, TheShownLevelsFallToZeroAfterTheLastVoiceEnds)
{
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeFresh());
        NoteOn(0, 60);
        Render(2000, length);
        EXPECT_GT(LargestShownLevel(), 0.01f);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        for (int32_t i = 0; i < 2000 && rack_->GetRenderState().voicesInLastBlock.load() > 0; ++i)
            Render(length, length);
        ASSERT_EQ(rack_->GetRenderState().voicesInLastBlock.load(), 0);
        // The block after the last voice lets the peaks fall, the next one shows them.
        Render(size_t(length) * 2, length);
        EXPECT_EQ(LargestShownLevel(), 0.0f);
        Render(20000, length);
        EXPECT_EQ(LargestShownLevel(), 0.0f);
    }
}

} // namespace idle_stretch_heard
