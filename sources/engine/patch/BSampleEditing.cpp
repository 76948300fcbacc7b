// The sample editor's work on a sample held wholly in memory: values read and
// written one at a time in the sample's own format, frames inserted.

#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BSample.h"
#include "formats/codec/CompressedSampleFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Callers that index the frame memory reject a result of zero or less as a format they cannot
// address.
int32_t EditBytesPerValue(int32_t formatCode) { return GetSampleFormatBitDepth(formatCode) / 8; }

// Rounds and clamps a value to the signed range of `Bits`; NaN gives 0.
template <int Bits>
inline int32_t QuantizeSampleValue(float value)
{
    // For 16 bits the scale is 32768: 0.5 gives 16384, while 1.0 gives 32768 and is clamped to
    // 32767. Double holds the 32-bit limit 2147483647 exactly; float would round it up to a value
    // the int32_t conversion cannot take.
    constexpr double kScale = double(int64_t{1} << (Bits - 1));
    const double v = std::nearbyint(double(value) * kScale);
    // NaN is the one value unequal to itself. It has to be caught here, because clamp lets it
    // through and converting it to an integer is undefined.
    if (v != v)
        return 0;
    return int32_t(std::clamp(v, -kScale, kScale - 1.0));
}

} // namespace

// True when the frames can be edited in place: uncompressed whole-byte values, not big-endian,
// with no read-ahead set and the data flagged resident.
bool BSample::HasFramesInMemory() const
{
    const int32_t bits = GetSampleFormatBitDepth(info.formatCode);
    if (IsCompressedFormatCode(info.formatCode) || bits <= 0 || bits % 8 != 0 || info.channelCount < 1 ||
        info.frameCount < 0 || info.readAheadSize != 0 || info.bigEndian != 0 || (flags & kFlagDataResident) == 0)
        return false;
    const uint64_t needed = uint64_t(info.frameCount) * uint64_t(info.channelCount) * uint64_t(bits / 8);
    // Guards against info claiming more than the memory holds: 1000 stereo 24-bit frames need 6000
    // bytes. A sample of zero frames passes without any storage.
    return needed == 0 || (audioMemory.GetData() != nullptr && uint64_t(audioMemory.GetSize()) >= needed);
}

// Returns 0 on success, 6 for a bit depth without a format code, and 4 for bad counts, too large a
// size or a failed allocation. The old frames are freed before the arguments are checked, so a
// failed call leaves the sample without resident data while info still describes the old one.
int32_t BSample::CreateEmpty(int32_t channels, int32_t bits, int32_t rate, int64_t frames)
{
    audioMemory.Free();
    flags &= ~kFlagDataResident;
    int32_t format = -1;
    switch (bits) {
    case 8: format = 21; break;
    case 16: format = 2; break;
    case 24: format = 3; break;
    case 32: format = 0; break;
    default: return 6;
    }
    if (channels < 1 || frames < 0)
        return 4;
    const uint64_t bytes = uint64_t(channels) * uint64_t(bits / 8) * uint64_t(frames);
    // Allocate is given a 32-bit size, so a larger total is refused before the cast could cut it.
    if (bytes > std::numeric_limits<uint32_t>::max())
        return 4;
    if (bytes > 0 && audioMemory.Allocate(uint32_t(bytes), true) != 0)
        return 4;
    info.Reset();
    info.valid = 1;
    info.formatCode = format;
    info.sampleRate = rate;
    info.channelCount = channels;
    info.frameCount = frames;
    info.dataLength = int64_t(bytes);
    info.readAheadSize = 0;
    sampleRate = float(rate);
    flags |= kFlagDataResident | kFlagInfoPresent;
    flags &= ~kFlagDataReleased;
    return 0;
}

// Reads one value as float, integer formats scaled to -1 up to just below 1. Anything outside the
// sample or its memory reads as 0, so callers need no range check of their own.
float BSample::ReadFrameValue(int64_t frame, int32_t channel) const
{
    if (frame < 0 || frame >= info.frameCount || channel < 0 || channel >= info.channelCount ||
        audioMemory.GetData() == nullptr)
        return 0.0f;
    const int32_t bytes = EditBytesPerValue(info.formatCode);
    // Channels are interleaved: frame 10, channel 1 of a stereo 16-bit sample lies at (10 * 2 + 1)
    // * 2 = byte 42.
    const size_t offset = (size_t(frame) * size_t(info.channelCount) + size_t(channel)) * size_t(bytes);
    if (bytes <= 0 || offset + size_t(bytes) > audioMemory.GetSize())
        return 0.0f;
    const auto* p = static_cast<const uint8_t*>(audioMemory.GetData()) + offset;
    switch (info.formatCode) {
    case 0: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    // Unsigned bytes are centred on 128: 0 gives -1, 128 gives 0 and 255 gives 127/128.
    case 1: return float(int32_t(p[0]) - 128) * 0x1p-7f;
    case 21: return float(int8_t(p[0])) * 0x1p-7f;
    case 2: return float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * 0x1p-15f;
    case 3: {
        // The three bytes go to the top of the word so that the shift back down extends the sign:
        // 00 00 80 becomes -8388608, which reads as -1.
        const int32_t v = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
        return float(v) * 0x1p-23f;
    }
    case 4: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return float(double(v) * 0x1p-31);
    }
    default: return 0.0f;
    }
}

// The inverse of ReadFrameValue; a frame, channel or format it cannot address is ignored silently.
void BSample::WriteFrameValue(int64_t frame, int32_t channel, float value)
{
    if (frame < 0 || frame >= info.frameCount || channel < 0 || channel >= info.channelCount ||
        audioMemory.GetData() == nullptr || IsCompressedFormatCode(info.formatCode))
        return;
    const int32_t bytes = EditBytesPerValue(info.formatCode);
    const size_t offset = (size_t(frame) * size_t(info.channelCount) + size_t(channel)) * size_t(bytes);
    if (bytes <= 0 || offset + size_t(bytes) > audioMemory.GetSize())
        return;
    auto* p = static_cast<uint8_t*>(audioMemory.GetData()) + offset;
    switch (info.formatCode) {
    // Float data is stored unchanged, values beyond -1..1 and NaN included; the integer formats
    // round and clamp.
    case 0: std::memcpy(p, &value, 4); break;
    case 1: p[0] = uint8_t(QuantizeSampleValue<8>(value) + 128); break;
    case 21: p[0] = uint8_t(int8_t(QuantizeSampleValue<8>(value))); break;
    case 2: {
        const auto v = uint16_t(int16_t(QuantizeSampleValue<16>(value)));
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        break;
    }
    case 3: {
        const auto v = uint32_t(QuantizeSampleValue<24>(value));
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        break;
    }
    case 4: {
        const int32_t v = QuantizeSampleValue<32>(value);
        std::memcpy(p, &v, 4);
        break;
    }
    default: break;
    }
}

// Block form of ReadFrameValue, whose conversions it must match. A range not wholly inside the
// sample and its memory is refused, never shortened, and `out` then stays untouched. `out` needs
// room for count * channelCount floats.
bool BSample::ReadInterleaved(int64_t first, int64_t count, float* out) const
{
    const int32_t bytes = EditBytesPerValue(info.formatCode);
    if (first < 0 || count < 0 || first + count > info.frameCount || bytes <= 0 || audioMemory.GetData() == nullptr ||
        uint64_t(first + count) * uint64_t(info.channelCount) * uint64_t(bytes) > audioMemory.GetSize())
        return false;
    // Counts values, not frames: 256 stereo frames are 512 floats.
    const size_t n = size_t(count) * size_t(info.channelCount);
    const uint8_t* p = static_cast<const uint8_t*>(audioMemory.GetData()) +
                       size_t(first) * size_t(info.channelCount) * size_t(bytes);
    switch (info.formatCode) {
    case 0: std::memcpy(out, p, n * 4); break;
    case 1:
        for (size_t i = 0; i < n; ++i)
            out[i] = float(int32_t(p[i]) - 128) * 0x1p-7f;
        break;
    case 21:
        for (size_t i = 0; i < n; ++i)
            out[i] = float(int8_t(p[i])) * 0x1p-7f;
        break;
    case 2:
        for (size_t i = 0; i < n; ++i)
            out[i] = float(int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)))) * 0x1p-15f;
        break;
    case 3:
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* v = p + 3 * i;
            out[i] = float(int32_t((uint32_t(v[0]) << 8) | (uint32_t(v[1]) << 16) | (uint32_t(v[2]) << 24)) >> 8) *
                     0x1p-23f;
        }
        break;
    case 4:
        for (size_t i = 0; i < n; ++i) {
            int32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            out[i] = float(double(v) * 0x1p-31);
        }
        break;
    default: return false;
    }
    return true;
}

// Counterpart of ReadInterleaved with the same all-or-nothing range rule. Reading and writing back
// 8, 16 and 24-bit data gives the same bytes, but 32-bit integers pass through a float's 24-bit
// precision: 16777217 comes back as 16777216.
bool BSample::WriteInterleaved(int64_t first, int64_t count, const float* values)
{
    const int32_t bytes = EditBytesPerValue(info.formatCode);
    if (first < 0 || count < 0 || first + count > info.frameCount || bytes <= 0 || audioMemory.GetData() == nullptr ||
        IsCompressedFormatCode(info.formatCode) ||
        uint64_t(first + count) * uint64_t(info.channelCount) * uint64_t(bytes) > audioMemory.GetSize())
        return false;
    const size_t n = size_t(count) * size_t(info.channelCount);
    uint8_t* p = static_cast<uint8_t*>(audioMemory.GetData()) + size_t(first) * size_t(info.channelCount) * size_t(bytes);
    switch (info.formatCode) {
    case 0: std::memcpy(p, values, n * 4); break;
    case 1:
        for (size_t i = 0; i < n; ++i)
            p[i] = uint8_t(QuantizeSampleValue<8>(values[i]) + 128);
        break;
    case 21:
        for (size_t i = 0; i < n; ++i)
            p[i] = uint8_t(int8_t(QuantizeSampleValue<8>(values[i])));
        break;
    case 2:
        for (size_t i = 0; i < n; ++i) {
            // The low byte goes first: 0.5 becomes 0x4000, stored as 00 40.
            const auto v = uint16_t(int16_t(QuantizeSampleValue<16>(values[i])));
            p[2 * i] = uint8_t(v);
            p[2 * i + 1] = uint8_t(v >> 8);
        }
        break;
    case 3:
        for (size_t i = 0; i < n; ++i) {
            const auto v = uint32_t(QuantizeSampleValue<24>(values[i]));
            p[3 * i] = uint8_t(v);
            p[3 * i + 1] = uint8_t(v >> 8);
            p[3 * i + 2] = uint8_t(v >> 16);
        }
        break;
    case 4:
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = QuantizeSampleValue<32>(values[i]);
            std::memcpy(p + 4 * i, &v, 4);
        }
        break;
    default: return false;
    }
    return true;
}

// Inserts the source's frames before `position`, converted to this sample's format but not to its
// rate. `source` has to be another sample, since this one's storage is replaced before the source
// is read.
void BSample::InsertFrames(int64_t position, const BSample& source)
{
    if (!HasFramesInMemory() || source.info.channelCount < 1 || source.info.frameCount <= 0)
        return;
    const int64_t length = info.frameCount;
    const int64_t added = source.info.frameCount;
    const int32_t channels = info.channelCount;
    const int32_t format = info.formatCode;
    const int32_t bits = GetSampleFormatBitDepth(format);
    const size_t frameBytes = size_t(channels) * size_t(bits / 8);
    // A position past the end appends, a negative one inserts at the front.
    const int64_t at = std::clamp<int64_t>(position, 0, length);

    // The joined bytes are built aside because CreateEmpty frees the current frames; if this
    // buffer cannot be had, the sample is still unchanged.
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(size_t(length + added) * frameBytes);
    } catch (const std::bad_alloc&) {
        return;
    }
    const auto* old = static_cast<const uint8_t*>(audioMemory.GetData());
    if (length > 0) {
        // With 100 frames and 10 added at 40, frames 0 to 39 stay, 40 to 99 move to 50 to 109, and
        // 40 to 49 are left for the source.
        std::memcpy(buffer.data(), old, size_t(at) * frameBytes);
        std::memcpy(buffer.data() + size_t(at + added) * frameBytes, old + size_t(at) * frameBytes,
                    size_t(length - at) * frameBytes);
    }
    // CreateEmpty resets info, so the values to carry over are taken first.
    const int32_t rate = info.sampleRate;
    const int32_t rootKey = info.rootKey;
    const float tune = info.tuneFactor;
    // 8-bit unsigned and 32-bit integer data keep their format: the buffer
    // holds their bytes, and CreateEmpty knows only one code per depth.
    if (CreateEmpty(channels, bits, rate, length + added) != 0)
        return;
    // Has to come before the writes below, which encode by this code: format 1 would otherwise be
    // written as 21, and 4 as 0.
    info.formatCode = format;
    info.rootKey = rootKey;
    info.tuneFactor = tune;
    std::memcpy(audioMemory.GetData(), buffer.data(), buffer.size());
    const int32_t sourceChannels = source.info.channelCount;
    // Source channels repeat in turn: a mono source fills both sides of a stereo sample, while a
    // mono sample takes only channel 0 of a stereo source.
    for (int32_t c = 0; c < channels; ++c)
        for (int64_t j = 0; j < added; ++j)
            WriteFrameValue(at + j, c, source.ReadFrameValue(j, c % sourceChannels));
}
