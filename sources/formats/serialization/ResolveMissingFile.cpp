/*
 * Tries a file's own path first and consults the table for a replacement only when nothing exists
 * there.
 */
#include "formats/serialization/ResolveMissingFile.h"

BPath ResolveMissingFile(const BPath& path, const MissingFileTable& table)
{
    if (path.IsEmpty())
        return BPath();
    if (path.Exists())
        return path;
    const auto* entry = table.Find(path);
    if (entry != nullptr && !entry->second.resolvedPath.IsEmpty() && entry->second.resolvedPath.Exists())
        return entry->second.resolvedPath;
    return BPath();
}
