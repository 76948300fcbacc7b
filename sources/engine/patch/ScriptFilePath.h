#pragma once
// Where a script may read and write files (MIDI files, saved arrays): inside
// the instrument's data folder or the user's data folder, never outside.

#include <filesystem>
#include <string>
#include <vector>

// The file a script names: a relative name lies in the first folder. The
// answer has every link and ".." resolved; empty when it lies outside every
// folder, or when it is itself a link (a save would follow it).
std::filesystem::path ResolveScriptFilePath(const std::string& requested,
                                            const std::vector<std::filesystem::path>& folders);
