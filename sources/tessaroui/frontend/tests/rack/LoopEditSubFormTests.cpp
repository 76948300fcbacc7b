// The wave editor's tab area, worked through the rack's event path: its
// own form in the panel's sub-form control, the tab forms it shows and
// hands the panel to, what a group's source mode and a script's zone allow,
// the sync tab's lamp, the grid switch that comes back in the mode it had,
// and the hint that stands in the width's place while a loop file's own
// tempo sets the grid.

#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/tests/LoopChunkWriter.h"
#include "engine/processing/tests/SampleSignals.h"
#include "tessaroui/editor/LoopEditSubForm.h"
#include "tessaroui/editor/SESampleLoop.h"
#include "tessaroui/editor/SESubFormBaseCtrl.h"
#include "tessaroui/editor/SETempoSync.h"
#include "tessaroui/editor/SEWaveEdit.h"
#include "tessaroui/editor/SEZoneEnvelopes.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/SliceGridControls.h"
#include "tessaroui/frontend/tests/rack/WaveEditorTestSetUp.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace loop_edit_sub_form_test {
namespace {

namespace VUX = OV::VUX;

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 10000;

class LoopEditSubFormTest : public rack_test::WaveEditorTest {
protected:
    void WriteInstrument() override
    {
        SaveLoopedZoneInstrument(sample_signals::MakeSignal(kFrames), kRate, "tabs.wav", "Tabs", 0, 0);
    }
    void SetUp() override
    {
        WaveEditorTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenWaveEditorLoopsOff());
        area = panel->GetTabArea();
        ASSERT_NE(area, nullptr);
    }

    BZone& Zone() { return *Program().GetZone(0); }
    BGroup& Group() { return *Program().GetGroup(Zone().groupIndex); }
    // The form the tab area shows under its tabs.
    SESubFormBase* TabForm()
    {
        SESubFormBaseCtrl* control = area->GetTabFormControl();
        return control != nullptr ? control->GetForm() : nullptr;
    }
    bool Enabled(int32_t id) { return area->findControl(id)->isEnabled(); }
    int32_t SwitchState(int32_t id) { return dynamic_cast<VUX::SwitchControl*>(area->findControl(id))->getState(); }
    uint32_t FontOf(int32_t id) { return dynamic_cast<VUX::SwitchControl*>(area->findControl(id))->getFontId(); }
    bool Visible(int32_t id) { return area->findControl(id)->isVisible(); }
    void Click(int32_t id)
    {
        ASSERT_NO_FATAL_FAILURE(ClickControl(*area, id));
        Tick();
    }

    LoopEditSubForm* area = nullptr;
};

// The panel finds its tab area as control 1 by type name; the area is form
// 208 and hands the panel to each tab form it shows. A click on a tab shows
// its form (the zone keeps the choice), lights only that tab and ends the
// loop's splice view; a click on the shown tab changes nothing and leaves
// it lit. The grid's row lies over the sync tab's form only.
TEST_F(LoopEditSubFormTest, EachTabClickedShowsItsFormWithThePanelAsOwnerAndTheGridRowOnlyWithTheSyncTab)
{
    auto* host = dynamic_cast<LoopEditSubFormCtrl*>(
        panel->findControlOfType(SampleEditorModule::kTabAreaId, LoopEditSubFormCtrl::kTypeName));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->getSubForm(), area);
    EXPECT_EQ(area->getResourceId(), LoopEditSubForm::kFormId);
    EXPECT_EQ(area->GetOwner(), panel);
    EXPECT_EQ(area->GetProgramIndex(), panel->GetProgramIndex());
    EXPECT_EQ(area->GetActiveTab(), SampleEditorModule::kSampleLoopTab);
    ASSERT_NE(panel->GetLoopPage(), nullptr);
    EXPECT_EQ(TabForm(), panel->GetLoopPage());

    const struct {
        int32_t switchId;
        int32_t tab;
        int32_t formId;
        bool switched;
    } tabs[] = {{LoopEditSubForm::kSyncSliceTabId, SampleEditorModule::kSyncSliceTab, SETempoSync::kFormId, true},
                {LoopEditSubForm::kZoneEnvelopesTabId, SampleEditorModule::kZoneEnvelopesTab, SEZoneEnvelopes::kFormId,
                 true},
                {LoopEditSubForm::kSampleEditTabId, SampleEditorModule::kSampleEditTab, SEWaveEdit::kFormId, true},
                {LoopEditSubForm::kSampleLoopTabId, SampleEditorModule::kSampleLoopTab, SESampleLoop::kFormId, true},
                {LoopEditSubForm::kSampleLoopTabId, SampleEditorModule::kSampleLoopTab, SESampleLoop::kFormId, false}};
    for (const auto& t : tabs) {
        SCOPED_TRACE("tab " + std::to_string(t.tab));
        Program().loopEditView = 1;
        ASSERT_NO_FATAL_FAILURE(Click(t.switchId));
        ASSERT_NE(TabForm(), nullptr);
        EXPECT_EQ(TabForm()->getResourceId(), t.formId);
        EXPECT_EQ(TabForm()->GetOwner(), panel);
        EXPECT_EQ(Zone().curEditorTab, t.tab);
        EXPECT_EQ(area->GetActiveTab(), t.tab);
        EXPECT_EQ(panel->GetShownTab(), t.tab);
        EXPECT_EQ(Program().loopEditView, t.switched ? 0 : 1);
        for (int32_t id : {LoopEditSubForm::kSampleLoopTabId, LoopEditSubForm::kSyncSliceTabId,
                           LoopEditSubForm::kZoneEnvelopesTabId, LoopEditSubForm::kSampleEditTabId})
            EXPECT_EQ(SwitchState(id), id == t.switchId ? 1 : 0) << id;
        const bool row = t.tab == SampleEditorModule::kSyncSliceTab;
        for (int32_t id : slice_grid_controls::kControlIds)
            EXPECT_EQ(area->findControl(id)->isVisible(), row) << id;
    }

    Program().loopEditView = 0;
    Program().selectedZoneIndex = -1;
    EXPECT_EQ(area->GetActiveTab(), SESubFormBase::kNoTab);
    Program().selectedZoneIndex = 0;
}

// A wavetable is only seen in the edit tab; a script's zone keeps its
// envelopes, slices, sample and grid; a beat-machine group refuses the edit
// tab with its message and keeps the tab shown.
TEST_F(LoopEditSubFormTest, TheSourceModeAndAScriptsZoneDecideWhichTabsAndGridSwitchesTakeClicks)
{
    const int32_t tabIds[] = {LoopEditSubForm::kSampleLoopTabId, LoopEditSubForm::kSyncSliceTabId,
                              LoopEditSubForm::kZoneEnvelopesTabId, LoopEditSubForm::kSampleEditTabId};
    const struct {
        const char* name;
        int32_t sourceMode;
        bool userZone;
        int32_t shownTab;
        bool tabs[4];
        bool grid;
    } cases[] = {
        {"sampler", BParSrcMode::kSampler, false, SampleEditorModule::kSampleLoopTab, {true, true, true, true}, true},
        {"script's zone", BParSrcMode::kSampler, true, SampleEditorModule::kSampleLoopTab, {true, false, false, false},
         false},
        {"wavetable", BParSrcMode::kWavetable, false, SampleEditorModule::kSampleEditTab, {false, false, false, true},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Group().sourceMode.sourceMode = c.sourceMode;
        Zone().userZone = c.userZone ? 1 : 0;
        Zone().curEditorTab = SampleEditorModule::kSampleLoopTab;
        panel->RefreshFromEngine();
        EXPECT_EQ(panel->GetShownTab(), c.shownTab);
        EXPECT_EQ(Zone().curEditorTab, c.shownTab);
        for (size_t i = 0; i < std::size(tabIds); ++i) EXPECT_EQ(Enabled(tabIds[i]), c.tabs[i]) << tabIds[i];
        for (int32_t id : {LoopEditSubForm::kGridId, LoopEditSubForm::kGridFixedId, LoopEditSubForm::kGridAutoId,
                           LoopEditSubForm::kAllLoopsId})
            EXPECT_EQ(Enabled(id), c.grid) << id;
    }
    Group().sourceMode.sourceMode = BParSrcMode::kSampler;
    Zone().userZone = 0;
    panel->RefreshFromEngine();
    ASSERT_NO_FATAL_FAILURE(Click(LoopEditSubForm::kSampleLoopTabId));
    ASSERT_EQ(panel->GetShownTab(), SampleEditorModule::kSampleLoopTab);

    Group().sourceMode.sourceMode = BParSrcMode::kBeatMachine;
    panel->RefreshFromEngine();
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(Click(LoopEditSubForm::kSampleEditTabId));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), LoopEditSubForm::kBeatMachineRefusal);
    EXPECT_EQ(Zone().curEditorTab, SampleEditorModule::kSampleLoopTab);
    EXPECT_NE(panel->GetLoopPage(), nullptr);
    EXPECT_EQ(SwitchState(LoopEditSubForm::kSampleEditTabId), 0);
    EXPECT_EQ(SwitchState(LoopEditSubForm::kSampleLoopTabId), 1);
    // The other tabs still open.
    ASSERT_NO_FATAL_FAILURE(Click(LoopEditSubForm::kZoneEnvelopesTabId));
    EXPECT_EQ(Zone().curEditorTab, SampleEditorModule::kZoneEnvelopesTab);
    EXPECT_EQ(messages.size(), 1u);
    Group().sourceMode.sourceMode = BParSrcMode::kSampler;
}

// The sync tab's lamp is lit while the group's machine follows the tempo (its
// speed locked to it), disabled where the sync tab has nothing to set; a
// click on it opens the sync tab and leaves it showing the group. Syncing
// the group on the sync tab lights it.
TEST_F(LoopEditSubFormTest, TheSyncTabsLampShowsWhetherTheGroupFollowsTheTempoAndOpensTheSyncTab)
{
    const struct {
        int32_t sourceMode;
        bool speedLock;
        bool userZone;
        bool lit;
        bool enabled;
    } cases[] = {
        {BParSrcMode::kSampler, true, false, false, true},       {BParSrcMode::kToneMachine, true, false, false, true},
        {BParSrcMode::kDFD, true, false, false, true},           {BParSrcMode::kTimeMachine, false, false, false, true},
        {BParSrcMode::kTimeMachine, true, false, true, true},    {BParSrcMode::kBeatMachine, true, false, true, true},
        {BParSrcMode::kTimeMachine2, true, false, true, true},   {BParSrcMode::kS1200Machine, true, false, true, true},
        {BParSrcMode::kMP60Machine, true, false, true, true},    {BParSrcMode::kDuvuDuzavudEvu, true, false, true, true},
        {BParSrcMode::kDuvuDuzavudEvu, true, true, true, false}, {BParSrcMode::kWavetable, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("source mode " + std::to_string(c.sourceMode) + (c.speedLock ? " locked" : "") +
                     (c.userZone ? " script's zone" : ""));
        Group().sourceMode.sourceMode = c.sourceMode;
        Group().sourceMode.speedLock = c.speedLock;
        Zone().userZone = c.userZone ? 1 : 0;
        panel->RefreshFromEngine();
        EXPECT_EQ(SwitchState(LoopEditSubForm::kSyncedId), c.lit ? 1 : 0);
        EXPECT_EQ(Enabled(LoopEditSubForm::kSyncedId), c.enabled);
    }
    Group().sourceMode.sourceMode = BParSrcMode::kSampler;
    Group().sourceMode.speedLock = false;
    Zone().userZone = 0;
    Zone().curEditorTab = SampleEditorModule::kSampleLoopTab;
    panel->RefreshFromEngine();
    ASSERT_EQ(panel->GetShownTab(), SampleEditorModule::kSampleLoopTab);

    ASSERT_NO_FATAL_FAILURE(Click(LoopEditSubForm::kSyncedId));
    EXPECT_EQ(panel->GetShownTab(), SampleEditorModule::kSyncSliceTab);
    EXPECT_EQ(Zone().curEditorTab, SampleEditorModule::kSyncSliceTab);
    EXPECT_EQ(SwitchState(LoopEditSubForm::kSyncSliceTabId), 1);
    EXPECT_EQ(SwitchState(LoopEditSubForm::kSyncedId), 0);
    ASSERT_NE(panel->GetSyncPage(), nullptr);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel->GetSyncPage(), SETempoSync::kBeatMachineSwitchId));
    Tick();
    EXPECT_EQ(Group().sourceMode.sourceMode, BParSrcMode::kBeatMachine);
    EXPECT_TRUE(Group().sourceMode.speedLock);
    EXPECT_EQ(SwitchState(LoopEditSubForm::kSyncedId), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("wave-editor-sync-lamp-lit"));

    // Clicked again, on the shown sync tab and from another tab: the lamp
    // still shows the group, which stays as it is.
    for (int32_t from : {LoopEditSubForm::kSyncSliceTabId, LoopEditSubForm::kZoneEnvelopesTabId}) {
        SCOPED_TRACE("from " + std::to_string(from));
        ASSERT_NO_FATAL_FAILURE(Click(from));
        ASSERT_NO_FATAL_FAILURE(Click(LoopEditSubForm::kSyncedId));
        EXPECT_EQ(panel->GetShownTab(), SampleEditorModule::kSyncSliceTab);
        EXPECT_EQ(SwitchState(LoopEditSubForm::kSyncedId), 1);
        EXPECT_EQ(Group().sourceMode.sourceMode, BParSrcMode::kBeatMachine);
        EXPECT_TRUE(Group().sourceMode.speedLock);
    }
}

// The grid switch turned on gives the fixed grid at first, and afterwards
// the mode the zone's grid had last; Fix and Auto choose outright.
TEST_F(LoopEditSubFormTest, TheGridSwitchComesBackInTheModeItHadLast)
{
    const struct {
        int32_t click;
        int32_t mode;
    } steps[] = {{LoopEditSubForm::kGridId, BZone::kGridFixed},    {LoopEditSubForm::kGridAutoId, BZone::kGridAuto},
                 {LoopEditSubForm::kGridId, BZone::kGridNone},     {LoopEditSubForm::kGridId, BZone::kGridAuto},
                 {LoopEditSubForm::kGridFixedId, BZone::kGridFixed}, {LoopEditSubForm::kGridId, BZone::kGridNone},
                 {LoopEditSubForm::kGridId, BZone::kGridFixed}};
    int32_t step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE("step " + std::to_string(step++));
        ASSERT_NO_FATAL_FAILURE(Click(s.click));
        EXPECT_EQ(Zone().gridMode, s.mode);
        EXPECT_EQ(SwitchState(LoopEditSubForm::kGridId), s.mode != BZone::kGridNone ? 1 : 0);
        EXPECT_EQ(SwitchState(LoopEditSubForm::kGridFixedId), s.mode == BZone::kGridFixed ? 1 : 0);
        EXPECT_EQ(SwitchState(LoopEditSubForm::kGridAutoId), s.mode == BZone::kGridAuto ? 1 : 0);
        EXPECT_EQ(FontOf(LoopEditSubForm::kGridFixedId),
                  s.mode == BZone::kGridFixed ? LoopEditSubForm::kActiveGridModeFont : LoopEditSubForm::kTabFont);
        EXPECT_EQ(FontOf(LoopEditSubForm::kGridAutoId),
                  s.mode == BZone::kGridAuto ? LoopEditSubForm::kActiveGridModeFont : LoopEditSubForm::kTabFont);
        for (int32_t id : {LoopEditSubForm::kSampleLoopTabId, LoopEditSubForm::kSyncSliceTabId,
                           LoopEditSubForm::kZoneEnvelopesTabId, LoopEditSubForm::kSampleEditTabId})
            EXPECT_EQ(FontOf(id), LoopEditSubForm::kTabFont) << id;
    }
    EXPECT_EQ(panel->SetGridMode(BZone::kGridAuto), 0);
    EXPECT_EQ(panel->GetLastGridMode(), BZone::kGridAuto);
}

// The zone's sample is a loop file that brings its tempo (4 beats over its
// 88,200 frames at 44.1 kHz: 120 BPM) and slices.
class LoopEditFixedTempoTest : public LoopEditSubFormTest {
protected:
    void WriteInstrument() override
    {
        constexpr int32_t kLoopFrames = 88200;
        SaveLoopedZoneInstrument(sample_signals::MakeSignal(kLoopFrames), kRate, "loop.wav", "Loop", 0, 0);
        const std::filesystem::path wav = folder.path() / "loop.wav";
        std::string bytes;
        {
            std::ifstream in(wav, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        using namespace loop_chunks;
        std::ofstream(wav, std::ios::binary) << WithChunks(bytes, {StrcChunk({22050, 44100}), AcidChunk(4, 4, 4)}, false);
    }
};

// While the file's tempo sets the grid the hint stands in the width's place
// on the sync tab (and nowhere on the other tabs); the grid turned off and
// on again gives the grid to the hand: the hint goes, the width comes back.
TEST_F(LoopEditFixedTempoTest, TheHintStandsInTheWidthsPlaceUntilTheGridIsTurnedOffAndOnAgain)
{
    EXPECT_FLOAT_EQ(Zone().fileTempo, 120.0f);
    const int32_t hint[] = {slice_grid_controls::kFixedTempoHintPlateId, slice_grid_controls::kFixedTempoHintId};
    const int32_t width[] = {slice_grid_controls::kWidthNumeratorId, slice_grid_controls::kWidthDenominatorId,
                             slice_grid_controls::kWidthHalfId, slice_grid_controls::kWidthDoubleId};
    ASSERT_NO_FATAL_FAILURE(Click(LoopEditSubForm::kGridFixedId));
    ASSERT_EQ(Zone().gridMode, BZone::kGridFixed);
    ASSERT_GT(Zone().fileTempo, 0.0f);

    const struct {
        int32_t click;
        bool fixedTempo;
        bool hint;
    } steps[] = {{LoopEditSubForm::kSampleLoopTabId, true, false}, {LoopEditSubForm::kSyncSliceTabId, true, true},
                 {LoopEditSubForm::kGridId, false, false},        {LoopEditSubForm::kGridId, false, false}};
    int32_t step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE("step " + std::to_string(step++));
        ASSERT_NO_FATAL_FAILURE(Click(s.click));
        EXPECT_EQ(Zone().fileTempo > 0.0f, s.fixedTempo);
        const bool row = panel->GetShownTab() == SampleEditorModule::kSyncSliceTab;
        for (int32_t id : hint) EXPECT_EQ(Visible(id), s.hint) << id;
        for (int32_t id : width) EXPECT_EQ(Visible(id), row && !s.hint) << id;
        EXPECT_EQ(Enabled(slice_grid_controls::kTempoEditId), Zone().gridMode != BZone::kGridNone && !s.fixedTempo);
        if (s.hint) {
            ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("wave-editor-fixed-tempo-hint"));
        }
    }
    EXPECT_EQ(Zone().gridMode, BZone::kGridFixed);
}

} // namespace
} // namespace loop_edit_sub_form_test
