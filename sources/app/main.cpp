// Until the application shell exists: a small check program over the library.
// For every path given it prints how the library sees it.

#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"
#include "gp/FileType.h"

#include <fmt/core.h>

#include <cstdint>

namespace {

const char* kindName(int32_t kind)
{
    switch (kind) {
    case OV::GP::FilePath::kFile: return "file";
    case OV::GP::FilePath::kFolder: return "folder";
    case OV::GP::FilePath::kRoot: return "root";
    default: return "none";
    }
}

void describe(const char* text)
{
    OV::GP::FilePath path(text);
    path.updateFileType();
    fmt::print("{}\n", text);
    fmt::print("  kind {}, folder \"{}\", name \"{}\", extension \"{}\"{}\n", kindName(path.kind()),
               path.getDirectory(true), path.name(), path.extension(), path.isRelative() ? ", relative" : "");
    if (!path.subPath().empty())
        fmt::print("  container item \"{}\"\n", path.subPath());
    if (const OV::GP::FileType* type = path.fileType())
        fmt::print("  type \"{}\"\n", type->name());
    const bool exists = path.kind() == OV::GP::FilePath::kFolder ? path.folderExists() : path.exists();
    fmt::print("  {}\n", exists ? "exists" : "does not exist");
    if (exists && path.kind() == OV::GP::FilePath::kFile && OV::GP::isFileContainer(path)) {
        OV::GP::FileContainerStorage container;
        if (container.openPath(OV::GP::FilePath(path, OV::GP::FilePath::kFile), OV::GP::kModeRead, 0,
                               OV::GP::FileContainerStorage::kUnlimited))
            fmt::print("  file container \"{}\", {} bytes in {} part(s)\n", container.containerName(),
                       container.totalSize(), container.partCount());
    }
}

} // namespace

int main(int argc, char** argv)
{
    OV::GP::initFileTypeTable();
    fmt::print("Tessaro: the application shell is not built yet; checking paths with the library.\n");
    if (argc < 2)
        describe("./");
    for (int i = 1; i < argc; ++i)
        describe(argv[i]);
    OV::GP::clearFileTypeTable();
    return 0;
}
