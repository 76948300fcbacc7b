#include "engine/patch/SampleChunkSearch.h"

#include "formats/files/BFileBase.h"
#include "gp/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t LoadHeaderU32(const uint8_t* p, bool bigEndian) { return bigEndian ? OV::GP::loadBE32(p) : OV::GP::loadLE32(p); }

bool IsChunkId(const uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

// One walk over the chunks in [begin, end), stepping over the pad byte after
// an odd size when `padded`. A chunk whose size runs past the form is only
// accepted when it is the one asked for, with its size limited to the file:
// a form size short of the data (left by writers that stream) still reads all
// the data there is. Walking on past such a chunk is not possible.
bool WalkChunks(BFileBase& file, int64_t begin, int64_t end, const char (&id)[5], bool bigEndian, bool padded,
                SampleChunk& out)
{
    const int64_t fileSize = static_cast<int64_t>(file.GetSize());
    int64_t position = begin;
    while (end - position >= 8) {
        uint8_t header[8];
        if (!ReadFileAt(file, position, header, sizeof(header))) return false;
        const int64_t size = LoadHeaderU32(header + 4, bigEndian);
        const int64_t dataPos = position + 8;
        if (IsChunkId(header, id)) {
            out.dataPos = dataPos;
            out.size = std::min(size, fileSize - dataPos);
            return true;
        }
        if (size > end - dataPos) return false;
        position = dataPos + size + ((padded && (size & 1)) ? 1 : 0);
    }
    return false;
}

} // namespace

bool ReadFileAt(BFileBase& file, int64_t position, void* buffer, uint64_t count)
{
    if (position < 0 || file.Seek(position, kFileSeekBegin) != 0) return false;
    return file.Read(buffer, count) == count;
}

bool FindSampleForm(BFileBase& file, int64_t headerOffset, const char (&form)[5], const char (&type)[5],
                    bool bigEndian, int64_t& begin, int64_t& end)
{
    uint8_t header[12];
    if (!ReadFileAt(file, headerOffset, header, sizeof(header))) return false;
    if (!IsChunkId(header, form) || !IsChunkId(header + 8, type)) return false;
    const int64_t declared = LoadHeaderU32(header + 4, bigEndian);
    if (declared < 4) return false;
    const int64_t fileSize = static_cast<int64_t>(file.GetSize());
    begin = headerOffset + 12;
    end = std::min<int64_t>(headerOffset + 8 + declared, fileSize);
    return begin <= end;
}

bool FindSampleChunk(BFileBase& file, int64_t begin, int64_t end, const char (&id)[5], bool bigEndian, bool align2,
                     SampleChunk& out)
{
    return WalkChunks(file, begin, end, id, bigEndian, true, out) ||
           (!align2 && WalkChunks(file, begin, end, id, bigEndian, false, out));
}
