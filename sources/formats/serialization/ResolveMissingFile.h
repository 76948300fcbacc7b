#pragma once
// Where a file named by a patch is to be found now.

#include "formats/files/BPath.h"
#include "formats/serialization/PatchStreamContext.h"

// The path itself when it exists; else the replacement the table records for
// it, when that is set and exists; else an empty path. Pass the loader's
// shared table for the user's choices so far.
BPath ResolveMissingFile(const BPath& path, const MissingFileTable& table);
