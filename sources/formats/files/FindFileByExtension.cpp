/*
 * Walks one folder's listing and copies the first match before closing the iterator, because the
 * entry is only a reference the iterator hands out. Entries with an empty path are skipped.
 */
#include "formats/files/FindFileByExtension.h"

#include "formats/files/BFolderIterator.h"

BPath FindFileByExtension(BFolderIterator& iterator, const BPath& folder, const std::string& extension)
{
    if (iterator.Start(folder) != BFolderIterator::kOk)
        return BPath();
    while (iterator.Next() == BFolderIterator::kOk) {
        const BPath& entry = iterator.GetCurrentPath();
        if (entry.IsEmpty() || iterator.IsFolder() || entry.GetExtension(true) != extension)
            continue;
        BPath found = entry;
        iterator.Close();
        return found;
    }
    iterator.Close();
    return BPath();
}
