/*
 * Opens a path for reading, whether it is a file of its own or an item inside a monolith or
 * container. Any failure gives a null pointer.
 */
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "gp/FilePath.h"
#include "gp/FileStream.h"

std::unique_ptr<OV::GP::FileStream> BPath::OpenReadStream() const
{
    if (IsEmpty()) return nullptr;
    BPath file = *this;
    uint64_t offset = 0;
    if (GetType() == kTypeMonolith || GetType() == kTypeContainer) {
        // The file layer finds the item; the stream then reads the file that holds it from there.
        BFile item;
        if (item.Open(*this, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK) return nullptr;
        // Position and holding file are taken while the item is still open.
        offset = item.Tell();
        file = item.GetPath();
        item.Close();
        if (offset == BFileBase::kInvalidPosition) return nullptr;
    }
    std::filesystem::path fileSystemPath;
    if (!file.ToFileSystemPath(fileSystemPath)) return nullptr;
    auto stream = std::make_unique<OV::GP::FileStream>();
    if (!stream->open(OV::GP::FilePath(fileSystemPath.string()), OV::GP::kModeRead)) return nullptr;
    // A plain file starts at 0. For an item nothing marks its end, so the caller must stop at its
    // length.
    stream->storage()->seekImpl(static_cast<int64_t>(offset), OV::GP::kSeekBegin);
    stream->setByteOrder(OV::GP::Stream::kNativeOrder);
    return stream;
}
