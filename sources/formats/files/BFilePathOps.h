#pragma once
// File-level helpers on paths that open the file through the file classes.

#include <cstdint>

class BPath;

// Copies the source file (a plain file or an item of a monolith or container)
// to the destination, created or replaced. A destination that is the source
// file itself (same device and inode) answers true without touching it; paths
// that differ only in letter case are different files here.
bool CopyFileFrom(const BPath& destination, const BPath& source);
// The size the open reports (with `second` the second size of monolith sample
// items, 0 for other files); -1 for an empty path or when the open fails.
int64_t GetFileSizeOfPath(const BPath& path, bool second);
// The file's first 170 bytes are a patch header whose monolith mark is 1, in
// either byte order.
bool IsMonolithPatchFile(const BPath& path);
// The file opens and its patch header has the 36-byte form.
bool HasPatchHeaderVersion1(const BPath& path);
// 36, 170 or 222 by the file's header form; 0 when it cannot be opened or has
// no header.
int32_t GetPatchHeaderSizeOfFile(const BPath& path);
