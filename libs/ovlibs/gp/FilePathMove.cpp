// Moving the entry a FilePath names, and sending it to the Trash.

#include "gp/FilePath.h"

#include "platform/FileMove.h"
#include "platform/Trash.h"

namespace OV::GP {

namespace file_path_move {

// The entry itself: a folder's text without its closing separator.
std::string entryText(const std::string& text)
{
    std::string entry = text;
    while (entry.size() > 1 && entry.back() == '/')
        entry.pop_back();
    return entry;
}

} // namespace file_path_move

bool FilePath::moveTo(const FilePath& destination) const
{
    if (fullPath_.empty() || destination.fullPath_.empty() || !subPath_.empty())
        return false;
    return platform::moveEntry(file_path_move::entryText(fullPath_), file_path_move::entryText(destination.fullPath_),
                               false);
}

bool moveFile(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty())
        return false;
    return platform::moveEntry(file_path_move::entryText(source), file_path_move::entryText(target), true);
}

bool FilePath::moveToRecycleBin(bool deleteIfNotRecycled, FilePath* recycled) const
{
    if (recycled != nullptr)
        recycled->clear();
    // The whole text: a shorter one would name a parent folder or another entry.
    if (!fullPath_.empty() && subPath_.empty() && platform::moveToTrash(file_path_move::entryText(fullPath_))) {
        if (recycled != nullptr)
            recycled->setPath(fullPath_);
        return true;
    }
    return deleteIfNotRecycled && deleteFile();
}

} // namespace OV::GP
