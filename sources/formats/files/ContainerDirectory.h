#pragma once
// The directories of file containers (monoliths), read once per file as it is
// on disk: the newest content of every name with the part file and the place
// it lies at. A load that opens the patch, asks whether the samples exist and
// reads their headers and frames walks the chain of tables of contents once,
// not at every item. A file rewritten or replaced since (another identity) is
// read again; the saver drops the directory of a file it wrote.
// Any thread: one process-wide reader/writer lock guards the directories.

#include "formats/files/BPath.h"

#include <cstdint>
#include <filesystem>
#include <string>

struct ContainerItemPlace {
    std::filesystem::path partFile;
    uint64_t offset = 0; // in the part file
    uint64_t size = 0;
};

// What the tables of contents of a container hold: their count, and how many
// of them name no newest content any more (superseded by later appends).
struct ContainerTableCount {
    uint64_t tables = 0;
    uint64_t deadTables = 0;
};

class ContainerDirectory {
public:
    // The item a container path names (its inner path, elements joined by
    // "/"); false when the file cannot be read as a container, holds no such
    // item, or the item spreads over several part files.
    static bool Find(const BPath& itemPath, ContainerItemPlace& out);
    static ContainerTableCount CountTables(const std::filesystem::path& file);
    static void Remove(const std::filesystem::path& file);
    static void Clear();
};
