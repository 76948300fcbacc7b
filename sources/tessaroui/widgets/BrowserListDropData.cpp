/*
 * Copies each dragged path and kind into items and, where the path turns into a file system path,
 * adds that file to the list offered to other programs.
 */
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
    // A library container's own row is its file; what lies inside has none.
    std::filesystem::path file;
    const bool own = path.LastIsContainer() ? path.GetContainerFilePath().ToFileSystemPath(file)
                                            : path.ToFileSystemPath(file);
    // A path that does not convert stays in items only, so the two lists may differ in length and
    // their indices need not match.
    if (own) exportedFiles.emplace_back(file.string());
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
