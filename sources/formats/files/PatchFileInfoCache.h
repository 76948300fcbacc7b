#pragma once
// The header values already read from patch files, so that a search over a
// folder of instruments reads each header once. An entry answers only while
// its file is the same file in the same state (inode, size, last write).

#include <cstdint>

class BPath;

// Inserts or replaces the entry of a plain path; other paths are not kept.
void CachePatchFileInfo(const BPath& path, uint32_t information, uint32_t value);
// False when the path has no entry or its file changed since.
bool FindCachedPatchFileInfo(const BPath& path, uint32_t& information, uint32_t& value);
