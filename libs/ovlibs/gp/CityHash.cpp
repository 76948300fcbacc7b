/*
 * Computes a 64-bit hash of a byte range, choosing one of four routes by length: up to 16, 32 or
 * 64 bytes, or longer. The shorter routes read from both ends and let the reads overlap, so they
 * stay inside the text. Longer texts mix their last 64 bytes first and then run through 64-byte
 * chunks. The constants, shifts and order of steps define the result, so changing them changes the
 * hashes.
 */
#include "gp/CityHash.h"

#include <cstring>
#include <utility>

namespace OV::GP {

namespace {

constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;

// Loads are little-endian whatever the host, so the hash never depends on it.
uint64_t fetch64(const char* p)
{
    // Copying first lets p have any alignment.
    unsigned char b[8];
    std::memcpy(b, p, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

uint32_t fetch32(const char* p)
{
    unsigned char b[4];
    std::memcpy(b, p, 4);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Reverses the byte order: 0x0102030405060708 becomes 0x0807060504030201.
uint64_t bswap64(uint64_t v)
{
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = (r << 8) | (v & 0xff);
        v >>= 8;
    }
    return r;
}

// A shift of 0 is handled apart because shifting a 64-bit value by 64 is undefined.
uint64_t rotate(uint64_t v, int shift) { return shift == 0 ? v : (v >> shift) | (v << (64 - shift)); }

uint64_t shiftMix(uint64_t v) { return v ^ (v >> 47); }

uint64_t hashLen16(uint64_t u, uint64_t v, uint64_t mul)
{
    uint64_t a = (u ^ v) * mul;
    a ^= a >> 47;
    uint64_t b = (v ^ a) * mul;
    b ^= b >> 47;
    b *= mul;
    return b;
}

uint64_t hashLen16(uint64_t u, uint64_t v) { return hashLen16(u, v, kMul); }

uint64_t hashLen0to16(const char* s, size_t len)
{
    if (len >= 8) {
        // The length goes into the multiplier because the two reads overlap below 16 bytes and do
        // not show it by themselves.
        const uint64_t mul = k2 + len * 2;
        const uint64_t a = fetch64(s) + k2;
        const uint64_t b = fetch64(s + len - 8);
        const uint64_t c = rotate(b, 37) * mul + a;
        const uint64_t d = (rotate(a, 25) + b) * mul;
        return hashLen16(c, d, mul);
    }
    if (len >= 4) {
        const uint64_t mul = k2 + len * 2;
        const uint64_t a = fetch32(s);
        return hashLen16(len + (a << 3), fetch32(s + len - 4), mul);
    }
    if (len > 0) {
        const uint8_t a = static_cast<uint8_t>(s[0]);
        // For one byte all three picks are the same character; for two, b and c are both the
        // second; for three, each is a different one.
        const uint8_t b = static_cast<uint8_t>(s[len >> 1]);
        const uint8_t c = static_cast<uint8_t>(s[len - 1]);
        const uint32_t y = uint32_t{a} + (uint32_t{b} << 8);
        const uint32_t z = static_cast<uint32_t>(len) + (uint32_t{c} << 2);
        return shiftMix(y * k2 ^ z * k0) * k2;
    }
    return k2;
}

// Two words from the front and two from the back cover the text: at 17 bytes they overlap, at 32
// they just meet.
uint64_t hashLen17to32(const char* s, size_t len)
{
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = fetch64(s) * k1;
    const uint64_t b = fetch64(s + 8);
    const uint64_t c = fetch64(s + len - 8) * mul;
    const uint64_t d = fetch64(s + len - 16) * k2;
    return hashLen16(rotate(a + b, 43) + rotate(c, 30) + d, a + rotate(b + k2, 18) + c, mul);
}

// The first and last 32 bytes cover the text, overlapping below 64.
uint64_t hashLen33to64(const char* s, size_t len)
{
    const uint64_t mul = k2 + len * 2;
    uint64_t a = fetch64(s) * k2;
    uint64_t b = fetch64(s + 8);
    const uint64_t c = fetch64(s + len - 24);
    const uint64_t d = fetch64(s + len - 32);
    const uint64_t e = fetch64(s + 16) * k2;
    const uint64_t f = fetch64(s + 24) * 9;
    const uint64_t g = fetch64(s + len - 8);
    const uint64_t h = fetch64(s + len - 16) * mul;
    const uint64_t u = rotate(a + g, 43) + (rotate(b, 30) + c) * 9;
    const uint64_t v = ((a + g) ^ d) + f + 1;
    const uint64_t w = bswap64((u + v) * mul) + h;
    const uint64_t x = rotate(e + f, 42) + c;
    const uint64_t y = (bswap64((v + w) * mul) + g) * mul;
    const uint64_t z = e + f + c;
    a = bswap64((x + z) * mul + y) + b;
    b = shiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

// Folds four words into a pair of seeds; c keeps a as it was after w alone, for use in the second
// result.
std::pair<uint64_t, uint64_t> weakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a,
                                                     uint64_t b)
{
    a += w;
    b = rotate(b + a + z, 21);
    const uint64_t c = a;
    a += x;
    a += y;
    b += rotate(a, 44);
    return {a + z, b + c};
}

std::pair<uint64_t, uint64_t> weakHashLen32WithSeeds(const char* s, uint64_t a, uint64_t b)
{
    return weakHashLen32WithSeeds(fetch64(s), fetch64(s + 8), fetch64(s + 16), fetch64(s + 24), a, b);
}

} // namespace

uint64_t CityHash64(const char* s, size_t len)
{
    if (len <= 16)
        return hashLen0to16(s, len);
    if (len <= 32)
        return hashLen17to32(s, len);
    if (len <= 64)
        return hashLen33to64(s, len);

    // Longer texts: hash the tail first, then 64-byte chunks with 56 bytes of state.
    uint64_t x = fetch64(s + len - 40);
    uint64_t y = fetch64(s + len - 16) + fetch64(s + len - 56);
    uint64_t z = hashLen16(fetch64(s + len - 48) + len, fetch64(s + len - 24));
    std::pair<uint64_t, uint64_t> v = weakHashLen32WithSeeds(s + len - 64, len, z);
    std::pair<uint64_t, uint64_t> w = weakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + fetch64(s);

    // Rounds down to whole chunks so that the last 1 to 64 bytes are left to the tail reads above:
    // 65 and 128 give one chunk, 129 gives two.
    len = (len - 1) & ~size_t{63};
    do {
        x = rotate(x + y + v.first + fetch64(s + 8), 37) * k1;
        y = rotate(y + v.second + fetch64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + fetch64(s + 40);
        z = rotate(z + w.first, 33) * k1;
        v = weakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = weakHashLen32WithSeeds(s + 32, z + w.second, y + fetch64(s + 16));
        // The roles of x and z alternate from chunk to chunk, so this swap is part of the hash.
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    return hashLen16(hashLen16(v.first, w.first) + shiftMix(y) * k1 + z, hashLen16(v.second, w.second) + x);
}

} // namespace OV::GP
