#pragma once
// The user's folders made and filled with the installation's default content
// at every start: presets, scripts and pictures, the logging and
// impulse-response folders, the default multi, instrument and output
// configurations. What the user has is never overwritten.

#include <filesystem>

struct DefaultFileFolders {
    std::filesystem::path sharedData; // the installation's, read only
    std::filesystem::path documents;  // the user's documents folder of the product
    std::filesystem::path userData;   // the user's local data folder of the product
};

// Nothing happens when a folder is unknown (empty) or the shared data folder
// is missing. Failures to create or copy are not reported.
void PrepareDefaultFiles(const DefaultFileFolders& folders);
