// The example instrument that ships with the repository loads through the
// program's own reader into the rack as the program loads a file named on its
// command line, spreads its zones over the keyboard, and plays as the README
// and the user guide (docs/playing.md) say: velocity shapes its level, pitch
// bend bends it by the default range, the mod wheel does nothing, and it
// listens on the channels they name.
// Heard through the host's own buffer entry at a length that is not a
// multiple of the control block.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"

#include "app/tests/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBuffer = 441;

struct TimedMessage {
    uint32_t frame;
    uint8_t status, data1, data2;
};

class ExampleInstrumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        BAppSettings::Get().loadSamplesInBackground = false;
        // A copy elsewhere: the samples are found beside the instrument,
        // wherever the repository is.
        std::filesystem::copy(app_test::ExamplesFolder() / "piano", copy_.path() / "piano",
                              std::filesystem::copy_options::recursive);
        Load();
    }
    void TearDown() override
    {
        host_.reset();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        BAppSettings::Get().midiChannelAssignment = savedAssignment_;
    }

    // A fresh rack holding the example, loaded into the first free slot as
    // the program loads the file named on its command line.
    void Load()
    {
        rack_ = engine_test::HostRack(host_, float(kRate));
        ASSERT_NE(rack_, nullptr);
        const BPath piano = BPath::FromFileSystemPath(copy_.path() / "piano" / "Piano.qzi");
        ASSERT_EQ(LoadPatch(rack_, -1, -1, piano, true, false, false, false, false, nullptr), kLoadOk);
        ASSERT_TRUE(host_->open());
    }

    // The left output of `frames` frames with the messages posted before the
    // buffers that hold their frames, at their offsets in them.
    std::vector<float> Play(const std::vector<TimedMessage>& messages, uint32_t frames, uint32_t buffer = kBuffer)
    {
        std::vector<float> left;
        for (uint32_t start = 0; start < frames; start += buffer) {
            for (const TimedMessage& m : messages)
                if (m.frame >= start && m.frame < start + buffer)
                    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(m.frame - start, 0, m.status, m.data1, m.data2));
            EXPECT_TRUE(host_->renderBuffer(buffer));
            const float* channel = rack_->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + buffer);
        }
        return left;
    }

    static double LevelDb(const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += double(x[i]) * x[i];
        return 10.0 * std::log10(sum / double(to - from));
    }

    testing_support::TempFolder copy_;
    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    const bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
    const int32_t savedAssignment_ = BAppSettings::Get().midiChannelAssignment;
};

TEST_F(ExampleInstrumentTest, ZonesCoverTheKeyboardWithTheirOwnSamples)
{
    const BProgram* program = rack_->GetProgram(0);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->name, "Piano");
    struct Expected {
        int16_t root, low, high;
        const char* sample;
    };
    const std::vector<Expected> expected = {{36, 0, 41, "Piano-C2.wav"},
                                            {48, 42, 53, "Piano-C3.wav"},
                                            {60, 54, 65, "Piano-C4.wav"},
                                            {72, 66, 77, "Piano-C5.wav"},
                                            {84, 78, 127, "Piano-C6.wav"}};
    ASSERT_EQ(program->GetZoneCount(), int32_t(expected.size()));
    for (int32_t i = 0; i < program->GetZoneCount(); ++i) {
        SCOPED_TRACE(i);
        const BZone* zone = program->GetZone(i);
        EXPECT_EQ(zone->rootKey, expected[size_t(i)].root);
        EXPECT_EQ(zone->lowKey, expected[size_t(i)].low);
        EXPECT_EQ(zone->highKey, expected[size_t(i)].high);
        EXPECT_EQ(zone->lowVelocity, 1);
        EXPECT_EQ(zone->highVelocity, 127);
        ASSERT_NE(zone->GetSample(), nullptr);
        EXPECT_EQ(zone->GetSample()->path.ToFileSystemPath(),
                  copy_.path() / "piano" / "samples" / expected[size_t(i)].sample);
    }
}

TEST_F(ExampleInstrumentTest, NotesAcrossTheKeyboardSoundOnBothSides)
{
    for (uint8_t key : {21, 60, 108}) {
        SCOPED_TRACE(int(key));
        Load();
        const std::vector<float> left = Play({{0, 0x90, key, 100}}, kRate / 4);
        EXPECT_GT(LevelDb(left, 0, left.size()), -40.0);
        const float* right = rack_->getOutputBuses().at(0)->getChannel(1);
        const float* last = rack_->getOutputBuses().at(0)->getChannel(0);
        for (uint32_t i = 0; i < kBuffer; ++i)
            ASSERT_EQ(right[i], last[i]) << "mono samples sound alike on both sides";
    }
}

// A velocity assignment to the volume at a new assignment's intensity scales
// the level by velocity / 127.
TEST_F(ExampleInstrumentTest, VelocityShapesTheLevelByItsShareOfTheFullVelocity)
{
    double levels[128] = {};
    for (uint8_t velocity : {1, 64, 127}) {
        Load();
        // Held past the measured half second, inside one buffer's frames.
        const std::vector<float> left = Play({{100, 0x90, 60, velocity}}, kRate / 2 + kBuffer);
        levels[velocity] = LevelDb(left, 100, 100 + kRate / 2);
    }
    EXPECT_NEAR(levels[1] - levels[127], 20.0 * std::log10(1.0 / 127.0), 0.05);
    EXPECT_NEAR(levels[64] - levels[127], 20.0 * std::log10(64.0 / 127.0), 0.05);
}

// Full bend up on a held note, measured against the same note unbent.
TEST_F(ExampleInstrumentTest, FullPitchBendRaisesAHeldNoteByTheDefaultBendRange)
{
    constexpr uint32_t kFrom = kRate / 10;
    constexpr uint32_t kWindow = 32768;
    const std::vector<float> unbent = Play({{7, 0x90, 72, 100}}, kFrom + kWindow);
    Load();
    const std::vector<float> bent = Play({{7, 0x90, 72, 100}, {2000, 0xE0, 0x7F, 0x7F}}, kFrom + kWindow);
    const double ratio = sample_signals::PeakFrequency(bent, kFrom, kWindow, kRate) /
                         sample_signals::PeakFrequency(unbent, kFrom, kWindow, kRate);
    // The highest bend is 8191 / 8192 of the range.
    const double expectedCents = BAppSettings::Get().GetPitchBendOctaves() * 1200.0 * 8191.0 / 8192.0;
    EXPECT_NEAR(expectedCents, 200.0, 0.1);
    // The spectral peak of a decaying piano note is read to about half a
    // cent (199.49 for 199.98 here); the bend itself is exact to far less.
    EXPECT_NEAR(1200.0 * std::log2(ratio), expectedCents, 1.0);
}

// A released note dies away as a piano's does, by the instrument's volume
// envelope: from the note-off it takes at least 150 ms to fall 60 dB below
// its level just before, and it has ended within half a second.
TEST_F(ExampleInstrumentTest, AReleasedNoteDiesAwayOverItsEnvelopesRelease)
{
    constexpr uint32_t kOff = 7 + kRate / 2;
    for (const uint32_t buffer : {17u, 441u}) {
        SCOPED_TRACE(buffer);
        Load();
        const std::vector<float> left = Play({{7, 0x90, 60, 100}, {kOff, 0x80, 60, 0}}, kOff + kRate, buffer);
        float before = 0.0f;
        for (uint32_t i = kOff - kBuffer; i < kOff; ++i)
            before = std::max(before, std::fabs(left[i]));
        ASSERT_GT(before, 1e-3f);
        uint32_t last = kOff;
        for (uint32_t i = kOff; i < left.size(); ++i)
            if (std::fabs(left[i]) > before * 1e-3f)
                last = i;
        const double ms = double(last - kOff) * 1000.0 / kRate;
        EXPECT_GE(ms, 150.0) << "to -60 dB";
        EXPECT_LT(ms, 500.0);
        EXPECT_TRUE(std::all_of(left.begin() + kOff + kRate / 2, left.end(), [](float v) { return v == 0.0f; }));
    }
}

TEST_F(ExampleInstrumentTest, TheModWheelChangesNothing)
{
    const std::vector<float> plain = Play({{7, 0x90, 60, 100}}, kRate / 4);
    Load();
    const std::vector<float> wheeled = Play({{0, 0xB0, 1, 127}, {7, 0x90, 60, 100}, {3000, 0xB0, 1, 0}}, kRate / 4);
    EXPECT_EQ(plain, wheeled);
}

// What the README and the guide say: the example listens on MIDI channel 1,
// the channel the program gives the first instrument it loads; with the
// setting "midiChannelAssignment" at 1 it listens on every channel.
TEST_F(ExampleInstrumentTest, ItListensOnTheChannelsTheReadmeAndGuideName)
{
    for (int32_t assignment : {0, 1}) {
        BAppSettings::Get().midiChannelAssignment = assignment;
        for (uint8_t channel = 0; channel < 16; ++channel) {
            SCOPED_TRACE(testing::Message() << "assignment " << assignment << ", channel " << channel + 1);
            Load();
            const std::vector<float> left = Play({{50, uint8_t(0x90 | channel), 60, 100}}, 20 * kBuffer);
            const bool heard = LevelDb(left, 0, left.size()) > -60.0;
            EXPECT_EQ(heard, assignment == 1 || channel == 0);
        }
    }
}

} // namespace
