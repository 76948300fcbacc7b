#pragma once
// File-level helpers on paths that open the file through the file classes.

#include <cstddef>
#include <cstdint>
#include <filesystem>

class BPath;

namespace platform {
struct FileIdentity;
}

// Copies the source file (a plain file or an item of a monolith or container)
// to the plain destination, created or replaced. The bytes go to a temporary
// file beside the destination that is renamed over it once complete, so a
// failed copy leaves the destination as it was. A destination that is the
// source file itself (same device and inode) answers true without touching it;
// one that is the container holding the source item is refused (false), as
// replacing it would destroy what is being read. Paths that differ only in
// letter case are different files here.
bool CopyFileFrom(const BPath& destination, const BPath& source);
// The identity of the file on disk that holds the path's bytes: the file itself
// for plain paths, the container file for items of monoliths and containers.
// False when there is no such file.
bool GetFileIdentity(const BPath& path, platform::FileIdentity& out);
// A name beside the target, not in use, for a file that is renamed over the
// target once it is complete.
std::filesystem::path MakeTemporaryPathBeside(const std::filesystem::path& target);
// The size the open reports (with `second` the second size of monolith sample
// items, 0 for other files); -1 for an empty path or when the open fails.
int64_t GetFileSizeOfPath(const BPath& path, bool second);
// The file's first 170 bytes are a patch header whose monolith mark is 1, in
// either byte order.
bool IsMonolithPatchFile(const BPath& path);
// The same test on a file's first bytes already read; false for fewer than 170.
bool IsMonolithPatchBytes(const uint8_t* bytes, size_t length);
// The file opens and its patch header has the 36-byte form.
bool HasPatchHeaderVersion1(const BPath& path);
// 36, 170 or 222 by the file's header form; 0 when it cannot be opened or has
// no header.
int32_t GetPatchHeaderSizeOfFile(const BPath& path);
