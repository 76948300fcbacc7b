// Zones made from sample files in a hosted rack, as the zone map's drops
// make them: placed before any note can start from them and heard there;
// files that cannot join the group change nothing; made while another
// thread renders.

#include "engine/editing/ZoneFromFile.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderingThread.h"
#include "formats/files/BPath.h"
#include "formats/patch/SamplePoolLoader.h"
#include "testing/SineMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace zone_from_file_test {

using sample_signals::Signal;

// Gives each test a hosted group at 44.1 kHz and a folder of its own for the sample files it
// writes.
class ZoneFromFile : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        InstallSamplePoolLoader();
        MakeHostedGroup(44100.0f);
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("zone-from-file-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        // The base is torn down first, so the sample files stay in place until it has finished.
        HostedGroupTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    BPath Wav(const std::string& name, const Signal& signal)
    {
        const std::filesystem::path path = folder_ / name;
        sample_signals::WriteWav(path, signal, 44100);
        return BPath::FromFileSystemPath(path);
    }
    // The frequency of the left channel after the attack, at buffers of `length`.
    double PlayedHz(uint8_t key, uint32_t length)
    {
        NoteOn(0, key);
        const std::vector<float> left = RenderLeft(2000 + 8820, length);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, key, 0));
        RenderLeft(20000, 441);
        return testing_support::MeasureSine(left, 44100, 2000, 2000 + 8820).frequency;
    }

    std::filesystem::path folder_;
};

TEST_F(ZoneFromFile, TheNewZoneIsPlacedAndHeardAtItsKeysOnly)
{
    const BPath tone = Wav("tone.wav", sample_signals::Sine(44100, 44100.0, 500.0, 0.5));
    ZonePlacement place;
    place.lowKey = 70;
    place.highKey = 71;
    // With the root at 70, key 70 plays the file at its own 500 Hz and key 71 a semitone higher,
    // about 529.7 Hz.
    place.rootKey = 70;
    // Both velocities lie outside the MIDI range on purpose: 0 is expected to become 1, and 200 to
    // become 127.
    place.lowVelocity = 0;
    place.highVelocity = 200;
    // A group without zones that never played a sample.
    Group().sampleChannelCount = 0;
    const int32_t zone = AddZoneFromFile(*rack_, 0, tone, 0, place);
    ASSERT_EQ(zone, 0);
    const BZone& made = *program_->GetZone(zone);
    EXPECT_EQ(made.lowKey, 70);
    EXPECT_EQ(made.highKey, 71);
    EXPECT_EQ(made.lowVelocity, 1) << "velocities start at 1";
    EXPECT_EQ(made.highVelocity, 127);
    EXPECT_GT(Group().sampleChannelCount, 0) << "the group takes a width from the file";
    for (uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        EXPECT_NEAR(PlayedHz(70, length), 500.0, 0.5);
        EXPECT_NEAR(PlayedHz(71, length), 500.0 * std::exp2(1.0 / 12.0), 0.5);
        // Key 72 is one above the zone, so nothing starts, and silence measures as 0 Hz.
        EXPECT_EQ(PlayedHz(72, length), 0.0);
    }
}

TEST_F(ZoneFromFile, WhatCannotJoinTheGroupChangesNothing)
{
    const BPath mono = Wav("mono.wav", sample_signals::Sine(4410, 44100.0, 500.0, 0.5));
    // This zone gives the group its width; the cases below are checked against one zone and that
    // width.
    ASSERT_EQ(AddZoneFromFile(*rack_, 0, mono, 0), 0);
    const int32_t width = Group().sampleChannelCount;
    Signal wide(4, std::vector<float>(4410, 0.25f));
    const BPath fourChannels = Wav("wide.wav", wide);
    const std::filesystem::path text = folder_ / "text.wav";
    // The name ends in .wav, so only the content tells that this is no sample. The temporary
    // stream closes here, which puts the text on disk before it is read.
    std::ofstream(text) << "not a sample";
    struct Case {
        const char* what;
        int32_t program;
        int32_t group;
        BPath path;
    };
    // Each row has one thing wrong and the rest valid, so a refusal can be put down to that one
    // thing.
    const Case cases[] = {
        {"no such program", 5, 0, mono},
        {"no such group", 0, 3, mono},
        {"no path", 0, 0, BPath()},
        {"a missing file", 0, 0, BPath::FromFileSystemPath(folder_ / "missing.wav")},
        {"not a sample", 0, 0, BPath::FromFileSystemPath(text)},
        {"a group of another width", 0, 0, fourChannels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rack is shared by all rows: a row that left a zone behind or changed the width would
        // fail the checks of the later rows too.
        EXPECT_EQ(AddZoneFromFile(*rack_, c.program, c.path, c.group), -1);
        EXPECT_EQ(program_->GetZoneCount(), 1);
        EXPECT_EQ(Group().zoneCount, 1);
        EXPECT_EQ(Group().sampleChannelCount, width);
    }
}

TEST_F(ZoneFromFile, ZonesMadeWhileAnotherThreadRendersNeverRace)
{
    const BPath tone = Wav("tone.wav", sample_signals::Sine(44100, 44100.0, 500.0, 0.5));
    // Every fourth block starts a note, on keys 40, 44 and so on up to 76, then from 40 again. The
    // zones below cover 40 to 55, so some notes meet zones just made and others find none.
    engine_test::RenderingThread audio(*host_, 33, [this](int32_t block) {
        if (block % 4 == 0)
            NoteOn(0, uint8_t(40 + block % 40));
    });
    for (int32_t i = 0; i < 16; ++i) {
        ZonePlacement place;
        place.lowKey = place.highKey = place.rootKey = 40 + i;
        // Each zone takes a single key, and the indices must run on without a gap while notes are
        // playing.
        ASSERT_EQ(AddZoneFromFile(*rack_, 0, tone, 0, place), i);
        // Lets the other thread render between two zones; otherwise all 16 could be made before it
        // had rendered a block.
        audio.WaitForBlocks(1);
    }
    // Rendering ends before the zones are counted.
    audio.Stop();
    EXPECT_EQ(program_->GetZoneCount(), 16);
}

// An insert effect the group had before its first sample runs on every
// channel the sample gives it, as one placed after the sample does.
TEST_F(ZoneFromFile, AnEffectPlacedBeforeTheFirstSampleRunsOnEveryChannel)
{
    Signal stereo = sample_signals::Sine(44100, 44100.0, 500.0, 0.5);
    // Each channel has its own frequency, and Sine returns a list of channels, of which the first
    // is taken.
    stereo.push_back(sample_signals::Sine(44100, 44100.0, 700.0, 0.25)[0]);
    const BPath file = Wav("stereo.wav", stereo);
    const BPath mono = Wav("mono.wav", sample_signals::Sine(44100, 44100.0, 500.0, 0.5));
    Signal quad = stereo;
    quad.push_back(sample_signals::Sine(44100, 44100.0, 300.0, 0.5)[0]);
    quad.push_back(sample_signals::Sine(44100, 44100.0, 900.0, 0.5)[0]);
    const BPath four = Wav("four.wav", quad);
    const auto useEffect = [this](int32_t type) {
        BParFX* block = Group().insertEffects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        // The defaults go in first, since they would overwrite the type and level set below; the
        // rebuild comes last, when the block is complete.
        block->SetDefaults();
        block->effectType = type;
        block->outputLevel = 1.0f;
        Group().RebuildModulation(true, false, false, true);
    };
    const auto play = [this](uint32_t length) {
        return Play({{0, 0x90, 60, 100}}, 12000, int32_t(length));
    };
    for (const int32_t type : {int32_t(BParFX::kDYX), int32_t(BParFX::kSurroundPanner)}) {
        for (const BPath* sample : {&file, &mono, &four}) {
            for (const uint32_t length : {17u, 441u}) {
                SCOPED_TRACE(testing::Message() << "effect " << type << (sample == &file ? ", stereo" : sample == &mono ? ", mono" : ", four")
                                                << ", buffers of " << length);
                // After: the effect is built for the group's channels.
                Group().sampleChannelCount = 0;
                // The zones of the previous round go and the width is back at 0. Otherwise the old
                // sample would sound as well, and a file of another width would be refused.
                while (program_->GetZoneCount() > 0)
                    program_->DeleteZone(0);
                // Takes out the effect of the previous round, so that here the sample joins the
                // group first.
                Group().insertEffects.ResetSlot(0);
                ASSERT_EQ(AddZoneFromFile(*rack_, 0, *sample, 0), 0);
                useEffect(type);
                const Signal after = play(length);
                // Before: built while the group's width was not known.
                while (program_->GetZoneCount() > 0)
                    program_->DeleteZone(0);
                // The width has to be 0 before the effect is placed, or the effect would be built
                // for the channels of the sample just deleted.
                Group().sampleChannelCount = 0;
                useEffect(type);
                ASSERT_EQ(AddZoneFromFile(*rack_, 0, *sample, 0), 0);
                const Signal before = play(length);
                // Has to hold before the loop, which indexes both signals by the same channel.
                ASSERT_EQ(before.size(), after.size());
                for (size_t c = 0; c < after.size(); ++c) {
                    SCOPED_TRACE(testing::Message() << "channel " << c);
                    const double db = sample_signals::RmsDb(after[c], 2000, 12000);
                    // A floor for the reference: two silent channels would agree with each other
                    // and pass the comparison below.
                    EXPECT_GT(db, -30.0);
                    EXPECT_NEAR(sample_signals::RmsDb(before[c], 2000, 12000), db, 0.1);
                }
            }
        }
    }
}

} // namespace zone_from_file_test
