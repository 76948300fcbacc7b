#include "tessaroui/widgets/AutomationDropData.h"

#include "tessaroui/widgets/DropFormats.h"

AutomationDropData::AutomationDropData(int32_t kind, int32_t number)
    : DragDropData(FormatTag()), sourceKind(kind), sourceNumber(number)
{
}

int32_t AutomationDropData::FormatTag()
{
    return DropFormatId(DropFormat::kBrowserAutomation);
}
