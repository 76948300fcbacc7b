#pragma once
// The program's own data, as opposed to the user's: what its installation or
// build brings (the shared data folder, the examples) and what it keeps for
// itself (its local data folder: defaults, lists, undo). The save dialog
// offers none of these for the user's work.

#include "formats/files/BPath.h"

// The examples of the build the program runs from: the source tree's
// "examples", found from the build folder above the running program; empty
// outside a build tree.
BPath GetProgramExamplesFolder();
// Whether `path` lies in one of the program's own folders (symbolic links
// followed). Any thread; a path without a file-system form is not.
bool IsInProgramData(const BPath& path);
