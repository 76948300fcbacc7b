#include "formats/files/AudioFileProbes.h"

#include "formats/files/BFile.h"
#include "formats/files/BFileBase.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t probeFourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

uint32_t probeBigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint32_t probeLittleEndian(const uint8_t* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

uint32_t probeSize(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? probeBigEndian(p) : probeLittleEndian(p);
}

int64_t roundUp(int64_t size, int32_t alignment)
{
    return alignment > 0 ? (size + alignment - 1) / alignment * alignment : size;
}

// The sub-chunk `wanted` of the first top-level `outer`/`form` chunk; other
// top-level chunks are skipped. Padded pass first, then one without pad bytes.
bool hasSubChunk(const BPath& path, uint32_t outer, uint32_t form, uint32_t wanted, bool bigEndian)
{
    BFile file;
    if (file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
        return false;
    uint8_t head[12];
    while (!file.IsEOF() && file.Read(head, 12) == 12) {
        const uint32_t size = probeSize(head + 4, bigEndian);
        if ((size & 0x80000000u) != 0)
            return false;
        const uint64_t start = file.Tell();
        if (probeBigEndian(head) != outer || probeBigEndian(head + 8) != form) {
            // The size counts the form type already read.
            if (file.Seek(int64_t(size) - 4, kFileSeekCurrent) != kFileOK)
                return false;
            continue;
        }
        const uint64_t end = start - 4 + size;
        for (const bool padded : {true, false}) {
            if (file.Seek(int64_t(start), kFileSeekBegin) != kFileOK)
                return false;
            uint8_t chunk[8];
            while (file.Tell() < end && file.Read(chunk, 8) == 8) {
                uint32_t chunkSize = probeSize(chunk + 4, bigEndian);
                if ((chunkSize & 0x80000000u) != 0)
                    break;
                if (probeBigEndian(chunk) == wanted)
                    return true;
                if (padded && (chunkSize & 1) != 0)
                    ++chunkSize;
                if (file.Seek(chunkSize, kFileSeekCurrent) != kFileOK)
                    break;
            }
        }
        return false;
    }
    return false;
}

} // namespace

bool IsRexExtension(std::string_view upperExtension)
{
    return upperExtension == "REX" || upperExtension == "RCY" || upperExtension == "RX2";
}

bool WavHasSliceChunk(const BPath& path)
{
    return hasSubChunk(path, probeFourCC("RIFF"), probeFourCC("WAVE"), probeFourCC("strc"), false);
}

bool AiffHasTransientChunk(const BPath& path)
{
    return hasSubChunk(path, probeFourCC("FORM"), probeFourCC("AIFF"), probeFourCC("trns"), true);
}

bool FileStartsWithVstSamples(const BPath& path)
{
    BFile file;
    if (file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
        return false;
    char bytes[16] = {};
    file.Read(bytes, 12);
    return std::strcmp(bytes, "vst samples,") == 0;
}

bool BFileBase::FindFormChunk(ChunkQuery& query, bool swap, int32_t alignment)
{
    uint8_t head[12];
    while (!IsEOF()) {
        if (Read(head, 12) != 12)
            return false;
        const auto size = static_cast<int32_t>(swap ? probeLittleEndian(head + 4) : probeBigEndian(head + 4));
        if (size < 0)
            return false;
        query.size = size;
        query.position = static_cast<int32_t>(Tell());
        if (probeBigEndian(head) == query.id && probeBigEndian(head + 8) == query.formType)
            return true;
        // The size counts the form type already read.
        if (size < 4 || Seek(roundUp(size, alignment) - 4, kFileSeekCurrent) != kFileOK)
            return false;
    }
    return false;
}

bool BFileBase::FindChunk(ChunkQuery& query, bool swap, bool form, int32_t alignment)
{
    const int64_t begin = query.position;
    const int64_t end = begin + int64_t(query.size);
    const uint32_t wantedId = query.id;
    const uint32_t wantedForm = query.formType;
    for (const bool padded : {true, false}) {
        if (Seek(begin, kFileSeekBegin) != kFileOK)
            return false;
        uint8_t head[12];
        while (!IsEOF() && int64_t(Tell()) < end) {
            if (Read(head, 8) != 8)
                break;
            int64_t size = static_cast<int32_t>(swap ? probeLittleEndian(head + 4) : probeBigEndian(head + 4));
            uint32_t formType = 0;
            if (form) {
                if (Read(head + 8, 4) != 4)
                    break;
                formType = probeBigEndian(head + 8);
                size -= 4;
            }
            if (size < 0)
                break;
            if (padded && (size & 1) != 0)
                ++size;
            query.size = static_cast<int32_t>(size);
            query.position = static_cast<int32_t>(Tell());
            if (probeBigEndian(head) == wantedId && (!form || formType == wantedForm))
                return true;
            if (Seek(roundUp(size, alignment), kFileSeekCurrent) != kFileOK)
                break;
        }
    }
    return false;
}
