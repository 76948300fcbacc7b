/*
 * Turns a sample into a compressed file by holding every channel as 32-bit integers, zero-padded
 * to whole 512-frame blocks, and making one record per block and channel. Prepare and
 * PrepareFromInts both go through Allocate and set prepared_ only once the buffers are filled;
 * Write refuses to run without it. EncodeRecord picks packed differences or raw samples by the
 * width GetBlockBitWidth returns, and Write gathers records and table in memory before any byte
 * reaches the file.
 */
#include "formats/codec/BCompressedSampleWriter.h"

#include "formats/files/BFileBase.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Truncates towards zero, then limits: at 16 bits +1.0 scales to 32768 and is cut to 32767, while
// -1.0 gives -32768 and fits. Double holds the 32-bit limit 2147483647 exactly, which float could
// not.
int32_t Quantise(float value, int32_t bits)
{
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    const double top = std::ldexp(1.0, bits - 1);
    const double scaled = std::trunc(double(value) * top);
    return int32_t(std::clamp(scaled, -top, top - 1.0));
}

} // namespace

int32_t BCompressedSampleWriter::Allocate(int32_t channels, int64_t frames, int32_t rate, int32_t bits,
                                          bool isFloat)
{
    // Cleared before any check, so that after a refused call Write fails instead of storing an
    // earlier sample.
    prepared_ = false;
    for (auto& data : channelData_)
        data.reset();
    if (bits != 16 && bits != 24 && bits != 32) return 1;
    if (isFloat && bits != 32) return 1;
    if (channels < 1 || channels > kCompressedMaxChannels || frames < 0 || frames > kMaxFrames) return 1;
    channels_ = channels;
    frames_ = frames;
    // Rounds up to whole blocks: 513 frames give 1024, 512 stay 512 and 0 stays 0.
    paddedFrames_ = (frames + kCompressedBlockFrames - 1) / kCompressedBlockFrames * kCompressedBlockFrames;
    bits_ = bits;
    sampleRate_ = rate;
    isFloat_ = isFloat;
    for (int32_t c = 0; c < channels; ++c) {
        // The trailing () zeroes the buffer, which supplies the padding behind the last frame.
        channelData_[c].reset(new (std::nothrow) int32_t[size_t(std::max<int64_t>(paddedFrames_, 1))]());
        if (!channelData_[c]) {
            for (auto& data : channelData_)
                data.reset();
            return 1;
        }
    }
    return 0;
}

int32_t BCompressedSampleWriter::Prepare(const BCompressedSampleSource& source)
{
    const int32_t bits = source.GetBitDepth();
    const bool isFloat = source.IsFloat();
    if (int32_t result = Allocate(source.GetChannelCount(), source.GetFrameCount(), source.GetSampleRate(), bits,
                                  isFloat)) {
        return result;
    }
    float chunk[kCompressedBlockFrames];
    for (int32_t c = 0; c < channels_; ++c) {
        int32_t* target = channelData_[c].get();
        for (int64_t first = 0; first < frames_; first += kCompressedBlockFrames) {
            const int64_t end = std::min<int64_t>(first + kCompressedBlockFrames, frames_);
            if (!source.ReadFrames(first, end, c, chunk)) {
                // Frame by frame, so that only the unreadable ones become 0.
                for (int64_t f = first; f < end; ++f)
                    if (!source.ReadFrames(f, f + 1, c, &chunk[f - first])) chunk[f - first] = 0.0f;
            }
            for (int64_t f = first; f < end; ++f)
                target[f] = isFloat ? std::bit_cast<int32_t>(chunk[f - first]) : Quantise(chunk[f - first], bits);
        }
    }
    prepared_ = true;
    return 0;
}

int32_t BCompressedSampleWriter::PrepareFromInts(int32_t channels, int64_t frames, int32_t rate, int32_t bits,
                                                 bool isFloat, const int32_t* const* channelData)
{
    if (int32_t result = Allocate(channels, frames, rate, bits, isFloat)) return result;
    // Values are copied without limiting, so they must already fit the depth: a raw record keeps
    // just the low bits / 8 bytes of each.
    for (int32_t c = 0; c < channels; ++c)
        if (frames > 0) std::memcpy(channelData_[c].get(), channelData[c], size_t(frames) * sizeof(int32_t));
    prepared_ = true;
    return 0;
}

int32_t BCompressedSampleWriter::GetBlockBitWidth(const int32_t* values)
{
    int32_t hi = 0, lo = 0;
    for (int k = 0; k < kCompressedBlockFrames; ++k) {
        hi = std::max(hi, values[k]);
        lo = std::min(lo, values[k]);
    }
    // Bits of the magnitude plus a sign bit; ~lo is the magnitude of a negative value less one.
    const int32_t widthHi = int32_t(std::bit_width(uint32_t(hi))) + 1;
    // A lowest value of -128 gives ~lo = 127 and width 8, the same as a highest value of 127; -129
    // gives 128 and width 9.
    const int32_t widthLo = lo < 0 ? int32_t(std::bit_width(uint32_t(~lo))) + 1 : 0;
    return std::max({widthHi, widthLo, 2});
}

size_t BCompressedSampleWriter::EncodeRecord(const int32_t* x, int32_t bits, bool isFloat, uint8_t* out)
{
    int32_t d[kCompressedBlockFrames];
    // Subtracting as unsigned lets a large step wrap modulo 2^32; the decoder's unsigned sum wraps
    // back to the same sample.
    for (int k = 0; k < kCompressedBlockFrames - 1; ++k)
        d[k] = int32_t(uint32_t(x[k + 1]) - uint32_t(x[k]));
    // 512 samples have only 511 differences; the zero fills the last slot without widening the
    // block.
    d[kCompressedBlockFrames - 1] = 0;
    const int32_t width = GetBlockBitWidth(d);

    BCompressedBlockHeader header;
    header.base = x[0];
    header.flags = isFloat ? kCompressedRecordFloat : 0;
    uint8_t* payload = out + kCompressedRecordHeaderSize;
    // At equal width packing saves nothing, so raw wins the tie. A 16-bit block whose differences
    // need 15 bits is packed into 960 bytes; at 16 or more it is stored raw in 1024.
    if (width >= bits) {
        header.op = int16_t(-bits);
        const int bytes = bits / 8;
        for (int k = 0; k < kCompressedBlockFrames; ++k) {
            const uint32_t v = uint32_t(x[k]);
            for (int b = 0; b < bytes; ++b)
                payload[k * bytes + b] = uint8_t(v >> (8 * b));
        }
    } else {
        header.op = int16_t(width);
        const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
        uint32_t words[16 * 32] = {};
        for (int k = 0; k < kCompressedBlockFrames; ++k) {
            // At width 5, value 6 starts at bit 30: two bits go into word 0 and three into word 1.
            // Value 511 ends exactly at the payload's end, so nothing spills past 16 x width
            // words.
            const unsigned bit = unsigned(k) * unsigned(width);
            const uint64_t v = uint64_t(uint32_t(d[k]) & mask) << (bit & 31);
            words[bit >> 5] |= uint32_t(v);
            if ((bit & 31) + unsigned(width) > 32) words[(bit >> 5) + 1] |= uint32_t(v >> 32);
        }
        std::memcpy(payload, words, CompressedPayloadSize(width));
    }
    header.Store(out);
    return CompressedRecordSize(header.op);
}

int32_t BCompressedSampleWriter::Write(BFileBase& file) const
{
    if (!prepared_) return 1;
    const uint64_t blocks = uint64_t(paddedFrames_ / kCompressedBlockFrames);
    std::vector<uint8_t> records;
    std::vector<uint32_t> table;
    try {
        // Reserving for the largest possible records here keeps the later appends from allocating
        // outside the try block.
        records.reserve(size_t(blocks * uint64_t(channels_)) * kCompressedRecordMax);
        table.reserve(size_t(blocks + 1));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    uint8_t record[kCompressedRecordMax];
    for (uint64_t b = 0; b < blocks; ++b) {
        table.push_back(uint32_t(records.size()));
        for (int32_t c = 0; c < channels_; ++c) {
            const size_t size = EncodeRecord(channelData_[c].get() + b * kCompressedBlockFrames, bits_, isFloat_, record);
            records.insert(records.end(), record, record + size);
        }
    }
    table.push_back(uint32_t(records.size()));

    BCompressedSampleHeader header;
    header.channels = uint16_t(channels_);
    header.bits = uint16_t(bits_);
    header.sampleRate = uint32_t(sampleRate_);
    header.frames = uint32_t(frames_);
    header.tablePos = uint32_t(kCompressedHeaderSize);
    // For 513 frames there are two blocks and three table entries, so the records start at 120 +
    // 12 = 132.
    header.dataPos = uint32_t(kCompressedHeaderSize + 4 * (blocks + 1));
    header.dataSize = uint32_t(records.size());
    header.flags = isFloat_ ? kCompressedHeaderFloat : 0;
    uint8_t head[kCompressedHeaderSize];
    header.Serialize(head);

    const auto put = [&file](const void* bytes, size_t count) { return count == 0 || file.Write(bytes, count) == count; };
    if (!put(head, sizeof(head)) || !put(table.data(), table.size() * sizeof(uint32_t)) ||
        !put(records.data(), records.size())) {
        return 11;
    }
    return 0;
}
