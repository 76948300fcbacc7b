#pragma once
// Slice grids of an outside beat-slicing tool ("Zero-X Grid" files, extension
// ZGR): slice positions for a WAV file, its tempo and a reference to the WAV.
// A sample whose file is a grid plays the WAV the grid refers to.

#include <filesystem>

class BPath;

// The WAV file a grid refers to: the grid's folder plus the file name stored in
// the grid (any folder stored with it is ignored), or, when that file does not
// exist, the grid's own name with the extension "wav" in the same folder. Empty
// when the grid cannot be read, names no WAV, or neither file exists.
std::filesystem::path ReadZeroXGridWavPath(const std::filesystem::path& gridPath);

// The same for a plain file-system path held as a BPath; an empty path when the
// grid is not a plain file or cannot be resolved.
BPath ResolveZeroXGridSamplePath(const BPath& gridPath);
