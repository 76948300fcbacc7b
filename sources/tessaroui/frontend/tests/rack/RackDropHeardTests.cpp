// Files dropped onto the rack as its window routes a drag, heard through the
// host's render entry: a drop just inside a slot header's lower edge replaces
// that slot's instrument, and the dropped instrument is the one that sounds.

#include "engine/processing/tests/SampleSignals.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace rack_drop_heard_test {
namespace {

namespace UIA = OV::UIA;

constexpr double kOldHz = 300.0;
constexpr double kDroppedHz = 500.0;
// A power of two, for the spectrum's peak.
constexpr size_t kMeasured = 8192;

class RackDropHeardTest : public rack_test::RackEditorTest {
protected:
    void WriteInstrument() override { SaveTone("Old", kOldHz); }
    void TearDown() override
    {
        RackEditorTest::TearDown();
        UIA::installDragDropDelegate(nullptr);
    }

    // An instrument NAME.qzi over one zone of every key, root key 60, playing
    // two seconds of a sine of `hz`.
    BPath SaveTone(const std::string& name, double hz)
    {
        const std::filesystem::path wav = folder.path() / (name + ".wav");
        sample_signals::WriteWav(wav, sample_signals::Sine(88200, kEditorRate, hz, 0.5), int32_t(kEditorRate));
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        EXPECT_NE(program, nullptr);
        if (program == nullptr) return {};
        EXPECT_EQ(program->AddGroup(), 0);
        BZone* zone = program->GetZone(program->AddZone(0));
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        EXPECT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr, nullptr,
                                 true),
                  0);
        program->name = name;
        SaveInstrument(scratch, *program, name + ".qzi");
        return instrumentFile;
    }
    // A drag of the files from another program over the multi's point, in
    // the rack's coordinates as its window hands it on.
    UIA::Event FileDragInRack(const std::vector<BPath>& files, OV::GP::Point inMulti)
    {
        UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
        UIA::FileListClipBoardFormat list;
        for (const BPath& file : files) list.files.emplace_back(file.ToFileSystemPath().string());
        multi->formPointToWindow(inMulti);
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        UIA::Event drag;
        drag.x = inMulti.x - origin.x;
        drag.y = inMulti.y - origin.y;
        drag.offeredEffects = UIA::Event::kDropCopy | UIA::Event::kDropMove;
        drag.data = UIA::DETAIL::DirectDataObject::create(list);
        return drag;
    }
    std::string NameIn(int32_t slot) const
    {
        const BProgram* program = engine->GetProgram(slot * BBank::kProgramsPerSlot);
        return program != nullptr ? program->name : std::string();
    }
    // Left channel of key 60 in buffers of `length`, the attack dropped.
    std::vector<float> PlayNote(uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> left;
        while (left.size() < 2000 + kMeasured) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(host->renderBuffer(length));
        return {left.begin() + 2000, left.begin() + 2000 + kMeasured};
    }
    // The dropped tone at its pitch, nothing of the old one (which would
    // stand as loud; the window's edges leak a little of the dropped one).
    static void ExpectDroppedToneOnly(const std::vector<float>& played, double rate)
    {
        const double dropped = sample_signals::ToneLevelDb(played, kDroppedHz, 0, played.size(), rate);
        EXPECT_GT(dropped, -20.0);
        EXPECT_LT(sample_signals::ToneLevelDb(played, kOldHz, 0, played.size(), rate), dropped - 30.0);
        EXPECT_NEAR(sample_signals::PeakFrequency(played, 0, played.size(), rate), kDroppedHz, 1.0);
    }
};

TEST_F(RackDropHeardTest, AnInstrumentDroppedJustAboveASlotsLowerEdgeIsTheOneThatSounds)
{
    multi->UpdateInstLists();
    multi->Layout();
    const OV::VUX::Control* header = multi->GetList(0)->GetHeader(0);
    ASSERT_NE(header, nullptr);
    const OV::GP::Rect page = multi->findControl(Multi::kPageHostIds[0])->getRect();
    const BPath dropped = SaveTone("Dropped", kDroppedHz);
    const OV::GP::Point nearEdge{page.left + 200, page.top + header->getRect().bottom - 3};
    EXPECT_TRUE(rack_test::DragAndDrop(*rack, FileDragInRack({dropped}, nearEdge)));
    EXPECT_EQ(NameIn(0), "Dropped");
    EXPECT_EQ(NameIn(1), "") << "nothing went into the slot below";

    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        ExpectDroppedToneOnly(PlayNote(length), kEditorRate);
    }
    // A note on and off within one buffer sounds and ends.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, 60, 100));
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(60, 0, 0x80, 60, 0));
    ASSERT_TRUE(host->renderBuffer(100));
    const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
    EXPECT_GT(sample_signals::PeakDb(std::vector<float>(channel, channel + 100), 0, 100), -40.0);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(441));
    host->setDeviceSampleRate(48000);
    SCOPED_TRACE("at 48 kHz");
    ExpectDroppedToneOnly(PlayNote(33), 48000.0);
}

} // namespace
} // namespace rack_drop_heard_test
