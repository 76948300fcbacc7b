#pragma once
// Slice grids of an outside beat-slicing tool ("Zero-X Grid" files, extension
// ZGR): slice positions for a WAV file, its tempo and a reference to the WAV.
// A sample whose file is a grid plays the WAV the grid refers to.

#include <cstdint>
#include <filesystem>

class BPath;
struct LoopFileInfo;

enum ZeroXGridMode : int32_t {
    kZeroXGridWavPath = 0,  // resolve the WAV only
    kZeroXGridSlices = 1,   // read the slices and the tempo; the WAV path is not handed out
};

// Reads what the mode asks for; the outcome is in the info's flags (slices read
// once every position was read, tempo once the WAV it refers to was found and
// read). Slices come back ascending, as the other loop readers give them.
// Clears the flags, the slices and `wavPath` first.
void ReadZeroXGrid(const std::filesystem::path& gridPath, ZeroXGridMode mode, LoopFileInfo& info,
                   std::filesystem::path& wavPath);

// The WAV file a grid refers to: the grid's folder plus the file name stored in
// the grid (any folder stored with it is ignored), or, when that file does not
// exist, the grid's own name with the extension "wav" in the same folder. Empty
// when the grid cannot be read, names no WAV, or neither file exists.
std::filesystem::path ReadZeroXGridWavPath(const std::filesystem::path& gridPath);

// The same for a plain file-system path held as a BPath; an empty path when the
// grid is not a plain file or cannot be resolved.
BPath ResolveZeroXGridSamplePath(const BPath& gridPath);

// The file a sample path plays: for a grid (extension ZGR in any case) the WAV
// it refers to, for anything else, or a grid that cannot be resolved, the path.
BPath ZeroXGridPlayedPath(const BPath& samplePath);
