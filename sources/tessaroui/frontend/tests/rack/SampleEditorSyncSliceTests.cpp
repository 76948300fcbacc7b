// The wave editor's "Sync / Slice" tab in the edit view as the program builds
// it, on a rack a host plays through its own render entry: the tab shows the
// page, the grid cuts the zone into quarters, "Drag Midi to Host" writes the
// slices as a MIDI file read back note for note and maps each slice to a key
// that plays it; the length edits and the sync switches change the zone and
// its group; the transport over a slice picked in the wave view plays,
// locks and removes it.

#include "engine/core/BEngineTypes.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/MidiFile.h"
#include "formats/files/UserFolders.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/SETempoSync.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/SampleSliceTransport.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/widgets/SliceSensOverlay.h"
#include "formats/files/BUndoBufferStore.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "gp/FilePath.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace sample_editor_sync_slice_test {
namespace {

namespace VUX = OV::VUX;

constexpr int32_t kFileRate = 44100;
constexpr int32_t kSlice = 11025;
constexpr double kTones[] = {300.0, 500.0, 700.0, 900.0};

class SampleEditorSyncSliceTest : public rack_test::RackEditorTest {
protected:
    void SetUp() override
    {
        savedBaseKey_ = BAppSettings::Get().defMapBaseKey;
        savedFade_ = BAppSettings::Get().defMapFadeTime;
        RackEditorTest::SetUp();
    }
    void TearDown() override
    {
        RackEditorTest::TearDown();
        BAppSettings::Get().defMapBaseKey = savedBaseKey_;
        BAppSettings::Get().defMapFadeTime = savedFade_;
    }
    // One zone on keys 60 and up playing a second of four tones, a quarter
    // second each; its grid, once on, cuts quarter notes of the one bar.
    void WriteInstrument() override
    {
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        const sample_signals::Signal tones = sample_signals::ToneSequence(kTones, kSlice, kFileRate, 0.25);
        const std::filesystem::path wav = folder.path() / "tones.wav";
        sample_signals::WriteWav(wav, tones, kFileRate);
        BZone* zone = program->GetZone(program->AddZone(0));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = lowKey_;
        zone->highKey = 127;
        zone->rootKey = 60;
        zone->fixedUnitDenom = 4;
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr, nullptr,
                                 true),
                  0);
        program->GetGroup(0)->name = "tones";
        program->selectedZoneIndex = 0;
        program->name = "Tones";
        ASSERT_NO_FATAL_FAILURE(SaveInstrument(scratch, *program, "Tones.qzi"));
    }

    // The edit view, the wave editor, its "Sync / Slice" tab.
    void OpenSyncTab()
    {
        InstEditSubFormCtrl* waveHost = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenEditorTab(InstEdit::kWaveEditorSwitchId, &BProgram::editorOpenSample,
                                              &InstEdit::GetWaveEditorHost, waveHost));
        panel = dynamic_cast<SampleEditorModule*>(waveHost->getSubForm());
        ASSERT_NE(panel, nullptr);
        EXPECT_NE(panel->GetLoopPage(), nullptr) << "the loop tab first";
        ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kSyncSliceTabId));
        Tick();
        ASSERT_NE(panel->GetSyncPage(), nullptr);
        EXPECT_EQ(panel->GetLoopPage(), nullptr);
        EXPECT_EQ(Program().GetZone(0)->curEditorTab, SampleEditorModule::kSyncSliceTab);
    }
    SETempoSync& Page() { return *panel->GetSyncPage(); }
    int32_t SwitchState(VUX::Form& form, int32_t id)
    {
        const auto* button = dynamic_cast<const VUX::SwitchControl*>(form.findControl(id));
        return button != nullptr ? button->getState() : -1;
    }
    void TypeOnPage(int32_t id, double value)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(Page().findControl(id));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isEnabled());
        edit->setValue(VUX::AlphaNumericalValue::fromDouble(value), true, 0, nullptr, true);
        Tick();
    }
    std::string ShownOnPage(int32_t id)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(Page().findControl(id));
        return edit != nullptr ? edit->shownText() : "<none>";
    }
    std::filesystem::path MidiPath() const
    {
        std::filesystem::path folder;
        EXPECT_TRUE(GetLocalAppDataFolder().ToFileSystemPath(folder));
        return folder / "tones.mid";
    }

    // `key` struck and released `frames` later in buffers of `length`; the
    // left channel, rung out.
    std::vector<float> Strike(int32_t key, uint32_t length, size_t frames)
    {
        std::vector<float> left;
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(key), 100));
        bool released = false;
        while (left.size() < frames + 2000) {
            if (!released && left.size() + length > frames) {
                host->postMidiEvent(
                    OV::AB::MidiEvent::makeShort(int32_t(frames - left.size()), 0, 0x80, uint8_t(key), 0));
                released = true;
            }
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        for (int32_t b = 0; b < 20; ++b)
            EXPECT_TRUE(host->renderBuffer(441));
        return left;
    }
    // Key keys[k] sounds tone k alone.
    void ExpectKeysPlayTheirSlices(const std::vector<int32_t>& keys, uint32_t length)
    {
        const double rate = engine->GetSampleRate();
        for (size_t k = 0; k < keys.size(); ++k) {
            SCOPED_TRACE("key " + std::to_string(keys[k]) + ", buffers of " + std::to_string(length));
            const std::vector<float> heard = Strike(keys[k], length, size_t(rate * 0.2));
            for (size_t t = 0; t < std::size(kTones); ++t) {
                const double db = sample_signals::ToneLevelDb(heard, kTones[t], size_t(rate * 0.05),
                                                              size_t(rate * 0.1), rate);
                if (t == k)
                    EXPECT_GT(db, -30.0) << kTones[t] << " Hz";
                else
                    EXPECT_LT(db, -60.0) << kTones[t] << " Hz";
            }
        }
    }

    // The rack's top as it paints, against its golden picture.
    void ExpectRackGolden(const std::string& name)
    {
        Tick();
        OV::UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(kEditorRackWidth, 460, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kEditorRackWidth, 460}));
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 300);
    }
    // A press and release at a point of the form's content, through the rack.
    void ClickAt(VUX::Form& form, OV::GP::Point at)
    {
        form.formPointToWindow(at);
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        for (int32_t click : {OV::UIA::kButtonDown, OV::UIA::kButtonUp}) {
            OV::UIA::MouseButtonRecord record{at.x - origin.x, at.y - origin.y, 0, OV::UIA::kLeftButton, click};
            rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
        }
    }

    SampleEditorModule* panel = nullptr;
    int16_t lowKey_ = 60;
    int32_t savedBaseKey_ = 12;
    int32_t savedFade_ = 4000;
};

// Grid on, auto-find off, base key 48: the file holds one note a slice on
// keys 48 to 51 a quarter note apart, and those keys play the slices, heard
// at 17 and 441 frames and at 48 kHz; the source zone still plays the
// whole sample.
TEST_F(SampleEditorSyncSliceTest, DragMidiToHostWritesTheSlicesNotesAndMapsEachSliceToItsKey)
{
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    EXPECT_EQ(ShownOnPage(SETempoSync::kFadeEditId), "4.0") << "the setting of 4000 in milliseconds";
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    ASSERT_EQ(messages.size(), 1u) << "the grid is off";
    EXPECT_EQ(messages[0].rfind("You need to enable the Wave Editor's grid function", 0), 0u) << messages[0];
    EXPECT_FALSE(std::filesystem::exists(MidiPath()));
    EXPECT_EQ(Program().GetGroupCount(), 1);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kGridId));
    Tick();
    EXPECT_EQ(SwitchState(*panel, SampleEditorModule::kGridId), 1);
    EXPECT_EQ(SwitchState(*panel, SampleEditorModule::kGridFixedId), 1);
    ASSERT_EQ(Program().GetZone(0)->slices.GetCount(), 5) << "four quarters and the end";

    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kFindFreeKeysId));
    EXPECT_EQ(SwitchState(Page(), SETempoSync::kFindFreeKeysId), 0);
    ASSERT_TRUE(Page().findControl(SETempoSync::kBaseKeyEditId)->isEnabled());
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kBaseKeyEditId, 48));
    EXPECT_EQ(BAppSettings::Get().defMapBaseKey, 48);
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kFadeEditId, 2.0));
    EXPECT_EQ(BAppSettings::Get().defMapFadeTime, 2000);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    Tick();
    EXPECT_EQ(messages.size(), 1u);

    OV::MEDIA::MidiFile file;
    ASSERT_TRUE(file.readFile(OV::GP::FilePath(MidiPath().string()))) << file.error();
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0]->name, "tones");
    std::vector<std::string> notes;
    for (const OV::MEDIA::MidiMessageEvent& event : file.tracks[0]->events)
        notes.push_back(std::to_string(event.status()) + " " + std::to_string(event.data1()) + " at " +
                        std::to_string(event.time.units()));
    // One bar of 4/4 over the second: 240 beats a minute, a slice a beat.
    constexpr int64_t kBeat = OV::MEDIA::BeatTickTime::kTicksPerBeat;
    std::vector<std::string> expected;
    for (int32_t k = 0; k < 4; ++k) {
        expected.push_back("144 " + std::to_string(48 + k) + " at " + std::to_string(k * kBeat));
        expected.push_back("128 " + std::to_string(48 + k) + " at " + std::to_string((k + 1) * kBeat));
    }
    EXPECT_EQ(notes, expected);
    ASSERT_FALSE(file.tempoMeter.empty());
    EXPECT_NEAR(file.tempoMeter[0].tempo, 240.0, 0.01);

    ASSERT_EQ(Program().GetGroupCount(), 2);
    EXPECT_EQ(Program().GetGroup(1)->name, "slices mapped");
    EXPECT_EQ(Program().GetGroup(1)->zoneCount, 4);
    for (const uint32_t length : {17u, 441u})
        ASSERT_NO_FATAL_FAILURE(ExpectKeysPlayTheirSlices({48, 49, 50, 51}, length));
    engine->SetSampleRate(48000.0f);
    ASSERT_NO_FATAL_FAILURE(ExpectKeysPlayTheirSlices({48, 49, 50, 51}, 100));
    const std::vector<float> whole = Strike(60, 100, 48000);
    EXPECT_GT(sample_signals::ToneLevelDb(whole, kTones[3], 40000, 4000, 48000.0), -30.0) << "the source plays on";
}

// Auto-find on a keyboard the source zone fills: asked, Yes moves the zone
// up out of keys 0 to 3 and nothing is written yet; the next press maps the
// slices there.
class SampleEditorSyncSliceFullKeyboardTest : public SampleEditorSyncSliceTest {
protected:
    void SetUp() override
    {
        lowKey_ = 0;
        SampleEditorSyncSliceTest::SetUp();
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages.emplace_back(text);
            return int32_t{OV::GP::kButtonYes};
        });
    }
};

TEST_F(SampleEditorSyncSliceFullKeyboardTest, WithoutFreeKeysTheZonesAreMovedOnYesAndTheNextPressMapsTheSlices)
{
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kGridId));
    Tick();
    EXPECT_EQ(SwitchState(Page(), SETempoSync::kFindFreeKeysId), 1);
    EXPECT_FALSE(Page().findControl(SETempoSync::kBaseKeyEditId)->isEnabled());
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Insufficient key space!\n\nShould Tessaro automatically adjust", 0), 0u);
    EXPECT_EQ(Program().GetZone(0)->lowKey, 4);
    EXPECT_EQ(Program().GetGroupCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(MidiPath()));

    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    Tick();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(MidiPath()));
    ASSERT_EQ(Program().GetGroupCount(), 2);
    ASSERT_NO_FATAL_FAILURE(ExpectKeysPlayTheirSlices({0, 1, 2, 3}, 33));
}

// The length edits: the ticks and beats typed are the zone's length read
// back; bars typed start the beats and ticks afresh. The sync switches move
// the group into the beat machine and the duvu duzavud evu and back, the
// lit one in the bold face.
TEST_F(SampleEditorSyncSliceTest, TheLengthEditsAndSyncSwitchesChangeTheZoneAndItsGroup)
{
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    EXPECT_EQ(ShownOnPage(SETempoSync::kBarsEditId), "1.");
    EXPECT_EQ(ShownOnPage(SETempoSync::kBeatsEditId), "0.");
    EXPECT_EQ(ShownOnPage(SETempoSync::kTicksEditId), "000");
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kBeatsEditId, 3));
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kTicksEditId, 120));
    int32_t bars = 0, beats = 0, ticks = 0;
    engine->GetZoneLength(0, 0, bars, beats, ticks);
    EXPECT_EQ(std::vector<int32_t>({bars, beats, ticks}), std::vector<int32_t>({1, 3, 120}));
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kBarsEditId, 4));
    EXPECT_EQ(ShownOnPage(SETempoSync::kBarsEditId), "4.");
    EXPECT_EQ(ShownOnPage(SETempoSync::kBeatsEditId), "0.");
    EXPECT_EQ(ShownOnPage(SETempoSync::kTicksEditId), "000");

    const auto font = [&](int32_t id) {
        return dynamic_cast<const VUX::SwitchControl*>(Page().findControl(id))->getFontId();
    };
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kBeatMachineSwitchId));
    Tick();
    const BGroup& group = *Program().GetGroup(0);
    EXPECT_EQ(group.sourceMode.sourceMode, BParSrcMode::kBeatMachine);
    EXPECT_TRUE(group.sourceMode.speedLock);
    EXPECT_EQ(SwitchState(Page(), SETempoSync::kBeatMachineSwitchId), 1);
    EXPECT_EQ(font(SETempoSync::kBeatMachineSwitchId), SETempoSync::kOnFont);
    EXPECT_EQ(font(SETempoSync::kDuvuSwitchId), SETempoSync::kOffFont);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDuvuSwitchId));
    Tick();
    EXPECT_EQ(Program().GetGroup(0)->sourceMode.sourceMode, BParSrcMode::kDuvuDuzavudEvu);
    EXPECT_EQ(SwitchState(Page(), SETempoSync::kBeatMachineSwitchId), 0);
    EXPECT_EQ(SwitchState(Page(), SETempoSync::kDuvuSwitchId), 1);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDuvuSwitchId));
    Tick();
    EXPECT_EQ(Program().GetGroup(0)->sourceMode.sourceMode, BParSrcMode::kSampler);
    EXPECT_FALSE(Program().GetGroup(0)->sourceMode.speedLock);
    EXPECT_EQ(Program().GetGroupCount(), 1) << "alone in its group, the zone stays";

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kSampleLoopTabId));
    Tick();
    EXPECT_NE(panel->GetLoopPage(), nullptr);
    EXPECT_EQ(Program().GetZone(0)->curEditorTab, SampleEditorModule::kSampleLoopTab);
}

// The automatic grid shows the sensitivity overlay at the zone's 0.4: its
// lines 28 of the 70 pixels in from the edges (the wave view under its time scale). The upper line dragged down
// turns red over a shade and cuts the grid again as it goes; the release
// is one undo step with the zone's new sensitivity; the lower line dragged
// to the bottom gives 0 and no more slices than 1 gave; the grid off hides it.
TEST_F(SampleEditorSyncSliceTest, TheSensitivityOverlaysLinesSetTheAutomaticGridsSensitivity)
{
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    auto* overlay = dynamic_cast<SliceSensOverlay*>(panel->findControl(SETempoSync::kSliceSensOverlayId));
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible()) << "no grid";
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kGridAutoId));
    Tick();
    ASSERT_EQ(Program().GetZone(0)->gridMode, BZone::kGridAuto);
    ASSERT_TRUE(overlay->isVisible() && overlay->isEnabled());
    EXPECT_EQ(overlay->value, 0.4f);
    EXPECT_EQ(overlay->maxMargin, 70);
    EXPECT_EQ(overlay->margin, 28);

    const OV::GP::Rect r = overlay->getRect();
    OV::GP::Point origin{0, 0};
    rack->formPointToWindow(origin);
    const auto inRack = [&](int32_t y) {
        OV::GP::Point at{r.left + 300, r.top + y};
        panel->formPointToWindow(at);
        return OV::GP::Point{at.x - origin.x, at.y - origin.y};
    };
    const auto move = [&](int32_t y) {
        const OV::GP::Point at = inRack(y);
        OV::UIA::MouseMoveRecord record{at.x, at.y, 0};
        rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &record, 0);
    };
    const auto button = [&](int32_t y, int32_t click) {
        const OV::GP::Point at = inRack(y);
        OV::UIA::MouseButtonRecord record{at.x, at.y, 0, OV::UIA::kLeftButton, click};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
    };

    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    move(30);
    EXPECT_EQ(overlay->state, SliceSensOverlay::kOverLine);
    button(30, OV::UIA::kButtonDown);
    EXPECT_EQ(overlay->state, SliceSensOverlay::kDragging);
    move(52);
    move(70);
    EXPECT_EQ(overlay->margin, 70);
    EXPECT_EQ(overlay->value, 1.0f);
    EXPECT_EQ(Program().GetZone(0)->slicerSens, 1.0f) << "cut again while dragged";
    move(52);
    EXPECT_EQ(overlay->margin, 52);
    ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("sample-editor-sensitivity-dragging"));
    button(52, OV::UIA::kButtonUp);
    const float dragged = 52.0f / 70.0f;
    EXPECT_EQ(overlay->value, dragged);
    EXPECT_EQ(Program().GetZone(0)->slicerSens, dragged);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "one step for the drag";
    EXPECT_EQ(overlay->state, SliceSensOverlay::kIdle);
    EXPECT_EQ(overlay->lineColour, SliceSensOverlay::kLineColour);
    ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("sample-editor-sensitivity-dragged"));

    // Up to 1 and down to 0 with the lower line.
    const int32_t lower = r.height() - 52 - 1;
    move(lower);
    ASSERT_EQ(overlay->activeLine, SliceSensOverlay::kLowerLine);
    button(lower, OV::UIA::kButtonDown);
    move(r.height() / 2);
    const int32_t most = Program().GetZone(0)->slices.GetCount();
    move(r.height() + 10);
    button(r.height() + 10, OV::UIA::kButtonUp);
    EXPECT_EQ(overlay->value, 0.0f);
    EXPECT_EQ(Program().GetZone(0)->slicerSens, 0.0f);
    EXPECT_LE(Program().GetZone(0)->slices.GetCount(), most);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    Tick();
    EXPECT_EQ(Program().GetZone(0)->slicerSens, dragged) << "undone one drag";
    EXPECT_EQ(overlay->value, dragged);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kGridId));
    Tick();
    EXPECT_FALSE(overlay->isVisible() || overlay->isEnabled()) << "the grid is off";
}

// The grid's third quarter picked in the wave view: the transport over it
// plays that slice once (its tone alone, silence after its 11025 frames),
// locks and unlocks it and removes it, and gives up its controls as the
// slice narrows.
TEST_F(SampleEditorSyncSliceTest, TheTransportOverThePickedSlicePlaysLocksAndRemovesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kGridId));
    Tick();
    ASSERT_EQ(Program().GetZone(0)->slices.GetCount(), 5);
    WaveFormForm* view = panel->GetWaveView();
    ASSERT_NE(view, nullptr);
    const VUX::Control* transportHost = view->findControl(WaveFormForm::kSliceTransportId);
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(transportHost->isVisible()) << "no slice picked";
    SampleSliceTransport* transport = view->GetSliceTransport();
    ASSERT_NE(transport, nullptr);

    const int32_t z = Program().GetZone(0)->zoomScaleX;
    ASSERT_NO_FATAL_FAILURE(ClickAt(*view, {(2 * kSlice + 3 * kSlice) / 2 / z, WaveFormForm::kTimeScaleHeight + 40}));
    Tick();
    EXPECT_EQ(view->GetSelectedSlice(), 2);
    ASSERT_TRUE(transportHost->isVisible());
    EXPECT_EQ(transportHost->getRect().left, 2 * kSlice / z);
    EXPECT_EQ(transportHost->getRect().right, 3 * kSlice / z);
    EXPECT_EQ(transport->GetSliceIndex(), 2);
    ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("sample-editor-slice-transport"));

    SetPreviewVolume(*engine, 0.5f);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*transport, SampleSliceTransport::kPlayId));
    std::vector<float> heard;
    bool shownPlaying = false;
    while (heard.size() < size_t(3 * kSlice)) {
        ASSERT_TRUE(transportHost->isVisible());
        EXPECT_TRUE(host->renderBuffer(509));
        const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
        heard.insert(heard.end(), channel, channel + 509);
        Tick();
        const auto* play = dynamic_cast<const VUX::SwitchControl*>(transport->findControl(SampleSliceTransport::kPlayId));
        shownPlaying = shownPlaying || (play != nullptr && play->getState() == 1);
    }
    EXPECT_TRUE(shownPlaying);
    const double rate = engine->GetSampleRate();
    for (size_t t = 0; t < std::size(kTones); ++t) {
        const double db = sample_signals::ToneLevelDb(heard, kTones[t], 1000, 8000, rate);
        if (t == 2)
            EXPECT_GT(db, -30.0) << kTones[t] << " Hz";
        else
            EXPECT_LT(db, -60.0) << kTones[t] << " Hz";
    }
    float after = 0.0f;
    for (size_t i = size_t(kSlice) + 2000; i < heard.size(); ++i) after = std::max(after, std::fabs(heard[i]));
    EXPECT_LT(after, 1e-4f) << "the slice plays once";

    const auto locked = [&] { return (Program().GetZone(0)->slices[2].flags & BEngineTypes::kSliceMuted) != 0; };
    const bool before = locked();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*transport, SampleSliceTransport::kLockId));
    EXPECT_NE(locked(), before);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*transport, SampleSliceTransport::kLockId));
    EXPECT_EQ(locked(), before);

    // The slice narrows: the lock goes below 30 pixels, play at 12.
    struct Case {
        int32_t width;
        bool play, remove, lock;
    };
    for (const Case& c : {Case{40, true, true, true}, Case{20, true, true, false}, Case{12, false, true, false},
                          Case{0, false, false, false}}) {
        transport->setSize({c.width, SampleSliceTransport::kHeight});
        EXPECT_EQ(transport->findControl(SampleSliceTransport::kPlayId)->isVisible(), c.play) << c.width;
        EXPECT_EQ(transport->findControl(SampleSliceTransport::kRemoveId)->isVisible(), c.remove) << c.width;
        EXPECT_EQ(transport->findControl(SampleSliceTransport::kLockId)->isVisible(), c.lock) << c.width;
    }
    EXPECT_EQ(transport->findControl(SampleSliceTransport::kRemoveId)->getRect().left, 0) << "alone, at the left";
    view->PlaceSliceTransport();

    ASSERT_NO_FATAL_FAILURE(ClickControl(*transport, SampleSliceTransport::kRemoveId));
    Tick();
    EXPECT_EQ(Program().GetZone(0)->slices.GetCount(), 4);
    EXPECT_EQ(Program().GetZone(0)->slices[2].position, 3 * kSlice);
    EXPECT_EQ(view->GetSelectedSlice(), -1);
    EXPECT_FALSE(transportHost->isVisible());
}

} // namespace
} // namespace sample_editor_sync_slice_test
