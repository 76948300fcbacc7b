// The group modulators' panels as a user reaches them in the edit view: the
// modulation section's bar opens them, one per modulator with a target. The
// frame's target caption, go-to menu, context menu (delete, rename through
// the name dialog) and Mod switch; the AHDSR's knobs change the heard
// attack; the LFO's shape menu changes the heard modulation and swaps the
// panel for the mixed shapes; the step editor writes the steps and shows
// their live modulation while a note plays. Screenshots of each panel.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/editing/GroupModulatorEdits.h"
#include "engine/editing/ModulationTargetEdits.h"
#include "engine/parblocks/BParInternalMod.h"
#include "formats/patch/Preset.h"
#include "tessaroui/dialogs/ModNameDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tessaroui/editor/GroupEnvelopeModules.h"
#include "tessaroui/editor/GroupGlideModule.h"
#include "tessaroui/editor/GroupLFOModule.h"
#include "tessaroui/editor/GroupStepModModule.h"
#include "tessaroui/editor/GroupZQ3Module.h"
#include "tessaroui/editor/InstSeparatorModule.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "tessaroui/widgets/StepEditor.h"
#include "tessaroui/widgets/ZQ3EnvelopeControl.h"
#include "uia/NestedLoop.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/menus/MenuEntry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace editor_panel_test {
namespace {

constexpr int32_t kFirstStepTarget = 131;

class ModulatorPanelTest : public EditorPanelTest {
protected:
    // The name dialog opens a window of SDL's headless video.
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application.open(OV::UIA::Application::Video::kWanted));
        EditorPanelTest::SetUp();
    }
    void TearDown() override
    {
        Module::presetSaveDialog = {};
        OV::UIA::setNestedLoopRunner({});
        EditorPanelTest::TearDown();
        application.close();
    }
    // A modulator of `kind` on the target in the first free slot of group 0.
    void AddModulator(int32_t kind, int32_t subKind, int32_t target, int32_t targetSlot = -1)
    {
        ASSERT_EQ(AssignInternalModulator(*engine, 0, 0, kind, subKind, target, targetSlot), 0);
    }
    // The edit view with the modulation section opened by its bar.
    void OpenModulation()
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditor());
        auto* bar = dynamic_cast<InstSeparatorModule*>(edit->GetSeparator(5)->getSubForm());
        ASSERT_NE(bar, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickControl(*bar, InstSeparatorModule::kTitleId));
        Tick();
        rack->UpdateLayout();
        ASSERT_EQ(Program().modVisible, 1);
    }
    template <class Panel> Panel* PanelOf(int32_t slot) { return dynamic_cast<Panel*>(edit->GetModulatorPanel(slot)); }
    // The rows of the rack's window the modulator panel covers, as painted
    // there, with the bar above it.
    void ExpectPanelPicture(int32_t slot, const std::string& name)
    {
        rack->UpdateLayout();
        manager->OnTimer(nullptr);
        auto* panel = edit->GetModulatorPanel(slot);
        ASSERT_NE(panel, nullptr);
        // Scrolled into the view where the content is taller than the view.
        edit->setScrollPosition({0, -std::max(0, panel->GetHostControl()->getRect().top - 40)}, false);
        rack->UpdateLayout();
        manager->OnTimer(nullptr);
        OV::GP::Point top{0, -20};
        panel->formPointToWindow(top);
        const UIA::Point from = InRack({top.x, top.y});
        const int32_t height = panel->getSize().height + 20;
        ASSERT_GE(from.y, 0);
        ASSERT_LE(from.y + height, kRackHeight);
        UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(kRackWidth, kRackHeight, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, kRackHeight}));
        UIA::Picture shown;
        ASSERT_TRUE(shown.setSize(kRackWidth, height, true));
        UIA::Picture::copyPictureRect(shown, 0, 0, kRackWidth, height, canvas, 0, from.y);
        testing_support::expectMatchesGoldenPicture(shown.pixels(), shown.width(), shown.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 300);
    }
    std::string Caption(VUX::Form& panel)
    {
        auto* label = dynamic_cast<VUX::LabelControl*>(panel.findControl(GroupIntModBaseModule::kTargetLabelId));
        return label != nullptr ? label->getText() : "";
    }
    // A right click on the panel's empty place under its knobs.
    EasyPopupMenuControl& OpenContextMenu(GroupIntModBaseModule& panel, UIA::Point& at)
    {
        OV::GP::Point p{260, 101};
        panel.formPointToWindow(p);
        at = {p.x, p.y};
        Mouse(at, UIA::kButtonDown, UIA::kRightButton);
        Mouse(at, UIA::kButtonUp, UIA::kRightButton);
        EXPECT_TRUE(panel.GetContextMenu().isAttached());
        return panel.GetContextMenu();
    }
    // The next name dialog gets `typed` and OK, or Cancel for nothing, or
    // with `closeBox` is closed by its window's close box after the typing.
    void AnswerName(std::optional<std::string> typed, std::string* shown = nullptr, bool closeBox = false)
    {
        OV::UIA::setNestedLoopRunner([typed, shown, closeBox](const OV::UIA::LoopCondition&) {
            ModNameDialog* dialog = OpenModNameDialog();
            ASSERT_NE(dialog, nullptr);
            auto* edit = dynamic_cast<VUX::TextEditControl*>(dialog->form().findControl(ModNameDialogForm::kNameId));
            ASSERT_NE(edit, nullptr);
            if (shown != nullptr) *shown = edit->getText();
            if (typed) edit->setText(*typed);
            if (closeBox) {
                dialog->endDialog();
                return;
            }
            dialog->onControlEvent(typed ? ModNameDialogForm::kOkId : ModNameDialogForm::kCancelId,
                                   VUX::ControlNotice::kValueChanged, nullptr);
        });
    }
    // The left channel of key 60 held for `frames` frames from its note-on,
    // in buffers of 100 frames, then released until it is silent.
    std::vector<float> HoldNote(size_t frames)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> left;
        while (left.size() < frames) {
            EXPECT_TRUE(host->renderBuffer(100));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + 100);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        // Until the release has ended: the next note starts from silence.
        for (int32_t quiet = 0, i = 0; quiet < 10 && i < 5000; ++i) {
            EXPECT_TRUE(host->renderBuffer(100));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            const bool silent = std::all_of(channel, channel + 100, [](float s) { return std::abs(s) < 1e-5f; });
            quiet = silent ? quiet + 1 : 0;
        }
        left.resize(frames);
        return left;
    }
    // The peak of each 100-frame window (about one cycle of the tone).
    static std::vector<float> Peaks(const std::vector<float>& signal)
    {
        std::vector<float> peaks;
        for (size_t i = 0; i + 100 <= signal.size(); i += 100) {
            float peak = 0.0f;
            for (size_t j = i; j < i + 100; ++j) peak = std::max(peak, std::abs(signal[j]));
            peaks.push_back(peak);
        }
        return peaks;
    }
    // How far the tone's cycle peaks move after the attack: 100 x (highest -
    // lowest) / highest.
    double DepthPercent()
    {
        const std::vector<float> peaks = Peaks(HoldNote(44100));
        const auto [low, high] = std::minmax_element(peaks.begin() + 20, peaks.end());
        return 100.0 * double(*high - *low) / double(*high);
    }
    // Frames from the note-on until the signal first comes within 1 dB of its peak.
    static int32_t FramesToMinusOneDb(const std::vector<float>& signal)
    {
        float peak = 0.0f;
        for (float s : signal) peak = std::max(peak, std::abs(s));
        const float threshold = peak * std::pow(10.0f, -1.0f / 20.0f);
        for (size_t i = 0; i < signal.size(); ++i)
            if (std::abs(signal[i]) >= threshold) return int32_t(i);
        return -1;
    }
    int32_t UndoSteps() { return BUndoBufferStore::Instance().GetStepCount(0); }

    dialog_test_support::SharedSteppedClock clock;
    OV::UIA::Application application{clock};
};

// An AHDSR on the volume: its panel shows under the modulation bar with
// the target's short name and the curve of its knobs. Dragging the attack
// knob up lengthens the heard attack (frames to -1 dB of the peak) and the
// curve redraws; one undo step at the end of the drag. A picture during
// and after the drag.
TEST_F(ModulatorPanelTest, DraggingTheAttackKnobLengthensTheHeardAttack)
{
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kEnvelope, BParEnv::kAHDSR, kVolumeTarget));
    ASSERT_NO_FATAL_FAILURE(OpenModulation());
    auto* panel = PanelOf<GroupAHDSRModule>(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), GroupAHDSRModule::kFormId);
    EXPECT_EQ(Caption(*panel), "volume");
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{2, 434}, {3, 435}, {12, 436}, {20, 433}, {26, 437}, {34, 438}}));
    EXPECT_TRUE(panel->findControl(GroupIntModBaseModule::kGoToSwitchId)->isVisible());
    EXPECT_FALSE(panel->findControl(GroupIntModBaseModule::kGoToMenuId)->isVisible());

    const int32_t before = FramesToMinusOneDb(HoldNote(44100));
    auto* display = dynamic_cast<GraphDisplay*>(panel->findControl(GroupAHDSRModule::kDisplayId));
    ASSERT_NE(display, nullptr);
    const float curveBefore = display->StoredValue(50);
    const int32_t stepsBefore = UndoSteps();

    ComboKnob& attack = Knob(*panel, GroupAHDSRModule::kAttackKnobId);
    VUX::SelectorControl* dial = attack.subForm()->knob();
    const UIA::Point start = CentreOf(*attack.subForm(), *dial);
    Mouse(start, UIA::kButtonDown);
    for (int32_t d = 2; d <= 10; d += 2) MoveTo({start.x, start.y - d});
    Tick();
    ExpectPanelPicture(0, "modulator-ahdsr-attack-drag");
    for (int32_t d = 12; d <= 20; d += 2) MoveTo({start.x, start.y - d});
    Mouse({start.x, start.y - 20}, UIA::kButtonUp);
    Tick();
    EXPECT_EQ(UndoSteps(), stepsBefore + 1) << "one step at the end of the drag";
    ExpectPanelPicture(0, "modulator-ahdsr-panel");

    const BParInternalMod& block = *Group().internalModulators.Get(0);
    EXPECT_GT(block.env.ahdsr.values[BParEnv_AHDSR::Attack], 0.0f);
    const int32_t after = FramesToMinusOneDb(HoldNote(44100));
    std::printf("attack: %d frames to -1 dB before the drag, %d after (attack %.1f ms)\n", before, after,
                double(block.env.ahdsr.values[BParEnv_AHDSR::Attack]));
    EXPECT_GT(after, before + 2000);
    EXPECT_NE(display->StoredValue(50), curveBefore) << "the curve follows the knob";

    // "AHD Only" hides sustain and release.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, GroupAHDSRModule::kAhdOnlyId));
    EXPECT_EQ(block.env.ahdsr.option681, 1);
    EXPECT_FALSE(panel->findControl(GroupAHDSRModule::kSustainKnobId)->isVisible());
    EXPECT_FALSE(panel->findControl(GroupAHDSRModule::kReleaseKnobId)->isVisible());
}

// Two targets: "Multi", the go-to menu with one entry per target; the
// context menu's "  Delete  " takes the modulator out of both edited groups
// in one undo step (heard: the tone no longer swells) and the panel goes;
// undo brings it back.
TEST_F(ModulatorPanelTest, TheContextMenuDeletesTheModulatorFromEveryEditedGroup)
{
    ASSERT_EQ(Program().AddGroup(), 1);
    for (BGroup* group : Program().GetGroups()) group->selectedForEdit = 1;
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kLFO, 0, kVolumeTarget));
    ASSERT_EQ(AddModulatorTarget(*engine, 0, 0, 0, kPanTarget, -1), 0);
    ASSERT_NE(Program().GetGroup(1)->internalModulators.Get(0), nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenModulation());
    auto* panel = PanelOf<GroupLFOModule>(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Caption(*panel), "Multi");
    EXPECT_FALSE(panel->findControl(GroupIntModBaseModule::kGoToSwitchId)->isVisible());
    auto* goTo = dynamic_cast<ButtonMenuControlWrapper*>(panel->findControl(GroupIntModBaseModule::kGoToMenuId));
    ASSERT_NE(goTo, nullptr);
    EXPECT_TRUE(goTo->isVisible());
    ASSERT_EQ(goTo->GetPopupMenu().itemCount(), 2);
    EXPECT_EQ(goTo->GetPopupMenu().getItem(0)->label, "volume");
    EXPECT_EQ(goTo->GetPopupMenu().getItem(1)->label, "pan");
    EXPECT_EQ(GroupIntModBaseModule::TargetEntryText(30, 2), std::string(GetModulationTargetName(30)) +
                                                                  " - Group FX Slot ID 2");
    EXPECT_EQ(GroupIntModBaseModule::TargetEntryText(131, 4), std::string(GetModulationTargetName(131)) +
                                                                   " - Mod Slot ID 4");

    const double modulated = DepthPercent();
    const int32_t steps = UndoSteps();
    UIA::Point at;
    EasyPopupMenuControl& menu = OpenContextMenu(*panel, at);
    ASSERT_EQ(menu.entryCount({}), 2);
    EXPECT_EQ(dynamic_cast<VUX::DETAIL::CommonMenuEntry*>(menu.entryAt({0}))->label, "  Delete  ");
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPage(menu, 0, "modulator-context-menu"));
    menu.activateEntry({0});
    Tick();
    EXPECT_EQ(Program().GetGroup(0)->internalModulators.Get(0), nullptr);
    EXPECT_EQ(Program().GetGroup(1)->internalModulators.Get(0), nullptr);
    EXPECT_EQ(edit->GetModulatorPanel(0), nullptr);
    EXPECT_EQ(UndoSteps(), steps + 1);
    const double removed = DepthPercent();
    std::printf("volume LFO depth %.0f%% before the delete, %.1f%% after\n", modulated, removed);
    EXPECT_GT(modulated, 90.0);
    EXPECT_LT(removed, 1.0) << "the tone is steady without the LFO";
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    Tick();
    EXPECT_NE(Program().GetGroup(0)->internalModulators.Get(0), nullptr);
    EXPECT_NE(Program().GetGroup(1)->internalModulators.Get(0), nullptr);
}

// The context menu's rename entry opens "Enter Name" with the name: OK
// stores the typed one (an empty one too), Cancel and the close box leave it.
TEST_F(ModulatorPanelTest, RenamingGoesThroughTheNameDialog)
{
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kEnvelope, BParEnv::kDBD, kVolumeTarget));
    ASSERT_NO_FATAL_FAILURE(OpenModulation());
    auto* panel = PanelOf<GroupDBDModule>(0);
    ASSERT_NE(panel, nullptr);
    const auto rename = [&](std::optional<std::string> typed, bool closeBox = false) {
        std::string shown;
        AnswerName(typed, &shown, closeBox);
        UIA::Point at;
        EasyPopupMenuControl& menu = OpenContextMenu(*panel, at);
        EXPECT_EQ(dynamic_cast<VUX::DETAIL::CommonMenuEntry*>(menu.entryAt({1}))->label, "  Rename...  ");
        menu.activateEntry({1});
        return shown;
    };
    rename("Swell");
    EXPECT_EQ(Group().internalModulators.Get(0)->name, "Swell");
    EXPECT_EQ(rename(std::nullopt), "Swell");
    EXPECT_EQ(Group().internalModulators.Get(0)->name, "Swell") << "Cancel keeps the name";
    rename("Typed, then closed", true);
    EXPECT_EQ(Group().internalModulators.Get(0)->name, "Swell") << "the close box keeps the name";
    rename("");
    EXPECT_EQ(Group().internalModulators.Get(0)->name, "");
}

// The Mod switch stores the modulator's own flag; Bypass writes 668.
TEST_F(ModulatorPanelTest, TheModAndBypassSwitchesWriteTheModulator)
{
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kLFO, 0, kVolumeTarget));
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kGlide, 0, 6));
    ASSERT_NO_FATAL_FAILURE(OpenModulation());
    auto* lfo = PanelOf<GroupLFOModule>(0);
    ASSERT_NE(lfo, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*lfo, GroupIntModBaseModule::kModSwitchId));
    EXPECT_TRUE(IsGroupModulatorRowsShown(*engine, 0, 0, 0));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*lfo, GroupIntModBaseModule::kBypassSwitchId));
    EXPECT_EQ(Group().internalModulators.Get(0)->bypassed, 1);
    auto* glide = PanelOf<GroupGlideModule>(1);
    ASSERT_NE(glide, nullptr);
    EXPECT_FALSE(glide->findControl(GroupIntModBaseModule::kModSwitchId)->isEnabled()) << "no Mod switch";
    EXPECT_EQ(Caption(*glide), GetModulationTargetShortLabel(6));
}

// The LFO on the volume: "sine" is heard as a smooth swell, "rectangle"
// chosen from the shape menu as two levels; the modulation depth is
// measured from the tone's cycle peaks. "multi" swaps the panel for the
// mixed shapes' one.
TEST_F(ModulatorPanelTest, TheShapeMenuChangesTheHeardModulation)
{
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kLFO, 0, kVolumeTarget));
    ASSERT_NO_FATAL_FAILURE(OpenModulation());
    auto* panel = PanelOf<GroupLFOModule>(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->findControl(GroupLFOModule::kPulseWidthKnobId)->isVisible());
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(0, "modulator-lfo-panel"));
    // The fraction of cycles between the extremes, and the depth in dB.
    const auto measure = [&](double& depth) {
        const std::vector<float> peaks = Peaks(HoldNote(88200));
        const auto [low, high] = std::minmax_element(peaks.begin() + 20, peaks.end());
        depth = 100.0 * double(*high - *low) / double(*high);
        int32_t between = 0;
        for (auto p = peaks.begin() + 20; p != peaks.end(); ++p)
            if (*p > *low + 0.1f * (*high - *low) && *p < *high - 0.1f * (*high - *low)) ++between;
        return double(between) / double(peaks.end() - peaks.begin() - 20);
    };
    double sineDepth = 0.0;
    const double sineBetween = measure(sineDepth);

    auto* shapes = dynamic_cast<ButtonMenuControlWrapper*>(panel->findControl(GroupLFOModule::kShapeMenuId));
    ASSERT_NE(shapes, nullptr);
    const auto choose = [&](int32_t entry) {
        const UIA::Point at = CentreOf(*panel, *shapes);
        Mouse(at, UIA::kButtonDown);
        ASSERT_TRUE(shapes->getMenu().isAttached());
        shapes->getMenu().activateEntry({entry});
        Mouse(at, UIA::kButtonUp);
        Tick();
    };
    ASSERT_NO_FATAL_FAILURE(choose(2));
    EXPECT_EQ(Group().internalModulators.Get(0)->lfo.waveform, 1) << "rectangle";
    panel = PanelOf<GroupLFOModule>(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->findControl(GroupLFOModule::kPulseWidthKnobId)->isVisible());
    double rectangleDepth = 0.0;
    const double rectangleBetween = measure(rectangleDepth);
    std::printf("volume LFO: sine depth %.0f%%, %.0f%% of cycles between the extremes; rectangle depth %.0f%%, %.0f%%\n",
                sineDepth, 100.0 * sineBetween, rectangleDepth, 100.0 * rectangleBetween);
    EXPECT_GT(sineDepth, 90.0);
    EXPECT_GT(rectangleDepth, 90.0);
    EXPECT_GT(sineBetween, 0.25);
    EXPECT_LT(rectangleBetween, 0.05);

    shapes = dynamic_cast<ButtonMenuControlWrapper*>(panel->findControl(GroupLFOModule::kShapeMenuId));
    ASSERT_NO_FATAL_FAILURE(choose(5));
    EXPECT_EQ(Group().internalModulators.Get(0)->lfo.waveform, 5);
    auto* multi = PanelOf<GroupLFOMultiModule>(0);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->getResourceId(), GroupLFOMultiModule::kFormId);
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*multi, {{36, 451}, {20, 452}, {40, 453}, {26, 454}, {34, 455}}));
}

// The display's waveform: no fade-in starts at full level (no division by a
// fade of 0 samples), a fade-in starts from silence; pulse widths past the
// ends draw as 0.05 and 0.95; a mix of no levels is a flat line; no points,
// no values. The AHDSR with all times
// at 0 and full sustain draws a flat line until its release; equal points
// and a display without width draw nothing outside.
TEST_F(ModulatorPanelTest, TheDisplaysDrawEdgeSettingsSafely)
{
    GroupLFOModule::Settings sine;
    sine.frequency = 0.5f;
    const std::vector<float> plain = GroupLFOModule::Waveform(500, sine);
    EXPECT_GT(*std::max_element(plain.begin(), plain.begin() + 400), 0.99f) << "no fade: full level at once";
    sine.fadeIn = 0.5f;
    const std::vector<float> faded = GroupLFOModule::Waveform(500, sine);
    EXPECT_LT(*std::max_element(faded.begin(), faded.begin() + 20), 0.1f);
    for (float v : faded) EXPECT_TRUE(std::isfinite(v));
    GroupLFOModule::Settings rectangle;
    rectangle.shape = 1;
    for (const float pw : {-3.0f, 7.0f}) {
        rectangle.pulseWidth = pw;
        const std::vector<float> wave = GroupLFOModule::Waveform(2000, rectangle);
        const auto high = std::count_if(wave.begin(), wave.end(), [](float v) { return v > 0.0f; });
        EXPECT_NEAR(double(high) / 2000.0, pw < 0.0f ? 0.05 : 0.95, 0.03) << pw;
    }
    EXPECT_TRUE(GroupLFOModule::Waveform(0, sine).empty());
    GroupLFOModule::Settings silentMix;
    silentMix.shape = 5;
    const std::vector<float> mix = GroupLFOModule::Waveform(300, silentMix);
    EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](float v) { return v == 0.0f; })) << "no levels: a flat line";
    EXPECT_TRUE(GroupLFOModule::Waveform(100, GroupLFOModule::Settings{7}).size() == 100);

    const std::vector<float> flat = GroupAHDSRModule::Curve(400, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, false);
    for (int32_t i = 1; i < 290; ++i) EXPECT_EQ(flat[size_t(i)], flat[1]) << i;
    EXPECT_NEAR(flat[1], 1.0f, 0.01f);
    const std::vector<float> equal = GroupAHDSRModule::Curve(400, 0.0f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, true);
    for (float v : equal) EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
    EXPECT_TRUE(GroupAHDSRModule::Curve(0, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, false).empty());
    for (float v : GroupDBDModule::Curve(300, 0.0f, 0.0f, 0.0f)) EXPECT_TRUE(std::isfinite(v));
}

// The step modulator: a drag across the step editor writes each step it
// crosses through 685; "reset   " clears all 32; the count edit's range is
// 3..32; an LFO on step 1 shows as that step's live value while a note plays
// and the other steps show 0.
TEST_F(ModulatorPanelTest, TheStepEditorWritesTheStepsAndShowsTheirLiveModulation)
{
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kStepModulator, 0, kVolumeTarget));
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kLFO, 3, kFirstStepTarget, 0));
    ASSERT_NO_FATAL_FAILURE(OpenModulation());
    auto* panel = PanelOf<GroupStepModModule>(0);
    ASSERT_NE(panel, nullptr);
    StepEditor* editor = panel->GetEditor();
    ASSERT_NE(editor, nullptr);
    const BParInternalMod& block = *Group().internalModulators.Get(0);
    EXPECT_EQ(editor->GetStepCount(), block.arp.stepCount);

    // A drag from the top left to the bottom right of the editor.
    const OV::GP::Rect r = editor->getRect();
    const auto windowPoint = [&](int32_t x, int32_t y) {
        OV::GP::Point p{x, y};
        panel->formPointToWindow(p);
        return UIA::Point{p.x, p.y};
    };
    Mouse(windowPoint(r.left + 1, r.top + 1), UIA::kButtonDown);
    for (int32_t x = r.left + 1; x < r.right; x += 4)
        MoveTo(windowPoint(x, r.top + (x - r.left) * (r.height() - 1) / r.width()));
    Mouse(windowPoint(r.right - 1, r.bottom - 1), UIA::kButtonUp);
    Tick();
    const int32_t count = block.arp.stepCount;
    ASSERT_GT(count, 2);
    for (int32_t s = 1; s < count; ++s) EXPECT_LT(block.arp.steps[s], block.arp.steps[s - 1]) << s;
    for (int32_t s = 0; s < count; ++s) EXPECT_NEAR(editor->GetValue(s), panel->ReadParameter(685, 2, s).GetFloat(), 1e-6);

    // Live values while a note plays.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    bool stepOneMoved = false;
    bool othersStill = true;
    for (int32_t b = 0; b < 200; ++b) {
        ASSERT_TRUE(host->renderBuffer(441));
        Tick();
        stepOneMoved = stepOneMoved || editor->GetLiveValue(0) != 0.0f;
        for (int32_t s = 1; s < count; ++s) othersStill = othersStill && editor->GetLiveValue(s) == 0.0f;
    }
    EXPECT_TRUE(stepOneMoved);
    EXPECT_TRUE(othersStill);
    ExpectPanelPicture(0, "modulator-step-panel");
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));

    auto* tools = dynamic_cast<ButtonMenuControlWrapper*>(panel->findControl(GroupStepModModule::kToolsMenuId));
    ASSERT_NE(tools, nullptr);
    const UIA::Point at = CentreOf(*panel, *tools);
    Mouse(at, UIA::kButtonDown);
    ASSERT_TRUE(tools->getMenu().isAttached());
    tools->getMenu().activateEntry({0});
    Mouse(at, UIA::kButtonUp);
    Tick();
    for (int32_t s = 0; s < BParArp::kMaxSteps; ++s)
        EXPECT_EQ(panel->ReadParameter(685, 2, s).GetFloat(), 0.0f) << s;

    // "snap 1 / 12   " stores the modulator's snap flag and snaps the editor.
    Mouse(at, UIA::kButtonDown);
    ASSERT_TRUE(tools->getMenu().isAttached());
    tools->getMenu().activateEntry({1});
    Mouse(at, UIA::kButtonUp);
    Tick();
    EXPECT_TRUE(IsStepModulatorSnapped(*engine, 0, 0, 0));
    EXPECT_EQ(editor->GetSnapDivision(), 12);
    EXPECT_EQ(tools->GetPopupMenu().getItemChecked(1), 1);
}

// Each of the other panels as the edit view shows it: the DBD, the
// envelope follower (no Mod switch), the multi-stage envelope with its
// breakpoint editor, the glide and the mixed-shape LFO.
TEST_F(ModulatorPanelTest, EachModulatorKindHasItsPanel)
{
    struct Case {
        int32_t kind, subKind, target;
        const char* picture;
        int32_t form;
    };
    const Case cases[] = {
        {BParInternalMod::kEnvelope, BParEnv::kDBD, kVolumeTarget, "modulator-dbd-panel", GroupDBDModule::kFormId},
        {BParInternalMod::kEnvelopeFollower, 0, kVolumeTarget, "modulator-follower-panel", GroupEnvFModule::kFormId},
        {BParInternalMod::kEnvelope, BParEnv::kZQ3, kVolumeTarget, "modulator-flex-panel", 170},
        {BParInternalMod::kGlide, 0, 6, "modulator-glide-panel", GroupGlideModule::kFormId},
        {BParInternalMod::kLFO, 5, kPanTarget, "modulator-lfo-multi-panel", GroupLFOMultiModule::kFormId},
    };
    for (const Case& c : cases) ASSERT_NO_FATAL_FAILURE(AddModulator(c.kind, c.subKind, c.target));
    ASSERT_NO_FATAL_FAILURE(OpenModulation());
    for (int32_t slot = 0; slot < int32_t(std::size(cases)); ++slot) {
        SCOPED_TRACE(cases[slot].picture);
        InstEditModule* panel = edit->GetModulatorPanel(slot);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getResourceId(), cases[slot].form);
        ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(slot, cases[slot].picture));
    }
    EXPECT_FALSE(edit->GetModulatorPanel(1)->findControl(GroupIntModBaseModule::kModSwitchId)->isEnabled());
    // "Easy Mode" hides the DBD's break knob.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*edit->GetModulatorPanel(0), GroupDBDModule::kEasyModeId));
    EXPECT_FALSE(edit->GetModulatorPanel(0)->findControl(GroupDBDModule::kBreakKnobId)->isVisible());
    // Closing the section takes the panels away.
    auto* bar = dynamic_cast<InstSeparatorModule*>(edit->GetSeparator(5)->getSubForm());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*bar, InstSeparatorModule::kTitleId));
    Tick();
    for (int32_t slot = 0; slot < 16; ++slot) EXPECT_EQ(edit->GetModulatorPanel(slot), nullptr) << slot;
}

// The multi-stage envelope's Tempo Sync: switched on, the times are stored
// as counts of the editor's grid note (1/32 at its first zoom) and shown as
// note fractions, heard as before at 120 BPM and twice as long at 60; a zoom
// to 1/16 notes rescales the counts so nothing heard changes; switched off,
// the times are the milliseconds the editor shows. One undo step for each
// switch. The mode switch lets later points keep their place when a point
// is dragged. Saved and loaded, the instrument keeps the sync and its unit.
TEST_F(ModulatorPanelTest, TempoSyncCountsTheTimesInNotesThatFollowTheHostTempo)
{
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kEnvelope, BParEnv::kZQ3, kVolumeTarget));
    ASSERT_NO_FATAL_FAILURE(OpenModulation());
    auto* panel = PanelOf<GroupZQ3Module>(0);
    ASSERT_NE(panel, nullptr);
    ZQ3EnvelopeControl* editor = panel->GetEditor();
    ASSERT_NE(editor, nullptr);
    const BParEnv_ZQ3& block = Group().internalModulators.Get(0)->env.zq3;
    const auto label = [&](int32_t id) {
        auto* shown = dynamic_cast<VUX::LabelControl*>(panel->findControl(id));
        return shown != nullptr ? shown->getText() : std::string("?");
    };
    const auto switchState = [&](int32_t id) {
        auto* button = dynamic_cast<VUX::SwitchControl*>(panel->findControl(id));
        return button != nullptr ? button->getState() : -1;
    };
    const auto heardAttack = [&](float tempo) {
        host->getMasterClock()->changeTempo(tempo);
        // Heard in a block, served by the tick.
        EXPECT_TRUE(host->renderBuffer(100));
        Tick();
        return FramesToMinusOneDb(HoldNote(66150));
    };
    const float shownMs[] = {250.0f, 800.0f, 1250.0f};
    ASSERT_EQ(block.lastStage, 2);
    EXPECT_FLOAT_EQ(block.times[0], shownMs[0]);
    EXPECT_EQ(switchState(GroupZQ3Module::kTempoSyncId), 0);
    EXPECT_EQ(label(GroupZQ3Module::kAbsoluteTimeId), "250.00");
    const int32_t freeAt120 = heardAttack(120.0f);
    const int32_t freeAt60 = heardAttack(60.0f);
    EXPECT_EQ(freeAt60, freeAt120) << "free times do not follow the tempo";
    heardAttack(120.0f);

    const int32_t steps = UndoSteps();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, GroupZQ3Module::kTempoSyncId));
    Tick();
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(switchState(GroupZQ3Module::kTempoSyncId), 1);
    ASSERT_FLOAT_EQ(editor->GetGridDivision(), 32.0f);
    EXPECT_TRUE(block.gridSync.synced);
    EXPECT_FLOAT_EQ(block.gridSync.unit, 0.125f);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(block.times[i], shownMs[i] / 62.5f) << i;
        EXPECT_FLOAT_EQ(editor->GetStages()[size_t(i)].time, shownMs[i]) << i;
    }
    // 250 ms at 500 ms a beat: 4/32 of a whole note.
    EXPECT_EQ(label(GroupZQ3Module::kAbsoluteTimeId), "1/8");
    EXPECT_EQ(label(GroupZQ3Module::kDeltaTimeId), "1/8");
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(0, "modulator-flex-synced"));
    const int32_t syncedAt120 = heardAttack(120.0f);
    const int32_t syncedAt60 = heardAttack(60.0f);
    std::printf("flex envelope: %d frames to -1 dB free, synced %d at 120 BPM and %d at 60 BPM\n", freeAt120,
                syncedAt120, syncedAt60);
    EXPECT_EQ(syncedAt120, freeAt120);
    // The 5 ms before the envelope starts do not stretch.
    EXPECT_NEAR(syncedAt60, 2 * syncedAt120 - 221, 64);
    heardAttack(120.0f);

    // A right-button drag on the ruler doubles the milliseconds a pixel: a
    // grid of 1/16 notes, half the counts of twice the unit.
    const OV::GP::Rect ruler = editor->GetRulerRect();
    OV::GP::Point from{ruler.left + 100, ruler.top + 3};
    panel->formPointToWindow(from);
    Mouse({from.x, from.y}, UIA::kButtonDown, UIA::kRightButton);
    MoveTo({from.x + 100, from.y});
    Mouse({from.x + 100, from.y}, UIA::kButtonUp, UIA::kRightButton);
    Tick();
    ASSERT_FLOAT_EQ(editor->GetGridDivision(), 16.0f);
    EXPECT_FLOAT_EQ(block.gridSync.unit, 0.25f);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(block.times[i], shownMs[i] / 125.0f, 1e-5f) << i;
    EXPECT_EQ(heardAttack(120.0f), syncedAt120);
    EXPECT_EQ(UndoSteps(), steps + 1) << "a zoom changes nothing heard";

    // The mode switch: a dragged point no longer moves the later ones.
    EXPECT_TRUE(editor->GetMoveFollowing());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, GroupZQ3Module::kModeId));
    EXPECT_EQ(switchState(GroupZQ3Module::kModeId), 1);
    EXPECT_FALSE(editor->GetMoveFollowing());
    const float second = editor->GetPointTime(1);
    OV::GP::Point point = editor->PointOf(0);
    panel->formPointToWindow(point);
    Mouse({point.x, point.y}, UIA::kButtonDown);
    MoveTo({point.x + 12, point.y});
    Mouse({point.x + 12, point.y}, UIA::kButtonUp);
    Tick();
    EXPECT_GT(editor->GetStages()[0].time, shownMs[0]);
    EXPECT_FLOAT_EQ(editor->GetPointTime(1), second);
    const float dragged[] = {editor->GetStages()[0].time, editor->GetStages()[1].time, editor->GetStages()[2].time};
    EXPECT_NEAR(block.times[0] * 125.0f, dragged[0], 1e-3f);

    // Off: the milliseconds the editor shows.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, GroupZQ3Module::kTempoSyncId));
    Tick();
    EXPECT_EQ(UndoSteps(), steps + 2);
    EXPECT_FALSE(block.gridSync.synced);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(block.times[i], dragged[i], 1e-3f) << i;
    char delta[32];
    std::snprintf(delta, sizeof(delta), "%.2f", double(dragged[0]));
    EXPECT_EQ(label(GroupZQ3Module::kDeltaTimeId), delta);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    Tick();
    const BParEnv_ZQ3& restored = Group().internalModulators.Get(0)->env.zq3;
    EXPECT_TRUE(restored.gridSync.synced) << "undo brings the sync back";
    EXPECT_FLOAT_EQ(restored.gridSync.unit, 0.125f);

    // Saved and loaded again.
    const BPath saved = BPath::FromFileSystemPath(folder.path() / "synced.qzi");
    ASSERT_EQ(engine->SaveProgram(0, saved, BPath(), 0, 0, -1, 0, 0), 0);
    ASSERT_EQ(engine->LoadInstrument(0, 0, saved, 1), 0);
    Tick();
    const BParInternalMod* loaded = Group().internalModulators.Get(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->env.zq3.gridSync.synced);
    EXPECT_FLOAT_EQ(loaded->env.zq3.gridSync.unit, 0.125f);
    for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(loaded->env.zq3.times[i], shownMs[i] / 62.5f) << i;
    EXPECT_EQ(heardAttack(120.0f), syncedAt120);
    EXPECT_NEAR(heardAttack(60.0f), syncedAt60, 32);
}

// Synced times as the point labels show them: whole grid notes over the
// grid, reduced while both are even; no time, a damaged one or a grid
// coarser than a whole note still give a fraction.
TEST(GroupZQ3ModuleLabels, SyncedTimesShowAsReducedNoteFractions)
{
    const struct {
        float ms, division;
        const char* shown;
    } cases[] = {
        {250.0f, 32.0f, "1/8"},  {1500.0f, 16.0f, "3/4"}, {2000.0f, 4.0f, "1/1"},  {300.0f, 32.0f, "1/8"},
        {62.5f, 32.0f, "1/32"},  {0.0f, 32.0f, "0/32"},   {5000.0f, 0.5f, "1/1"},
        {std::numeric_limits<float>::quiet_NaN(), 32.0f, "0/32"},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupZQ3Module::NoteFraction(c.ms, c.division), c.shown) << c.ms;
    EXPECT_FALSE(GroupZQ3Module::NoteFraction(1e30f, 0.0f).empty());
}

// "Go to" on an LFO of the pitch opens the source panel that owns it.
TEST_F(ModulatorPanelTest, GoToRevealsTheTargetsPanel)
{
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kLFO, 0, 6));
    ASSERT_NO_FATAL_FAILURE(OpenModulation());
    auto* panel = PanelOf<GroupLFOModule>(0);
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, GroupIntModBaseModule::kGoToSwitchId));
    EXPECT_EQ(edit->GetNavigationState(), InstEdit::kNavigateTarget);
    EXPECT_EQ(Program().routersOpenSource, 1);
}

// The Preset menu saves the LFO into the user's "Modulators/LFO" folder and
// a chosen preset brings its settings back.
TEST_F(ModulatorPanelTest, ThePresetMenuSavesAndAppliesTheModulator)
{
    ASSERT_NO_FATAL_FAILURE(AddModulator(BParInternalMod::kLFO, 0, kVolumeTarget));
    ASSERT_NO_FATAL_FAILURE(OpenModulation());
    auto* panel = PanelOf<GroupLFOModule>(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetPresetType(), Preset::kIntMod);
    const BPath user = panel->GetPresetFolder(true);
    ASSERT_FALSE(user.IsEmpty());
    EXPECT_EQ(user.GetElementName(user.GetElementCount() - 1), "LFO");
    EXPECT_EQ(user.GetElementName(user.GetElementCount() - 2), "Modulators");
    const std::filesystem::path file = user.ToFileSystemPath() / "Slow.qzp";
    Module::presetSaveDialog = [file](const BPath&, const std::string&, bool, Module::PresetSaveChoice& choice) {
        choice.path = BPath::FromFileSystemPath(file);
        return true;
    };
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(panel->findControl(GroupIntModBaseModule::kPresetMenuId));
    ASSERT_NE(menu, nullptr);
    const float saved = panel->ReadParameter(464, kValueNormalized).GetFloat();
    const auto choose = [&](const VUX::DETAIL::MenuPath& path) {
        const UIA::Point at = CentreOf(*panel, *menu);
        Mouse(at, UIA::kButtonDown);
        ASSERT_TRUE(menu->getMenu().isAttached());
        menu->getMenu().activateEntry(path);
        Mouse(at, UIA::kButtonUp);
        Tick();
    };
    ASSERT_NO_FATAL_FAILURE(choose({2}));
    ASSERT_TRUE(std::filesystem::exists(file));
    DragKnob(Knob(*panel, GroupLFOModule::kFrequencyKnobId), 40);
    Tick();
    ASSERT_NE(panel->ReadParameter(464, kValueNormalized).GetFloat(), saved);
    ASSERT_NO_FATAL_FAILURE(choose({1, 0}));
    panel = PanelOf<GroupLFOModule>(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->ReadParameter(464, kValueNormalized).GetFloat(), saved);
}

} // namespace
} // namespace editor_panel_test
