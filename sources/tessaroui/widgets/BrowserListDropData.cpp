#include "tessaroui/widgets/BrowserListDropData.h"

#include "tessaroui/widgets/DropFormats.h"

#include <filesystem>

BrowserListDropData::BrowserListDropData() : DragDropData(FormatTag()) {}

BrowserListDropData::BrowserListDropData(std::vector<BrowserListDropItem> dragged) : DragDropData(FormatTag())
{
    for (const BrowserListDropItem& item : dragged) AddItem(item.path, item.kind);
}

void BrowserListDropData::AddItem(const BPath& path, uint16_t kind)
{
    items.push_back({path, kind});
    std::filesystem::path file;
    if (path.ToFileSystemPath(file)) exportedFiles.emplace_back(file.string());
}

void BrowserListDropData::Clear()
{
    items.clear();
    exportedFiles.clear();
}

int32_t BrowserListDropData::FormatTag()
{
    return DropFormatId(DropFormat::kBrowserFile);
}
