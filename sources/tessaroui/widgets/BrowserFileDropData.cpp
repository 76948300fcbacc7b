/*
 * Takes over the dragged entries by move and tags them with the registered format.
 */
#include "tessaroui/widgets/BrowserFileDropData.h"

#include "uia/DragDropSupport.h"

BrowserFileDropData::BrowserFileDropData(std::vector<Entry> dragged)
    : DragDropData(FormatTag()), entries(std::move(dragged))
{
}

int32_t BrowserFileDropData::FormatTag()
{
    return OV::UIA::registerDragFormat(kFormatName);
}
