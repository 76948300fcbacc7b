#include "tessaroui/widgets/WidgetTypes.h"

#include "tessaroui/widgets/CheckBoxArray.h"
#include "tessaroui/widgets/DraggableSeparator.h"
#include "tessaroui/widgets/HValueGauge.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/LevelMeter3.h"
#include "tessaroui/widgets/MultiStateSwitch.h"
#include "tessaroui/widgets/ProgressBar.h"
#include "tessaroui/widgets/RangeControl.h"
#include "vux/core/src/ControlFactory.h"

#include <new>

void RegisterWidgetTypes()
{
    using OV::VUX::Control;
    OV::VUX::registerControlType("LevelMeter2", []() -> Control* { return new (std::nothrow) LevelMeter2; });
    OV::VUX::registerControlType("LevelMeter3", []() -> Control* { return new (std::nothrow) LevelMeter3; });
    OV::VUX::registerControlClass(&ProgressBar::TypeName, []() -> Control* { return new (std::nothrow) ProgressBar; });
    OV::VUX::registerControlType("HValueGauge", []() -> Control* { return new (std::nothrow) HValueGauge; });
    OV::VUX::registerControlType("RangeControl", []() -> Control* { return new (std::nothrow) RangeControl; });
    OV::VUX::registerControlType("MultiStateSwitch", []() -> Control* { return new (std::nothrow) MultiStateSwitch; });
    OV::VUX::registerControlType("DraggableSeparator",
                                 []() -> Control* { return new (std::nothrow) DraggableSeparator; });
    OV::VUX::registerControlType("CheckBoxArray", []() -> Control* { return new (std::nothrow) CheckBoxArray; });
}
