#pragma once
// The edit view as the program builds it from its resources, on a rack a
// host plays through its own render entry: the fixture of the editor panel
// tests, with test panels registered for some effect types and helpers
// that drive the rack's window events and measure what is heard.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/control/BEngineServices.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/editing/MidiAutomationEdits.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/SlotFileIO.h"
#include "formats/patch/UndoState.h"
#include "gp/FileType.h"
#include "gp/MessageBox.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/frontend/tests/rack/SineWavBytes.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/editor/EffectBaseModule.h"
#include "tessaroui/editor/EffectControlsModule.h"
#include "tessaroui/editor/EffectPanelTable.h"
#include "tessaroui/editor/GroupSourceModule.h"
#include "tessaroui/editor/IFXChainModule.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/frontend/MainFrameTypes.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/RackTypes.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ComboKnobSubForm.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "tessaroui/widgets/ControlParameterTable.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "testing/TempFolder.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/menus/StandardMenuControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace editor_panel_test {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

constexpr int32_t kRackWidth = 664;
constexpr int32_t kRackHeight = 900;
constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
// The effect type whose panel the tests stand in for: the limiter, form 181.
constexpr int32_t kStandInType = 3;
constexpr int32_t kStandInForm = 181;

// An effect panel that only has the frame: what a refresh saw first.
class FramePanel : public EffectBaseModule {
public:
    FramePanel(int32_t type, bool instrumentLevel) : EffectBaseModule(type, instrumentLevel) {}
    void initialize() override
    {
        if (isInitialised()) return;
        EffectBaseModule::initialize();
        RefreshFromEngine();
    }
    void RefreshFromEngine() override
    {
        if (refreshes++ == 0) {
            firstSlot = GetSlotIndex();
            firstKind = GetLocationKind();
            firstProgram = GetProgramIndex();
        }
        EffectBaseModule::RefreshFromEngine();
    }
    int32_t refreshes = 0;
    int32_t firstSlot = -2;
    int32_t firstKind = -2;
    int32_t firstProgram = -2;
};

// The touches the panels report through parameter 708.
class TouchRecorder : public BEngineServices {
public:
    struct Touch {
        int32_t how, kind, parameter;
        float value;
    };
    void SendAutomationValue(float value, int32_t, int32_t, int32_t, int32_t bits16to23, int32_t bits0to15,
                             int32_t bits24to27) override
    {
        touches.push_back({bits24to27, bits16to23, bits0to15, value});
    }
    std::vector<Touch> touches;
};

template <int32_t Type, bool Inst> VUX::Form* makeFramePanel()
{
    return new FramePanel(Type, Inst);
}

// A sine of kToneHz, 16-bit mono, two seconds.
inline const std::string& sineWavBytes() { return rack_test::SineWavBytes(12000.0, kToneHz); }

// The modulation targets of a group's volume and pan.
constexpr int32_t kVolumeTarget = 2;
constexpr int32_t kPanTarget = 3;

class EditorPanelTest : public rack_test::RackEditorTest {
protected:
    void RegisterStandInPanels() override
    {
        if (standInLimiter_) {
            StandIn("LimiterModuleGroup", &makeFramePanel<kStandInType, false>);
            StandIn("LimiterModuleInst", &makeFramePanel<kStandInType, true>);
        }
    }
    void TearDown() override
    {
        rack_test::RackEditorTest::TearDown();
        for (VUX::FormCreator creator : standIns_)
            std::erase_if(VUX::formFactories, [&](const auto& entry) { return entry.create == creator; });
        standIns_.clear();
    }
    // Found before the program's own class of that name until the test ends.
    void StandIn(const char* name, VUX::FormCreator creator)
    {
        VUX::formFactories.insert(VUX::formFactories.begin(), {name, creator});
        standIns_.push_back(creator);
    }
    // Off: the limiter's own panel, not the stand-in.
    bool standInLimiter_ = true;

    // One group, one zone over the keyboard playing the sine at its root key
    // 60, saved and read back as a user opens it.
    void WriteInstrument() override { WriteOneZoneInstrument("sine.wav", sineWavBytes(), "Sine"); }

    // One group in `sourceMode`, one zone over the keyboard playing the WAV
    // `bytes` at its root key 60, saved as "<name>.qzi".
    void WriteOneZoneInstrument(const std::string& wavName, const std::string& bytes, const std::string& name,
                                int32_t sourceMode = -1)
    {
        const std::filesystem::path wav = folder.path() / wavName;
        std::ofstream(wav, std::ios::binary) << bytes;
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        if (sourceMode >= 0) program->GetGroup(0)->sourceMode.sourceMode = sourceMode;
        BZone* zone = program->GetZone(program->AddZone(0));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr, nullptr,
                                 true),
                  0);
        program->name = name;
        ASSERT_NO_FATAL_FAILURE(SaveInstrument(scratch, *program, name + ".qzi"));
    }

    BGroup& Group() { return *Program().GetGroup(0); }

    void OpenEditor()
    {
        engine->SetEditedProgram(0);
        const ModuleNotification all{-1, 0};
        multi->NotifyFormManager(&all, true);
        Tick();
        ASSERT_TRUE(multi->IsEditMode());
        rack->UpdateLayout();
    }
    // The edit view with its script slots shown by the tab bar's switch.
    void OpenScriptEditor()
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditor());
        ASSERT_EQ(Program().editorOpenScript, 0);
        ASSERT_NO_FATAL_FAILURE(ClickControl(*edit, InstEdit::kScriptEditorSwitchId));
        Tick();
        rack->UpdateLayout();
        ASSERT_EQ(Program().editorOpenScript, 1);
    }

    IFXChainModule* ChainPanel()
    {
        InstEditSubFormCtrl* host = edit->GetGroupChainHost();
        return host != nullptr ? dynamic_cast<IFXChainModule*>(host->getSubForm()) : nullptr;
    }

    // Drags the knob's dial by dy pixels, upwards for a positive dy.
    void DragKnob(ComboKnob& knob, int32_t dy)
    {
        VUX::SelectorControl* dial = knob.subForm()->knob();
        const UIA::Point start = CentreOf(*knob.subForm(), *dial);
        Mouse(start, UIA::kButtonDown);
        const int32_t step = dy > 0 ? 2 : -2;
        for (int32_t d = step; std::abs(d) < std::abs(dy); d += step) MoveTo({start.x, start.y - d});
        MoveTo({start.x, start.y - dy});
        Mouse({start.x, start.y - dy}, UIA::kButtonUp);
    }

    // An effect in the group chain's first slot, from its menu code, and its panel.
    EffectControlsModule* PutEffect(int32_t type)
    {
        IFXChainModule* chain = ChainPanel();
        EXPECT_NE(chain, nullptr);
        if (chain == nullptr) return nullptr;
        chain->ApplySlotChoice(0, IFXChainModule::EffectCode(type, 0));
        Tick();
        return dynamic_cast<EffectControlsModule*>(edit->GetGroupEffectPanel());
    }
    // Each knob (control id, parameter) on its parameter.
    static void ExpectKnobs(VUX::Form& panel, const std::vector<std::pair<int32_t, int32_t>>& knobs)
    {
        for (const auto& [id, parameter] : knobs) {
            auto* knob = dynamic_cast<ComboKnob*>(panel.findControl(id));
            ASSERT_NE(knob, nullptr) << id;
            EXPECT_EQ(knob->parameterId, parameter) << id;
        }
    }
    ComboKnob& Knob(Module& panel, int32_t id) { return *dynamic_cast<ComboKnob*>(panel.findControl(id)); }

    GroupSourceModule* SourcePanel()
    {
        InstEditSubFormCtrl* host = edit->GetSourceHost();
        return host != nullptr ? dynamic_cast<GroupSourceModule*>(host->getSubForm()) : nullptr;
    }
    static ButtonMenuControlWrapper* ModeMenu(GroupSourceModule& source)
    {
        return dynamic_cast<ButtonMenuControlWrapper*>(source.findControl(GroupSourceModule::kModeMenuId));
    }
    // The source panel's mode menu opened with the mouse and the tone machine
    // chosen from it, as a user does.
    void ChooseToneMachineFromTheModeMenu()
    {
        GroupSourceModule* source = SourcePanel();
        ASSERT_NE(source, nullptr);
        ButtonMenuControlWrapper* modes = ModeMenu(*source);
        ASSERT_NE(modes, nullptr);
        const UIA::Point at = CentreOf(*source, *modes);
        Mouse(at, UIA::kButtonDown);
        ASSERT_TRUE(modes->getMenu().isAttached());
        ASSERT_EQ(modes->getMenu().entryAt({5})->getCommandId(), 1) << "tone machine, after two separators";
        modes->getMenu().activateEntry({5});
        Mouse(at, UIA::kButtonUp);
        Tick();
    }

    // The centre of a control of a form, in the window.
    UIA::Point CentreOf(VUX::Form& form, const VUX::Control& control)
    {
        const OV::GP::Rect r = control.getRect();
        OV::GP::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        form.formPointToWindow(at);
        return {at.x, at.y};
    }

    // Left channel after a note of key 60 in buffers of `length`, the first
    // 2000 frames of the attack dropped.
    std::vector<float> PlayNote(uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> left;
        while (left.size() < 2000 + 8820) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(host->renderBuffer(length));
        return {left.begin() + 2000, left.begin() + 2000 + 8820};
    }
    // Frequency from the rising zero crossings, interpolated between frames.
    static double MeasuredHz(const std::vector<float>& signal)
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
        return crossings > 1 ? (crossings - 1) * double(kRate) / (last - first) : 0.0;
    }
    static double RmsDb(const std::vector<float>& signal)
    {
        double sum = 0.0;
        for (float s : signal) sum += double(s) * double(s);
        return 10.0 * std::log10(sum / double(signal.size()) + 1e-30);
    }
    // Right minus left in dB over 0.2 s of a note of key 60 held, its first
    // 2000 frames dropped, in buffers of `length`.
    double Balance(uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> left, right;
        while (left.size() < 2000 + 8820) {
            EXPECT_TRUE(host->renderBuffer(length));
            const auto& buses = engine->getOutputBuses();
            left.insert(left.end(), buses.at(0)->getChannel(0), buses.at(0)->getChannel(0) + length);
            right.insert(right.end(), buses.at(0)->getChannel(1), buses.at(0)->getChannel(1) + length);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(host->renderBuffer(length));
        const auto held = [](const std::vector<float>& v) { return std::vector<float>(v.begin() + 2000, v.end()); };
        return RmsDb(held(right)) - RmsDb(held(left));
    }

    void ExpectEditView(const std::string& name, int32_t height = 320)
    {
        manager->OnTimer(nullptr);
        UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(kRackWidth, height, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, height}));
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 300);
    }

    // The page of an open menu's level against its golden picture.
    void ExpectMenuPage(EasyPopupMenuControl& menu, int32_t level, const char* golden)
    {
        VUX::DETAIL::StandardMenuControl* page = menu.levelPage(level);
        ASSERT_NE(page, nullptr);
        ExpectControlPicture(*page, golden);
    }
    // A control of the edit view (a panel's host) as it draws itself,
    // against its reference.
    void ExpectControlPicture(VUX::Control& host, const std::string& name)
    {
        const OV::GP::Rect r = host.getRect();
        ASSERT_GT(r.width(), 0);
        ASSERT_GT(r.height(), 0);
        UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(r.right, r.bottom, true));
        canvas.clear(0xFF000000);
        host.paint(canvas, OV::GP::Region(r));
        UIA::Picture shown;
        ASSERT_TRUE(shown.setSize(r.width(), r.height(), true));
        UIA::Picture::copyPictureRect(shown, 0, 0, r.width(), r.height(), canvas, r.left, r.top);
        testing_support::expectMatchesGoldenPicture(shown.pixels(), shown.width(), shown.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 100);
    }
    void ExpectPanelPicture(InstEditModule& panel, const std::string& name)
    {
        manager->OnTimer(nullptr);
        ASSERT_NE(panel.GetHostControl(), nullptr);
        ExpectControlPicture(*panel.GetHostControl(), name);
    }
    // A button menu of the form opened with a click and its top-level entry
    // chosen, as a user does.
    void ChooseMenuEntry(VUX::Form& form, int32_t id, int32_t entry)
    {
        auto* button = dynamic_cast<ButtonMenuControlWrapper*>(form.findControl(id));
        ASSERT_NE(button, nullptr);
        const UIA::Point at = CentreOf(form, *button);
        Mouse(at, UIA::kButtonDown);
        Mouse(at, UIA::kButtonUp);
        ASSERT_TRUE(button->getMenu().isAttached()) << "a click leaves the menu open";
        button->getMenu().activateEntry({entry});
        Tick();
    }
    // The panel's form and title.
    static void ExpectPanelHeading(VUX::Form& panel, int32_t form, const std::string& title)
    {
        EXPECT_EQ(panel.getResourceId(), form);
        auto* label = dynamic_cast<VUX::LabelControl*>(panel.findControl(InstEditModule::kTitleLabelId));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getText(), title);
    }
    // Files dragged over the panel's title (or another of its controls), in
    // the rack's coordinates, from another program's file list.
    UIA::Event FileDragOver(VUX::Form& panel, const std::vector<std::filesystem::path>& files,
                            int32_t controlId = InstEditModule::kTitleLabelId)
    {
        UIA::FileListClipBoardFormat list;
        for (const auto& file : files) list.files.emplace_back(file.string());
        return DragOver(panel, UIA::DETAIL::DirectDataObject::create(list), controlId);
    }
    // The same with a payload of this run, live in the drag table until its
    // handle in `live` is removed.
    UIA::Event PayloadDragOver(VUX::Form& panel, std::shared_ptr<UIA::DragDropData> payload, uint64_t& live,
                               int32_t controlId = InstEditModule::kTitleLabelId)
    {
        UIA::InternalClipBoardFormat internal;
        internal.dragObject = live = UIA::addLiveDragObject(std::move(payload));
        return DragOver(panel, UIA::DETAIL::DirectDataObject::create(internal), controlId);
    }
    UIA::Event DragOver(VUX::Form& panel, std::shared_ptr<UIA::DETAIL::DirectDataObject> data, int32_t controlId)
    {
        UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
        const OV::GP::Rect title = panel.findControl(controlId)->getRect();
        OV::GP::Point at{(title.left + title.right) / 2, (title.top + title.bottom) / 2};
        panel.formPointToWindow(at);
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        UIA::Event drag;
        drag.x = at.x - origin.x;
        drag.y = at.y - origin.y;
        drag.offeredEffects = UIA::Event::kDropCopy | UIA::Event::kDropMove;
        drag.data = std::move(data);
        return drag;
    }

    // A key pressed on the rack, as the window hands it on, and the view laid out after.
    void PressKey(uint32_t key)
    {
        UIA::KeyRecord record{key, -1, 1};
        rack->onEvent(UIA::WindowEvent::kKeyDown, &record, 0);
        Tick();
        rack->UpdateLayout();
    }
    // The label of the open menu's entry at the path.
    static std::string Label(EasyPopupMenuControl& menu, const VUX::DETAIL::MenuPath& path)
    {
        const auto* entry = dynamic_cast<const VUX::DETAIL::CommonMenuEntry*>(menu.entryAt(path));
        return entry != nullptr ? entry->label : std::string("<none>");
    }
    // Opens a chain slot's menu with a press on it, as a user does.
    EasyPopupMenuControl& OpenSlotMenu(IFXChainModule& chain, int32_t slot, UIA::Point& at)
    {
        auto* slotMenu = dynamic_cast<ButtonMenuControlWrapper*>(chain.findControl(IFXChainModule::kSlotMenuIds[slot]));
        EXPECT_NE(slotMenu, nullptr);
        at = CentreOf(chain, *slotMenu);
        Mouse(at, UIA::kButtonDown);
        EXPECT_TRUE(slotMenu->getMenu().isAttached());
        return slotMenu->getMenu();
    }

    // Every entry of a menu with an effect code, with its path.
    static void CollectMenuEntries(EasyPopupMenuControl& menu, const VUX::DETAIL::MenuPath& at,
                                   std::vector<std::pair<VUX::DETAIL::MenuPath, int32_t>>& out)
    {
        for (int32_t e = 0; e < menu.entryCount(at); ++e) {
            VUX::DETAIL::MenuPath path = at;
            path.push_back(e);
            const VUX::DETAIL::MenuEntry* entry = menu.entryAt(path);
            if (entry == nullptr) continue;
            if (entry->getKind() == VUX::DETAIL::MenuEntry::kSubMenu)
                CollectMenuEntries(menu, path, out);
            else if (entry->getCommandId() > 0)
                out.emplace_back(path, entry->getCommandId());
        }
    }
    // The slot's menu opened by a press and the effect's entry chosen, as a user does.
    void ChooseFromSlotMenu(IFXChainModule& chain, int32_t slot, int32_t type)
    {
        UIA::Point at;
        EasyPopupMenuControl& menu = OpenSlotMenu(chain, slot, at);
        std::vector<std::pair<VUX::DETAIL::MenuPath, int32_t>> entries;
        CollectMenuEntries(menu, {}, entries);
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.second == IFXChainModule::EffectCode(type, 0);
        });
        ASSERT_NE(found, entries.end()) << "type " << type << " offered";
        menu.activateEntry(found->first);
        Mouse(at, UIA::kButtonUp);
        Tick();
        rack->UpdateLayout();
    }


private:
    std::vector<VUX::FormCreator> standIns_;
};

} // namespace editor_panel_test
