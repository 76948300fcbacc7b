// The mapping editor in the edit view as the program builds it from its
// resources, on a rack a host plays through its own render entry: eight
// zones of real WAV files, the editor opened by its tab-bar switch, a zone's
// edge dragged through the toolkit's event path (engine model and what is
// heard), undone, the value edits' mixed state and writes, and the zoom.

#include "engine/core/BEngineNotificationQueue.h"
#include "engine/core/BEngineZoneOperations.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParScript.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/codec/tests/CompressedCodecTestSupport.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/BlockClipBoardFormat.h"
#include "formats/patch/GroupClipboard.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/SlotFileIO.h"
#include "formats/patch/UndoState.h"
#include "formats/patch/ZoneSliceMapping.h"
#include "gp/FileType.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/MorphMapDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/frontend/tests/rack/SineWavBytes.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/frontend/MainFrameTypes.h"
#include "tessaroui/editor/MapEditorModule.h"
#include "tessaroui/panels/ZoneCommands.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/RackTypes.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/editor/ZoneMapForm.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ControlParameterTable.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/SampleEditorDropData.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "tessaroui/widgets/ZoneList.h"
#include "tessaroui/widgets/ZoneMap.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "testing/TempFolder.h"
#include "uia/ClipBoardFormat.h"
#include "uia/SystemClipboard.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "uia/KeyCodes.h"
#include "uia/NestedLoop.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/menus/StandardMenuControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace map_editor_panel_test {
namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

constexpr int32_t kRackWidth = 664;
constexpr int32_t kRackHeight = 900;
constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr int32_t kZones = 8;
// Zone i covers the keys 48 + 3i to 50 + 3i, its root key its lowest.
constexpr int32_t kFirstKey = 48;

class MapEditorPanelTest : public rack_test::RackEditorTest {
protected:
    // One group of eight zones side by side, each with a sample file of its own.
    void WriteInstrument() override
    {
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        for (int32_t i = 0; i < kZones; ++i) {
            const std::filesystem::path wav = folder.path() / ("tone" + std::to_string(i + 1) + ".wav");
            std::ofstream(wav, std::ios::binary) << rack_test::SineWavBytes(6000.0 + 500.0 * i, kToneHz);
            BZone* zone = program->GetZone(program->AddZone(0));
            ASSERT_NE(zone, nullptr);
            zone->lowKey = int16_t(kFirstKey + 3 * i);
            zone->highKey = int16_t(kFirstKey + 3 * i + 2);
            zone->lowVelocity = 1;
            zone->highVelocity = 127;
            zone->rootKey = zone->lowKey;
            ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr,
                                     nullptr, true),
                      0);
        }
        program->name = "Eight";
        ASSERT_NO_FATAL_FAILURE(SaveInstrument(scratch, *program, "Eight.qzi"));
    }

    BZone& Zone(int32_t i) { return *Program().GetZone(i); }
    // The left channel of a note held for 0.25 s past its first 2000
    // frames, at host buffers of `length`; released and rung out after.
    std::vector<float> HeldNote(uint8_t key, uint8_t velocity, uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, key, velocity));
        std::vector<float> left;
        while (left.size() < 2000 + 8820) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, key, 0));
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(host->renderBuffer(441));
        return std::vector<float>(left.begin() + 2000, left.begin() + 2000 + 8820);
    }

    // The edit view, then the mapping editor by its switch in the tab bar.
    void OpenMappingEditor()
    {
        InstEditSubFormCtrl* host = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenEditorTab(InstEdit::kMappingEditorSwitchId, &BProgram::editorOpenMap,
                                              &InstEdit::GetMappingEditorHost, host));
        panel = dynamic_cast<MapEditorModule*>(host->getSubForm());
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->GetZoneMapForm(), nullptr);
        map = panel->GetZoneMapForm()->GetZoneMap();
        ASSERT_NE(map, nullptr);
    }

    // A point of the zone map (its own coordinates) in the window.
    UIA::Point OnMap(int32_t x, int32_t y)
    {
        const OV::GP::Rect r = map->getRect();
        OV::GP::Point at{r.left + x, r.top + y};
        panel->GetZoneMapForm()->formPointToWindow(at);
        return {at.x, at.y};
    }
    int32_t KeyX(int32_t key) { return key * panel->GetZoneMapForm()->KeyWidth(); }

    // Left channel of a note in buffers of `length`, the attack dropped.
    std::vector<float> PlayNote(int32_t key, uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(key), 100));
        std::vector<float> left;
        while (left.size() < 2000 + 8820) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, uint8_t(key), 0));
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(host->renderBuffer(length));
        return {left.begin() + 2000, left.begin() + 2000 + 8820};
    }
    static double RmsDb(const std::vector<float>& signal)
    {
        double sum = 0.0;
        for (float s : signal) sum += double(s) * double(s);
        return 10.0 * std::log10(sum / double(signal.size()) + 1e-30);
    }
    static double MeasuredHz(const std::vector<float>& signal, double rate = kRate)
    {
        double first = -1.0, last = -1.0;
        int32_t crossings = 0;
        for (size_t i = 1; i < signal.size(); ++i) {
            if (signal[i - 1] < 0.0f && signal[i] >= 0.0f) {
                const double at = double(i - 1) + double(-signal[i - 1]) / double(signal[i] - signal[i - 1]);
                if (first < 0.0) first = at;
                last = at;
                ++crossings;
            }
        }
        return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
    }

    void ExpectEditView(const std::string& name, int32_t height)
    {
        Tick();
        UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(kRackWidth, height, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, height}));
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 300);
    }
    // The Edit menu opened by a press on its button; `at` is where the press went.
    EasyPopupMenuControl* PressEditMenu(OV::GP::Point& at)
    {
        return PressButtonMenu(*panel, MapEditorModule::kEditMenuId, at);
    }
    // The Edit menu opened by a press on its button, the entry taken, the
    // button released; with `golden` the open menu's page is compared first.
    void ChooseFromEditMenu(const std::string& label, int32_t command, const char* golden = nullptr)
    {
        OV::GP::Point at;
        EasyPopupMenuControl* menu = PressEditMenu(at);
        ASSERT_NE(menu, nullptr) << "the Edit menu opens";
        if (golden != nullptr) {
            ASSERT_NE(menu->levelPage(0), nullptr);
            ASSERT_NO_FATAL_FAILURE(ExpectMenuPageGolden(*menu->levelPage(0), golden));
        }
        TakeMenuEntry(*menu, at, {}, label, command);
    }
    // An entry of the Edit menu's "Auto map functions" sub-menu, the
    // sub-menu's page compared with `golden` when given.
    // An entry of one of the Edit menu's sub-menus, taken as a user does.
    void ChooseFromEditSubMenu(const std::string& subMenu, const std::string& label, int32_t command,
                               const char* golden = nullptr)
    {
        OV::GP::Point at;
        EasyPopupMenuControl* menu = PressEditMenu(at);
        ASSERT_NE(menu, nullptr) << "the Edit menu opens";
        const int32_t row = MenuRow(*menu, subMenu);
        ASSERT_GE(row, 0) << "no \"" << subMenu << "\" in the Edit menu";
        if (golden != nullptr) {
            // The row lit, its sub-menu opens a few ticks later.
            menu->pageHighlighted(*menu->levelPage(0), row);
            for (int32_t t = 0; t < 30 && menu->levelCount() < 2; ++t) Tick();
            ASSERT_EQ(menu->levelCount(), 2) << "the sub-menu opens";
            ASSERT_NO_FATAL_FAILURE(ExpectMenuPageGolden(*menu->levelPage(1), golden));
        }
        TakeMenuEntry(*menu, at, {row}, label, command);
    }
    void ChooseFromAutoMapMenu(const std::string& label, int32_t command, const char* golden = nullptr)
    {
        ChooseFromEditSubMenu("Auto map functions", label, command, golden);
    }
    // A typed value as the edit reports it: final.
    void Type(int32_t id, const VUX::AlphaNumericalValue& value)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(panel->findControl(id));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isEnabled());
        edit->setValue(value, true, 0, nullptr, true);
    }
    std::string Shown(int32_t id)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(panel->findControl(id));
        return edit != nullptr ? edit->shownText() : "<none>";
    }

    // A plain click on the zone map at a key, half way up.
    void ClickKey(int32_t key)
    {
        const int32_t y = map->getRect().height() / 2;
        Mouse(OnMap(KeyX(key) + 2, y), UIA::kButtonDown);
        Mouse(OnMap(KeyX(key) + 2, y), UIA::kButtonUp);
    }
    // The two outer zones selected, and the free key below them silent.
    void SelectTheOuterZones()
    {
        ClickKey(49);
        ShiftClickKey(70);
        ASSERT_EQ(Zone(0).selected + Zone(7).selected, 2);
        EXPECT_LT(RmsDb(PlayNote(30, 441)), -120.0);
    }
    void ShiftClickKey(int32_t key)
    {
        const UIA::Point p = InRack(OnMap(KeyX(key) + 2, map->getRect().height() / 2));
        UIA::MouseButtonRecord press{p.x, p.y, ZoneMap::kShiftBit, UIA::kLeftButton, UIA::kButtonDown};
        rack->onEvent(UIA::WindowEvent::kMouseButton, &press, 0);
        UIA::MouseButtonRecord release{p.x, p.y, ZoneMap::kShiftBit, UIA::kLeftButton, UIA::kButtonUp};
        rack->onEvent(UIA::WindowEvent::kMouseButton, &release, 0);
    }
    // Notes from the host's MIDI input: (frame, status, key, velocity) in one buffer.
    struct Midi {
        uint32_t frame;
        uint8_t status, key, velocity;
    };
    void PlayInOneBuffer(std::initializer_list<Midi> events, uint32_t length)
    {
        for (const Midi& m : events)
            host->postMidiEvent(OV::AB::MidiEvent::makeShort(m.frame, 0, m.status, m.key, m.velocity));
        ASSERT_TRUE(host->renderBuffer(length));
        Tick();
    }
    int32_t SwitchState(int32_t id)
    {
        const auto* button = dynamic_cast<const VUX::SwitchControl*>(panel->findControl(id));
        return button != nullptr ? button->getState() : -1;
    }
    std::string SampleName(int32_t zone) { return Zone(zone).GetSample()->path.GetFileName().ToString(); }

    MapEditorModule* panel = nullptr;
    ZoneMap* map = nullptr;
};

TEST_F(MapEditorPanelTest, DraggingAZonesEdgeNarrowsItsKeysSilencesTheKeyLeftOutAndUndoRestoresIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    engine->ResetUndoHistory(0);
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("map-editor-shown", 460));
    // Zone 3 holds the keys 57 to 59.
    EXPECT_GT(RmsDb(PlayNote(59, 441)), -40.0);
    const int32_t y = map->getRect().height() / 2;
    Mouse(OnMap(KeyX(58) + 2, y), UIA::kButtonDown);
    Mouse(OnMap(KeyX(58) + 2, y), UIA::kButtonUp);
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    EXPECT_EQ(Shown(MapEditorModule::kLowKeyEditId), "A2");
    EXPECT_EQ(Shown(MapEditorModule::kHighKeyEditId), "B2");

    // The high edge, two keys to the left.
    const int32_t edge = KeyX(60) - 2;
    const int32_t undoBefore = BUndoBufferStore::Instance().GetStepCount(0);
    Mouse(OnMap(edge, y), UIA::kButtonDown);
    for (int32_t dx : {-2, -4, -6, -8}) MoveTo(OnMap(edge + dx, y));
    EXPECT_EQ(Zone(3).highKey, 57) << "the zone follows while the edge is dragged";
    Mouse(OnMap(edge - 8, y), UIA::kButtonUp);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), undoBefore + 1) << "one step, at the drag's end";
    EXPECT_EQ(Zone(3).lowKey, 57);
    EXPECT_EQ(Zone(3).highKey, 57);
    EXPECT_EQ(Zone(3).rootKey, 57) << "an edge drag leaves the root key";
    EXPECT_EQ(Zone(4).lowKey, 60) << "the neighbour stays";
    EXPECT_EQ(Shown(MapEditorModule::kHighKeyEditId), "A2");
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("map-editor-edge-dragged", 460));

    EXPECT_LT(RmsDb(PlayNote(59, 17)), -90.0) << "key 59 has no zone now";
    EXPECT_LT(RmsDb(PlayNote(58, 100)), -90.0);
    EXPECT_GT(RmsDb(PlayNote(57, 33)), -40.0);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Zone(3).highKey, 59);
    EXPECT_GT(RmsDb(PlayNote(59, 441)), -40.0);
}

// A zone dragged by its body moves four values at every step of the mouse;
// each drag is one step, closed at its release, so two drags of one zone
// are undone one at a time.
TEST_F(MapEditorPanelTest, EachDragOfAZoneIsOneUndoStepThatUndoBringsBackAsItWasHeard)
{
    const bool savedMoveRoot = BAppSettings::Get().autoMoveRootKey;
    // The root key stays, so the moved zone is heard at another pitch.
    BAppSettings::Get().autoMoveRootKey = false;
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    // Zone 7, the highest, holds the keys 69 to 71 with its root at 69.
    ClickKey(70);
    ASSERT_EQ(Program().selectedZoneIndex, 7);
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    const int32_t y = map->getRect().height() / 2;
    const auto drag = [&](int32_t fromKey, int32_t keys) {
        const int32_t x = KeyX(fromKey) + 2;
        Mouse(OnMap(x, y), UIA::kButtonDown);
        for (int32_t k = 1; k <= keys; ++k) MoveTo(OnMap(x + KeyX(k), y + k));
        Mouse(OnMap(x + KeyX(keys), y + keys), UIA::kButtonUp);
    };
    drag(70, 3);
    EXPECT_EQ(Zone(7).lowKey, 72);
    EXPECT_EQ(Zone(7).highKey, 74);
    EXPECT_EQ(Zone(7).rootKey, 69);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "three moves of two ends, one step";
    drag(73, 2);
    EXPECT_EQ(Zone(7).lowKey, 74);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2) << "the second drag is a step of its own";
    const double fourth = kToneHz * std::pow(2.0, 3.0 / 12.0);
    const double tritone = kToneHz * std::pow(2.0, 6.0 / 12.0);
    EXPECT_NEAR(MeasuredHz(PlayNote(75, 17)), tritone, 1.5);
    EXPECT_LT(RmsDb(PlayNote(72, 33)), -90.0);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Zone(7).lowKey, 72) << "back to where the first drag left it";
    EXPECT_NEAR(MeasuredHz(PlayNote(72, 100)), fourth, 1.5);
    EXPECT_LT(RmsDb(PlayNote(75, 441)), -90.0);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Zone(7).lowKey, 69);
    EXPECT_EQ(Zone(7).highKey, 71);
    EXPECT_NEAR(MeasuredHz(PlayNote(69, 1)), kToneHz, 1.0);
    EXPECT_LT(RmsDb(PlayNote(72, 17)), -90.0);
    // A note on and off in one buffer sounds from its frame on the key given back.
    PlayInOneBuffer({{3, 0x90, 69, 100}, {400, 0x80, 69, 0}}, 441);
    const float* heard = engine->getOutputBuses().at(0)->getChannel(0);
    float before = 0.0f, during = 0.0f;
    for (int32_t i = 0; i < 400; ++i) (i < 3 ? before : during) = std::max(i < 3 ? before : during, std::fabs(heard[i]));
    EXPECT_EQ(before, 0.0f);
    EXPECT_GT(during, 0.01f);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(441));

    host->setDeviceSampleRate(48000);
    ASSERT_TRUE(engine->UndoRedo(0, 1));
    NotifyInstrument();
    EXPECT_EQ(Zone(7).lowKey, 72) << "redo";
    EXPECT_NEAR(MeasuredHz(PlayNote(72, 33), 48000.0), fourth, 1.5) << "at 48 kHz";
    BAppSettings::Get().autoMoveRootKey = savedMoveRoot;
}

// An undo gives back the zones as they were but leaves the user on the zone
// worked on: the next key edit goes to it, not to the first zone.
TEST_F(MapEditorPanelTest, AnUndoLeavesTheSelectedZonesAndTheCurrentOneAsTheyWere)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ClickKey(64);
    ShiftClickKey(70);
    ASSERT_EQ(Program().selectedZoneIndex, 7);
    ASSERT_EQ(Zone(5).selected, 1);
    engine->ResetUndoHistory(0);
    const int32_t y = map->getRect().height() / 2;
    const int32_t x = KeyX(70) + 2;
    Mouse(OnMap(x, y), UIA::kButtonDown);
    for (int32_t k = 1; k <= 3; ++k) MoveTo(OnMap(x + KeyX(k), y));
    Mouse(OnMap(x + KeyX(3), y), UIA::kButtonUp);
    ASSERT_EQ(Zone(7).lowKey, 72);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Zone(7).lowKey, 69);
    EXPECT_EQ(Program().selectedZoneIndex, 7);
    for (int32_t z = 0; z < kZones; ++z) EXPECT_EQ(Zone(z).selected, z == 5 || z == 7 ? 1 : 0) << z;
    auto* sample = dynamic_cast<VUX::LabelControl*>(panel->findControl(MapEditorModule::kSampleLabelId));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->getText(), "tone8.wav");

    // Ctrl+Right moves the two selected zones a key up, heard there.
    UIA::KeyRecord record{UIA::kKeyRight | UIA::kKeyCtrl, -1, 1};
    ASSERT_TRUE(rack->onEvent(UIA::WindowEvent::kKeyDown, &record, 0));
    EXPECT_EQ(Zone(7).lowKey, 70);
    EXPECT_EQ(Zone(5).lowKey, 64);
    EXPECT_EQ(Zone(0).lowKey, kFirstKey) << "the first zone stays";
    EXPECT_GT(RmsDb(PlayNote(72, 17)), -60.0);
    EXPECT_LT(RmsDb(PlayNote(69, 33)), -90.0);
    EXPECT_GT(RmsDb(PlayNote(kFirstKey, 441)), -60.0);

    // Undoing a removal changes the zones themselves: the selection is then the
    // one a load makes, on a zone that exists.
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    ASSERT_TRUE(map->isFocused());
    UIA::KeyRecord remove{UIA::kKeyDelete, -1, 1};
    rack->onEvent(UIA::WindowEvent::kKeyDown, &remove, 0);
    ASSERT_EQ(Program().GetZoneCount(), kZones - 2);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    ASSERT_EQ(Program().GetZoneCount(), kZones);
    EXPECT_NE(Program().GetZone(Program().selectedZoneIndex), nullptr);
}

// Drags through the rack's event path that the keyboard's ends and velocity
// 1 stop, each checked in the zones and heard: a zone at keys 0 to 10 dragged
// left stays; three selected zones dragged right stop, spaced as they were,
// when the highest reaches key 127 (pictured while dragged and after); a
// zone dragged down stops at velocity 1; a low edge dragged past the high
// key is kept on it by the engine's clamp.
TEST_F(MapEditorPanelTest, DragsStopAtTheKeyboardsEndsAndAtVelocityOneAsHeard)
{
    const bool savedMoveRoot = BAppSettings::Get().autoMoveRootKey;
    BAppSettings::Get().autoMoveRootKey = true;
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    const auto place = [&](int32_t z, int16_t low, int16_t high, int16_t lowVelocity, int16_t highVelocity) {
        BEngineZoneOperations& zones = engine->ZoneOperations();
        const auto set = [&](BEngineTypes::eZonePar which, int32_t value) {
            zones.SetZoneRangeValue(0, z, which, value, true, &BEngineZoneOperations::NormalizeZoneRange);
        };
        set(BEngineTypes::kZoneLowKey, 0);
        set(BEngineTypes::kZoneHighKey, 127);
        set(BEngineTypes::kZoneLowKey, low);
        set(BEngineTypes::kZoneHighKey, high);
        set(BEngineTypes::kZoneLowVelocity, 1);
        set(BEngineTypes::kZoneHighVelocity, 127);
        set(BEngineTypes::kZoneLowVelocity, lowVelocity);
        set(BEngineTypes::kZoneHighVelocity, highVelocity);
        set(BEngineTypes::kZoneRootKey, low);
    };
    const int32_t y = map->getRect().height() / 2;
    const auto drag = [&](int32_t x, int32_t atY, int32_t dx, int32_t dy, const char* during) {
        Mouse(OnMap(x, atY), UIA::kButtonDown);
        for (int32_t step = 1; step <= 4; ++step) {
            MoveTo(OnMap(x + dx * step / 4, atY + dy * step / 4));
            // A quarter of the way, short of any end.
            if (step == 1 && during != nullptr) ExpectEditView(during, 460);
        }
        Mouse(OnMap(x + dx, atY + dy), UIA::kButtonUp);
    };
    // Velocity 1 is soft, but no zone is silence.
    const auto sounds = [&](int32_t key, uint8_t velocity) {
        return RmsDb(HeldNote(uint8_t(key), velocity, 33)) > -110.0;
    };

    // The left end.
    place(0, 0, 10, 1, 127);
    ClickKey(5);
    ASSERT_EQ(Program().selectedZoneIndex, 0);
    drag(KeyX(5) + 2, y, -KeyX(10), 0, nullptr);
    EXPECT_EQ(Zone(0).lowKey, 0);
    EXPECT_EQ(Zone(0).highKey, 10);
    EXPECT_TRUE(sounds(0, 100));
    EXPECT_FALSE(sounds(11, 100));

    // The right end: three zones keep their spacing.
    place(5, 100, 110, 1, 127);
    place(6, 112, 115, 1, 127);
    place(7, 117, 120, 1, 127);
    ClickKey(105);
    ShiftClickKey(113);
    ShiftClickKey(118);
    ASSERT_EQ(Zone(5).selected + Zone(6).selected + Zone(7).selected, 3);
    ASSERT_EQ(Zone(0).selected, 0);
    ASSERT_NO_FATAL_FAILURE(drag(KeyX(105) + 2, y, KeyX(20), 0, "map-editor-drag-right-end-during"));
    const int16_t placed[3][2] = {{107, 117}, {119, 122}, {124, 127}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Zone(5 + i).lowKey, placed[i][0]) << i;
        EXPECT_EQ(Zone(5 + i).highKey, placed[i][1]) << i;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("map-editor-drag-right-end-after", 460));
    EXPECT_TRUE(sounds(127, 100));
    EXPECT_FALSE(sounds(106, 100));

    // Down to velocity 1, and no further.
    place(0, 0, 10, 40, 80);
    ClickKey(5);
    const OV::GP::Rect zone = map->GetZoneRect(0);
    drag(KeyX(5) + 2, (zone.top + zone.bottom) / 2, 0, map->getRect().height(), nullptr);
    EXPECT_EQ(Zone(0).lowVelocity, 1);
    EXPECT_EQ(Zone(0).highVelocity, 41);
    EXPECT_EQ(Zone(0).lowKey, 0) << "straight down";
    EXPECT_TRUE(sounds(5, 1));
    EXPECT_FALSE(sounds(5, 60));

    // The low edge past the high key.
    ClickKey(58);
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    drag(KeyX(57) + 1, y, KeyX(5), 0, nullptr);
    EXPECT_EQ(Zone(3).lowKey, 59);
    EXPECT_EQ(Zone(3).highKey, 59);
    EXPECT_TRUE(sounds(59, 100));
    EXPECT_FALSE(sounds(58, 100));
    BAppSettings::Get().autoMoveRootKey = savedMoveRoot;
}

// A drag the zone map stops seeing (the map taken out of its form) ends
// there: the next drag is an undo step of its own.
TEST_F(MapEditorPanelTest, ADragCutOffByTheMapsRemovalIsAStepOfItsOwn)
{
    const bool savedMoveRoot = BAppSettings::Get().autoMoveRootKey;
    BAppSettings::Get().autoMoveRootKey = false;
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ClickKey(70);
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    const int32_t y = map->getRect().height() / 2;
    const int32_t x = KeyX(70) + 2;
    Mouse(OnMap(x, y), UIA::kButtonDown);
    for (int32_t k = 1; k <= 2; ++k) MoveTo(OnMap(x + KeyX(k), y));
    ASSERT_EQ(Zone(7).lowKey, 71);
    ZoneMapForm* form = panel->GetZoneMapForm();
    VUX::Control* removed = form->removeControl(ZoneMapForm::kZoneMapId);
    ASSERT_EQ(removed, map);
    form->addControl(removed);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);

    const int32_t from = KeyX(72) + 2;
    Mouse(OnMap(from, y), UIA::kButtonDown);
    for (int32_t k = 1; k <= 3; ++k) MoveTo(OnMap(from + KeyX(k), y));
    Mouse(OnMap(from + KeyX(3), y), UIA::kButtonUp);
    ASSERT_EQ(Zone(7).lowKey, 74);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2) << "not merged into the cut-off drag";
    EXPECT_NEAR(MeasuredHz(PlayNote(76, 33)), kToneHz * std::pow(2.0, 7.0 / 12.0), 1.5);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Zone(7).lowKey, 71) << "where the cut-off drag left it";
    EXPECT_NEAR(MeasuredHz(PlayNote(73, 100)), kToneHz * std::pow(2.0, 4.0 / 12.0), 1.5);
    BAppSettings::Get().autoMoveRootKey = savedMoveRoot;
}

TEST_F(MapEditorPanelTest, TheValueEditsShowMixedValuesAndWriteEachSelectedZone)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    const int32_t y = map->getRect().height() / 2;
    ASSERT_EQ(Zone(0).selected, 1) << "a loaded instrument's first zone";
    Mouse(OnMap(KeyX(10), 4), UIA::kButtonDown);
    Mouse(OnMap(KeyX(10), 4), UIA::kButtonUp);
    EXPECT_FALSE(panel->findControl(MapEditorModule::kLowKeyEditId)->isVisible()) << "nothing selected";
    auto* sample = dynamic_cast<VUX::LabelControl*>(panel->findControl(MapEditorModule::kSampleLabelId));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->getText(), "(none selected)");

    // Zone 1 clicked, zone 2 added with Shift.
    Mouse(OnMap(KeyX(52) + 2, y), UIA::kButtonDown);
    Mouse(OnMap(KeyX(52) + 2, y), UIA::kButtonUp);
    {
        const UIA::Point p = InRack(OnMap(KeyX(55) + 2, y));
        UIA::MouseButtonRecord press{p.x, p.y, ZoneMap::kShiftBit, UIA::kLeftButton, UIA::kButtonDown};
        rack->onEvent(UIA::WindowEvent::kMouseButton, &press, 0);
        UIA::MouseButtonRecord release{p.x, p.y, ZoneMap::kShiftBit, UIA::kLeftButton, UIA::kButtonUp};
        rack->onEvent(UIA::WindowEvent::kMouseButton, &release, 0);
    }
    ASSERT_EQ(Zone(1).selected, 1);
    ASSERT_EQ(Zone(2).selected, 1);
    EXPECT_EQ(Shown(MapEditorModule::kLowKeyEditId), "???");
    EXPECT_TRUE(panel->IsEditMixed(MapEditorModule::kHighKeyEditId));
    EXPECT_FALSE(panel->IsEditMixed(MapEditorModule::kLowVelocityEditId)) << "both start at velocity 1";
    EXPECT_EQ(Shown(MapEditorModule::kLowVelocityEditId), "1");
    EXPECT_EQ(sample->getText(), "tone3.wav") << "the current zone's file";

    // A low key of 53 is kept below each zone's own high key (53 and 56).
    ASSERT_NO_FATAL_FAILURE(Type(MapEditorModule::kLowKeyEditId, VUX::AlphaNumericalValue::fromNote(54)));
    EXPECT_EQ(Zone(1).lowKey, 53);
    EXPECT_EQ(Zone(2).lowKey, 54);

    Mouse(OnMap(KeyX(55) + 2, y), UIA::kButtonDown);
    Mouse(OnMap(KeyX(55) + 2, y), UIA::kButtonUp);
    ASSERT_EQ(Zone(1).selected, 1) << "a plain click on a selected zone keeps the selection";
    // Zone 2 alone, after a click on an empty spot: -6 dB halves its gain,
    // 12 semitones double its ratio.
    Mouse(OnMap(KeyX(10), 4), UIA::kButtonDown);
    Mouse(OnMap(KeyX(10), 4), UIA::kButtonUp);
    Mouse(OnMap(KeyX(55) + 2, y), UIA::kButtonDown);
    Mouse(OnMap(KeyX(55) + 2, y), UIA::kButtonUp);
    ASSERT_EQ(Zone(1).selected, 0);
    ASSERT_EQ(Zone(2).selected, 1);
    const double before = RmsDb(PlayNote(55, 441));
    ASSERT_NO_FATAL_FAILURE(Type(MapEditorModule::kVolumeEditId, VUX::AlphaNumericalValue::fromFloat(-6.0f)));
    EXPECT_NEAR(Zone(2).zoneVolume, 0.5f, 1e-4f);
    EXPECT_NEAR(RmsDb(PlayNote(55, 17)) - before, -6.02, 0.1);
    ASSERT_NO_FATAL_FAILURE(Type(MapEditorModule::kTuneEditId, VUX::AlphaNumericalValue::fromFloat(12.0f)));
    EXPECT_NEAR(Zone(2).zoneTune, 2.0f, 1e-4f);
    // Key 55 lies one key above the zone's root key 54.
    EXPECT_NEAR(MeasuredHz(PlayNote(55, 100)), 2.0 * kToneHz * std::exp2(1.0 / 12.0), 2.0);
    EXPECT_EQ(Shown(MapEditorModule::kTuneEditId), "12.00");
    EXPECT_EQ(Shown(MapEditorModule::kVolumeEditId), "-6.00");

    // A script's zone among the selected ones: shown, not editable, and
    // never written.
    Zone(2).userZone = 1;
    panel->UpdateZoneEdits();
    EXPECT_TRUE(panel->findControl(MapEditorModule::kLowKeyEditId)->isVisible());
    EXPECT_FALSE(panel->findControl(MapEditorModule::kLowKeyEditId)->isEnabled());
    auto* tune = dynamic_cast<VUX::ValueEditControl*>(panel->findControl(MapEditorModule::kTuneEditId));
    ASSERT_NE(tune, nullptr);
    tune->setValue(VUX::AlphaNumericalValue::fromFloat(0.0f), false, 0, nullptr, true);
    panel->ApplyValueEdit(MapEditorModule::kTuneEditId, true);
    EXPECT_NEAR(Zone(2).zoneTune, 2.0f, 1e-4f);
    Zone(2).userZone = 0;
}

// One typed value on two selected zones of different ranges and fades, as
// a table: each zone takes it within its own range, the fades never reach
// beyond the range left, and the edits show "???" while the zones differ.
TEST_F(MapEditorPanelTest, ATypedValueOnTwoZonesIsKeptWithinEachZonesRangeAndFades)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ClickKey(52);
    ShiftClickKey(55);
    ASSERT_EQ(Zone(1).selected + Zone(2).selected, 2);
    struct Expected {
        int32_t lowKey, highKey;
        float volume, tune;
    };
    struct Case {
        const char* what;
        int32_t edit;
        VUX::AlphaNumericalValue typed;
        Expected first, second;
        bool mixedAfter;
    };
    const Case cases[] = {
        {"low key 70: min(70, each high key)", MapEditorModule::kLowKeyEditId, VUX::AlphaNumericalValue::fromNote(70),
         {70, 80, 1.0f, 1.0f}, {70, 90, 1.0f, 1.0f}, false},
        {"high key 45: max(45, each low key)", MapEditorModule::kHighKeyEditId, VUX::AlphaNumericalValue::fromNote(45),
         {40, 45, 1.0f, 1.0f}, {50, 50, 1.0f, 1.0f}, true},
        {"-6 dB halves the gain", MapEditorModule::kVolumeEditId, VUX::AlphaNumericalValue::fromFloat(-6.0f),
         {40, 80, 0.5f, 1.0f}, {50, 90, 0.5f, 1.0f}, false},
        {"+12 semitones double the ratio", MapEditorModule::kTuneEditId, VUX::AlphaNumericalValue::fromFloat(12.0f),
         {40, 80, 1.0f, 2.0f}, {50, 90, 1.0f, 2.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [z, low, high] : {std::tuple{1, 40, 80}, std::tuple{2, 50, 90}}) {
            Zone(z).lowKey = int16_t(low);
            Zone(z).highKey = int16_t(high);
            Zone(z).fadeLowKey = Zone(z).fadeHighKey = 20;
            Zone(z).zoneVolume = Zone(z).zoneTune = 1.0f;
        }
        Program().RebuildKeyZoneTable();
        panel->UpdateZoneEdits();
        EXPECT_EQ(Shown(MapEditorModule::kLowKeyEditId), "???");
        EXPECT_EQ(Shown(MapEditorModule::kHighKeyEditId), "???");
        ASSERT_NO_FATAL_FAILURE(Type(c.edit, c.typed));
        for (const auto& [z, expected] : {std::pair{1, c.first}, std::pair{2, c.second}}) {
            SCOPED_TRACE(testing::Message() << "zone " << z);
            const BZone& zone = Zone(z);
            EXPECT_EQ(zone.lowKey, expected.lowKey);
            EXPECT_EQ(zone.highKey, expected.highKey);
            EXPECT_NEAR(zone.zoneVolume, expected.volume, 1e-4f);
            EXPECT_NEAR(zone.zoneTune, expected.tune, 1e-4f);
            EXPECT_LE(zone.fadeLowKey + zone.fadeHighKey, zone.highKey - zone.lowKey + 1);
            EXPECT_GE(zone.fadeLowKey, 0);
            EXPECT_GE(zone.fadeHighKey, 0);
        }
        EXPECT_EQ(panel->IsEditMixed(c.edit), c.mixedAfter);
    }
}

TEST_F(MapEditorPanelTest, AnEmptySpotClearsTheSelectionAndTheFourthZoomInIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    const int32_t y = map->getRect().height() / 2;
    Mouse(OnMap(KeyX(49) + 2, y), UIA::kButtonDown);
    Mouse(OnMap(KeyX(49) + 2, y), UIA::kButtonUp);
    ASSERT_EQ(Program().selectedZoneIndex, 0);
    // A band from an empty spot over zones 1 and 2.
    Mouse(OnMap(KeyX(10), 4), UIA::kButtonDown);
    EXPECT_EQ(Program().selectedZoneIndex, -1);
    EXPECT_EQ(Zone(0).selected, 0);
    MoveTo(OnMap(KeyX(52) + 1, y));
    MoveTo(OnMap(KeyX(55) + 1, y + 2));
    Mouse(OnMap(KeyX(55) + 1, y + 2), UIA::kButtonUp);
    std::vector<int32_t> selected;
    for (int32_t i = 0; i < kZones; ++i)
        if (Zone(i).selected != 0) selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<int32_t>{0, 1, 2})) << "the band starts left of zone 0";
    EXPECT_EQ(Program().selectedZoneIndex, 2) << "the zone under the pointer";

    ZoneMapForm& form = *panel->GetZoneMapForm();
    const int32_t widths[] = {4, 6, 10, 16};
    for (int32_t level = 1; level <= 3; ++level) {
        EXPECT_TRUE(form.ZoomHorizontally(true));
        EXPECT_EQ(form.KeyWidth(), widths[level]);
        EXPECT_EQ(map->getRect().width(), 128 * widths[level]);
    }
    EXPECT_FALSE(form.ZoomHorizontally(true));
    EXPECT_EQ(form.GetHorizontalZoom(), 3);
    for (int32_t level = 0; level < 3; ++level) EXPECT_TRUE(form.ZoomVertically(true));
    EXPECT_FALSE(form.ZoomVertically(true));
    EXPECT_EQ(map->getRect().height(), 1524);
}

// A value typed for several selected zones, and their move by Ctrl with an
// arrow, are one undo step each: one undo takes back the whole move, the
// next the whole edit, heard at the level before it.
TEST_F(MapEditorPanelTest, AnEditOfSeveralSelectedZonesIsOneUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ClickKey(52);
    ShiftClickKey(55);
    ShiftClickKey(58);
    for (const int32_t z : {1, 2, 3}) ASSERT_EQ(Zone(z).selected, 1) << z;
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    const double before = RmsDb(PlayNote(55, 441));
    ASSERT_NO_FATAL_FAILURE(Type(MapEditorModule::kVolumeEditId, VUX::AlphaNumericalValue::fromFloat(-6.0f)));
    for (const int32_t z : {1, 2, 3}) EXPECT_NEAR(Zone(z).zoneVolume, 0.5f, 1e-4f) << z;
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "three zones, one step";
    EXPECT_NEAR(RmsDb(PlayNote(55, 17)) - before, -6.02, 0.1);

    UIA::KeyRecord record{UIA::kKeyRight | UIA::kKeyCtrl, -1, 1};
    ASSERT_TRUE(rack->onEvent(UIA::WindowEvent::kKeyDown, &record, 0));
    for (const int32_t z : {1, 2, 3}) EXPECT_EQ(Zone(z).lowKey, kFirstKey + 3 * z + 1) << z;
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2) << "three zones' two ends, one step";

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    for (const int32_t z : {1, 2, 3}) {
        EXPECT_EQ(Zone(z).lowKey, kFirstKey + 3 * z) << z;
        EXPECT_EQ(Zone(z).highKey, kFirstKey + 3 * z + 2) << z;
        EXPECT_NEAR(Zone(z).zoneVolume, 0.5f, 1e-4f) << z;
    }
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    for (const int32_t z : {1, 2, 3}) EXPECT_FLOAT_EQ(Zone(z).zoneVolume, 1.0f) << z;
    EXPECT_NEAR(RmsDb(PlayNote(55, 33)), before, 0.1);
}

TEST_F(MapEditorPanelTest, TheEditorsKeysMoveSelectZoomAndDeleteWhileTheMapHasTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    const auto key = [&](uint32_t code) {
        UIA::KeyRecord record{code, -1, 1};
        return rack->onEvent(UIA::WindowEvent::kKeyDown, &record, 0);
    };
    EXPECT_FALSE(map->isFocused());
    key(UIA::kKeyDelete);
    EXPECT_EQ(Program().GetZoneCount(), kZones) << "not the editor's key before the map has the keyboard";
    const int32_t y = map->getRect().height() / 2;
    Mouse(OnMap(KeyX(58) + 2, y), UIA::kButtonDown);
    Mouse(OnMap(KeyX(58) + 2, y), UIA::kButtonUp);
    ASSERT_TRUE(map->isFocused());
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);

    // Zone 3 holds 57..59 with its root key at 57; the root key comes along.
    struct Step {
        uint32_t key;
        int32_t lowKey, highKey, rootKey, lowVelocity, highVelocity;
    };
    for (const Step& s : {Step{UIA::kKeyRight, 58, 60, 58, 1, 127}, Step{UIA::kKeyRight | UIA::kKeyShift, 70, 72, 70, 1, 127},
                          Step{UIA::kKeyLeft, 69, 71, 69, 1, 127}, Step{UIA::kKeyUp, 69, 71, 69, 1, 127},
                          Step{UIA::kKeyDown | UIA::kKeyCtrl | UIA::kKeyShift, 69, 71, 69, 1, 126},
                          Step{UIA::kKeyUp, 69, 71, 69, 2, 127},
                          Step{UIA::kKeyRight | UIA::kKeyCtrl | UIA::kKeyShift, 69, 72, 69, 2, 127}}) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << s.key);
        EXPECT_TRUE(key(s.key));
        EXPECT_EQ(Zone(3).lowKey, s.lowKey);
        EXPECT_EQ(Zone(3).highKey, s.highKey);
        EXPECT_EQ(Zone(3).rootKey, s.rootKey);
        EXPECT_EQ(Zone(3).lowVelocity, s.lowVelocity);
        EXPECT_EQ(Zone(3).highVelocity, s.highVelocity);
    }
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 6) << "a key that changed nothing is no step";
    EXPECT_NEAR(MeasuredHz(PlayNote(69, 17)), kToneHz, 1.0) << "its root key went with it";
    EXPECT_LT(RmsDb(PlayNote(57, 441)), -120.0) << "the key it left is free";
    // An octave that would leave the keyboard moves nothing.
    for (int32_t i = 0; i < 5; ++i) key(UIA::kKeyRight | UIA::kKeyShift);
    EXPECT_EQ(Zone(3).lowKey, 117);
    EXPECT_EQ(Zone(3).highKey, 120);

    // Alt steps to the neighbouring zone, Shift adds it.
    ClickKey(61);
    ASSERT_EQ(Program().selectedZoneIndex, 4);
    key(UIA::kKeyRight | UIA::kKeyAlt | UIA::kKeyShift);
    EXPECT_EQ(Zone(4).selected, 1) << "Shift adds the neighbour";
    EXPECT_EQ(Zone(5).selected, 1);
    key(UIA::kKeyRight);
    EXPECT_EQ(Zone(4).lowKey, 61);
    EXPECT_EQ(Zone(4).highKey, 63);
    EXPECT_EQ(Zone(5).lowKey, 64);
    EXPECT_EQ(Zone(5).highKey, 66);
    EXPECT_EQ(Shown(MapEditorModule::kLowKeyEditId), "???");

    EXPECT_TRUE(key('+'));
    EXPECT_EQ(panel->GetZoneMapForm()->GetHorizontalZoom(), 1);
    EXPECT_TRUE(key('-'));
    EXPECT_EQ(panel->GetZoneMapForm()->GetHorizontalZoom(), 0);

    key(UIA::kKeyDelete);
    EXPECT_EQ(Program().GetZoneCount(), kZones - 2) << "both selected zones";
    key('a' | UIA::kKeyCtrl);
    int32_t selected = 0;
    for (int32_t i = 0; i < Program().GetZoneCount(); ++i) selected += Zone(i).selected;
    EXPECT_EQ(selected, kZones - 2);
}

TEST_F(MapEditorPanelTest, TheKeyShapesAndRootKeyMarks)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ZoneMapForm& form = *panel->GetZoneMapForm();
    const int32_t top = form.GetMapHeight();
    struct Case {
        int32_t zoom, key;
        OV::GP::Rect upper, lower;
    };
    // Key width 6 is the table itself; 4 scales by 2/3 (left truncated,
    // right rounded), 16 by 8/3.
    for (const Case& c : {Case{1, 60, {361, 2, 366, 25}, {361, 25, 370, 41}}, Case{1, 61, {366, 2, 373, 25}, {}},
                          Case{0, 0, {0, 2, 4, 25}, {0, 25, 7, 41}}, Case{0, 71, {284, 2, 288, 25}, {282, 25, 288, 41}},
                          Case{3, 13, {208, 2, 227, 25}, {}}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " key " << c.key);
        while (form.GetHorizontalZoom() < c.zoom) form.ZoomHorizontally(true);
        while (form.GetHorizontalZoom() > c.zoom) form.ZoomHorizontally(false);
        OV::GP::Rect upper, lower;
        form.GetKeyRects(c.key, upper, lower);
        const auto shifted = [&](OV::GP::Rect r) {
            return r.isEmpty() ? r : OV::GP::Rect{r.left, r.top + top, r.right, r.bottom + top};
        };
        EXPECT_EQ(upper, shifted(c.upper));
        EXPECT_EQ(lower, shifted(c.lower));
    }

    // A press on the strip plays its key, softer towards the key's top.
    while (form.GetHorizontalZoom() > 0) form.ZoomHorizontally(false);
    OV::GP::Rect upper, lower;
    form.GetKeyRects(57, upper, lower);
    const auto onStrip = [&](int32_t x, int32_t y) {
        OV::GP::Point at{x, y};
        form.formPointToWindow(at);
        return UIA::Point{at.x, at.y};
    };
    Mouse(onStrip((lower.left + lower.right) / 2, lower.bottom - 2), UIA::kButtonDown);
    EXPECT_EQ(form.GetHeldKey(), 57);
    std::vector<float> held;
    for (int32_t i = 0; i < 60; ++i) {
        ASSERT_TRUE(host->renderBuffer(441));
        const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
        held.insert(held.end(), channel, channel + 441);
    }
    Mouse(onStrip((lower.left + lower.right) / 2, lower.bottom - 2), UIA::kButtonUp);
    EXPECT_EQ(form.GetHeldKey(), -1);
    EXPECT_GT(RmsDb(held), -40.0);

    // A white root key gets both marks, a black one only the upper.
    for (const auto& [root, marks] : {std::pair{57, 2}, std::pair{58, 1}}) {
        Zone(3).rootKey = int16_t(root);
        Program().selectedZoneIndex = 3;
        form.ShowCurrentRootKey();
        int32_t shown = 0;
        for (int32_t id : {ZoneMapForm::kUpperMarkerId, ZoneMapForm::kLowerMarkerId})
            shown += form.findControl(id)->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, marks) << root;
    }
}

// The current zone's root key dragged along the strip two keys up: it is
// retuned as heard (a key below its new root plays a semitone flat), the
// other selected zones follow on release (one at 127 stays there), all one
// undo step; with the zones locked a press on the root key only plays it.
TEST_F(MapEditorPanelTest, ARootKeyDraggedAlongTheStripRetunesTheSelectedZones)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ZoneMapForm& form = *panel->GetZoneMapForm();
    while (form.GetHorizontalZoom() > 0) form.ZoomHorizontally(false);
    Zone(5).rootKey = 127;
    ClickKey(64);
    ShiftClickKey(61);
    ShiftClickKey(58);
    const int32_t current = Program().selectedZoneIndex;
    ASSERT_EQ(current, 3);
    const int32_t root = Zone(current).rootKey;
    const auto onStrip = [&](int32_t key, int32_t dx) {
        OV::GP::Rect upper, lower;
        form.GetKeyRects(key, upper, lower);
        OV::GP::Point at{(upper.left + upper.right) / 2 + dx, upper.top + 4};
        form.formPointToWindow(at);
        return UIA::Point{at.x, at.y};
    };
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);

    Program().mapEditLocked = 1;
    Mouse(onStrip(root, 0), UIA::kButtonDown);
    EXPECT_FALSE(form.IsDraggingRootKey()) << "locked zones only play";
    EXPECT_EQ(form.GetHeldKey(), root);
    Mouse(onStrip(root, 0), UIA::kButtonUp);
    Program().mapEditLocked = 0;

    Mouse(onStrip(root, 0), UIA::kButtonDown);
    ASSERT_TRUE(form.IsDraggingRootKey());
    MoveTo(onStrip(root, form.KeyWidth()));
    MoveTo(onStrip(root, 2 * form.KeyWidth()));
    EXPECT_EQ(Zone(current).rootKey, root + 2) << "follows the pointer";
    EXPECT_EQ(Zone(4).rootKey, 60) << "the others wait for the release";
    Mouse(onStrip(root, 2 * form.KeyWidth()), UIA::kButtonUp);
    EXPECT_FALSE(form.IsDraggingRootKey());
    EXPECT_EQ(form.GetHeldKey(), -1);
    EXPECT_EQ(Zone(3).rootKey, 59);
    EXPECT_EQ(Zone(4).rootKey, 62);
    EXPECT_EQ(Zone(5).rootKey, 127) << "never beyond the keyboard";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "the drag is one step";

    for (uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        const double cents = 1200.0 * std::log2(MeasuredHz(PlayNote(58, length)) / kToneHz);
        EXPECT_NEAR(cents, -100.0, 2.0) << "key 58 under zone 3's new root 59, buffers of " << length;
        RecordProperty("retunedCentsAt" + std::to_string(length), std::to_string(cents));
    }

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Zone(3).rootKey, 57);
    EXPECT_EQ(Zone(4).rootKey, 60);
    EXPECT_NEAR(MeasuredHz(PlayNote(58, 441)), kToneHz * std::pow(2.0, 1.0 / 12.0), 1.0);
}

// The rubber-band zoom, Alt and a drag over the map: a band 3 pixels wide
// and 100 high zooms the keys in fully (and the velocities a step) with its
// middle in view; three bands half the view wide zoom in a level each, and
// three Alt-clicks step back through them in reverse order, each to where
// the view was; one more click zooms out fully.
TEST_F(MapEditorPanelTest, TheRubberBandZoomsToTheBandAndClicksStepBack)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ZoneMapForm& form = *panel->GetZoneMapForm();
    // From a point of the map, in its own coordinates.
    const auto band = [&](int32_t x, int32_t y, int32_t width, int32_t height) {
        const auto send = [&](int32_t event, int32_t px, int32_t py, int32_t click) {
            const UIA::Point p = InRack(OnMap(px, py));
            if (event == UIA::WindowEvent::kMouseMove) {
                UIA::MouseMoveRecord move{p.x, p.y, UIA::kKeyAlt};
                rack->onEvent(event, &move, 0);
            } else {
                UIA::MouseButtonRecord press{p.x, p.y, UIA::kKeyAlt, UIA::kLeftButton, click};
                rack->onEvent(event, &press, 0);
            }
        };
        send(UIA::WindowEvent::kMouseButton, x, y, UIA::kButtonDown);
        send(UIA::WindowEvent::kMouseMove, x + width, y + height, 0);
        send(UIA::WindowEvent::kMouseButton, x + width, y + height, UIA::kButtonUp);
    };
    const int32_t viewWidth = form.getSize().width - ZoneMapForm::kBarThickness;
    const int32_t visibleMap = form.getSize().height - ZoneMapForm::kBarThickness - ZoneMapForm::kStripHeight;
    ASSERT_GT(visibleMap, 100);

    band(KeyX(60), 10, 3, 100);
    EXPECT_EQ(form.GetHorizontalZoom(), 3) << "the view over 3 pixels is far more than three steps";
    EXPECT_EQ(form.GetVerticalZoom(), int32_t(std::lround(visibleMap / 100.0)) - 1);
    EXPECT_NEAR(-form.getScrollOffset().x + viewWidth / 2, 60 * form.KeyWidth(), form.KeyWidth() + 1)
        << "key 60 in the middle";
    const auto fraction = [&] {
        return double(-form.getScrollOffset().x) / double(128 * form.KeyWidth() - viewWidth);
    };
    const double kept = fraction();
    ASSERT_TRUE(form.ZoomHorizontally(false));
    EXPECT_NEAR(fraction(), kept, 0.01) << "a zoom step keeps the view's place on the keys";
    ASSERT_TRUE(form.ZoomHorizontally(true));
    band(-form.getScrollOffset().x + 10, -form.getScrollOffset().y + 10, 0, 0);
    EXPECT_EQ(form.GetHorizontalZoom(), 0);
    EXPECT_EQ(form.GetVerticalZoom(), 0);
    EXPECT_EQ(form.GetZoomHistoryDepth(), 0u);

    std::vector<OV::GP::Point> offsets;
    for (int32_t level = 1; level <= 3; ++level) {
        offsets.push_back(form.getScrollOffset());
        band(-form.getScrollOffset().x + 40, 20, viewWidth / 2, 0);
        EXPECT_EQ(form.GetHorizontalZoom(), level);
        EXPECT_EQ(form.GetVerticalZoom(), 0) << "a band of no height leaves the velocities";
    }
    for (int32_t level = 2; level >= 0; --level) {
        band(-form.getScrollOffset().x + 40, 20, 0, 0);
        EXPECT_EQ(form.GetHorizontalZoom(), level);
        EXPECT_NEAR(form.getScrollOffset().x, offsets[size_t(level)].x, 2) << "back where it was at level " << level;
    }
    EXPECT_EQ(form.GetZoomHistoryDepth(), 0u);
    EXPECT_EQ(Zone(3).selected + Zone(4).selected, 0) << "a band zooms, it selects nothing";
}

// A map shown in no room at all: bands, clicks, strip presses far off and
// the editor's keys change nothing they should not and draw nowhere.
TEST_F(MapEditorPanelTest, AMapOfNoSizeTakesBandsStripPressesAndKeysSafely)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ZoneMapForm& form = *panel->GetZoneMapForm();
    form.setViewSize({0, 0});
    form.ZoomToRubberBand();
    Program().selectedZoneIndex = 3;
    for (const OV::GP::Point p : {OV::GP::Point{0, 0}, OV::GP::Point{-5, 100000}, OV::GP::Point{100000, -5}})
        EXPECT_LT(form.OnKeyboardPress(p), 128);
    form.OnKeyboardDrag({100000, 0});
    form.OnKeyboardDrag({-100000, 0});
    form.OnKeyboardRelease();
    for (int32_t i = 0; i < 5; ++i) form.ZoomHorizontally(true);
    EXPECT_EQ(form.GetHorizontalZoom(), 3);
    form.ZoomToRubberBand();
    EXPECT_EQ(form.GetHorizontalZoom(), 0) << "a click with no zoom kept zooms out";
    for (int32_t z = 0; z < Program().GetZoneCount(); ++z) {
        EXPECT_GE(Zone(z).rootKey, 0);
        EXPECT_LE(Zone(z).rootKey, 127);
    }
    UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(kRackWidth, 600, true));
    rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, 600}));
}

// The Edit menu's "Exchange sample   " on the current zone: the file the
// user picks plays through the zone's mapping; a file that does not load is
// named in the message and the zone keeps its sample; the zone's own file
// and a cancel change nothing.
TEST_F(MapEditorPanelTest, ExchangeSampleFromTheEditMenuPlaysThePickedFileThroughTheZonesMapping)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    const int32_t y = map->getRect().height() / 2;
    Mouse(OnMap(KeyX(58) + 2, y), UIA::kButtonDown);
    Mouse(OnMap(KeyX(58) + 2, y), UIA::kButtonUp);
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    const double before = RmsDb(PlayNote(58, 441));
    const BPath original = Zone(3).GetSample()->path;

    const std::filesystem::path louder = folder.path() / "louder.wav";
    std::ofstream(louder, std::ios::binary) << rack_test::SineWavBytes(2.0 * (6000.0 + 500.0 * 3), kToneHz);
    BPath picked = BPath::FromFileSystemPath(louder);
    BPath startedIn;
    // As the program hands it over: the engine asks its questions through the manager.
    engine->SetFormManager(manager.get());
    manager->SetLocateDialog([&](bool, const BPath& start, const BPath&) {
        startedIn = start;
        return picked;
    });
    std::vector<std::string> messages;
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return int32_t{OV::GP::kButtonOK};
    });
    bool pictured = false;
    const auto choose = [&] {
        ChooseFromEditMenu("Exchange sample   ", kExchangeSample,
                           pictured ? nullptr : "map-editor-edit-menu");
        pictured = true;
    };

    const int16_t low = Zone(3).lowKey, high = Zone(3).highKey, root = Zone(3).rootKey;
    ASSERT_NO_FATAL_FAILURE(choose());
    EXPECT_EQ(startedIn, original.GetFolder()) << "the dialog opens at the zone's sample";
    EXPECT_EQ(Zone(3).GetSample()->path, picked);
    EXPECT_EQ(std::vector<int32_t>({Zone(3).lowKey, Zone(3).highKey, Zone(3).rootKey}),
              std::vector<int32_t>({low, high, root}));
    EXPECT_NEAR(RmsDb(PlayNote(58, 33)) - before, 20.0 * std::log10(2.0), 0.1) << "the new file, twice as loud";
    EXPECT_TRUE(messages.empty());

    // A file that is not there: named in the message, the zone keeps the new sample.
    picked = BPath::FromFileSystemPath(folder.path() / "gone.wav");
    ASSERT_NO_FATAL_FAILURE(choose());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ERROR: could not exchange sample!\ngone.wav\n");
    EXPECT_EQ(Zone(3).GetSample()->path, BPath::FromFileSystemPath(louder));
    EXPECT_NEAR(RmsDb(PlayNote(58, 17)) - before, 20.0 * std::log10(2.0), 0.1);

    // Its own file, and a cancel (an empty answer): nothing asked, nothing changed.
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    for (const BPath& answer : {BPath::FromFileSystemPath(louder), BPath()}) {
        picked = answer;
        ASSERT_NO_FATAL_FAILURE(choose());
        EXPECT_EQ(Zone(3).GetSample()->path, BPath::FromFileSystemPath(louder));
    }
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps);
}

// The Edit menu's "Switch to compressed samples": the selected zone whose WAV
// has a ".qcw" beside it plays that file (an octave up here) at its mapping;
// the zone beside it keeps its WAV. Heard in buffers of 33 frames.
TEST_F(MapEditorPanelTest, SwitchToCompressedSamplesFromTheEditMenuPlaysTheCopyBesideTheSelectedZonesWav)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    {
        VectorSampleSource octave;
        octave.frames = 88200;
        octave.channels.assign(1, std::vector<float>(size_t(octave.frames)));
        for (size_t f = 0; f < octave.channels[0].size(); ++f)
            octave.channels[0][f] = float(0.2 * std::sin(2.0 * M_PI * 2.0 * kToneHz * double(f) / kRate));
        BFile file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(folder.path() / "tone4.qcw"), true, true, BFileBase::kAnyType,
                            nullptr, nullptr),
                  0);
        BCompressedSampleWriter writer;
        ASSERT_EQ(writer.Prepare(octave), 0);
        ASSERT_EQ(writer.Write(file), 0);
    }
    const int32_t y = map->getRect().height() / 2;
    Mouse(OnMap(KeyX(58) + 2, y), UIA::kButtonDown);
    Mouse(OnMap(KeyX(58) + 2, y), UIA::kButtonUp);
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    EXPECT_NEAR(MeasuredHz(PlayNote(57, 33)), kToneHz, 0.5);

    ASSERT_NO_FATAL_FAILURE(
        ChooseFromEditMenu("Switch to compressed samples   ", MapEditorModule::kSwitchToCompressedSamples));
    ASSERT_NE(Zone(3).GetSample(), nullptr);
    EXPECT_EQ(Zone(3).GetSample()->path.GetFileName().ToString(), "tone4.qcw");
    EXPECT_EQ(Zone(2).GetSample()->path.GetFileName().ToString(), "tone3.wav");
    EXPECT_NEAR(MeasuredHz(PlayNote(57, 33)), 2.0 * kToneHz, 1.0);
    EXPECT_NEAR(MeasuredHz(PlayNote(54, 33)), kToneHz, 0.5);
}

// The Edit menu's envelope entries on the current zone: a volume envelope
// is added once, pan beside it; the last touched parameter of another
// instrument gives "Could not add zone envelope".
TEST_F(MapEditorPanelTest, TheEditMenuAddsZoneEnvelopesToTheCurrentZone)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    const int32_t y = map->getRect().height() / 2;
    Mouse(OnMap(KeyX(58) + 2, y), UIA::kButtonDown);
    Mouse(OnMap(KeyX(58) + 2, y), UIA::kButtonUp);
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    std::vector<std::string> messages;
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return int32_t{OV::GP::kButtonOK};
    });
    const auto taken = [&](int32_t zone) {
        std::vector<int32_t> targets;
        for (const BZoneLevelEnv& envelope : Zone(zone).levelEnvelopes)
            if (envelope.target >= 0 && envelope.pointCount > 0) targets.push_back(envelope.parameterId);
        return targets;
    };
    ASSERT_NO_FATAL_FAILURE(ChooseFromEditMenu("Add volume envelope   ", MapEditorModule::kAddVolumeEnvelope));
    EXPECT_EQ(taken(3), std::vector<int32_t>{2});
    ASSERT_NO_FATAL_FAILURE(ChooseFromEditMenu("Add volume envelope   ", MapEditorModule::kAddVolumeEnvelope));
    ASSERT_NO_FATAL_FAILURE(ChooseFromEditMenu("Add pan envelope   ", MapEditorModule::kAddPanEnvelope));
    EXPECT_EQ(taken(3), (std::vector<int32_t>{2, 3}));
    EXPECT_TRUE(taken(2).empty()) << "only the current zone";
    EXPECT_TRUE(messages.empty());
    BLastTouchedParameter& last = engine->SlotOperations().LastTouched();
    last.programIndex = 5;
    last.groupIndex = 0;
    last.id = 2;
    last.touched = 1;
    ASSERT_NO_FATAL_FAILURE(ChooseFromEditMenu("Add envelope for last touched parameter   ",
                                               MapEditorModule::kAddLastTouchedEnvelope));
    EXPECT_EQ(messages, std::vector<std::string>{"Could not add zone envelope"});
    EXPECT_EQ(taken(3), (std::vector<int32_t>{2, 3}));
}

// "Solo Zone" lets the selected zones alone start notes: the zone beside the
// current one is silent at every buffer length and after a change to
// 48 kHz, also for a note that begins and ends in one buffer, while the
// current zone keeps its level; off again, the neighbour sounds.
TEST_F(MapEditorPanelTest, SoloZoneLetsOnlyTheSelectedZoneSound)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ClickKey(58);
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    const double current = RmsDb(PlayNote(57, 441));
    ASSERT_GT(RmsDb(PlayNote(54, 441)), -40.0) << "zone 2 sounds before";
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kSoloZoneId));
    EXPECT_EQ(Program().playSelectedZonesOnly, 1);
    EXPECT_EQ(SwitchState(MapEditorModule::kSoloZoneId), 1);
    for (uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        EXPECT_LT(RmsDb(PlayNote(54, length)), -120.0);
        EXPECT_NEAR(RmsDb(PlayNote(57, length)), current, 0.1);
    }
    // A note on and off within one buffer: nothing from the neighbour, the
    // current zone's start and release from the soloed one.
    const auto shortNote = [&](uint8_t key) {
        EXPECT_NO_FATAL_FAILURE(PlayInOneBuffer({{3, 0x90, key, 100}, {40, 0x80, key, 0}}, 100));
        std::vector<float> out(engine->getOutputBuses().at(0)->getChannel(0),
                               engine->getOutputBuses().at(0)->getChannel(0) + 100);
        return RmsDb(out);
    };
    EXPECT_LT(shortNote(54), -120.0);
    EXPECT_GT(shortNote(57), -60.0);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(441));

    host->setDeviceSampleRate(48000);
    EXPECT_LT(RmsDb(PlayNote(54, 33)), -120.0) << "at 48 kHz";
    EXPECT_NEAR(MeasuredHz(PlayNote(57, 100), 48000.0), kToneHz, 0.5);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kSoloZoneId));
    EXPECT_EQ(Program().playSelectedZonesOnly, 0);
    EXPECT_GT(RmsDb(PlayNote(54, 17)), -40.0) << "off again";
}

// "Key via MIDI" and "Vel via MIDI": the next two notes give the current
// zone's range, lower first, as one undo step; the switch goes off. Key 72,
// outside every zone, sounds once the zone reaches it; a velocity outside
// the captured range is silent. A script's zone takes neither.
TEST_F(MapEditorPanelTest, KeyAndVelocityRangesViaMidiTakeTheTwoNotesPlayed)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    engine->ResetUndoHistory(0);
    ClickKey(58);
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    EXPECT_LT(RmsDb(PlayNote(72, 441)), -120.0) << "no zone holds key 72";

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kKeyRangesViaMidiId));
    EXPECT_EQ(Program().mapEditKeyRangesViaMidi, 1);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_NO_FATAL_FAILURE(PlayInOneBuffer({{0, 0x90, 72, 100}, {4, 0x80, 72, 0}, {9, 0x90, 60, 80}, {13, 0x80, 60, 0}}, 17));
    EXPECT_EQ(Zone(3).lowKey, 60);
    EXPECT_EQ(Zone(3).highKey, 72);
    EXPECT_EQ(Program().mapEditKeyRangesViaMidi, 0);
    EXPECT_EQ(SwitchState(MapEditorModule::kKeyRangesViaMidiId), 0);
    EXPECT_EQ(Shown(MapEditorModule::kHighKeyEditId), "C4");
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_GT(RmsDb(PlayNote(72, 33)), -40.0);
    EXPECT_EQ(Zone(4).lowKey, 60) << "only the current zone";

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kVelocityRangesViaMidiId));
    ASSERT_NO_FATAL_FAILURE(PlayInOneBuffer({{0, 0x90, 64, 90}, {1, 0x80, 64, 0}}, 1));
    EXPECT_EQ(Zone(3).highVelocity, 127) << "one note is not a range";
    ASSERT_NO_FATAL_FAILURE(PlayInOneBuffer({{20, 0x90, 66, 30}, {90, 0x80, 66, 0}}, 100));
    EXPECT_EQ(Zone(3).lowVelocity, 30);
    EXPECT_EQ(Zone(3).highVelocity, 90);
    EXPECT_EQ(SwitchState(MapEditorModule::kVelocityRangesViaMidiId), 0);
    EXPECT_LT(RmsDb(PlayNote(72, 441)), -120.0) << "velocity 100 lies above the range";

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Zone(3).highVelocity, 127);
    EXPECT_GT(RmsDb(PlayNote(72, 100)), -40.0);

    // A script's zone: the capture switches and the sample steps are off,
    // and a waiting capture is dropped.
    ClickKey(72);
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kKeyRangesViaMidiId));
    ASSERT_EQ(Program().mapEditKeyRangesViaMidi, 1);
    Zone(3).userZone = 1;
    panel->UpdateZoneEdits();
    for (int32_t id : {MapEditorModule::kKeyRangesViaMidiId, MapEditorModule::kVelocityRangesViaMidiId,
                       MapEditorModule::kPreviousSampleId, MapEditorModule::kNextSampleId})
        EXPECT_FALSE(panel->findControl(id)->isEnabled()) << id;
    EXPECT_EQ(Program().mapEditKeyRangesViaMidi, 0);
    EXPECT_EQ(SwitchState(MapEditorModule::kKeyRangesViaMidiId), 0);
    Zone(3).userZone = 0;
}

// "Select Zone via MIDI": a newly pressed key, also one let go within the
// same buffer, selects the last zone in the list holding it at its
// velocity; a key no zone holds changes nothing, and a key still held does
// not select again.
TEST_F(MapEditorPanelTest, SelectZoneViaMidiSelectsTheLastZoneHoldingThePlayedKey)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kSelectZoneViaMidiId));
    EXPECT_EQ(Program().mapEditSelectZoneViaMidi, 1);
    ASSERT_NO_FATAL_FAILURE(PlayInOneBuffer({{5, 0x90, 58, 100}}, 33));
    EXPECT_EQ(Program().selectedZoneIndex, 3);
    for (int32_t i = 0; i < kZones; ++i) EXPECT_EQ(Zone(i).selected, i == 3 ? 1 : 0) << i;
    auto* sample = dynamic_cast<VUX::LabelControl*>(panel->findControl(MapEditorModule::kSampleLabelId));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->getText(), "tone4.wav");

    // Still held, the key does not select again once the user picks another zone.
    ClickKey(49);
    ASSERT_EQ(Program().selectedZoneIndex, 0);
    ASSERT_NO_FATAL_FAILURE(PlayInOneBuffer({}, 17));
    EXPECT_EQ(Program().selectedZoneIndex, 0);
    ASSERT_NO_FATAL_FAILURE(PlayInOneBuffer({{0, 0x80, 58, 0}, {2, 0x90, 100, 100}, {9, 0x80, 100, 0}}, 17));
    ASSERT_NO_FATAL_FAILURE(PlayInOneBuffer({{0, 0x90, 100, 100}}, 17));
    EXPECT_EQ(Program().selectedZoneIndex, 0) << "key 100 has no zone";

    // Zone 4 reaches down over key 58: the later zone is chosen.
    ClickKey(61);
    ASSERT_NO_FATAL_FAILURE(Type(MapEditorModule::kLowKeyEditId, VUX::AlphaNumericalValue::fromNote(58)));
    ClickKey(49);
    ASSERT_NO_FATAL_FAILURE(PlayInOneBuffer({{0, 0x90, 58, 100}, {50, 0x80, 58, 0}}, 100));
    EXPECT_EQ(Program().selectedZoneIndex, 4);
    EXPECT_EQ(Zone(3).selected, 0);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kSelectZoneViaMidiId));
    ASSERT_NO_FATAL_FAILURE(PlayInOneBuffer({{0, 0x90, 49, 100}, {50, 0x80, 49, 0}}, 100));
    EXPECT_EQ(Program().selectedZoneIndex, 4) << "off, playing selects nothing";
}

// "<" and ">" beside the sample's name put the folder's previous or next
// sample file into the current zone, heard at its level; the folder's ends
// and a direct-from-disk group change nothing, the latter with a message.
TEST_F(MapEditorPanelTest, ThePreviousAndNextSampleButtonsStepTheCurrentZoneThroughItsFolder)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ClickKey(58);
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    const double before = RmsDb(PlayNote(57, 441));
    const auto stepsDb = [&](double from, double to) { return 20.0 * std::log10(to / from); };

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kNextSampleId));
    EXPECT_EQ(SampleName(3), "tone5.wav");
    auto* sample = dynamic_cast<VUX::LabelControl*>(panel->findControl(MapEditorModule::kSampleLabelId));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->getText(), "tone5.wav");
    EXPECT_NEAR(RmsDb(PlayNote(57, 17)) - before, stepsDb(7500, 8000), 0.05);
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kPreviousSampleId));
    EXPECT_EQ(SampleName(3), "tone3.wav");
    EXPECT_NEAR(RmsDb(PlayNote(57, 100)) - before, stepsDb(7500, 7000), 0.05);
    EXPECT_EQ(Zone(3).lowKey, 57) << "the mapping stays";

    ClickKey(49);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kPreviousSampleId));
    EXPECT_EQ(SampleName(0), "tone1.wav") << "the folder's first";
    ClickKey(70);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kNextSampleId));
    EXPECT_EQ(SampleName(7), "tone8.wav") << "the folder's last";
    EXPECT_TRUE(messages.empty());

    Program().GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kDFD;
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kPreviousSampleId));
    EXPECT_EQ(SampleName(7), "tone8.wav");
    EXPECT_EQ(messages, std::vector<std::string>{"You can not load tone8.wav in DFD mode."});
    Program().GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kSampler;
}

// The Edit menu's "Auto map functions": the two outer zones, selected, grow
// into the free keys at both ends of the keyboard as one undo step, heard
// there; resolving takes a selected zone off the unselected one it overlaps.
TEST_F(MapEditorPanelTest, TheEditMenusRangeToolsSpreadAndResolveTheSelectedZones)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    engine->ResetUndoHistory(0);
    ASSERT_NO_FATAL_FAILURE(SelectTheOuterZones());
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_NO_FATAL_FAILURE(ChooseFromAutoMapMenu("Auto-spread zone key ranges   ", MapEditorModule::kAutoSpreadKeyRanges,
                                                  "map-editor-auto-map-menu"));
    EXPECT_EQ(std::vector<int32_t>({Zone(0).lowKey, Zone(0).highKey, Zone(7).lowKey, Zone(7).highKey}),
              std::vector<int32_t>({0, 50, 69, 127}));
    EXPECT_EQ(Zone(3).lowKey, 57) << "an unselected zone stays";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_GT(RmsDb(PlayNote(30, 33)), -40.0);
    EXPECT_GT(RmsDb(PlayNote(100, 100)), -40.0);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Zone(0).lowKey, 48);
    EXPECT_EQ(Zone(7).highKey, 71);
    EXPECT_LT(RmsDb(PlayNote(30, 17)), -120.0);

    // Zone 4 reaches down over zone 3's top key; zone 3 alone gives way.
    ClickKey(61);
    ASSERT_NO_FATAL_FAILURE(Type(MapEditorModule::kLowKeyEditId, VUX::AlphaNumericalValue::fromNote(59)));
    ClickKey(57);
    ASSERT_NO_FATAL_FAILURE(
        ChooseFromAutoMapMenu("Resolve Overlapping key ranges  ", MapEditorModule::kResolveKeyOverlaps));
    EXPECT_EQ(std::vector<int32_t>({Zone(3).lowKey, Zone(3).highKey, Zone(4).lowKey, Zone(4).highKey}),
              std::vector<int32_t>({57, 58, 59, 62}));
    ClickKey(57);
    ASSERT_NO_FATAL_FAILURE(
        ChooseFromAutoMapMenu("Auto-spread velocity ranges   ", MapEditorModule::kAutoSpreadVelocityRanges));
    EXPECT_EQ(Zone(3).lowVelocity, 1);
    EXPECT_EQ(Zone(3).highVelocity, 127);

    // Via root keys each selected zone starts from its root key alone: two
    // neighbours share the keys by their roots, not by their old ranges.
    Zone(1).rootKey = 52;
    ClickKey(49);
    ShiftClickKey(52);
    ASSERT_EQ(Zone(0).selected + Zone(1).selected, 2);
    ASSERT_NO_FATAL_FAILURE(ChooseFromAutoMapMenu("Auto-spread key ranges via root keys   ",
                                                  MapEditorModule::kAutoSpreadKeyRangesViaRootKeys));
    EXPECT_EQ(std::vector<int32_t>({Zone(0).lowKey, Zone(0).highKey, Zone(1).lowKey, Zone(1).highKey}),
              std::vector<int32_t>({0, 49, 50, 53}));
}

// The tool switches of the editor's last row do what their Edit menu entries
// do: the outer zones spread into the free keys as one undo step and are
// heard there, an overlap is resolved, the velocities spread. A script's zone
// among the selected ones turns all six off.
TEST_F(MapEditorPanelTest, TheToolSwitchesSpreadAndResolveTheSelectedZonesAndAreOffForAScriptsZone)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    engine->ResetUndoHistory(0);
    ASSERT_NO_FATAL_FAILURE(SelectTheOuterZones());
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kSpreadKeysId));
    Tick();
    EXPECT_EQ(std::vector<int32_t>({Zone(0).lowKey, Zone(0).highKey, Zone(7).lowKey, Zone(7).highKey}),
              std::vector<int32_t>({0, 50, 69, 127}));
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_GT(RmsDb(PlayNote(30, 1)), -40.0);
    EXPECT_GT(RmsDb(PlayNote(100, 441)), -40.0);

    ClickKey(61);
    ASSERT_NO_FATAL_FAILURE(Type(MapEditorModule::kLowKeyEditId, VUX::AlphaNumericalValue::fromNote(59)));
    ClickKey(57);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kResolveKeysId));
    Tick();
    EXPECT_EQ(std::vector<int32_t>({Zone(3).lowKey, Zone(3).highKey, Zone(4).lowKey, Zone(4).highKey}),
              std::vector<int32_t>({57, 58, 59, 62}));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kSpreadVelocitiesId));
    Tick();
    EXPECT_EQ(Zone(3).lowVelocity, 1);
    EXPECT_EQ(Zone(3).highVelocity, 127);

    const int32_t tools[] = {MapEditorModule::kSpreadKeysId,  MapEditorModule::kSpreadVelocitiesId,
                             MapEditorModule::kSpreadRootKeysId, MapEditorModule::kAutoMapId,
                             MapEditorModule::kResolveKeysId, MapEditorModule::kResolveVelocitiesId};
    for (bool scripted : {true, false}) {
        Zone(3).userZone = scripted ? 1 : 0;
        panel->UpdateZoneEdits();
        for (int32_t id : tools) {
            ASSERT_NE(panel->findControl(id), nullptr) << id;
            EXPECT_TRUE(panel->findControl(id)->isVisible()) << id;
            EXPECT_EQ(panel->findControl(id)->isEnabled(), !scripted) << id;
        }
    }
}

// The list view scrolled down its rows, the edit view closed and opened
// again: the editor made anew shows the rows where they were left, its zone
// list with them; the map view keeps its own position.
TEST_F(MapEditorPanelTest, TheListViewsScrollPositionIsKeptWithTheInstrumentWhenTheEditorIsMadeAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    for (int32_t i = 0; i < 24; ++i) {
        BZone* zone = Program().GetZone(Program().AddZone(0));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = zone->highKey = zone->rootKey = int16_t(100 + i);
    }
    NotifyInstrument();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kListViewId));
    Tick();
    rack->UpdateLayout();
    ZoneMapForm* form = panel->GetZoneMapForm();
    ASSERT_GT(form->GetMapHeight(), 200) << "more rows than the view holds";
    // Offsets as the form keeps them: negative down the content.
    form->setScrollPosition({0, -60}, false);
    const int32_t scrolled = form->getScrollOffset().y;
    ASSERT_LT(scrolled, 0);
    EXPECT_EQ(Program().mapEditScrollY[1], scrolled);
    EXPECT_EQ(Program().mapEditScrollY[0], 0);

    engine->SetEditedProgram(-1);
    const ModuleNotification all{-1, 0};
    multi->NotifyFormManager(&all, true);
    Tick();
    ASSERT_FALSE(multi->IsEditMode());
    engine->SetEditedProgram(0);
    multi->NotifyFormManager(&all, true);
    Tick();
    ASSERT_TRUE(multi->IsEditMode());
    rack->UpdateLayout();
    InstEditSubFormCtrl* host = edit->GetMappingEditorHost();
    ASSERT_NE(host, nullptr);
    panel = dynamic_cast<MapEditorModule*>(host->getSubForm());
    ASSERT_NE(panel, nullptr);
    form = panel->GetZoneMapForm();
    EXPECT_EQ(form->getScrollOffset().y, scrolled);
    EXPECT_EQ(panel->GetZoneList()->rowTop, scrolled);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kListViewId));
    Tick();
    EXPECT_EQ(form->getScrollOffset().y, 0) << "the map view where it was";
    EXPECT_EQ(Program().mapEditScrollY[1], scrolled);
}

// "List View": the zone list beside the map's rows, a row per group and
// zone in the order of the instrument's row list. A zone's row pressed
// through the rack's event path selects it on the map as well (Shift takes
// the range up to the current zone, which stays the lower one), the values
// typed then are that zone's and are heard; the group's icon closes its
// rows. Switched off, the map takes its place again.
TEST_F(MapEditorPanelTest, AZoneRowPressedInTheListViewSelectsItOnTheMapAndItsTypedTuneIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ZoneList* list = panel->GetZoneList();
    ASSERT_NE(list, nullptr);
    const VUX::Control* mapHost = panel->findControl(MapEditorModule::kZoneMapHostId);
    ASSERT_NE(mapHost, nullptr);
    const OV::GP::Rect mapPlace = mapHost->getRect();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(map->rowHeight, 0);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kListViewId));
    Tick();
    rack->UpdateLayout();
    EXPECT_EQ(Program().mapEditListMode, 1);
    EXPECT_EQ(SwitchState(MapEditorModule::kListViewId), 1);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(mapHost->getRect().left, list->getRect().right + 2) << "the map starts beside the list";
    EXPECT_EQ(mapHost->getRect().right, mapPlace.right);
    EXPECT_EQ(map->rowHeight, MapEditorModule::kListRowHeight);
    EXPECT_EQ(list->rowHeight, MapEditorModule::kListRowHeight);
    EXPECT_EQ(Program().rowList, std::vector<int32_t>({BProgram::kRowGroupHeader, 0, 1, 2, 3, 4, 5, 6, 7}));
    ExpectEditView("map-editor-list-view", 470);

    // Zone 5 (keys 63 to 65) has the seventh row, as on the map.
    const auto pressRow = [&](int32_t row, int32_t x, uint32_t modifiers) {
        const OV::GP::Rect r = list->getRect();
        OV::GP::Point at{r.left + x, r.top + row * (MapEditorModule::kListRowHeight + 2) + 5};
        panel->formPointToWindow(at);
        const UIA::Point p = InRack({at.x, at.y});
        for (int32_t click : {UIA::kButtonDown, UIA::kButtonUp}) {
            UIA::MouseButtonRecord record{p.x, p.y, modifiers, UIA::kLeftButton, click};
            rack->onEvent(UIA::WindowEvent::kMouseButton, &record, 0);
        }
        Tick();
    };
    pressRow(6, 40, 0);
    EXPECT_EQ(Program().selectedZoneIndex, 5);
    for (int32_t z = 0; z < kZones; ++z) EXPECT_EQ(Zone(z).selected, z == 5 ? 1 : 0) << "zone " << z;
    EXPECT_EQ(map->ZoneAt({KeyX(64) + 1, 6 * (MapEditorModule::kListRowHeight + 2) + 5}), 5);
    EXPECT_EQ(Shown(MapEditorModule::kLowKeyEditId), "D#3");
    auto* sample = dynamic_cast<VUX::LabelControl*>(panel->findControl(MapEditorModule::kSampleLabelId));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->getText(), "tone6.wav");
    ExpectEditView("map-editor-list-row-selected", 470);

    ASSERT_NO_FATAL_FAILURE(Type(MapEditorModule::kTuneEditId, VUX::AlphaNumericalValue::fromFloat(12.0f)));
    EXPECT_NEAR(Zone(5).zoneTune, 2.0f, 1e-4f);
    EXPECT_NEAR(Zone(4).zoneTune, 1.0f, 1e-6f) << "the zone above it in the list keeps its tune";
    for (uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        EXPECT_NEAR(MeasuredHz(PlayNote(63, length)), 2.0 * kToneHz, 2.0) << "zone 5 at its root an octave up";
        EXPECT_NEAR(MeasuredHz(PlayNote(60, length)), kToneHz, 1.0) << "zone 4 at its root";
    }
    EXPECT_NO_FATAL_FAILURE(PlayInOneBuffer({{3, 0x90, 63, 100}, {40, 0x80, 63, 0}}, 100));
    EXPECT_GT(RmsDb({engine->getOutputBuses().at(0)->getChannel(0), engine->getOutputBuses().at(0)->getChannel(0) + 100}),
              -60.0)
        << "a note on and off in one buffer starts";
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(441));
    host->setDeviceSampleRate(48000);
    EXPECT_NEAR(MeasuredHz(PlayNote(63, 33), 48000.0), 2.0 * kToneHz, 2.0) << "at 48 kHz";

    // Shift on zone 1's row: zones 1 to 5, the lower of the two current.
    pressRow(2, 40, ZoneList::kShiftBit);
    for (int32_t z = 0; z < kZones; ++z) EXPECT_EQ(Zone(z).selected, z >= 1 && z <= 5 ? 1 : 0) << "zone " << z;
    EXPECT_EQ(Program().selectedZoneIndex, 5);
    EXPECT_TRUE(panel->IsEditMixed(MapEditorModule::kLowKeyEditId));

    // The header's icon closes the group: its zones take no rows, and a
    // press where zone 5 was finds nothing.
    pressRow(0, 12, 0);
    EXPECT_EQ(Program().GetGroup(0)->zonesVisibleInMapListView, 1) << "right of the icon";
    pressRow(0, 3, 0);
    EXPECT_EQ(Program().GetGroup(0)->zonesVisibleInMapListView, 0);
    pressRow(6, 40, 0);
    EXPECT_EQ(Zone(1).selected, 1) << "nothing under the closed group";
    pressRow(0, 3, 0);
    EXPECT_EQ(Program().GetGroup(0)->zonesVisibleInMapListView, 1);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kListViewId));
    Tick();
    EXPECT_EQ(Program().mapEditListMode, 0);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(mapHost->getRect().left, mapPlace.left);
    EXPECT_EQ(map->rowHeight, 0);
}

// The pointer resting on the sample's name shows the current zone's whole
// path above it on the 15th tick; leaving the name hides it.
TEST_F(MapEditorPanelTest, ThePointerRestingOnTheSampleNameShowsTheCurrentZonesPathOnTheFifteenthTick)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ClickKey(58);
    ASSERT_EQ(Program().selectedZoneIndex, 3);
    const VUX::Control* label = panel->findControl(MapEditorModule::kSampleLabelId);
    ASSERT_NE(label, nullptr);
    OV::GP::Point at{label->getRect().left + 10, label->getRect().top + 5};
    panel->formPointToWindow(at);
    MoveTo({at.x, at.y});
    EXPECT_EQ(panel->GetHintCountdown(), 1);
    for (int32_t tick = 2; tick < MapEditorModule::kHintShown; ++tick) {
        Tick();
        ASSERT_EQ(panel->GetHintCountdown(), tick);
        ASSERT_FALSE(manager->isValueOverlayShown()) << "tick " << tick;
    }
    Tick();
    ASSERT_TRUE(manager->isValueOverlayShown());
    EXPECT_EQ(manager->valueOverlay().getText(), Zone(3).GetSample()->path.ToString());
    OV::GP::Point top{label->getRect().left, label->getRect().top - 16};
    panel->formPointToPopup(top);
    EXPECT_EQ(manager->valueOverlay().getRect().left, top.x);
    EXPECT_EQ(manager->valueOverlay().getRect().top, top.y);
    EXPECT_GE(manager->valueOverlay().getRect().height(), 22);
    Tick();
    EXPECT_TRUE(manager->isValueOverlayShown()) << "it stays while the pointer rests";

    MoveTo({at.x, at.y - 40});
    EXPECT_FALSE(manager->isValueOverlayShown());
    EXPECT_EQ(panel->GetHintCountdown(), 0);

    // Without a current zone nothing shows.
    Mouse(OnMap(KeyX(10), 4), UIA::kButtonDown);
    Mouse(OnMap(KeyX(10), 4), UIA::kButtonUp);
    ASSERT_EQ(Program().selectedZoneIndex, -1);
    MoveTo({at.x, at.y});
    for (int32_t tick = 0; tick < 20; ++tick) Tick();
    EXPECT_FALSE(manager->isValueOverlayShown());
}

// Samples dragged onto the zone map from the desktop or the browser, the
// events as the window's drop target sends them: over the map the preview
// shows where they go and nothing changes; dropped, each becomes a zone of
// the current group at its key, selected, in one undo step, and sounds
// there at its own pitch. Over the keyboard strip they layer in velocity on
// one key. Only samples count, at most 127; list view refuses the drag.
class MapEditorDropTest : public MapEditorPanelTest {
protected:
    BPath Tone(const std::string& name, double hz)
    {
        const std::filesystem::path wav = folder.path() / name;
        std::ofstream(wav, std::ios::binary) << rack_test::SineWavBytes(8000.0, hz);
        return BPath::FromFileSystemPath(wav);
    }
    // A drag at a point of the map (its own coordinates) in the window.
    UIA::Event Drag(std::shared_ptr<UIA::DETAIL::DirectDataObject> data, int32_t x, int32_t y)
    {
        const UIA::Point at = OnMap(x, y);
        UIA::Event drag;
        drag.x = at.x;
        drag.y = at.y;
        drag.offeredEffects = UIA::Event::kDropCopy | UIA::Event::kDropMove;
        drag.data = std::move(data);
        return drag;
    }
    static std::shared_ptr<UIA::DETAIL::DirectDataObject> Files(const std::vector<BPath>& files)
    {
        UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
        UIA::FileListClipBoardFormat list;
        for (const BPath& file : files) list.files.emplace_back(file.ToFileSystemPath().string());
        return UIA::DETAIL::DirectDataObject::create(list);
    }
    // Over the rack as the window routes it, then the drop on the form that
    // accepted, where that form saw the drag-over. Whether the drag was accepted.
    bool DragAndDrop(UIA::Event drag, bool drop = true)
    {
        UIA::Event over = drag;
        const UIA::Point p = InRack({drag.x, drag.y});
        over.x = p.x;
        over.y = p.y;
        if (!rack->onEvent(UIA::DragEvent::kOver, &over, 0) || over.acceptingTarget == nullptr) return false;
        EXPECT_EQ(over.acceptingTarget, static_cast<UIA::EventTarget*>(panel->GetZoneMapForm()));
        if (!drop) return true;
        drag.acceptedEffect = over.acceptedEffect;
        drag.x = over.acceptedAt.x;
        drag.y = over.acceptedAt.y;
        over.acceptingTarget->handleEvent(UIA::DragEvent::kDrop, &drag, 0);
        over.acceptingTarget->handleEvent(UIA::DragEvent::kLeave, nullptr, 0);
        Tick();
        return true;
    }
    // The map's height at which so many keys make one zone each.
    int32_t YForKeysPerZone(int32_t keys)
    {
        const int32_t h = map->getRect().height();
        return h - int32_t(double(h) * keys / 13.0);
    }
};

TEST_F(MapEditorDropTest, DroppedFilesBecomeZonesAtThePointersKeysThatSoundAtTheirPitch)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    engine->ResetUndoHistory(0);
    const BPath low = Tone("low.wav", 300.0);
    const BPath high = Tone("high.wav", 500.0);
    const BPath text = BPath::FromFileSystemPath(folder.path() / "notes.txt");
    std::ofstream(text.ToFileSystemPath()) << "not a sample";
    const int32_t y = YForKeysPerZone(1);

    // Over the map: two rectangles from the key under the pointer, nothing made.
    ASSERT_TRUE(DragAndDrop(Drag(Files({low, text, high}), KeyX(100) + 1, y), false));
    ASSERT_EQ(map->dropPreview.size(), 2u) << "the text file does not count";
    EXPECT_EQ(map->dropPreview[0].lowKey, 100);
    EXPECT_EQ(map->dropPreview[1].highKey, 101);
    EXPECT_EQ(Program().GetZoneCount(), kZones);
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("map-editor-drop-preview", 460));
    rack->onEvent(UIA::DragEvent::kLeave, nullptr, 0);
    panel->GetZoneMapForm()->handleEvent(UIA::DragEvent::kLeave, nullptr, 0);
    EXPECT_TRUE(map->dropPreview.empty()) << "the drag left";

    const int32_t undoBefore = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_TRUE(DragAndDrop(Drag(Files({low, text, high}), KeyX(100) + 1, y)));
    ASSERT_EQ(Program().GetZoneCount(), kZones + 2);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), undoBefore + 1);
    for (int32_t i = 0; i < 2; ++i) {
        const BZone& zone = Zone(kZones + i);
        EXPECT_EQ(zone.lowKey, 100 + i);
        EXPECT_EQ(zone.highKey, 100 + i);
        EXPECT_EQ(zone.rootKey, 100 + i);
        EXPECT_EQ(zone.lowVelocity, 1);
        EXPECT_EQ(zone.highVelocity, 127);
        EXPECT_EQ(zone.groupIndex, Program().activeGroupIdx);
        EXPECT_EQ(zone.selected, 1);
        EXPECT_EQ(Zone(i).selected, 0) << "the old selection went";
    }
    EXPECT_EQ(Program().selectedZoneIndex, kZones);
    EXPECT_EQ(SampleName(kZones), "low.wav");
    auto* label = dynamic_cast<VUX::LabelControl*>(panel->findControl(MapEditorModule::kSampleLabelId));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "low.wav");
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("map-editor-dropped", 460));

    for (uint32_t length : {17u, 441u, 1u}) {
        SCOPED_TRACE(length);
        EXPECT_NEAR(MeasuredHz(PlayNote(100, length)), 300.0, 0.5);
        EXPECT_NEAR(MeasuredHz(PlayNote(101, length)), 500.0, 0.5);
        EXPECT_LT(RmsDb(PlayNote(102, length)), -90.0) << "no zone beyond";
    }
    // A note on and off within one buffer.
    ASSERT_NO_FATAL_FAILURE(PlayInOneBuffer({{3, 0x90, 101, 100}, {60, 0x80, 101, 0}}, 100));
    std::vector<float> out(engine->getOutputBuses().at(0)->getChannel(0),
                           engine->getOutputBuses().at(0)->getChannel(0) + 100);
    EXPECT_GT(RmsDb(out), -60.0);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(441));
    host->setDeviceSampleRate(48000);
    EXPECT_NEAR(MeasuredHz(PlayNote(101, 33), 48000.0), 500.0, 0.5) << "at 48 kHz";

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Program().GetZoneCount(), kZones) << "undone";
    EXPECT_LT(RmsDb(PlayNote(100, 100)), -90.0);
}

// A drop is an undo step closed at once: a key move of the dropped zones
// after it is undone on its own.
TEST_F(MapEditorDropTest, AKeyMoveAfterADropIsUndoneWithoutTheDrop)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    // A click on empty keys gives the map the keyboard.
    ClickKey(10);
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_TRUE(DragAndDrop(Drag(Files({Tone("low.wav", 300.0)}), KeyX(100) + 1, YForKeysPerZone(1))));
    ASSERT_EQ(Program().GetZoneCount(), kZones + 1);
    ASSERT_EQ(Program().selectedZoneIndex, kZones);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    ASSERT_TRUE(map->isFocused()) << "files dragged in from outside leave the keyboard with the map";
    UIA::KeyRecord record{UIA::kKeyRight | UIA::kKeyCtrl, -1, 1};
    ASSERT_TRUE(rack->onEvent(UIA::WindowEvent::kKeyDown, &record, 0));
    ASSERT_EQ(Zone(kZones).lowKey, 101);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    ASSERT_EQ(Program().GetZoneCount(), kZones + 1) << "the drop stays";
    EXPECT_EQ(Zone(kZones).lowKey, 100);
    EXPECT_NEAR(MeasuredHz(PlayNote(100, 17)), 300.0, 0.5);
    EXPECT_LT(RmsDb(PlayNote(101, 441)), -90.0);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Program().GetZoneCount(), kZones);
    EXPECT_LT(RmsDb(PlayNote(100, 33)), -90.0);
}

TEST_F(MapEditorDropTest, BrowserRowsOverTheStripLayerInVelocityOnOneKey)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    const BPath soft = Tone("soft.wav", 300.0);
    const BPath middle = Tone("middle.wav", 400.0);
    const BPath loud = Tone("loud.wav", 500.0);
    UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
    UIA::InternalClipBoardFormat internal;
    internal.dragObject = UIA::addLiveDragObject(std::make_shared<BrowserListDropData>(
        std::vector<BrowserListDropItem>{{soft, 2}, {instrumentFile, 20}, {middle, 11}, {loud, 14}}));
    // Below the map, over the keyboard strip.
    ASSERT_TRUE(DragAndDrop(Drag(UIA::DETAIL::DirectDataObject::create(internal), KeyX(110) + 1,
                                 map->getRect().height() + 20)));
    ASSERT_EQ(Program().GetZoneCount(), kZones + 3) << "the instrument row does not count";
    const int32_t velocities[3][2] = {{1, 41}, {42, 84}, {85, 127}};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Zone(kZones + i).lowKey, 110);
        EXPECT_EQ(Zone(kZones + i).highKey, 110);
        EXPECT_EQ(Zone(kZones + i).lowVelocity, velocities[i][0]);
        EXPECT_EQ(Zone(kZones + i).highVelocity, velocities[i][1]);
    }
    // Each velocity plays its layer.
    const auto play = [&](uint8_t velocity) {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 110, velocity));
        std::vector<float> left;
        while (left.size() < 2000 + 8820) {
            EXPECT_TRUE(host->renderBuffer(33));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + 33);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 110, 0));
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(host->renderBuffer(441));
        return MeasuredHz({left.begin() + 2000, left.begin() + 2000 + 8820});
    };
    EXPECT_NEAR(play(20), 300.0, 0.5);
    EXPECT_NEAR(play(60), 400.0, 0.5);
    EXPECT_NEAR(play(120), 500.0, 0.5);
}

TEST_F(MapEditorDropTest, TwoHundredFilesMakeAtMost127ZonesAndListViewRefusesTheDrag)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    const BPath tone = Tone("tone.wav", 300.0);
    const std::vector<BPath> many(200, tone);

    Program().mapEditListMode = 1;
    EXPECT_FALSE(DragAndDrop(Drag(Files(many), KeyX(0) + 1, YForKeysPerZone(1))));
    EXPECT_EQ(Program().GetZoneCount(), kZones);
    Program().mapEditListMode = 0;

    ASSERT_TRUE(DragAndDrop(Drag(Files(many), KeyX(0) + 1, YForKeysPerZone(1))));
    EXPECT_EQ(Program().GetZoneCount(), kZones + 127);
    EXPECT_EQ(Zone(kZones).lowKey, 0);
    EXPECT_EQ(Zone(kZones + 126).lowKey, 126);
    EXPECT_EQ(Zone(kZones + 126).highKey, 126);
}

// While the dropped files become zones the form manager is busy: a tick in
// that time (a message box's loop runs one) leaves the queued notices for
// the tick after the drop.
TEST_F(MapEditorDropTest, ATickWhileADropMakesItsZonesDoesNoPanelWork)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    struct DuringDrop : VUX::ControlListener {
        TessaroFormManager* manager = nullptr;
        int32_t busy = -1;
        bool queuedAfterTick = false;
        bool onControlEvent(int32_t, int32_t, void* data) override
        {
            const auto* notice = static_cast<const ZoneMap::Notice*>(data);
            if (notice == nullptr || notice->kind != ZoneMap::kSamplesDropped) return false;
            ModuleHost& host = manager->GetModuleHost();
            busy = host.GetBusyCount();
            const ModuleNotification entry{0, 0};
            host.QueueNotification(entry, nullptr);
            manager->OnTimer(nullptr);
            queuedAfterTick = host.IsQueued(entry);
            return false;
        }
    } listener;
    listener.manager = manager.get();
    map->addListener(&listener);
    EXPECT_EQ(manager->GetModuleHost().GetBusyCount(), 0);
    const bool dropped = DragAndDrop(Drag(Files({Tone("tone.wav", 300.0)}), KeyX(40) + 1, YForKeysPerZone(1)));
    map->removeListener(&listener);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(listener.busy, 1) << "raised for the drop";
    EXPECT_TRUE(listener.queuedAfterTick) << "the tick inside the drop did no panel work";
    EXPECT_EQ(manager->GetModuleHost().GetBusyCount(), 0) << "lowered again";
    EXPECT_FALSE(manager->GetModuleHost().IsQueued({0, 0})) << "the next tick served it";
    EXPECT_EQ(Program().GetZoneCount(), kZones + 1);
}

// The spread over keys as the map mode places it, from the preview alone.
TEST_F(MapEditorDropTest, TheMapModeAndThePointersHeightPlaceThePreview)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    BAppSettings& settings = BAppSettings::Get();
    const int32_t mode = settings.mapEditMapMode;
    struct Case {
        int32_t mode;
        int32_t keysPerZone;
        int32_t fromKey;
        std::vector<std::pair<int32_t, int32_t>> keys;
    };
    const Case cases[] = {
        {0, 2, 60, {{60, 61}, {62, 63}, {64, 65}}},
        {0, 13, 60, {{0, 127}, {0, 127}, {0, 127}}},
        // White keys only: a black key moves up one.
        {1, 1, 61, {{62, 62}, {64, 64}, {65, 65}}},
        // Black keys only: up to the next black key.
        {2, 1, 60, {{61, 61}, {63, 63}, {66, 66}}},
        // Snapped to white keys: a black key above the zone joins it.
        {3, 1, 61, {{62, 63}, {64, 64}, {65, 66}}},
        // Snapped to black keys: from the next black key, to the key before
        // the black key from the zone's width on.
        {4, 1, 60, {{61, 62}, {63, 65}, {66, 67}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.keysPerZone);
        settings.mapEditMapMode = c.mode;
        map->SetDropPreview(KeyX(c.fromKey) + 1,
                            float(map->getRect().height() - YForKeysPerZone(c.keysPerZone)) /
                                float(map->getRect().height()),
                            3, false);
        ASSERT_EQ(map->dropPreview.size(), c.keys.size());
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(map->dropPreview[i].lowKey, c.keys[i].first) << i;
            EXPECT_EQ(map->dropPreview[i].highKey, c.keys[i].second) << i;
        }
    }
    settings.mapEditMapMode = mode;
    map->SetDropPreview(-1, 0.0f, 0, false);
    EXPECT_TRUE(map->dropPreview.empty());
}

// "Remove x-fades" of the Edit menu's batch tools: the selected zones'
// fades on one axis go and the zone's edge is heard at full level; an
// unselected zone and a user zone keep theirs. One undo step per command.
TEST_F(MapEditorPanelTest, RemoveXFadesTakesTheSelectedZonesFadesOffOneAxis)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    for (int32_t z = 0; z < kZones; ++z) Zone(z).selected = 0;
    // Zone 2 covers keys 54 to 56: key 54 plays at a quarter of its gain
    // (-12 dB), velocity 32 at half (-6 dB).
    for (const int32_t z : {2, 3, 4}) Zone(z).fadeLowKey = 3;
    Zone(2).fadeLowVelo = 63;
    Zone(2).selected = 1;
    Zone(4).selected = 1;
    Zone(4).userZone = 1;
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    const double faded = RmsDb(HeldNote(54, 100, 17));

    ChooseFromEditSubMenu("Batch tools   ", "Remove x-fades (key)   ", kRemoveKeyCrossfades,
                          "map-editor-batch-tools");
    EXPECT_EQ(Zone(2).fadeLowKey, 0);
    EXPECT_EQ(Zone(2).fadeLowVelo, 63) << "the other axis stays";
    EXPECT_EQ(Zone(3).fadeLowKey, 3) << "not selected";
    EXPECT_EQ(Zone(4).fadeLowKey, 3) << "a user zone";
    ASSERT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStep(0, steps)->action, BEngineTypes::kUndoZonesModified);
    EXPECT_NEAR(RmsDb(HeldNote(54, 100, 33)) - faded, 12.04, 0.2);
    const double softBefore = RmsDb(HeldNote(55, 32, 441));

    ChooseFromEditSubMenu("Batch tools   ", "Remove x-fades (velocity)   ",
                          kRemoveVelocityCrossfades);
    EXPECT_EQ(Zone(2).fadeLowVelo, 0);
    EXPECT_NEAR(RmsDb(HeldNote(55, 32, 100)) - softBefore, 6.02, 0.2);
    ChooseFromEditSubMenu("Batch tools   ", "Remove x-fades (key)   ", kRemoveKeyCrossfades);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2) << "nothing left to remove, no step";

    ASSERT_TRUE(engine->UndoRedo(0, -2));
    EXPECT_EQ(Zone(2).fadeLowKey, 3);
    EXPECT_EQ(Zone(2).fadeLowVelo, 63);
    EXPECT_NEAR(RmsDb(HeldNote(54, 100, 1)), faded, 0.2);
}

// The Edit menu's regrouping commands move the selected zones into a new
// empty group (heard at a new group's level), a clone of their group (heard
// as before), back into an existing one, or each into a numbered group of its
// own; the batch tools move root keys (heard at the new root's pitch). Each is
// one undo step and survives a save and reload.
TEST_F(MapEditorPanelTest, TheEditMenuMovesTheSelectedZonesIntoOtherGroups)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    Program().GetGroup(0)->name = "Piano";
    Program().GetGroup(0)->volume = 1.0f;
    ClickKey(52);
    ShiftClickKey(55);
    ASSERT_EQ(Program().selectedZoneIndex, 2);
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    // Zone 0 and zone 1 at one level while they share the group.
    const auto level = [&](int32_t key, uint32_t length) { return RmsDb(HeldNote(uint8_t(key), 100, length)); };
    const double shared = level(kFirstKey, 441);
    ASSERT_NEAR(level(52, 441), shared + 20.0 * std::log10((6500.0) / 6000.0), 0.1);
    const double zoneOne = level(52, 17);

    ChooseFromEditMenu("Move zone(s) to new empty group   ", kMoveToNewEmptyGroup);
    ASSERT_EQ(Program().GetGroupCount(), 2);
    EXPECT_EQ(Program().GetGroup(1)->name, "New Group");
    EXPECT_EQ(Zone(1).groupIndex, 1);
    EXPECT_EQ(Zone(2).groupIndex, 1);
    EXPECT_EQ(Zone(3).groupIndex, 0);
    EXPECT_EQ(Zone(1).selected, 1) << "still selected";
    EXPECT_EQ(Program().selectedZoneIndex, 2);
    ASSERT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStep(0, steps)->action, BEngineTypes::kUndoZonesMovedToNewGroup);
    EXPECT_NEAR(level(52, 33) - zoneOne, -6.02, 0.1) << "a new group's volume is half";
    EXPECT_NEAR(MeasuredHz(HeldNote(52, 100, 100)), kToneHz * std::pow(2.0, 1.0 / 12.0), 1.0);
    EXPECT_NEAR(level(kFirstKey, 1), shared, 0.1) << "zone 0 stays";

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    ASSERT_EQ(Program().GetGroupCount(), 1);
    EXPECT_EQ(Zone(1).groupIndex, 0);
    EXPECT_NEAR(level(52, 441), zoneOne, 0.1);

    ChooseFromEditMenu("Move zone(s) to new clone group   ", kMoveToNewCloneGroup);
    ASSERT_EQ(Program().GetGroupCount(), 2);
    EXPECT_EQ(Program().GetGroup(1)->name, "Piano (Clone)");
    EXPECT_FLOAT_EQ(Program().GetGroup(1)->volume, 1.0f);
    EXPECT_EQ(Zone(2).groupIndex, 1);
    EXPECT_NEAR(level(52, 17), zoneOne, 0.1) << "the clone plays as its source";

    ChooseFromEditSubMenu("Move to existing group   ", "Piano (6 zones)   ", kFirstExistingGroup,
                          "map-editor-move-to-group");
    EXPECT_EQ(Zone(1).groupIndex, 0);
    EXPECT_EQ(Zone(2).groupIndex, 0);
    EXPECT_EQ(Program().GetGroup(1)->zoneCount, 0);

    // Zones 5 to 7 each into a group of their own, numbered after theirs.
    ClickKey(64);
    ShiftClickKey(67);
    ShiftClickKey(70);
    ChooseFromEditMenu("Move each zone to its own group (empty)   ", kMoveEachToOwnEmptyGroup);
    ASSERT_EQ(Program().GetGroupCount(), 5);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Program().GetGroup(2 + i)->name, "Piano #" + std::to_string(i + 1));
        EXPECT_EQ(Zone(5 + i).groupIndex, 2 + i);
        EXPECT_EQ(Zone(5 + i).selected, 1);
    }
    EXPECT_EQ(Program().GetGroup(0)->zoneCount, 5);
    const double zoneSeven = level(70, 100);

    // Zone 7 holds 69..71 with its root at 69: the center is 70.
    ClickKey(70);
    ChooseFromEditSubMenu("Batch tools   ", "Move root key(s) to center   ", kRootKeysToCenter);
    EXPECT_EQ(Zone(7).rootKey, 70);
    EXPECT_NEAR(MeasuredHz(HeldNote(70, 100, 33)), kToneHz, 1.0) << "its root key plays the file's pitch";
    ChooseFromEditSubMenu("Batch tools   ", "Move root key(s) to upper border   ",
                          kRootKeysToUpperBorder);
    EXPECT_EQ(Zone(7).rootKey, 71);
    ChooseFromEditSubMenu("Batch tools   ", "Move root key(s) to lower border   ",
                          kRootKeysToLowerBorder);
    EXPECT_EQ(Zone(7).rootKey, 69);
    ChooseFromEditSubMenu("Batch tools   ", "Move root key(s) to center   ", kRootKeysToCenter);

    // Saved and opened again: the groups, their zones and the sound.
    const BPath saved = BPath::FromFileSystemPath(folder.path() / "Regrouped.qzi");
    std::string error;
    ASSERT_EQ(rack_test::SaveInstrument(engine, 0, saved, error), PatchSaver::kSaved) << error;
    ASSERT_EQ(engine->LoadInstrument(0, 0, saved, 1), 0);
    NotifyInstrument();
    ASSERT_EQ(Program().GetGroupCount(), 5);
    EXPECT_EQ(Program().GetGroup(3)->name, "Piano #2");
    EXPECT_EQ(Zone(6).groupIndex, 3);
    EXPECT_EQ(Zone(7).rootKey, 70);
    EXPECT_NEAR(level(70, 441), zoneSeven, 0.1);
    host->setDeviceSampleRate(48000);
    EXPECT_NEAR(MeasuredHz(HeldNote(70, 100, 17), 48000.0), kToneHz, 1.0) << "at 48 kHz";
}

// The Edit menu's zone clipboard: a clipboard without zones says "Pasting
// failed" and leaves no step; three zones copied and pasted into another
// group keep their ranges, come selected, sound with the originals and go
// again with one undo; Ctrl+V pastes them as well.
TEST_F(MapEditorPanelTest, ZonesCopiedAndPastedIntoAnotherGroupKeepTheirRangesAndComeSelected)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ASSERT_EQ(AddEmptyGroup(*engine, 0, "Other"), 1);
    std::vector<std::string> messages;
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return int32_t{OV::GP::kButtonOK};
    });
    OV::UIA::TextClipBoardFormat text;
    text.setText("no zones");
    ASSERT_TRUE(OV::UIA::copyToClipboard(text));
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ChooseFromEditMenu("Paste zone(s)   ", kPasteZones);
    EXPECT_EQ(messages, std::vector<std::string>{"Pasting failed"});
    EXPECT_EQ(Program().GetZoneCount(), kZones);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps) << "nothing pasted, nothing to undo";
    // Zones of this program's format that cannot be read: no zone, no step.
    BlockClipBoardFormat unreadable(kZonesClipBoardFormatName);
    unreadable.bytes.assign(64, 0xA5);
    ASSERT_TRUE(OV::UIA::copyToClipboard(unreadable));
    ChooseFromEditMenu("Paste zone(s)   ", kPasteZones);
    EXPECT_EQ(Program().GetZoneCount(), kZones);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps) << "an unreadable paste leaves nothing to undo";
    messages.clear();

    ClickKey(52);
    ShiftClickKey(55);
    ShiftClickKey(58);
    const double alone = RmsDb(PlayNote(55, 441));
    ChooseFromEditMenu("Copy zone(s)   ", kCopyZones);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps) << "a copy changes nothing";
    // The group the paste goes to is the current one (a click made the zones' own current).
    Program().activeGroupIdx = 1;
    ChooseFromEditMenu("Paste zone(s)   ", kPasteZones);
    ASSERT_EQ(Program().GetZoneCount(), kZones + 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "pasted zone " << i);
        const BZone& copied = Zone(1 + i);
        const BZone& pasted = Zone(kZones + i);
        EXPECT_EQ(pasted.groupIndex, 1);
        EXPECT_EQ(pasted.selected, 1);
        EXPECT_EQ(pasted.lowKey, copied.lowKey);
        EXPECT_EQ(pasted.highKey, copied.highKey);
        EXPECT_EQ(pasted.lowVelocity, copied.lowVelocity);
        EXPECT_EQ(pasted.highVelocity, copied.highVelocity);
        EXPECT_EQ(pasted.rootKey, copied.rootKey);
        EXPECT_EQ(pasted.GetSample(), copied.GetSample()) << "the same sample";
    }
    EXPECT_EQ(Program().GetGroup(1)->zoneCount, 3);
    ASSERT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStep(0, steps)->action, BEngineTypes::kUndoZonesPasted);
    EXPECT_TRUE(messages.empty());
    EXPECT_GT(RmsDb(PlayNote(55, 441)), alone + 2.0) << "two zones on the key";

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Program().GetZoneCount(), kZones);
    EXPECT_EQ(Program().GetGroup(1)->zoneCount, 0);
    EXPECT_NEAR(RmsDb(PlayNote(55, 441)), alone, 0.1);

    ClickKey(52);
    Program().activeGroupIdx = 1;
    UIA::KeyRecord paste{'v' | UIA::kKeyCtrl, -1, 1};
    ASSERT_TRUE(rack->onEvent(UIA::WindowEvent::kKeyDown, &paste, 0));
    ASSERT_EQ(Program().GetZoneCount(), kZones + 3) << "the clipboard still holds the three";
    EXPECT_EQ(Zone(kZones).selected, 1);
}

// "Move each zone to its own group (clone)" for twenty zones or more asks
// first, with the instrument still playing; Cancel changes nothing.
TEST_F(MapEditorPanelTest, CancellingTheQuestionForTwentyZonesLeavesThemWhereTheyAreAndTheNoteSounding)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    // Eight zones, copied and pasted twice: 24 selected zones in one group.
    UIA::KeyRecord all{'a' | UIA::kKeyCtrl, -1, 1};
    ClickKey(49);
    ASSERT_TRUE(rack->onEvent(UIA::WindowEvent::kKeyDown, &all, 0));
    ChooseFromEditMenu("Copy zone(s)   ", kCopyZones);
    ChooseFromEditMenu("Paste zone(s)   ", kPasteZones);
    ChooseFromEditMenu("Paste zone(s)   ", kPasteZones);
    ASSERT_EQ(Program().GetZoneCount(), 3 * kZones);
    int32_t selected = 0;
    for (int32_t z = 0; z < Program().GetZoneCount(); ++z) selected += Zone(z).selected;
    ASSERT_EQ(selected, 3 * kZones);
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);

    std::vector<std::string> messages;
    std::vector<float> heard;
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 55, 100));
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        // While the question waits the instrument plays on.
        for (int32_t i = 0; i < 20; ++i) {
            EXPECT_TRUE(host->renderBuffer(441));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            heard.insert(heard.end(), channel, channel + 441);
        }
        return int32_t{OV::GP::kButtonCancel};
    });
    ChooseFromEditMenu("Move each zone to its own group (clone)   ", kMoveEachToOwnCloneGroup);
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 55, 0));
    EXPECT_EQ(messages,
              std::vector<std::string>{"This process might take some time. Please do not force quit the application."});
    ASSERT_EQ(heard.size(), 20u * 441u);
    EXPECT_GT(RmsDb({heard.begin() + 4410, heard.end()}), -40.0);
    EXPECT_EQ(Program().GetGroupCount(), 1);
    for (int32_t z = 0; z < Program().GetZoneCount(); ++z) EXPECT_EQ(Zone(z).groupIndex, 0);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps);
}

// The Edit menu's settings show their state: map mode 3 names the sub-menu
// "Map mode: Snap to white keys" with only its entry ticked; "Auto move
// root key" off leaves the root key behind when an arrow moves the zone.
// "Move zone(s) to new clone group" with no current zone makes an empty
// "New Group".
TEST_F(MapEditorPanelTest, TheEditMenusSettingsShowTheirStateAndACloneWithoutCurrentZoneIsANewGroup)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    BAppSettings& settings = BAppSettings::Get();
    const BAppSettings kept = settings;
    ChooseFromEditSubMenu("Map mode: Chromatic", "Snap to white keys   ", MapEditorModule::kFirstMapMode + 3);
    EXPECT_EQ(settings.mapEditMapMode, 3);
    OV::GP::Point at;
    EasyPopupMenuControl* menu = PressEditMenu(at);
    ASSERT_NE(menu, nullptr);
    int32_t modes = -1;
    for (int32_t i = 0; i < 40 && modes < 0; ++i) {
        const auto* entry = dynamic_cast<const VUX::DETAIL::CommonMenuEntry*>(menu->entryAt({i}));
        if (entry != nullptr && entry->label.rfind("Map mode: ", 0) == 0) {
            EXPECT_EQ(entry->label, "Map mode: Snap to white keys");
            modes = i;
        }
    }
    ASSERT_GE(modes, 0);
    for (int32_t m = 0; m < 5; ++m) {
        const auto* entry = dynamic_cast<const VUX::DETAIL::CheckboxMenuEntry*>(menu->entryAt({modes, m}));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->checked, m == 3) << entry->label;
    }
    TakeMenuEntry(*menu, at, {}, "Auto move root key   ", MapEditorModule::kAutoMoveRootKey);
    EXPECT_FALSE(settings.autoMoveRootKey);
    ClickKey(58);
    UIA::KeyRecord right{UIA::kKeyRight, -1, 1};
    ASSERT_TRUE(rack->onEvent(UIA::WindowEvent::kKeyDown, &right, 0));
    EXPECT_EQ(Zone(3).lowKey, 58);
    EXPECT_EQ(Zone(3).rootKey, 57) << "the root key stays";

    ShiftClickKey(61);
    Program().selectedZoneIndex = -1;
    ChooseFromEditMenu("Move zone(s) to new clone group   ", kMoveToNewCloneGroup);
    ASSERT_EQ(Program().GetGroupCount(), 2);
    EXPECT_EQ(Program().GetGroup(1)->name, "New Group");
    EXPECT_EQ(Zone(3).groupIndex, 1);
    EXPECT_EQ(Zone(4).groupIndex, 1);
    settings = kept;
}

// "Auto-apply x-fades" fades a selected zone into the zones it overlaps:
// zone 1 moved down over zone 0's top keys gets a low fade across them,
// heard quieter there and as loud as before above them; zone 0 keeps none.
TEST_F(MapEditorPanelTest, AutoApplyXFadesFadesTheSelectedZoneAcrossItsOverlap)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    Zone(1).lowKey = 49;
    Program().RebuildKeyZoneTable();
    ClickKey(53);
    ASSERT_EQ(Program().selectedZoneIndex, 1);
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    const double overlap = RmsDb(HeldNote(49, 100, 441));
    const double above = RmsDb(HeldNote(52, 100, 441));

    ChooseFromEditSubMenu("Batch tools   ", "Auto-apply x-fades (key)   ", kApplyKeyCrossfades);
    EXPECT_EQ(Zone(1).fadeLowKey, 2) << "keys 49 and 50";
    EXPECT_EQ(Zone(1).fadeHighKey, 0);
    EXPECT_EQ(Zone(0).fadeHighKey, 0) << "the zone it overlaps keeps its own";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    for (const uint32_t length : {17u, 33u, 100u}) {
        SCOPED_TRACE(length);
        EXPECT_LT(RmsDb(HeldNote(49, 100, length)) - overlap, -1.5);
        EXPECT_NEAR(RmsDb(HeldNote(52, 100, length)), above, 0.1);
    }

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Zone(1).fadeLowKey, 0);
    EXPECT_NEAR(RmsDb(HeldNote(49, 100, 1)), overlap, 0.1);
}

// "Remove all zones with missing samples" of the Edit menu: two sample
// files gone, the instrument opened again keeps their zones, marked; the
// command takes exactly those, the others play as before. One undo step
// brings them back; saved and opened again the instrument has six zones.
TEST_F(MapEditorPanelTest, RemoveAllZonesWithMissingSamplesTakesOnlyTheZonesWhoseFilesAreGone)
{
    const auto level = [&](int32_t key, uint32_t length) { return RmsDb(HeldNote(uint8_t(key), 100, length)); };
    const double zoneFour = level(60, 441);
    const double zoneSeven = level(69, 441);
    ASSERT_GT(zoneFour, -30.0);
    std::filesystem::remove(folder.path() / "tone3.wav");
    std::filesystem::remove(folder.path() / "tone6.wav");
    ASSERT_EQ(engine->LoadInstrument(0, 0, instrumentFile, 1), 0);
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ASSERT_EQ(Program().GetZoneCount(), kZones);
    for (int32_t z = 0; z < kZones; ++z) EXPECT_EQ(Zone(z).sampleMissing, z == 2 || z == 5 ? 1 : 0) << z;
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);

    ChooseFromEditMenu("Remove all zones with missing samples   ", kRemoveZonesWithMissingSamples);
    ASSERT_EQ(Program().GetZoneCount(), kZones - 2);
    const int32_t lowKeys[] = {48, 51, 57, 60, 66, 69};
    for (int32_t z = 0; z < kZones - 2; ++z) {
        EXPECT_EQ(Zone(z).lowKey, lowKeys[z]) << z;
        EXPECT_EQ(Zone(z).sampleMissing, 0) << z;
    }
    EXPECT_EQ(Program().GetGroup(0)->zoneCount, kZones - 2);
    ASSERT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStep(0, steps)->action, BEngineTypes::kUndoZonesDeleted);
    for (const uint32_t length : {1u, 17u, 33u, 100u}) {
        SCOPED_TRACE(length);
        EXPECT_NEAR(level(60, length), zoneFour, 0.1);
        EXPECT_NEAR(MeasuredHz(HeldNote(69, 100, length)), kToneHz, 1.0);
        EXPECT_LT(level(54, length), -90.0) << "zone 2's keys are empty";
        EXPECT_LT(level(63, length), -90.0);
    }
    ChooseFromEditMenu("Remove all zones with missing samples   ", kRemoveZonesWithMissingSamples);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "nothing left to remove, no step";

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    ASSERT_EQ(Program().GetZoneCount(), kZones);
    EXPECT_EQ(Zone(2).sampleMissing, 1);
    EXPECT_EQ(Zone(5).lowKey, 63);
    ASSERT_TRUE(engine->UndoRedo(0, 1));
    NotifyInstrument();
    ASSERT_EQ(Program().GetZoneCount(), kZones - 2);

    const BPath saved = BPath::FromFileSystemPath(folder.path() / "Found.qzi");
    std::string error;
    ASSERT_EQ(rack_test::SaveInstrument(engine, 0, saved, error), PatchSaver::kSaved) << error;
    ASSERT_EQ(engine->LoadInstrument(0, 0, saved, 1), 0);
    NotifyInstrument();
    ASSERT_EQ(Program().GetZoneCount(), kZones - 2);
    for (int32_t z = 0; z < kZones - 2; ++z) EXPECT_EQ(Zone(z).lowKey, lowKeys[z]) << z;
    EXPECT_NEAR(level(60, 441), zoneFour, 0.1);
    host->setDeviceSampleRate(48000);
    EXPECT_NEAR(level(69, 17), zoneSeven, 0.2) << "at 48 kHz";
    EXPECT_NEAR(MeasuredHz(HeldNote(69, 100, 17), 48000.0), kToneHz, 1.0);
}

// The list view's group rows end in "S" and "M" cells: a muted group is
// silent, a soloed one plays alone even when muted, and with the solo mode
// that lets solos add up both soloed groups play. The cells light while on.
TEST_F(MapEditorPanelTest, TheListViewsGroupCellsMuteAndSoloTheGroupsAsHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    Program().GetGroup(0)->name = "Piano";
    ClickKey(60);
    for (const int32_t key : {63, 66, 69}) ShiftClickKey(key);
    ChooseFromEditMenu("Move zone(s) to new clone group   ", kMoveToNewCloneGroup);
    ASSERT_EQ(Program().GetGroupCount(), 2);
    ASSERT_EQ(Zone(4).groupIndex, 1);
    ASSERT_EQ(Zone(3).groupIndex, 0);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, MapEditorModule::kListViewId));
    Tick();
    rack->UpdateLayout();
    ZoneList* list = panel->GetZoneList();
    ASSERT_TRUE(list != nullptr && list->isVisible());
    const std::vector<int32_t>& rows = Program().rowList;
    const auto headerRow = [&](int32_t group) {
        return int32_t(std::find(rows.begin(), rows.end(), BProgram::kRowGroupHeader + group) - rows.begin());
    };
    ASSERT_LT(headerRow(1), int32_t(rows.size()));
    enum Cell { kSolo, kMute };
    const auto press = [&](int32_t group, Cell cell) {
        const OV::GP::Rect r = list->getRect();
        const int32_t x = r.width() - (cell == kSolo ? 2 : 1) * ZoneList::kFlagCellWidth + 4;
        OV::GP::Point at{r.left + x, r.top + headerRow(group) * (MapEditorModule::kListRowHeight + 2) + 5};
        panel->formPointToWindow(at);
        const UIA::Point p = InRack({at.x, at.y});
        for (int32_t click : {UIA::kButtonDown, UIA::kButtonUp}) {
            UIA::MouseButtonRecord record{p.x, p.y, 0, UIA::kLeftButton, click};
            rack->onEvent(UIA::WindowEvent::kMouseButton, &record, 0);
        }
        Tick();
    };
    const auto level = [&](int32_t key, uint32_t length) { return RmsDb(HeldNote(uint8_t(key), 100, length)); };
    // Key 48 sounds group 0, key 60 the clone.
    const double piano = level(48, 441);
    const double clone = level(60, 441);
    ASSERT_GT(piano, -30.0);
    ASSERT_GT(clone, -30.0);
    BAppSettings& settings = BAppSettings::Get();
    const int32_t soloMode = settings.soloMode;
    settings.soloMode = 0;

    struct Step {
        int32_t group;
        Cell cell;
        bool pianoHeard, cloneHeard;
        const char* golden;
    };
    const Step steps[] = {
        {0, kMute, false, true, nullptr},
        {0, kSolo, true, false, nullptr},
        {1, kSolo, false, true, "map-editor-list-group-muted-clone-soloed"},
        {1, kSolo, false, true, nullptr},
        {0, kMute, true, true, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "group " << step.group << (step.cell == kSolo ? " solo" : " mute"));
        press(step.group, step.cell);
        if (step.golden != nullptr) ExpectEditView(step.golden, 470);
        for (const uint32_t length : {17u, 441u}) {
            SCOPED_TRACE(length);
            const double pianoNow = level(48, length);
            const double cloneNow = level(60, length);
            if (step.pianoHeard) EXPECT_NEAR(pianoNow, piano, 0.1); else EXPECT_LT(pianoNow, -90.0);
            if (step.cloneHeard) EXPECT_NEAR(cloneNow, clone, 0.1); else EXPECT_LT(cloneNow, -90.0);
        }
    }
    EXPECT_EQ(Program().GetGroup(0)->muted, 0);
    EXPECT_EQ(Program().GetGroup(0)->soloed, 0) << "the clone's solo took group 0's";
    EXPECT_EQ(Program().GetGroup(1)->soloed, 0);
    EXPECT_EQ(Program().selectedZoneIndex, 7) << "a cell changes no selection";

    // A muted group's note on and off in one buffer is not heard.
    press(1, kMute);
    PlayInOneBuffer({{3, 0x90, 60, 100}, {400, 0x80, 60, 0}}, 441);
    const float* heard = engine->getOutputBuses().at(0)->getChannel(0);
    EXPECT_LT(RmsDb({heard, heard + 441}), -90.0);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(441));

    // Solos add up: both soloed groups play, the muted clone too.
    settings.soloMode = 1;
    press(0, kSolo);
    press(1, kSolo);
    EXPECT_EQ(Program().GetGroup(0)->soloed, 1);
    EXPECT_NEAR(level(48, 33), piano, 0.1);
    EXPECT_NEAR(level(60, 100), clone, 0.1);
    host->setDeviceSampleRate(48000);
    press(0, kSolo);
    EXPECT_LT(level(48, 17), -90.0) << "at 48 kHz: only the clone is soloed";
    EXPECT_NEAR(MeasuredHz(HeldNote(60, 100, 17), 48000.0), kToneHz, 1.0);
    settings.soloMode = soloMode;
}

// A script's zone edits outside the editor: the zone its init makes and
// the range a note gives it (run by the drain, as the UI thread does) show
// in the open mapping editor on the next tick, with no click or notice.
TEST_F(MapEditorPanelTest, AScriptsZoneEditsShowInTheOpenEditorOnTheNextTick)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    BParScript& slot = *Program().GetScriptSlot(0);
    slot.text = "on init\n"
                "declare $id := 0\n"
                "set_num_user_zones(1)\n"
                "$id := %OV_USER_ZONE_IDS[0]\n"
                "end on\n"
                "on note\n"
                "set_zone_par($id, $ZONE_PAR_HIGH_KEY, $EVENT_NOTE - 67)\n"
                "set_zone_par($id, $ZONE_PAR_LOW_KEY, $EVENT_NOTE - 70)\n"
                "end on\n";
    slot.applyPending = true;
    engine->RecompileScripts(0, false);
    ASSERT_EQ(slot.compileError, "");
    ASSERT_EQ(Program().GetZoneCount(), kZones + 1);
    BZone& made = Zone(kZones);
    ASSERT_NE(made.userZone, 0);
    for (int32_t z = 0; z < kZones; ++z) Zone(z).selected = 0;
    made.selected = 1;
    Tick();
    EXPECT_EQ(Shown(MapEditorModule::kLowKeyEditId), "C-2") << "the new zone's own range";
    EXPECT_EQ(Shown(MapEditorModule::kHighKeyEditId), "G8");

    struct Played {
        uint8_t note;
        uint32_t frames;
        const char* low;
        const char* high;
    };
    for (const Played& played : {Played{100, 17, "F#0", "A0"}, Played{110, 441, "E1", "G1"}}) {
        SCOPED_TRACE(testing::Message() << "note " << int(played.note) << ", buffers of " << played.frames);
        // Note-on and note-off in one buffer.
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, played.note, 100));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(played.frames / 2, 0, 0x80, played.note, 0));
        ASSERT_TRUE(host->renderBuffer(played.frames));
        engine->GetNotificationQueue()->Drain();
        ASSERT_EQ(made.lowKey, played.note - 70);
        ASSERT_EQ(made.highKey, played.note - 67);
        Tick();
        EXPECT_EQ(Shown(MapEditorModule::kLowKeyEditId), played.low);
        EXPECT_EQ(Shown(MapEditorModule::kHighKeyEditId), played.high);
        EXPECT_FALSE(engine->TakeMappingChanged()) << "the tick took the change";
    }
}

// The names' tokens as auto-mapping reads them.
TEST(MapEditorAutoMapNames, TokensFromTheEndAndNoteNamesInThreeSpellings)
{
    std::string name = "Grand Piano_mf_C3_60-100";
    std::vector<std::string> tokens;
    std::string token;
    while (SplitLastNameToken(name, token)) tokens.push_back(token);
    EXPECT_EQ(tokens, (std::vector<std::string>{"100", "60", "C3", "mf", "Piano", "Grand"}));
    name = "-Str__C-1--";
    tokens.clear();
    while (SplitLastNameToken(name, token)) tokens.push_back(token);
    EXPECT_EQ(tokens, (std::vector<std::string>{"1", "C", "Str"})) << "a '-' splits a note name";
    const std::pair<const char*, int32_t> notes[] = {{"G8", 127}, {"g8", 127}, {"Cis3", 61}, {"Db3", 61},
                                                      {"C#3", 61}, {"A#2", 58}, {"C-2", 0}, {"B3", 71},
                                                      {"42", 42}, {"mf", 0}, {"128", 0}};
    for (const auto& [text, key] : notes) EXPECT_EQ(ParseNoteToken(text), key) << text;
    EXPECT_EQ(ParseNumberToken("007"), 0) << "no leading zeros";
    EXPECT_EQ(ParseNumberToken("127"), 127);
    // Bytes that are not UTF-8 split as any others and name no note.
    name = "Pian\xe9_C3_\xc3\xff";
    tokens.clear();
    while (SplitLastNameToken(name, token)) tokens.push_back(token);
    EXPECT_EQ(tokens, (std::vector<std::string>{"\xc3\xff", "C3", "Pian\xe9"}));
    EXPECT_EQ(ParseNoteToken(tokens[0]), 0);
    EXPECT_EQ(ParseNoteToken(tokens[2]), 0);
}

// Two dropped files named for their key, velocities and group, mapped by
// "Auto map selected" of the Edit menu: each zone lies on its key in its
// velocity band (also one above its old band), in a new group "Pad" made
// like the current one, and is heard only there. A low key above the high
// key leaves a zone's keys.
TEST_F(MapEditorDropTest, AutoMapSelectedPlacesEachZoneByItsFileName)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    BAppSettings& settings = BAppSettings::Get();
    const auto kept = settings.automapToken;
    const BPath soft = Tone("Pad_C7_20-90.wav", 300.0);
    const BPath loud = Tone("Pad_G7_91-127.wav", 500.0);
    const BPath odd = Tone("Odd_B3_C3.wav", 400.0);
    ASSERT_TRUE(DragAndDrop(Drag(Files({soft, loud}), KeyX(110) + 1, YForKeysPerZone(1))));
    ASSERT_EQ(Program().GetZoneCount(), kZones + 2);
    const int32_t groups = Program().GetGroupCount();
    // A band below the one the name gives: its old top does not hold the new bottom.
    Zone(kZones).highVelocity = 10;
    // Tokens from the end: high velocity, low velocity, single key, group.
    settings.automapToken = {6, 5, 2, 7, 0, 0};
    ChooseFromAutoMapMenu("Auto map selected   ", MapEditorModule::kAutoMapSelected);
    settings.automapToken = kept;
    ASSERT_EQ(Program().GetGroupCount(), groups + 1);
    const BGroup& pad = *Program().GetGroup(groups);
    EXPECT_EQ(pad.name, "Pad");
    const struct {
        int32_t key, low, high;
    } expected[] = {{108, 20, 90}, {115, 91, 127}};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const BZone& zone = Zone(kZones + i);
        EXPECT_EQ(zone.lowKey, expected[i].key);
        EXPECT_EQ(zone.highKey, expected[i].key);
        EXPECT_EQ(zone.rootKey, expected[i].key);
        EXPECT_EQ(zone.lowVelocity, expected[i].low);
        EXPECT_EQ(zone.highVelocity, expected[i].high);
        EXPECT_EQ(zone.groupIndex, groups) << "both in one new group";
    }
    const auto play = [&](uint8_t key, uint8_t velocity, uint32_t length) { return HeldNote(key, velocity, length); };
    // C7 is key 108 (C3 is 60).
    EXPECT_NEAR(MeasuredHz(play(108, 50, 17)), 300.0, 0.5);
    EXPECT_LT(RmsDb(play(108, 100, 100)), -90.0) << "above the soft zone's band";
    EXPECT_NEAR(MeasuredHz(play(115, 120, 441)), 500.0, 0.5);
    EXPECT_LT(RmsDb(play(115, 50, 33)), -90.0);
    EXPECT_LT(RmsDb(play(111, 100, 33)), -90.0) << "nothing left where they were dropped";

    // Low key B3 above high key C3: neither is taken.
    ASSERT_TRUE(DragAndDrop(Drag(Files({odd}), KeyX(120) + 1, YForKeysPerZone(1))));
    settings.automapToken = {4, 3, 0, 0, 0, 0};
    ChooseFromAutoMapMenu("Auto map selected   ", MapEditorModule::kAutoMapSelected);
    settings.automapToken = kept;
    EXPECT_EQ(Zone(kZones + 2).lowKey, 120);
    EXPECT_EQ(Zone(kZones + 2).highKey, 120);
}

// Auto-mapping that makes a group from the names is still one user action:
// one undo step takes back the new group, the moves and the ranges, heard
// where the files were dropped again; redo brings the mapping back.
TEST_F(MapEditorDropTest, AutoMappingIntoANewGroupIsOneUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    BAppSettings& settings = BAppSettings::Get();
    const auto kept = settings.automapToken;
    ASSERT_TRUE(DragAndDrop(Drag(Files({Tone("Pad_C7_20-90.wav", 300.0), Tone("Pad_G7_91-127.wav", 500.0)}),
                                 KeyX(110) + 1, YForKeysPerZone(1))));
    ASSERT_EQ(Program().GetZoneCount(), kZones + 2);
    const int32_t groups = Program().GetGroupCount();
    const int16_t droppedKey = Zone(kZones).lowKey;
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    settings.automapToken = {6, 5, 2, 7, 0, 0};
    ChooseFromAutoMapMenu("Auto map selected   ", MapEditorModule::kAutoMapSelected);
    settings.automapToken = kept;
    ASSERT_EQ(Program().GetGroupCount(), groups + 1);
    ASSERT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStep(0, steps)->action, BEngine::kUndoZonesAutoMapped);
    EXPECT_NEAR(MeasuredHz(HeldNote(108, 50, 17)), 300.0, 0.5);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Program().GetGroupCount(), groups) << "the new group went with the same step";
    EXPECT_EQ(Zone(kZones).lowKey, droppedKey);
    EXPECT_EQ(Zone(kZones).groupIndex, Zone(0).groupIndex);
    EXPECT_NEAR(MeasuredHz(HeldNote(uint8_t(droppedKey), 50, 33)), 300.0, 0.5);
    EXPECT_LT(RmsDb(HeldNote(108, 50, 441)), -90.0);
    EXPECT_FALSE(engine->UndoRedo(0, -1)) << "nothing before it";

    ASSERT_TRUE(engine->UndoRedo(0, 1));
    EXPECT_EQ(Program().GetGroupCount(), groups + 1);
    EXPECT_NEAR(MeasuredHz(HeldNote(108, 50, 1)), 300.0, 0.5);
}

// Slices dragged from the sample editor onto the map: the current zone's two
// selected slices become zones of a new group on the keys the preview shows,
// each fading in over the 10 ms of the setting (441 frames, not the
// engine's shortest fade) and playing its slice of the sample from its key.
TEST_F(MapEditorDropTest, SelectedSlicesDroppedOnTheMapPlayOnTheirKeysWithMillisecondFades)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ClickKey(49);
    ASSERT_EQ(Program().selectedZoneIndex, 0);
    constexpr int32_t kQuarter = 22050;
    {
        SliceTable quarters({{0, 0.0f, 0},
                             {kQuarter, float(kQuarter), 0},
                             {2 * kQuarter, float(2 * kQuarter), 0},
                             {3 * kQuarter, float(3 * kQuarter), 0},
                             {4 * kQuarter, float(4 * kQuarter), 0}},
                            4 * kQuarter);
        Zone(0).InstallSlices(quarters, true);
    }
    engine->ZoneOperations().SelectSlices(0, 0, 1, 0);
    engine->ZoneOperations().SelectSlices(0, 0, 3, 1);
    const int32_t savedFade = BAppSettings::Get().defMapFadeTime;
    BAppSettings::Get().defMapFadeTime = 10 * int32_t(kMapFadeSettingPerMs);
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);

    UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
    UIA::InternalClipBoardFormat internal;
    internal.dragObject = UIA::addLiveDragObject(std::make_shared<SampleEditorDropData>());
    const auto slices = [&] { return Drag(UIA::DETAIL::DirectDataObject::create(internal), KeyX(100) + 1,
                                          YForKeysPerZone(1)); };
    ASSERT_TRUE(DragAndDrop(slices(), false));
    ASSERT_EQ(map->dropPreview.size(), 2u) << "one place a selected slice";
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("map-editor-slices-preview", 460));
    ASSERT_TRUE(DragAndDrop(slices()));
    UIA::removeLiveDragObject(internal.dragObject);
    BAppSettings::Get().defMapFadeTime = savedFade;

    ASSERT_EQ(Program().GetZoneCount(), kZones + 2);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_EQ(Program().GetGroup(Zone(kZones).groupIndex)->name, "slices mapped");
    const int32_t sliceOf[2] = {1, 3};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const BZone& zone = Zone(kZones + i);
        EXPECT_EQ(zone.lowKey, 100 + i);
        EXPECT_EQ(zone.highKey, 100 + i);
        EXPECT_EQ(zone.rootKey, 100 + i);
        const int32_t start = sliceOf[i] * kQuarter;
        EXPECT_EQ(zone.sampleStart, start);
        const BZoneLevelEnv* fade = nullptr;
        for (const BZoneLevelEnv& envelope : zone.levelEnvelopes)
            if (envelope.pointCount > 0) fade = &envelope;
        ASSERT_NE(fade, nullptr);
        ASSERT_GE(fade->pointCount, 3);
        // 10 ms at 44.1 kHz.
        EXPECT_EQ(fade->points[2].position - fade->points[1].position, 441);
        EXPECT_EQ(fade->points[2].value, 1.0f);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("map-editor-slices-dropped", 460));

    // Each key from its onset: silent before the note's frame, rising over
    // the 441 frames of the fade, then the sample at its pitch.
    const auto heard = [&](int32_t key, uint32_t length) {
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(host->renderBuffer(441));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(key), 100));
        std::vector<float> left;
        while (left.size() < 8820) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, uint8_t(key), 0));
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(host->renderBuffer(441));
        left.resize(8820);
        return left;
    };
    for (uint32_t length : {33u, 441u}) {
        SCOPED_TRACE(length);
        for (int32_t key : {100, 101}) {
            const std::vector<float> note = heard(key, length);
            const double rising = RmsDb({note.begin(), note.begin() + 100});
            const double full = RmsDb({note.begin() + 600, note.begin() + 4000});
            EXPECT_GT(full, -40.0) << key;
            EXPECT_LT(rising, full - 12.0) << "the first 100 frames lie in the fade";
            EXPECT_NEAR(RmsDb({note.begin() + 330, note.begin() + 440}), full, 6.0) << "the fade ends by 441";
            EXPECT_NEAR(MeasuredHz({note.begin() + 600, note.end()}), kToneHz, 1.0);
        }
        EXPECT_LT(RmsDb(heard(102, length)), -90.0) << "no zone beyond";
    }
}

// "Auto add OMT velocity morph" asks first: Cancel changes nothing; OK makes
// the two selected zones a layer, a velocity map of it, a morph filter on the
// map in their group's first insert slot and velocity on its morph, one undo
// step that undo takes back. A second run on the same zones is refused with
// the engine's reason and records nothing.
TEST_F(MapEditorPanelTest, AutoAddVelocityMorphFromTheEditMenuBuildsTheMorphAndUndoTakesItBack)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    ClickKey(48);
    ShiftClickKey(51);
    ASSERT_EQ(Zone(0).selected + Zone(1).selected, 2);
    const int32_t unlayered = Zone(0).morphGroupIdx;
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    std::vector<std::string> messages;
    int32_t answer = OV::GP::kButtonCancel;
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return answer;
    });
    ChooseFromEditMenu("Auto add OMT velocity morph   ", MapEditorModule::kAddAutoVelocityMorph);
    EXPECT_EQ(messages, std::vector<std::string>{"really add velocity morph?"});
    EXPECT_TRUE(Program().GetMorphGroups().empty()) << "cancelled";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps);

    messages.clear();
    answer = OV::GP::kButtonOK;
    ChooseFromEditMenu("Auto add OMT velocity morph   ", MapEditorModule::kAddAutoVelocityMorph);
    EXPECT_EQ(messages, std::vector<std::string>{"really add velocity morph?"});
    ASSERT_EQ(Program().GetMorphGroups().size(), 1u);
    const int32_t layer = Program().GetMorphGroups()[0].id;
    EXPECT_EQ(Program().GetMorphGroups()[0].name, "[auto] velocity 1");
    EXPECT_EQ(Zone(0).morphGroupIdx, layer);
    EXPECT_EQ(Zone(1).morphGroupIdx, layer);
    EXPECT_EQ(Zone(2).morphGroupIdx, -1);
    ASSERT_EQ(Program().GetMorphMaps().size(), 1u);
    EXPECT_EQ(Program().GetMorphMaps()[0].name, "[auto] velocity 1");
    EXPECT_EQ(Program().GetMorphMaps()[0].layerIds[0], layer);
    const BGroup& group = *Program().GetGroup(0);
    ASSERT_NE(group.insertEffects.Get(0), nullptr);
    EXPECT_EQ(group.insertEffects.Get(0)->effectType, BParFX::kDYX);
    EXPECT_EQ(group.insertEffects.Get(0)->dyx.mapId, Program().GetMorphMaps()[0].id);
    ASSERT_NE(group.externalModulators.Get(0), nullptr);
    EXPECT_EQ(group.externalModulators.Get(0)->sourceKind, BParExternalMod::kVelocity);
    EXPECT_EQ(group.externalModulators.Get(0)->assignments[0].targetKind, 61);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "one step";

    messages.clear();
    ChooseFromEditMenu("Auto add OMT velocity morph   ", MapEditorModule::kAddAutoVelocityMorph);
    EXPECT_EQ(messages, (std::vector<std::string>{"really add velocity morph?",
                                                  "one or more zones already belong to another morph layer"}));
    EXPECT_EQ(Program().GetMorphGroups().size(), 1u);
    EXPECT_EQ(Program().GetMorphMaps().size(), 1u);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "a refusal is no step";

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_TRUE(Program().GetMorphGroups().empty());
    EXPECT_TRUE(Program().GetMorphMaps().empty());
    const BParFX* slot = Program().GetGroup(0)->insertEffects.Get(0);
    EXPECT_TRUE(slot == nullptr || slot->effectType == 0);
    EXPECT_EQ(Zone(0).morphGroupIdx, unlayered);
}

// The morph map editor runs in a window of SDL's headless video.
class MapEditorMorphMapTest : public MapEditorPanelTest {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application.open(OV::UIA::Application::Video::kWanted));
        MapEditorPanelTest::SetUp();
    }
    void TearDown() override
    {
        OV::UIA::setNestedLoopRunner({});
        OV::GP::setMessageBoxHandler({});
        MapEditorPanelTest::TearDown();
        application.close();
    }
    const BDyxMorphGroup::ZoneRecord* Record(int32_t zoneIndex)
    {
        if (Program().GetMorphGroups().empty()) return nullptr;
        for (const BDyxMorphGroup::ZoneRecord& record : Program().GetMorphGroups()[0].zones)
            if (record.zoneIndex == zoneIndex) return &record;
        return nullptr;
    }

    dialog_test_support::SharedSteppedClock clock;
    OV::UIA::Application application{clock};
};

// A layer zone moved after its analysis: OK in the morph map editor opened
// from the Edit menu analyses the layer again at the zone's new keys.
TEST_F(MapEditorMorphMapTest, OkInTheMorphMapEditorAnalysesALayerWhoseZoneMovedAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenMappingEditor());
    OV::GP::setMessageBoxHandler(
        [](std::string_view, int32_t, int32_t, int32_t, const char*) { return int32_t{OV::GP::kButtonOK}; });
    ClickKey(48);
    ShiftClickKey(51);
    ChooseFromEditMenu("Auto add OMT velocity morph   ", MapEditorModule::kAddAutoVelocityMorph);
    ASSERT_NE(Record(0), nullptr);
    ASSERT_EQ(Record(0)->lowKey, 48);

    // Zone 0 alone: a press on a selected zone keeps the others.
    ClickKey(55);
    ClickKey(49);
    ASSERT_EQ(Zone(0).selected + Zone(1).selected, 1);
    ASSERT_NO_FATAL_FAILURE(Type(MapEditorModule::kLowKeyEditId, VUX::AlphaNumericalValue::fromNote(46)));
    ASSERT_EQ(Zone(0).lowKey, 46);
    ASSERT_EQ(Record(0)->lowKey, 48) << "the layer still holds the keys it was analysed at";

    bool shown = false;
    OV::UIA::setNestedLoopRunner([&shown](const OV::UIA::LoopCondition&) {
        MorphMapDialog* dialog = MorphMapDialog::Showing();
        ASSERT_NE(dialog, nullptr);
        shown = true;
        dialog->onControlEvent(MorphMapDialog::kOkId, VUX::ControlNotice::kValueChanged, nullptr);
    });
    ChooseFromEditMenu("Open OMT morph map editor   ", MapEditorModule::kEditMorphMaps);
    OV::UIA::setNestedLoopRunner({});
    ASSERT_TRUE(shown);
    ASSERT_NE(Record(0), nullptr);
    EXPECT_EQ(Record(0)->lowKey, 46);
    ASSERT_NE(Record(1), nullptr);
    EXPECT_EQ(Record(1)->lowKey, 51);
}

} // namespace
} // namespace map_editor_panel_test
