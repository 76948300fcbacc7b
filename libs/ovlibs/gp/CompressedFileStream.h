#pragma once
// A compressed document in a file on disk, or in one item of a file container
// ("folder/sounds.bin<item"), which is read through the item's window.

#include "gp/CompressedStream.h"
#include "gp/FileContainerItemStorage.h"
#include "gp/FileStorage.h"
#include "gp/FileStream.h"

#include <cstdint>
#include <string_view>

namespace OV::GP {

class FilePath;

class CompressedFileStream : public FileStreamBase<CompressedStream> {
public:
    CompressedFileStream();
    // Finishes the chunk being written before the file goes.
    ~CompressedFileStream() override;

    // mode 1 read, 2 write, 3 update; container items open for reading only.
    // False (everything closed) when the file or item cannot be opened or the
    // document's first chunk cannot be read.
    bool open(const FilePath& path, int32_t mode, std::string_view kind, uint32_t version);
    void close();

    bool isContainerItem() const { return item_.isGood(); }

private:
    FileStorage file_;
    FileContainerItemStorage item_;
};

} // namespace OV::GP
