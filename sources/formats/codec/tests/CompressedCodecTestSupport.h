#pragma once
// A sample source of float vectors, and a whole-file decoder built from the
// codec's own reader pieces, for the codec tests.

#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/codec/CompressedBlockDecoder.h"
#include "formats/codec/CompressedSampleReader.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"

#include <cstring>
#include <filesystem>
#include <vector>

struct VectorSampleSource : BCompressedSampleSource {
    std::vector<std::vector<float>> channels;
    int64_t frames = 0;
    int32_t bits = 16;
    bool isFloat = false;
    int32_t rate = 44100;
    int64_t unreadableFrame = -1;

    int32_t GetChannelCount() const override { return int32_t(channels.size()); }
    int64_t GetFrameCount() const override { return frames; }
    int32_t GetSampleRate() const override { return rate; }
    int32_t GetBitDepth() const override { return bits; }
    bool IsFloat() const override { return isFloat; }
    bool ReadFrames(int64_t first, int64_t end, int32_t channel, float* out) const override
    {
        if (unreadableFrame >= first && unreadableFrame < end) return false;
        std::memcpy(out, channels[size_t(channel)].data() + first, size_t(end - first) * sizeof(float));
        return true;
    }
};

struct DecodedFile {
    int32_t status = -1;
    CompressedSampleLayout layout;
    std::vector<int32_t> table;
    std::vector<std::vector<float>> channels; // padded to whole blocks
    bool allBlocksSound = true;
};

inline BPath ToBPath(const std::filesystem::path& p) { return BPath::FromFileSystemPath(p); }

inline DecodedFile DecodeWholeFile(const std::filesystem::path& path, uint64_t start = 0)
{
    DecodedFile result;
    BFile file;
    if (file.Open(ToBPath(path), false, false, BFileBase::kAnyType, nullptr, nullptr) != 0) return result;
    file.Seek(int64_t(start), kFileSeekBegin);
    result.status = ReadCompressedSampleHeader(file, result.layout);
    if (result.status != 0) return result;
    result.status = ReadCompressedBlockTable(file, result.layout, result.table);
    if (result.status != 0) return result;
    const auto& h = result.layout.header;
    std::vector<uint8_t> data(h.dataSize);
    file.Seek(int64_t(result.layout.headerStart + h.dataPos), kFileSeekBegin);
    if (file.Read(data.data(), data.size()) != data.size()) {
        result.status = 2;
        return result;
    }
    result.channels.assign(h.channels, std::vector<float>(size_t(result.layout.blocks) * 512));
    for (uint32_t b = 0; b < result.layout.blocks; ++b) {
        std::vector<float*> outs;
        for (auto& ch : result.channels)
            outs.push_back(ch.data() + size_t(b) * 512);
        const size_t begin = size_t(result.table[b]);
        const size_t end = size_t(result.table[b + 1]);
        if (!DecodeCompressedBlockChannels(data.data() + begin, end - begin, h.channels, h.bits, outs.data()))
            result.allBlocksSound = false;
    }
    return result;
}
