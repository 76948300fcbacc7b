#pragma once
// The instrument, multi and bank files below a folder, for the batch tools.

#include <vector>

class BPath;

// Appends every ".qzi", ".qzm" and ".qzb" file below `folder`, recursively;
// hidden entries and group files are skipped. A folder that cannot be listed
// adds nothing.
void CollectPatchFiles(const BPath& folder, std::vector<BPath>& out);
