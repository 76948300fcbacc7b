/*
 * Carries a preset's path as a drag payload and reads it back from a drag, preferring the payload
 * to a file list.
 */
#include "tessaroui/widgets/PresetDropData.h"

#include "tessaroui/widgets/DropFormats.h"
#include "uia/DragDropSupport.h"

#include <filesystem>
#include <optional>
#include <vector>

PresetDropData::PresetDropData(const BPath& preset) : DragDropData(FormatTag()), path(preset)
{
    std::filesystem::path file;
    // A path that does not convert leaves the file list without an entry; the payload still
    // carries it.
    if (path.ToFileSystemPath(file)) exportedFiles.emplace_back(file.string());
}

int32_t PresetDropData::FormatTag()
{
    return DropFormatId(DropFormat::kPreset);
}

BPath PresetDropData::PathOf(const OV::UIA::Event& drag)
{
    const auto* payload =
        dynamic_cast<const PresetDropData*>(OV::UIA::dragDropDelegate().getInternalDragObject(drag, FormatTag()));
    // The cast gives null both for no object and for one of another type.
    return payload != nullptr ? payload->path : BPath();
}

BPath PresetDropData::DraggedFile(const OV::UIA::Event& drag)
{
    if (BPath own = PathOf(drag); !own.IsEmpty()) return own;
    const std::optional<std::vector<OV::GP::FilePath>> files = OV::UIA::dragDropDelegate().getDragFileList(drag);
    // Several files give an empty path, not the first one.
    if (!files || files->size() != 1) return {};
    return BPath::FromFileSystemPath(std::filesystem::path(files->front().text()));
}
