/*
 * Both constructors hand the base class the tag that DropFormatId registers on first use, so
 * building a payload may register the format.
 */
#include "tessaroui/widgets/DragDropDataAutomation.h"

#include "tessaroui/widgets/DropFormats.h"

DragDropDataAutomation::DragDropDataAutomation() : DragDropData(FormatTag()) {}

DragDropDataAutomation::DragDropDataAutomation(int32_t sourceKind, int32_t sourceNumber)
    : DragDropData(FormatTag()), number(sourceNumber), kind(sourceKind)
{
}

int32_t DragDropDataAutomation::FormatTag()
{
    return DropFormatId(DropFormat::kBrowserAutomation);
}
