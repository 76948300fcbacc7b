/*
 * Walks a folder tree depth first and appends the patch files it meets to the caller's list,
 * keeping what the list already holds.
 */
#include "engine/patch/PatchFileScan.h"

#include "formats/files/BFolderIterator.h"
#include "formats/files/BPath.h"
#include "formats/files/BPathFileTypes.h"

void CollectPatchFiles(const BPath& folder, std::vector<BPath>& out)
{
    BFolderIterator iterator;
    if (iterator.Start(folder) != BFolderIterator::kOk)
        return;
    while (iterator.Next() == BFolderIterator::kOk) {
        const BPath& entry = iterator.GetCurrentPath();
        const std::string name = iterator.GetName();
        // Tested before the folder branch, so a hidden folder is not entered either.
        if (entry.IsEmpty() || name.empty() || name.front() == '.')
            continue;
        if (iterator.IsFolder()) {
            // Monolith and converter folders hold no patch files of their own.
            if (entry.GetType() == BPath::kTypePlain)
                CollectPatchFiles(entry, out);
        } else if (IsPatchFile(entry, false)) {
            out.push_back(entry);
        }
    }
}
