// The script's level meters on its panel in the edit view: an instrument
// opened from its file plays a sine through bus 2 while the script's meters
// show the instrument's output, the bus and a meter whose full bar the
// script set at half scale; each reads what the engine metered.

#include "engine/editing/EffectSlotEdits.h"
#include "engine/editing/EffectSlotHelpers.h"
#include "engine/face/BBusSection.h"
#include "engine/patch/BGroup.h"
#include "tessaroui/editor/ScriptUIModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/widgets/ScriptLevelMeter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace script_level_meter_panel_test {
namespace {

constexpr int32_t kBusOutputBase = 1024;

constexpr const char* kMeterScript =
    "on init\n"
    "declare ui_level_meter $out\n"
    "declare ui_level_meter $bus\n"
    "declare ui_level_meter $half\n"
    "attach_level_meter(get_ui_id($out), -1, -1, 0, $OV_LEVEL_METER_MAIN)\n"
    "attach_level_meter(get_ui_id($bus), -1, -1, 1, 2)\n"
    "attach_level_meter(get_ui_id($half), -1, -1, 0, -1)\n"
    "set_control_par(get_ui_id($half), $CONTROL_PAR_RANGE_MAX, 500000)\n"
    "set_control_par(get_ui_id($bus), $CONTROL_PAR_ON_COLOR, 3195984)\n"
    "end on\n";

class ScriptLevelMeterPanelTest : public editor_panel_test::EditorPanelTest {
protected:
    virtual const char* MeterScript() const { return kMeterScript; }
    void SetUp() override
    {
        editor_panel_test::EditorPanelTest::SetUp();
        if (HasFatalFailure()) return;
        auto* slot = Program().GetScriptSlot(0);
        slot->text = MeterScript();
        slot->applyPending = true;
        engine->RecompileScripts(0, false);
        ASSERT_EQ(slot->compileError, "");
        Group().output = kBusOutputBase + 2;
        Program().UpdateBusUseMask();
        ASSERT_NO_FATAL_FAILURE(OpenScriptEditor());
        panel = edit->GetScriptPanel();
        ASSERT_NE(panel, nullptr);
    }

    ScriptLevelMeter& Meter(int32_t index)
    {
        auto* meter = dynamic_cast<ScriptLevelMeter*>(panel->GetWidget(ScriptUIModule::kLevelMeter, index));
        EXPECT_NE(meter, nullptr) << index;
        static ScriptLevelMeter none;
        return meter != nullptr ? *meter : none;
    }
    float Level(int32_t bus, int32_t channel)
    {
        float levels[BProgram::kMetersPerRow] = {};
        EXPECT_EQ(engine->BusSection().GetBusLevels(0, bus, levels), BProgram::kMetersPerRow);
        return levels[channel];
    }

    ScriptUIModule* panel = nullptr;
};

TEST_F(ScriptLevelMeterPanelTest, TheMetersShowTheLevelsOfTheSourcesTheScriptAttached)
{
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Meter(i).isVisible());
        EXPECT_EQ(Meter(i).target, 0.0f) << "silent before the note";
    }
    EXPECT_EQ(Meter(1).genericIndex, 2);
    EXPECT_EQ(Meter(1).channel, 1);
    EXPECT_EQ(Meter(1).barColor, 0xFF30C450u) << "the script's colour made opaque";
    EXPECT_FLOAT_EQ(Meter(2).fullLevel, 0.5f);

    // Buffers of 17 and 441 frames, the note on in the first.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(host->renderBuffer(17));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(host->renderBuffer(441));
    Tick();
    const float output = Level(-1, 0);
    const float bus = Level(2, 1);
    EXPECT_GT(output, 0.3f);
    EXPECT_GT(bus, 0.3f);
    EXPECT_FLOAT_EQ(Meter(0).target, output);
    EXPECT_FLOAT_EQ(Meter(1).target, bus);
    EXPECT_FLOAT_EQ(Meter(2).target, std::min(output / 0.5f, ScriptLevelMeter::kMaximumTarget));
    // The bars rise on the meters' own ticks, every second one of the window.
    Tick();
    Tick();
    EXPECT_FLOAT_EQ(Meter(1).shown, bus);
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("script-panel-level-meters"));

    // Let go, the sources fall silent and the bars with them.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(1024));
    Tick();
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Meter(i).target, 0.0f) << i;
}

// A meter three cells wide keeps all three: the button placed after it goes
// to the next free cell, not under the meter.
class ScriptWideMeterPanelTest : public ScriptLevelMeterPanelTest {
protected:
    const char* MeterScript() const override
    {
        return "on init\n"
               "declare ui_level_meter $wide\n"
               "declare ui_button $next\n"
               "set_control_par(get_ui_id($wide), $CONTROL_PAR_GRID_WIDTH, 3)\n"
               "move_control($wide, 1, 1)\n"
               "end on\n";
    }
};

TEST_F(ScriptWideMeterPanelTest, AWideMeterReservesEveryCellItCovers)
{
    EXPECT_EQ(Meter(0).getRect(), (OV::GP::Rect{72, 6, 72 + 3 * 92 - 5, 6 + 21 - 3}));
    const OV::VUX::Control* next = panel->GetWidget(ScriptUIModule::kButton, 0);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isVisible());
    EXPECT_EQ(next->getRect(), (OV::GP::Rect{72 + 3 * 92 + 1, 7, 72 + 4 * 92 - 6, 23}));
}

// A meter on the group's first effect slot shows what the engine meters for
// the limiter put there after the panel was built: its gain reduction, as
// the limiter's own panel reads it.
class ScriptEffectMeterPanelTest : public ScriptLevelMeterPanelTest {
protected:
    const char* MeterScript() const override
    {
        return "on init\n"
               "declare ui_level_meter $limit\n"
               "attach_level_meter(get_ui_id($limit), 0, 0, 0, $OV_LEVEL_METER_GROUP)\n"
               "end on\n";
    }
};

TEST_F(ScriptEffectMeterPanelTest, AMeterOnAnEffectSlotShowsTheEffectsReduction)
{
    constexpr int32_t kLimiterType = 3;
    Tick();
    EXPECT_EQ(Meter(0).target, 0.0f) << "nothing in the slot yet";
    ASSERT_GT(InsertGroupEffect(*engine, 0, 0, kLimiterType, 0, 0), 0);
    Tick();
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(100));
    Tick();
    const float reduction = GetDynamicsReduction(*engine, 0, 0, effect_chain_code::kInsert, 0);
    EXPECT_GT(reduction, 0.0f);
    EXPECT_FLOAT_EQ(Meter(0).target, std::min(reduction, ScriptLevelMeter::kMaximumTarget));
}

} // namespace
} // namespace script_level_meter_panel_test
