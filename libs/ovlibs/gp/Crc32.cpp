/*
 * Folds a byte range into a 32-bit running value with tables computed at compile time. Crc32 takes
 * 64 bytes a turn through four calls of sixteenBytes and finishes the rest byte by byte with table
 * 0. Calls share nothing but the constant tables.
 */
#include "gp/Crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace OV::GP {

namespace {

static_assert(std::endian::native == std::endian::little, "the sliced steps read words in little-endian order");

using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

// Table k advances a byte followed by k zero bytes, so sixteen lookups cover
// sixteen bytes at once.
constexpr CrcTables makeCrcTables()
{
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        // Index 128 shifts down to 1 in seven steps, and the eighth leaves 0xEDB88320 as its
        // entry.
        for (int bit = 0; bit < 8; ++bit)
            value = (value >> 1) ^ ((value & 1u) != 0 ? 0xEDB88320u : 0u);
        tables[0][i] = value;
    }
    // Each table appends one zero byte to the one before, so table 0 must be complete and k must
    // ascend.
    for (size_t k = 1; k < tables.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

uint32_t loadWord(const unsigned char* bytes) noexcept
{
    uint32_t word;
    // Copying allows any alignment of the input.
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

uint32_t sixteenBytes(uint32_t running, const unsigned char* bytes) noexcept
{
    const auto& t = kCrcTables;
    // The running value is four bytes wide, so it enters the first word only.
    const uint32_t a = loadWord(bytes) ^ running;
    const uint32_t b = loadWord(bytes + 4);
    const uint32_t c = loadWord(bytes + 8);
    const uint32_t d = loadWord(bytes + 12);
    // The first byte has fifteen more behind it and uses table 15, the last has none and uses
    // table 0.
    return t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
           t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
           t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
           t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
}

} // namespace

uint32_t Crc32(const void* data, size_t length, uint32_t previous) noexcept
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Undoes the inversion of the previous return, so pieces join up; with length 0 `previous`
    // comes back unchanged.
    uint32_t running = ~previous;
    for (; length >= 64; length -= 64, bytes += 64) {
        running = sixteenBytes(running, bytes);
        running = sixteenBytes(running, bytes + 16);
        running = sixteenBytes(running, bytes + 32);
        running = sixteenBytes(running, bytes + 48);
    }
    for (; length > 0; --length, ++bytes)
        running = (running >> 8) ^ kCrcTables[0][(running ^ *bytes) & 0xFF];
    return ~running;
}

} // namespace OV::GP
