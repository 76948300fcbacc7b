#pragma once
// Times, size and attributes of a file or folder (OV::GP::FilePath::getFileInfo).

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>

namespace OV::GP {

struct FileInfo {
    enum Attribute : uint32_t { kReadOnly = 1, kHidden = 2, kSystem = 4 };

    boost::posix_time::ptime creationTime;  // UTC; the last write time where the file system keeps none
    boost::posix_time::ptime lastWriteTime; // UTC
    boost::posix_time::ptime lastAccessTime; // UTC
    uint32_t sizeKiB = 0;  // (bytes + 512) / 1024, held at the largest value for huge files
    uint32_t size = 0;     // low 32 bits of the byte size
    uint32_t attributes = 0;
    uint64_t byteSize = 0; // the whole byte size
};

} // namespace OV::GP
