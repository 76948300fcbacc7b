/*
 * Carries group paths through a drag in two forms: the paths themselves for drop targets in this
 * program, and exported file names for others. Drop targets read them back through the static
 * functions.
 */
#include "tessaroui/widgets/GroupDropData.h"

#include "tessaroui/widgets/DropFormats.h"
#include "uia/DragDropSupport.h"

#include <filesystem>
#include <optional>

GroupDropData::GroupDropData() : DragDropData(FormatTag()) {}

int32_t GroupDropData::FormatTag()
{
    return DropFormatId(DropFormat::kGroup);
}

std::vector<BPath> GroupDropData::PathsOf(const OV::UIA::Event& drag)
{
    const auto* payload =
        dynamic_cast<const GroupDropData*>(OV::UIA::dragDropDelegate().getInternalDragObject(drag, FormatTag()));
    return payload != nullptr ? payload->paths : std::vector<BPath>();
}

void GroupDropData::AddPath(const BPath& group)
{
    paths.push_back(group);
    std::filesystem::path file;
    // A path without a file system form stays in paths only, so the two lists can differ in
    // length.
    if (group.ToFileSystemPath(file)) exportedFiles.emplace_back(file.string());
}

std::vector<BPath> GroupDropData::DraggedFiles(const OV::UIA::Event& drag)
{
    std::vector<BPath> files = PathsOf(drag);
    // The internal payload goes first because it also holds such paths.
    if (!files.empty()) return files;
    if (const std::optional<std::vector<OV::GP::FilePath>> list = OV::UIA::dragDropDelegate().getDragFileList(drag))
        for (const OV::GP::FilePath& file : *list)
            files.push_back(BPath::FromFileSystemPath(std::filesystem::path(file.text())));
    return files;
}
