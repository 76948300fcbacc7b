/*
 * Stacks the compressed document on a plain file or on a container item, and keeps the layers'
 * opening and closing in order.
 */
#include "gp/CompressedFileStream.h"

#include "gp/FilePath.h"

namespace OV::GP {

CompressedFileStream::CompressedFileStream() = default;

CompressedFileStream::~CompressedFileStream()
{
    close();
}

void CompressedFileStream::close()
{
    // The compressed layer goes first: finishing its last chunk still writes to the storage below.
    compressed_.close();
    item_.close();
    file_.close();
}

bool CompressedFileStream::open(const FilePath& path, int32_t mode, std::string_view kind, uint32_t version)
{
    close();
    IStorage* underlying = &file_;
    if (path.subPath().empty()) {
        if (!file_.openFilePath(path, mode)) return false;
    } else {
        // Writing would run past the item into its neighbours.
        if (mode != kModeRead || !item_.openItem(path, kLockNone)) return false;
        underlying = &item_;
    }
    if (CompressedStream::open(kind, version, underlying)) return true;
    close();
    return false;
}

} // namespace OV::GP
