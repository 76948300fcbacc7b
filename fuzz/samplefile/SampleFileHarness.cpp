// WAV, AIFF/AIFC and SND files: what the file says about itself and its
// frames. The first input byte picks the reader, the rest is the file.

#include "FuzzHarness.h"

#include "engine/patch/BLoop.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/SampleFileReader.h"
#include "engine/patch/SampleFileWriter.h"
#include "formats/files/BFileMem.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kTypes[] = {0, 1, 4}; // WAV, AIFF, SND
// Decoding stops here; the reader is asked for no more than the fuzzer can feed.
constexpr int64_t kMaxFrames = 1 << 16;

void Mark(BSampleInfo& info) { SetSampleInfo(info, 2, 12345, 3, 777, 11, 5, 61, 0.5f, true, 99); }

bool IsMarked(const BSampleInfo& info)
{
    return info.valid != 0 && info.formatCode == 2 && info.sampleRate == 12345 && info.channelCount == 3 &&
           info.frameCount == 777 && info.dataOffset == 11 && info.headerOffset == 5 && info.rootKey == 61 &&
           info.tuneFactor == 0.5f && info.bigEndian != 0 && info.dataLength == 99;
}

// Decoded frames, or empty when the file does not read.
std::vector<float> Decode(const uint8_t* data, size_t size, int32_t type, BSampleInfo& info, BLoopArray& loops)
{
    BFileMem file;
    if (size == 0 || file.OpenMemory(data, static_cast<uint32_t>(size), false) != 0)
        return {};
    Mark(info);
    if (ReadSampleFileInfo(info, file, type, &loops) != kSampleLoaded) {
        fuzz::Require(IsMarked(info), "a failed read left the sample record as it was");
        return {};
    }
    fuzz::Require(info.channelCount > 0 && info.frameCount >= 0, "a read sample has channels and frames");
    fuzz::Require(loops.GetLoopCount() >= 0 && loops.GetLoopCount() <= BLoopArray::kLoopCount, "loop count");
    const int64_t frames = std::min<int64_t>(info.frameCount, kMaxFrames);
    const int64_t bits = std::max(GetPlainSampleFormatBits(info.formatCode), 8);
    // No more frames than the bytes could hold.
    const int64_t held = std::min<int64_t>(frames, static_cast<int64_t>(size) * 8 / (bits * info.channelCount) + 1);
    std::vector<float> out(static_cast<size_t>(held * info.channelCount));
    int64_t got = -1;
    if (ReadSampleFramesAsFloat(info, file, out.data(), held, &got) != kSampleLoaded)
        return {};
    fuzz::Require(got >= 0 && got <= held, "decoded frames within the asked count");
    out.resize(static_cast<size_t>(got * info.channelCount));
    return out;
}

std::vector<uint8_t> Wav(const std::vector<float>& frames, int32_t channels, int32_t rate, int32_t format,
                         const BLoopArray* loops)
{
    BFileMem file;
    if (file.OpenMemory(nullptr, 0, true) != 0)
        return {};
    const int64_t count = static_cast<int64_t>(frames.size()) / channels;
    if (WriteWavFile(file, frames.data(), channels, count, rate, format, 60, loops) != 0)
        return {};
    return {file.GetData(), file.GetData() + file.GetDataSize()};
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

void Be(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

void fuzz::Prepare() { InitSampleMemory(); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    std::vector<float> ramp;
    for (int i = 0; i < 64; ++i)
        ramp.push_back(std::sin(0.3f * static_cast<float>(i)) * 0.8f);
    BLoopArray loops;
    loops.SetLoopCount(1);
    loops.GetLoop(0)->start = 4;
    loops.GetLoop(0)->length = 20;
    for (int32_t format : {0, 1, 2, 3, 4})
        for (int32_t channels : {1, 2})
            seeds.push_back({"wav-" + std::to_string(format) + "-" + std::to_string(channels),
                             Prefixed(0, Wav(ramp, channels, 44100, format, format == 2 ? &loops : nullptr))});
    // No writer makes AIFF or SND: the smallest files of each, by hand.
    std::vector<uint8_t> aiff{'F', 'O', 'R', 'M'};
    Be(aiff, 4 + 26 + 8 + 16 + 8, 4);
    aiff.insert(aiff.end(), {'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'});
    Be(aiff, 18, 4);
    Be(aiff, 1, 2);     // channels
    Be(aiff, 4, 4);     // frames
    Be(aiff, 16, 2);    // bits
    aiff.insert(aiff.end(), {0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0}); // 44100
    aiff.insert(aiff.end(), {'S', 'S', 'N', 'D'});
    Be(aiff, 16, 4);
    Be(aiff, 0, 4);
    Be(aiff, 0, 4);
    for (uint32_t v : {0u, 0x1000u, 0x7fffu, 0x8000u})
        Be(aiff, v, 2);
    seeds.push_back({"aiff-16", Prefixed(1, aiff)});
    // The sampler's SND: a 42-byte little-endian header with the frame range
    // and one loop, then 16-bit frames.
    std::vector<uint8_t> snd(42, 0);
    const auto le32 = [&snd](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            snd[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    le32(22, 0); // first frame
    le32(26, 6); // loop end
    le32(30, 8); // last frame
    le32(34, 4); // loop length
    snd[38] = 1;
    for (int i = 0; i < 8; ++i) {
        snd.push_back(uint8_t(i * 16));
        snd.push_back(uint8_t(i * 9));
    }
    seeds.push_back({"snd-16", Prefixed(2, snd)});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t type = kTypes[data[0] % 3];
    std::vector<float> frames;
    BSampleInfo info;
    BLoopArray loops;
    {
        fuzz::AllocationBound bound(size, 64, 1 << 20);
        frames = Decode(data + 1, size - 1, type, info, loops);
    }
    if (frames.empty() || info.formatCode < 0 || info.formatCode > 4 || info.sampleRate <= 0)
        return 0;
    // What the writer makes of the decoded frames reads back to the same
    // frames, and writing those again gives the same bytes.
    const std::vector<uint8_t> first = Wav(frames, info.channelCount, info.sampleRate, info.formatCode, &loops);
    if (first.empty())
        return 0;
    BSampleInfo again;
    BLoopArray againLoops;
    const std::vector<float> reread = Decode(first.data(), first.size(), 0, again, againLoops);
    fuzz::Require(SameBits(reread, frames) || std::any_of(frames.begin(), frames.end(), [](float f) {
                      return !std::isfinite(f) || std::fabs(f) > 1.0f;
                  }),
                  "written frames read back unchanged");
    if (!reread.empty())
        fuzz::Require(Wav(reread, again.channelCount, again.sampleRate, again.formatCode, &againLoops) == first,
                      "write-read-write gives the same bytes");
    return 0;
}
