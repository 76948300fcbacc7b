#include "tessaroui/widgets/WidgetTypes.h"

#include "tessaroui/widgets/ZoneMap.h"
#include "vux/core/src/ControlFactory.h"

void RegisterWidgetTypes()
{
    OV::VUX::registerControlType(ZoneMap::kTypeName, []() -> OV::VUX::Control* { return new ZoneMap; });
}
