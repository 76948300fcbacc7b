/*
 * Writes a WAV file front to back: a 44-byte head, the frames in blocks of about 64 KB, then
 * padding, smpl chunk and kept chunks in one last write. Nothing is patched afterwards, so the
 * sizes in the head are worked out before the first byte goes out and must match what the later
 * steps append. A short write ends the job at once and leaves the file incomplete.
 */
#include "engine/patch/SampleFileWriter.h"

#include "engine/patch/BLoop.h"
#include "engine/patch/SampleFileReader.h"
#include "formats/files/BFileBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Low byte first whatever the host's order, as RIFF wants it: 0x1234 becomes 34 12. Bits above 16
// are dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
void PutId(std::vector<uint8_t>& out, const char (&id)[5]) { out.insert(out.end(), id, id + 4); }

// Full scale is 2^(bits - 1), one more than the largest positive value, hence the clamp: at 16
// bits 1.0 scales to 32768 and is stored as 32767, while -1.0 fits as -32768.
int32_t Quantise(float value, int32_t bits)
{
    const double scaled = std::nearbyint(double(value) * std::ldexp(1.0, bits - 1));
    const double top = std::ldexp(1.0, bits - 1);
    return static_cast<int32_t>(std::clamp(scaled, -top, top - 1.0));
}

} // namespace

int32_t WriteWavFile(BFileBase& file, const float* interleaved, int32_t channels, int64_t frames, int32_t rate,
                     int32_t formatCode, int32_t rootKey, const BLoopArray* loops,
                     const std::vector<uint8_t>* keptChunks)
{
    const int32_t bits = GetPlainSampleFormatBits(formatCode);
    if (bits == 0 || formatCode == 21 || channels < 1 || channels > 16 || frames < 0 || rate <= 0) {
        return kSampleUnsupportedFeature;
    }
    const int64_t dataBytes = frames * channels * (bits / 8);
    int loopCount = 0;
    if (loops != nullptr) {
        for (int i = 0; i < BLoopArray::kLoopCount; ++i) {
            if (loops->GetLoop(i)->mode != BLoop::kModeNone && loops->GetLoop(i)->length > 0) ++loopCount;
        }
    }
    const bool withSmpl = rootKey != 60 || loopCount > 0;
    // Readers take a smpl chunk only from 60 bytes on; without loops the root key
    // travels with 24 bytes of (empty) sampler-specific data.
    const int32_t samplerDataBytes = loopCount == 0 ? 24 : 0;
    // Chunk header, fixed part, 24 bytes per loop and the filler: a changed root key alone gives 8
    // + 36 + 24 = 68, two loops give 8 + 36 + 48 = 92.
    const int64_t smplBytes = withSmpl ? 8 + 36 + 24 * loopCount + samplerDataBytes : 0;
    const int64_t keptBytes = keptChunks != nullptr ? int64_t(keptChunks->size()) : 0;
    const int64_t riffSize = 4 + 8 + 16 + 8 + dataBytes + (dataBytes & 1) + smplBytes + keptBytes;
    // Checked before anything is written, so that a sample too long for the 32-bit size fields
    // leaves the file untouched.
    if (riffSize > int64_t(UINT32_MAX)) return kSampleUnsupportedFeature;

    std::vector<uint8_t> head;
    PutId(head, "RIFF");
    PutU32(head, uint32_t(riffSize));
    PutId(head, "WAVE");
    PutId(head, "fmt ");
    PutU32(head, 16);
    PutU16(head, formatCode == 0 ? 3 : 1);
    PutU16(head, uint32_t(channels));
    PutU32(head, uint32_t(rate));
    PutU32(head, uint32_t(rate * channels * (bits / 8)));
    PutU16(head, uint32_t(channels * (bits / 8)));
    PutU16(head, uint32_t(bits));
    PutId(head, "data");
    PutU32(head, uint32_t(dataBytes));
    if (file.Write(head.data(), head.size()) != head.size()) return kSampleDamaged;

    std::vector<uint8_t> block;
    const int64_t samples = frames * channels;
    for (int64_t i = 0; i < samples; ++i) {
        const float v = interleaved[i];
        switch (formatCode) {
        case 0: {
            uint32_t u;
            std::memcpy(&u, &v, sizeof(u));
            PutU32(block, u);
            break;
        }
        // 8-bit WAV samples are unsigned with silence at 128: -1.0 gives 0, 1.0 gives 255.
        case 1: block.push_back(uint8_t(Quantise(v, 8) + 128)); break;
        case 2: PutU16(block, uint32_t(Quantise(v, 16)) & 0xFFFF); break;
        case 3: {
            const uint32_t u = uint32_t(Quantise(v, 24));
            block.push_back(uint8_t(u));
            block.push_back(uint8_t(u >> 8));
            block.push_back(uint8_t(u >> 16));
            break;
        }
        default: PutU32(block, uint32_t(Quantise(v, 32))); break;
        }
        // The last sample flushes whatever is left, so the block is empty after the loop and the
        // tail can reuse it.
        if (block.size() >= 65536 || i + 1 == samples) {
            if (file.Write(block.data(), block.size()) != block.size()) return kSampleDamaged;
            block.clear();
        }
    }
    // RIFF chunks start at even offsets. The pad byte counts in riffSize but not in the data
    // chunk's own size.
    if (dataBytes & 1) block.push_back(0);
    if (withSmpl) {
        PutId(block, "smpl");
        PutU32(block, uint32_t(36 + 24 * loopCount + samplerDataBytes));
        for (int i = 0; i < 3; ++i) PutU32(block, 0); // manufacturer, product, period
        PutU32(block, uint32_t(rootKey) & 0xFFFF);
        for (int i = 0; i < 3; ++i) PutU32(block, 0); // pitch fraction, SMPTE format and offset
        PutU32(block, uint32_t(loopCount));
        PutU32(block, uint32_t(samplerDataBytes));
        // The test for skipped loops must stay the same as in the count above, or the announced
        // sizes and loop count go wrong.
        for (int i = 0; loops != nullptr && i < BLoopArray::kLoopCount; ++i) {
            const BLoop* loop = loops->GetLoop(i);
            if (loop->mode == BLoop::kModeNone || loop->length <= 0) continue;
            PutU32(block, uint32_t(i));
            PutU32(block, loop->alternating ? 1 : 0);
            PutU32(block, uint32_t(loop->start));
            // smpl stores the last frame played, not the one after it: start 100 and length 50
            // give 149.
            PutU32(block, uint32_t(loop->start + loop->length - 1));
            PutU32(block, 0);
            PutU32(block, uint32_t(loop->count));
        }
        block.insert(block.end(), size_t(samplerDataBytes), 0);
    }
    if (keptBytes > 0)
        block.insert(block.end(), keptChunks->begin(), keptChunks->end());
    if (!block.empty() && file.Write(block.data(), block.size()) != block.size()) return kSampleDamaged;
    return kSampleLoaded;
}
