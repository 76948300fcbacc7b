#include "tessaroui/widgets/BrowserFileDropData.h"

#include "tessaroui/widgets/DropFormats.h"

BrowserFileDropData::BrowserFileDropData(std::vector<Entry> dragged)
    : DragDropData(FormatTag()), entries(std::move(dragged))
{
}

int32_t BrowserFileDropData::FormatTag()
{
    return DropFormatId(DropFormat::kBrowserFile);
}
