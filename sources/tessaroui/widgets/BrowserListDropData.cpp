#include "tessaroui/widgets/BrowserListDropData.h"

#include "tessaroui/widgets/DropFormats.h"

BrowserListDropData::BrowserListDropData() : DragDropData(FormatTag()) {}

BrowserListDropData::BrowserListDropData(std::vector<BrowserListDropItem> dragged)
    : DragDropData(FormatTag()), items(std::move(dragged))
{
}

int32_t BrowserListDropData::FormatTag()
{
    return DropFormatId(DropFormat::kBrowserFile);
}
