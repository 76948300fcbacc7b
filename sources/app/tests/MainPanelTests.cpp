// The main window's form as the program loads it from its resources: the
// knobs find their parameters and a turn reaches the first instrument.

#include "app/BApp.h"
#include "app/MainPanel.h"
#include "app/tests/ProgramRun.h"
#include "engine/core/BInstrument.h"
#include "engine/parameters/ParameterAddress.h"
#include "platform/WavFileAudioDriver.h"
#include "tessaroui/frontend/ModuleHost.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

namespace main_panel_tests {

float NormalisedParameter(BEngine& engine, int32_t id)
{
    BParameterCell cell;
    engine.GetEngineParameter(&cell, 0, id, kValueNormalized, -1, -1, -1);
    return cell.GetFloat();
}

TEST(MainPanel, EachKnobTurnsItsParameterOfTheFirstInstrument)
{
    BApp app;
    ASSERT_TRUE(app.Start(platform::audio::kWavFileDeviceName));
    ASSERT_TRUE(app.OpenFile(app_test::PianoPath()));
    OV::VUX::ResourceManager resources;
    ASSERT_TRUE(resources.load(1, 1));
    {
        ModuleHost host(app.GetRack());
        TessaroFormManager manager;
        auto* panel = new MainPanel();
        panel->SetHost(&host);
        ASSERT_EQ(manager.GetMainForm(&resources, panel), panel);
        panel->BindControls();

        const struct {
            int32_t control;
            int32_t parameter;
            float turnedTo;
        } cases[] = {{MainPanel::kVolumeKnobId, 411, 0.25f}, {MainPanel::kPanKnobId, 412, 0.75f},
                     {MainPanel::kTuneKnobId, 413, 0.75f}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.parameter);
            auto* knob = dynamic_cast<ComboKnob*>(panel->findControl(c.control));
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ(knob->parameterId, c.parameter);
            // The knob starts where the instrument is.
            EXPECT_NEAR(knob->GetValue(), NormalisedParameter(*app.GetRack(), c.parameter), 1e-4f);
            knob->SetValue(c.turnedTo);
            KnobEventInfo turned;
            turned.kind = KnobEventInfo::kValueChanged;
            turned.sender = knob;
            EXPECT_TRUE(panel->onControlEvent(c.control, OV::VUX::ControlNotice::kValueChanged, &turned));
            EXPECT_NEAR(NormalisedParameter(*app.GetRack(), c.parameter), c.turnedTo, 1e-3f);
        }
        // A right click is no turn: the volume stays.
        KnobEventInfo clicked;
        clicked.kind = KnobEventInfo::kRightButtonReleased;
        EXPECT_FALSE(panel->onControlEvent(MainPanel::kVolumeKnobId, OV::VUX::ControlNotice::kValueChanged, &clicked));
        EXPECT_NEAR(NormalisedParameter(*app.GetRack(), 411), 0.25f, 1e-3f);
    }
    resources.unload();
    app.Stop(false);
}

} // namespace main_panel_tests
