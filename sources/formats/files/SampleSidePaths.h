#pragma once
// Where data kept beside a sample file lives, and the free name an edited
// sample is saved under.

#include "formats/files/BPath.h"

#include <string_view>

// The folder beside a sample (or beside the monolith holding it) that keeps
// the sample's side files.
inline constexpr const char* kSampleSideFolderName = "__OV_SMPL_ADD__";

// The side file of a sample with the given extension: the sample's folder,
// the side folder, the sample's name with that extension. A sample inside a
// monolith gets the monolith's folder, the side folder, a folder named like
// the monolith file and the inner path. Empty for a folder, an empty
// extension, other path types, and an inner path that would step out of the
// side folder.
BPath GetSampleSideFilePath(const BPath& sample, std::string_view extension);

// The first of "name-[1].ext", "name-[2].ext", ... beside `wanted` that is
// neither there nor being written; a number suffix already in the name is
// replaced. A folder inside a monolith becomes a real folder named after the
// monolith. Empty when no number is free.
BPath MakeUniqueSamplePath(const BPath& wanted);
