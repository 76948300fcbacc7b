// The compressed sample format: header, block table and every block's records,
// through the codec's reader and through the engine's sample record.

#include "FuzzHarness.h"

#include "engine/patch/BLoop.h"
#include "engine/patch/BSampleInfo.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/codec/CompressedBlockDecoder.h"
#include "formats/codec/CompressedSampleReader.h"
#include "formats/files/BFileMem.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Whole-file round trips only for small samples, to keep each input quick.
constexpr uint32_t kMaxRoundTripFrames = 8192;

// sound holds only if the header, the table, the data range and every block tried were accepted.
// The channels hold whole blocks of 512 samples, so they can run past the sample's last frame.
struct Decoded {
    bool sound = false;
    CompressedSampleLayout layout;
    std::vector<std::vector<float>> channels;
};

Decoded Decode(const uint8_t* data, size_t size)
{
    Decoded result;
    BFileMem file;
    if (size == 0 || file.OpenMemory(data, static_cast<uint32_t>(size), false) != 0)
        return result;
    if (ReadCompressedSampleHeader(file, result.layout) != 0)
        return result;
    std::vector<int32_t> table;
    if (ReadCompressedBlockTable(file, result.layout, table) != 0)
        return result;
    const BCompressedSampleHeader& h = result.layout.header;
    // There is one more entry than blocks: entries b and b + 1 bound block b, so the last block
    // has an end too.
    fuzz::Require(table.size() == size_t(result.layout.blocks) + 1 && IsCompressedBlockTableSound(result.layout, table.data()),
                  "a table the reader takes is sound");
    const uint64_t dataStart = result.layout.headerStart + h.dataPos;
    // The first test keeps size - dataStart from wrapping. With 100 bytes and data at 40, a
    // dataSize of 61 is refused.
    if (dataStart > size || h.dataSize > size - dataStart)
        return result;
    const uint8_t* blocks = data + dataStart;
    result.sound = true;
    // At most 8192 / 512 + 1 = 17 blocks, so a header that claims many more does not make the
    // output grow with it; 8192 frames need 16.
    const uint32_t decoded = std::min(result.layout.blocks, kMaxRoundTripFrames / 512 + 1);
    result.channels.assign(h.channels, std::vector<float>(size_t(decoded) * 512));
    for (uint32_t b = 0; b < decoded; ++b) {
        std::vector<float*> outs;
        for (auto& channel : result.channels)
            outs.push_back(channel.data() + size_t(b) * 512);
        const auto begin = static_cast<size_t>(table[b]);
        const auto end = static_cast<size_t>(table[b + 1]);
        // A bad block does not end the loop: the later records still go through the decoder.
        if (!DecodeCompressedBlockChannels(blocks + begin, end - begin, h.channels, h.bits, outs.data()))
            result.sound = false;
    }
    return result;
}

// Any step that fails gives an empty vector. The writer gets raw pointers into values, one per
// channel, each to hold at least frames entries; for floats each integer carries the float's bit
// pattern.
std::vector<uint8_t> Encode(int32_t channels, int64_t frames, int32_t rate, int32_t bits, bool isFloat,
                            const std::vector<std::vector<int32_t>>& values)
{
    std::vector<const int32_t*> data;
    for (const auto& channel : values)
        data.push_back(channel.data());
    BCompressedSampleWriter writer;
    BFileMem file;
    if (writer.PrepareFromInts(channels, frames, rate, bits, isFloat, data.data()) != 0 ||
        file.OpenMemory(nullptr, 0, true) != 0 || writer.Write(file) != 0)
        return {};
    return {file.GetData(), file.GetData() + file.GetDataSize()};
}

// Decoded floats back to the values the encoder takes.
std::vector<std::vector<int32_t>> Values(const Decoded& decoded, uint32_t frames)
{
    const BCompressedSampleHeader& h = decoded.layout.header;
    const bool isFloat = decoded.layout.formatCode == 0;
    std::vector<std::vector<int32_t>> values;
    for (const auto& channel : decoded.channels) {
        std::vector<int32_t> v(frames);
        for (uint32_t i = 0; i < frames; ++i) {
            // Floats are copied bit for bit, so later comparisons are exact even for NaN and
            // negative zero. Integers are scaled and rounded: at 16 bits 0.5 becomes 16384, while
            // 1.0 becomes 32768 and is clamped to 32767.
            if (isFloat)
                std::memcpy(&v[i], &channel[i], sizeof(float));
            else
                v[i] = static_cast<int32_t>(std::clamp(std::llround(double(channel[i]) * std::ldexp(1.0, h.bits - 1)),
                                                       -(1LL << (h.bits - 1)), (1LL << (h.bits - 1)) - 1));
        }
        values.push_back(std::move(v));
    }
    return values;
}

} // namespace

void fuzz::Prepare() { InitSampleMemory(); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    // One frame gives a single short block, 700 frames a full block and one of 188.
    for (int32_t bits : {16, 24, 32})
        for (int32_t channels : {1, 2, 3})
            for (int64_t frames : {int64_t(1), int64_t(700)}) {
                std::vector<std::vector<int32_t>> values(size_t(channels), std::vector<int32_t>(static_cast<size_t>(frames)));
                // Each channel is a sine of its own frequency, peaking near 29491 at 16 bits; the
                // third is shifted down by 8, to about 115, for much smaller values.
                for (int32_t c = 0; c < channels; ++c)
                    for (int64_t i = 0; i < frames; ++i)
                        values[size_t(c)][size_t(i)] =
                            int32_t(std::sin(0.05 * double(i) * (c + 1)) * std::ldexp(0.9, bits - 1)) >> (c == 2 ? 8 : 0);
                seeds.push_back({"b" + std::to_string(bits) + "-c" + std::to_string(channels) + "-f" +
                                     std::to_string(frames),
                                 Encode(channels, frames, 48000, bits, false, values)});
            }
    std::vector<std::vector<int32_t>> floats(1, std::vector<int32_t>(600));
    for (size_t i = 0; i < floats[0].size(); ++i) {
        const float f = std::sin(0.01f * float(i));
        std::memcpy(&floats[0][i], &f, sizeof f);
    }
    seeds.push_back({"float", Encode(1, 600, 44100, 32, true, floats)});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Decoded decoded;
    {
        // For 100 bytes the limit is 6400 + 1048576 = 1054976 bytes for one request. The scope
        // ends before the round trip, whose own allocations are not held to it.
        fuzz::AllocationBound bound(size, 64, 1 << 20);
        decoded = Decode(data, size);
        BSampleInfo info;
        BLoopArray loops;
        BFileMem file;
        // The result is ignored: a refusal is allowed, and only a crash or an oversized request
        // counts here.
        if (size > 0 && file.OpenMemory(data, static_cast<uint32_t>(size), false) == 0)
            info.ReadCompressedInfo(file, &loops);
    }
    const BCompressedSampleHeader& h = decoded.layout.header;
    // Longer samples may have been decoded only in part, and Values would then read past the end
    // of a channel.
    if (!decoded.sound || h.frames == 0 || h.frames > kMaxRoundTripFrames)
        return 0;
    // Decoded blocks encode to a file that decodes to the same values, and
    // that file encodes again to the same bytes.
    const bool isFloat = decoded.layout.formatCode == 0;
    const auto values = Values(decoded, h.frames);
    const std::vector<uint8_t> first = Encode(h.channels, h.frames, int32_t(h.sampleRate), h.bits, isFloat, values);
    fuzz::Require(!first.empty(), "a sample the reader takes can be written");
    const Decoded again = Decode(first.data(), first.size());
    fuzz::Require(again.sound, "a written sample reads");
    const auto againValues = Values(again, h.frames);
    fuzz::Require(againValues == values, "written values decode unchanged");
    const std::vector<uint8_t> second =
        Encode(h.channels, h.frames, int32_t(again.layout.header.sampleRate), h.bits, isFloat, againValues);
    // Compared with first, not with the fuzzed input, which may store the same samples in other
    // bytes.
    fuzz::Require(second == first, "write-read-write gives the same bytes");
    return 0;
}
