#include "tessaroui/widgets/WidgetTypes.h"

#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/ControlFactory.h"

void RegisterWidgetTypes()
{
    OV::VUX::registerControlType(ButtonMenuControl2::kTypeName, []() -> OV::VUX::Control* { return new ButtonMenuControl2; });
    OV::VUX::registerControlType(ButtonMenuControlWrapper::kTypeName,
                                 []() -> OV::VUX::Control* { return new ButtonMenuControlWrapper; });
}
