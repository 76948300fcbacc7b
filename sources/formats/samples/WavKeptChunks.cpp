#include "formats/samples/WavKeptChunks.h"

#include "formats/files/BFileBase.h"
#include "gp/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

// What the writer derives from the frames, root key and loops it is given.
bool IsWrittenChunk(const uint8_t* id)
{
    for (const char* written : {"fmt ", "data", "fact", "smpl"})
        if (std::memcmp(id, written, 4) == 0)
            return true;
    return false;
}

} // namespace

std::vector<uint8_t> ReadKeptWavChunks(BFileBase& file)
{
    std::vector<uint8_t> kept;
    const uint64_t start = file.Tell();
    uint8_t form[12];
    if (start == BFileBase::kInvalidPosition || file.Read(form, sizeof form) != sizeof form ||
        std::memcmp(form, "RIFF", 4) != 0 || std::memcmp(form + 8, "WAVE", 4) != 0)
        return kept;
    const int64_t fileSize = static_cast<int64_t>(file.GetSize());
    const int64_t end = std::min<int64_t>(int64_t(start) + 8 + OV::GP::loadLE32(form + 4), fileSize);
    int64_t position = int64_t(start) + 12;
    while (end - position >= 8) {
        uint8_t head[8];
        if (file.Seek(position, kFileSeekBegin) != 0 || file.Read(head, sizeof head) != sizeof head)
            break;
        const int64_t size = OV::GP::loadLE32(head + 4);
        const int64_t padded = size + (size & 1);
        if (size > end - position - 8)
            break;
        if (!IsWrittenChunk(head)) {
            const size_t at = kept.size();
            // A pad byte missing at the form's end is written as 0.
            kept.resize(at + 8 + size_t(padded), 0);
            std::memcpy(kept.data() + at, head, 8);
            if (file.Read(kept.data() + at + 8, uint64_t(size)) != uint64_t(size)) {
                kept.resize(at);
                break;
            }
        }
        position += 8 + padded;
    }
    return kept;
}
