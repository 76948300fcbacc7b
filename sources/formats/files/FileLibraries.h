#pragma once
// File libraries: a library folder made by the library packer holds a library
// file (extension qzlb, any case) in its root beside its "Instruments",
// "Samples", "Snapshots" and "Resources". Its instruments belong to it by
// where they lie, not by an installed id. One record per library file, kept
// for the process; any thread (a packing registers from its own).

#include "formats/files/BLibraryInfo.h"

// The library file of the library folder `file` lies in: the nearest folder
// above it, reached through its "Instruments" folder, that holds a qzlb file.
// The record for it is registered, named after the file, unless it is
// already. Empty when the file lies in no library folder.
BPath RegisterFileLibraryOf(const BPath& file);
// The record registered for the library file; null when none.
const BLibraryInfo* FindFileLibrary(const BPath& libraryFile);
// Forgets every file library (tests, exit).
void ClearFileLibraries();
