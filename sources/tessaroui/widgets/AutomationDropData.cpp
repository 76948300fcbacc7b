/*
 * Tags the payload with the format registered under kFormatName and keeps the given kind and
 * number unchanged.
 */
#include "tessaroui/widgets/AutomationDropData.h"

#include "uia/DragDropSupport.h"

AutomationDropData::AutomationDropData(int32_t kind, int32_t number)
    : DragDropData(FormatTag()), sourceKind(kind), sourceNumber(number)
{
}

int32_t AutomationDropData::FormatTag()
{
    return OV::UIA::registerDragFormat(kFormatName);
}
