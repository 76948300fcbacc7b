// The example instrument that ships with the repository loads through the
// program's own reader, spreads its zones over the keyboard, and sounds.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"

#include "app/tests/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class ExampleInstrumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        BAppSettings::Get().loadSamplesInBackground = false;
        host_ = std::make_unique<OV::AB::InterfaceBase>(0, 2);
        rack_ = new BInstrument(host_.get());
        host_->setInstrument(rack_);
        rack_->SetSampleRate(44100.0f);
        rack_->SetVoiceCapacity(64);
        ASSERT_EQ(rack_->Prepare(), 0);
        rack_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        ASSERT_EQ(rack_->PrepareRender(), 0);
        // A copy elsewhere: the samples are found beside the instrument,
        // wherever the repository is.
        std::filesystem::copy(app_test::ExamplesFolder() / "piano", copy_.path() / "piano",
                              std::filesystem::copy_options::recursive);
        const BPath piano = BPath::FromFileSystemPath(copy_.path() / "piano" / "Piano.qzi");
        ASSERT_EQ(LoadPatch(rack_, 0, -1, piano, true, false, false, false, false, nullptr), kLoadOk);
        rack_->GetRack()->slotNumbers[0] = 0;
        ASSERT_TRUE(host_->open());
    }
    void TearDown() override
    {
        host_.reset();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
    }

    // RMS of the left output over `frames` after a note of `key`.
    double NoteLevel(int key, uint32_t frames)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(key), 100));
        double sum = 0.0;
        constexpr uint32_t kBlock = 512;
        for (uint32_t done = 0; done < frames; done += kBlock) {
            EXPECT_TRUE(host_->renderBuffer(kBlock));
            const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
            for (uint32_t i = 0; i < kBlock; ++i)
                sum += double(left[i]) * left[i];
        }
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, uint8_t(key), 0));
        return std::sqrt(sum / frames);
    }

    testing_support::TempFolder copy_;
    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    const bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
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
        ASSERT_NE(zone->GetSample(), nullptr);
        EXPECT_EQ(zone->GetSample()->path.ToFileSystemPath(),
                  copy_.path() / "piano" / "samples" / expected[size_t(i)].sample);
    }
}

TEST_F(ExampleInstrumentTest, NotesAcrossTheKeyboardSound)
{
    for (int key : {21, 60, 108}) {
        SCOPED_TRACE(key);
        EXPECT_GT(NoteLevel(key, 44100 / 4), 0.01);
    }
}

} // namespace
