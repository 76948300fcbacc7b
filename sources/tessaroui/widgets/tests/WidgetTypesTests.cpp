/*
 * Builds small controls through the control factory by type name once RegisterWidgetTypes has run,
 * and checks that a control made from a name reports that same name back.
 */
#include "tessaroui/widgets/WidgetTypes.h"

#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/Control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(WidgetTypes, TheSmallControlsAreMadeByTheirTypeNames)
{
    RegisterWidgetTypes();
    for (const char* name : {"CheckBoxArray", "DraggableSeparator", "HValueGauge", "LevelMeter2", "LevelMeter3",
                             "MultiStateSwitch", "ProgressBar", "RangeControl", "SimpleWaveFormDisplay"}) {
        std::unique_ptr<OV::VUX::Control> control(OV::VUX::createControl(name));
        // ASSERT because the next check dereferences the control.
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(control->getTypeName(), name);
    }
}

} // namespace
