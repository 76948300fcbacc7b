// Files dropped onto the rack as its window routes a drag, heard through the
// host's render entry: a drop just inside a slot header's lower edge replaces
// that slot's instrument, and the dropped instrument is the one that sounds.

#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/browser/BrowserContainerForm.h"
#include "tessaroui/browser/BrowserTypes.h"
#include "tessaroui/browser/BrowserViewFiles.h"
#include "tessaroui/browser/InstrumentNavigator.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "uia/Picture.h"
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
    std::vector<float> PlayNote(uint32_t length) { return PlayKey(60, length, 1); }
    // The key on the first `channels` MIDI channels at once.
    std::vector<float> PlayKey(int32_t key, uint32_t length, int32_t channels)
    {
        for (int32_t channel = 0; channel < channels; ++channel)
            host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, uint8_t(0x90 | channel), uint8_t(key), 100));
        std::vector<float> left;
        while (left.size() < 2000 + kMeasured) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        for (int32_t channel = 0; channel < channels; ++channel)
            host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, uint8_t(0x80 | channel), uint8_t(key), 0));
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

// The navigator below the files tab's list, as the user sees it.
void ExpectNavigatorPicture(InstrumentNavigator& navigator, const char* golden)
{
    // The tab's panes follow stored separator places: a fixed size keeps the picture the same.
    const OV::UIA::Size size{323, 80};
    navigator.setSize(size);
    navigator.Relayout();
    UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(size.width, size.height, true));
    canvas.clear(0xFF000000);
    navigator.paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, size.width, size.height}));
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(TESSARORACK_TEST_DATA), golden,
                                                "tessarorack_tests", 8, 100);
}

TEST_F(RackDropHeardTest, ThreeSamplesDroppedOnTheNavigatorMakeOneInstrumentInTheFirstFreeSlotThatPlaysEach)
{
    BAppSettings::Get().browserViewFiles_InfoVisible = true;
    auto* container = dynamic_cast<BrowserContainerForm*>(manager->GetBrowserContainer());
    ASSERT_NE(container, nullptr);
    container->SelectView(BrowserContainerForm::kFiles);
    auto* files = dynamic_cast<BrowserViewFiles*>(container->GetViewControl(BrowserContainerForm::kFiles)->GetView());
    ASSERT_NE(files, nullptr);
    files->WaitForRoot();
    files->setVisible(true);
    files->setSize({323, 536});
    InstrumentNavigator* navigator = files->GetNavigator();
    ASSERT_NE(navigator, nullptr);
    navigator->RefreshFromEngine();

    // Three tones, one a sample, as rows of the file list carry them.
    const double tones[] = {400.0, 550.0, 700.0};
    std::vector<BrowserListDropItem> dragged;
    for (const double hz : tones) {
        const std::filesystem::path wav = folder.path() / ("tone" + std::to_string(int(hz)) + ".wav");
        sample_signals::WriteWav(wav, sample_signals::Sine(88200, kEditorRate, hz, 0.5), int32_t(kEditorRate));
        dragged.push_back({BPath::FromFileSystemPath(wav), BrowserKind::kWav});
    }
    UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
    const auto drag = [&] {
        UIA::InternalClipBoardFormat internal;
        internal.dragObject = UIA::addLiveDragObject(std::make_shared<BrowserListDropData>(dragged));
        UIA::Event event;
        event.offeredEffects = UIA::Event::kDropCopy;
        event.data = UIA::DETAIL::DirectDataObject::create(internal);
        return event;
    };
    UIA::Event over = drag();
    EXPECT_TRUE(navigator->onEvent(UIA::DragEvent::kOver, &over, 0));
    EXPECT_EQ(over.acceptedEffect, UIA::Event::kDropCopy);
    ASSERT_NO_FATAL_FAILURE(ExpectNavigatorPicture(*navigator, "navigator-during-drag"));
    UIA::Event drop = drag();
    EXPECT_TRUE(navigator->onEvent(UIA::DragEvent::kDrop, &drop, 0));
    manager->OnTimer(nullptr);
    navigator->RefreshFromEngine();
    ASSERT_NO_FATAL_FAILURE(ExpectNavigatorPicture(*navigator, "navigator-after-drop"));

    EXPECT_EQ(NameIn(1), "tone400") << "the page's first free slot, after the old instrument's";
    const BProgram* made = engine->GetProgram(BBank::kProgramsPerSlot);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetZoneCount(), 3);
    EXPECT_EQ(NameIn(2), "") << "one instrument of all three";

    // The old instrument muted, each key of the new one plays its own sample
    // (on whichever channel the new slot listens to).
    engine->SetSlotMute(0, true);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(tones[i]);
        const std::vector<float> played = PlayKey(36 + i, 441, 16);
        EXPECT_GT(sample_signals::ToneLevelDb(played, tones[i], 0, played.size(), kEditorRate), -20.0);
        EXPECT_NEAR(sample_signals::PeakFrequency(played, 0, played.size(), kEditorRate), tones[i], 1.0);
    }
}

} // namespace
} // namespace rack_drop_heard_test
