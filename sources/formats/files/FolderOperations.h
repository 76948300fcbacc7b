#pragma once
// Removing, emptying and copying folder trees of plain paths. Results are the
// file layer's codes: 0 done, 4 failed, or the folder iterator's start result.

#include "formats/files/BPath.h"

// Removes the (empty) folder; 0, or 4 when the system refuses.
int32_t RemoveFolder(const BPath& folder);
// Deletes the folder's files (hidden ones too). Without the recursive flag a
// sub-folder is not touched and the result becomes 4; with it sub-folders are
// emptied and removed, and a monolith listed as a folder is deleted as a file.
// A folder inside a monolith is left alone and answers 4.
int32_t DeleteFolderContents(const BPath& folder, bool recursive);
// Recreates the source's folder structure below the destination; files are not
// copied. 4 when either path names a file.
int32_t CopyFolderTree(const BPath& source, const BPath& destination);
// Deletes every file below the folder that is not a sample file. Sample
// files, folders, hidden entries, monoliths and file containers stay;
// symbolic links are never followed. 0, or 4 when a delete failed.
int32_t DeleteNonSampleFiles(const BPath& folder);
