#include "tessaroui/widgets/WidgetTypes.h"

void RegisterWidgetTypes()
{
}
