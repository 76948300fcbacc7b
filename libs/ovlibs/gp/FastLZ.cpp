#include "gp/FastLZ.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace OV::GP::FastLZ {

namespace {

constexpr size_t kMaxLiteralRun = 32;
// Biased distances (distance - 1) that fit the 13-bit near form. In level 2
// the value 8191 is the escape to the far form, so near stops one short.
constexpr size_t kLevel1MaxBiased = 8190;
constexpr size_t kNearMaxBiased = 8190;
constexpr size_t kFarBias = 8191;
constexpr size_t kLevel2MaxBiased = kFarBias + 65535;
// Level 1 holds at most 7 - 1 + 255 + 3 bytes in one match instruction.
constexpr size_t kLevel1MaxMatch = 264;
constexpr unsigned kHashBits = 13;

class Output {
public:
    Output(uint8_t* data, size_t capacity) : data_(data), capacity_(capacity) {}

    void put(uint8_t byte)
    {
        if (pos_ < capacity_)
            data_[pos_] = byte;
        else
            overflow_ = true;
        ++pos_;
    }

    void putBytes(const uint8_t* bytes, size_t count)
    {
        if (count > capacity_ - std::min(pos_, capacity_)) {
            overflow_ = true;
            pos_ += count;
            return;
        }
        std::memcpy(data_ + pos_, bytes, count);
        pos_ += count;
    }

    size_t size() const { return pos_; }
    bool overflowed() const { return overflow_; }
    uint8_t* data() { return data_; }

private:
    uint8_t* data_;
    size_t capacity_;
    size_t pos_ = 0;
    bool overflow_ = false;
};

uint32_t hashAt(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
}

void emitLiterals(Output& out, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        const size_t run = std::min(count, kMaxLiteralRun);
        out.put(uint8_t(run - 1));
        out.putBytes(bytes, run);
        bytes += run;
        count -= run;
    }
}

// Extra length bytes of level 2: as many 255 as fit, then the remainder.
void emitLongLength(Output& out, size_t extra)
{
    for (; extra >= 255; extra -= 255)
        out.put(255);
    out.put(uint8_t(extra));
}

// length >= 3; biased = distance - 1.
void emitMatch(Output& out, int level, size_t length, size_t biased)
{
    size_t code = length - 2;
    if (level == 1) {
        const uint8_t high = uint8_t(biased >> 8);
        while (code > kLevel1MaxMatch - 2) {
            out.put(uint8_t((7 << 5) | high));
            out.put(uint8_t(kLevel1MaxMatch - 2 - 9));
            out.put(uint8_t(biased & 255));
            code -= kLevel1MaxMatch - 2;
        }
        // What is left is 1..262 and thus at least a 3-byte match.
        if (code < 7) {
            out.put(uint8_t((code << 5) | high));
        } else {
            out.put(uint8_t((7 << 5) | high));
            out.put(uint8_t(code - 7));
        }
        out.put(uint8_t(biased & 255));
        return;
    }
    if (biased <= kNearMaxBiased) {
        const uint8_t high = uint8_t(biased >> 8);
        if (code < 7) {
            out.put(uint8_t((code << 5) | high));
        } else {
            out.put(uint8_t((7 << 5) | high));
            emitLongLength(out, code - 7);
        }
        out.put(uint8_t(biased & 255));
        return;
    }
    const size_t far = biased - kFarBias;
    if (code < 7) {
        out.put(uint8_t((code << 5) | 31));
    } else {
        out.put(uint8_t((7 << 5) | 31));
        emitLongLength(out, code - 7);
    }
    out.put(255);
    out.put(uint8_t(far >> 8));
    out.put(uint8_t(far & 255));
}

} // namespace

size_t maxCompressedSize(size_t n)
{
    // Incompressible data costs one control byte per 32 literals.
    return std::max<size_t>(66, n + n / kMaxLiteralRun + 16);
}

int levelForSize(size_t n) { return n < kLevel2Threshold ? 1 : 2; }

std::optional<size_t> compress(int level, const void* inData, size_t n, void* outData, size_t capacity)
{
    if (level != 1 && level != 2)
        return std::nullopt;
    if (n == 0)
        return size_t(0);
    const uint8_t* in = static_cast<const uint8_t*>(inData);
    Output out(static_cast<uint8_t*>(outData), capacity);

    const size_t maxBiased = level == 1 ? kLevel1MaxBiased : kLevel2MaxBiased;
    // Positions + 1, so that 0 means empty.
    std::vector<size_t> slots(size_t(1) << kHashBits, 0);

    // The decoder takes the first instruction as literals, so position 0 always is one.
    size_t literalStart = 0;
    size_t i = 1;
    while (i + 3 <= n) {
        size_t distance = 0;
        size_t length = 0;
        // A run of the previous byte, the commonest match; level 1 finds it through the hash.
        if (level == 2 && in[i] == in[i - 1] && in[i + 1] == in[i - 1] && in[i + 2] == in[i - 1]) {
            distance = 1;
            length = 3;
        } else {
            const uint32_t h = hashAt(in + i);
            const size_t candidate = slots[h];
            slots[h] = i + 1;
            if (candidate != 0) {
                const size_t ref = candidate - 1;
                const size_t d = i - ref;
                if (d - 1 <= maxBiased && std::memcmp(in + ref, in + i, 3) == 0) {
                    distance = d;
                    length = 3;
                }
            }
        }
        if (length != 0) {
            const size_t ref = i - distance;
            while (i + length < n && in[ref + length] == in[i + length])
                ++length;
            // A far reference costs two more bytes; it must save more than that.
            if (distance - 1 > kNearMaxBiased && level == 2 && length < 5)
                length = 0;
        }
        if (length == 0) {
            ++i;
            continue;
        }
        emitLiterals(out, in + literalStart, i - literalStart);
        emitMatch(out, level, length, distance - 1);
        i += length;
        literalStart = i;
        // Seed the table with the match's end so that the next search sees it.
        for (size_t k = i >= 2 ? i - 2 : 0; k < i && k + 3 <= n; ++k)
            slots[hashAt(in + k)] = k + 1;
    }
    emitLiterals(out, in + literalStart, n - literalStart);
    if (out.overflowed())
        return std::nullopt;
    out.data()[0] |= uint8_t((level - 1) << 5);
    return out.size();
}

std::optional<size_t> decompress(const void* inData, size_t n, void* outData, size_t capacity)
{
    if (n == 0)
        return size_t(0);
    const uint8_t* in = static_cast<const uint8_t*>(inData);
    uint8_t* out = static_cast<uint8_t*>(outData);
    const int level = (in[0] >> 5) + 1;
    if (level != 1 && level != 2)
        return std::nullopt;

    size_t ip = 1;
    size_t op = 0;
    uint32_t ctrl = in[0] & 31;
    for (;;) {
        if (ctrl < 32) {
            const size_t count = size_t(ctrl) + 1;
            if (count > n - ip || count > capacity - op)
                return std::nullopt;
            std::memcpy(out + op, in + ip, count);
            ip += count;
            op += count;
        } else {
            size_t length = (ctrl >> 5) - 1;
            const size_t high = size_t(ctrl & 31) << 8;
            if (length == 6) {
                if (level == 1) {
                    if (ip >= n)
                        return std::nullopt;
                    length += in[ip++];
                } else {
                    uint8_t code = 0;
                    do {
                        if (ip >= n)
                            return std::nullopt;
                        code = in[ip++];
                        length += code;
                    } while (code == 255);
                }
            }
            if (ip >= n)
                return std::nullopt;
            const uint8_t low = in[ip++];
            size_t distance = high + low + 1;
            if (level == 2 && low == 255 && high == (size_t(31) << 8)) {
                if (n - ip < 2)
                    return std::nullopt;
                distance = ((size_t(in[ip]) << 8) | in[ip + 1]) + kFarBias + 1;
                ip += 2;
            }
            length += 3;
            if (distance > op || length > capacity - op)
                return std::nullopt;
            // Byte by byte: source and target overlap for runs.
            const uint8_t* ref = out + op - distance;
            for (size_t k = 0; k < length; ++k)
                out[op + k] = ref[k];
            op += length;
        }
        if (ip >= n)
            break;
        ctrl = in[ip++];
    }
    return op;
}

} // namespace OV::GP::FastLZ
