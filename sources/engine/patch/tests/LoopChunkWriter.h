#pragma once
// A small chunk writer for RIFF and IFF files: the slice and tempo chunks of
// other loop tools ("strc", "acid", "trns", "basc") and hand-made headers for
// damaged files. Sizes follow the field offsets the loop readers use.

#include <cstdint>
#include <string>
#include <vector>

namespace loop_chunks {

inline std::string Bytes32(uint32_t value, bool bigEndian)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[bigEndian ? 3 - i : i] = char((value >> (8 * i)) & 0xFF);
    return out;
}

inline std::string Bytes16(uint16_t value, bool bigEndian)
{
    return bigEndian ? std::string{char(value >> 8), char(value & 0xFF)}
                     : std::string{char(value & 0xFF), char(value >> 8)};
}

inline std::string ChunkOf(const char* id, const std::string& payload, bool bigEndian)
{
    std::string out = std::string(id, 4) + Bytes32(uint32_t(payload.size()), bigEndian) + payload;
    if (payload.size() % 2 != 0)
        out += '\0';
    return out;
}

// Appends chunks to a RIFF or FORM file and fixes its form size.
inline std::string WithChunks(std::string file, const std::vector<std::string>& chunks, bool bigEndian)
{
    for (const std::string& chunk : chunks)
        file += chunk;
    const std::string size = Bytes32(uint32_t(file.size() - 8), bigEndian);
    file.replace(4, 4, size);
    return file;
}

inline std::string FormOf(const char* form, const char* type, const std::vector<std::string>& chunks, bool bigEndian)
{
    return WithChunks(std::string(form, 4) + Bytes32(4, bigEndian) + std::string(type, 4), chunks, bigEndian);
}

inline std::string StrcChunk(const std::vector<uint32_t>& positions, uint32_t count)
{
    std::string payload = Bytes32(0, false) + Bytes32(count, false);
    for (uint32_t position : positions)
        payload += std::string(28, '\0') + Bytes32(position, false);
    return ChunkOf("strc", payload, false);
}

inline std::string StrcChunk(const std::vector<uint32_t>& positions) { return StrcChunk(positions, uint32_t(positions.size())); }

// "acid": beats at 12, the meter's denominator at 16 and numerator at 18.
inline std::string AcidChunk(uint32_t beats, uint16_t denominator, uint16_t numerator)
{
    return ChunkOf("acid", std::string(12, '\0') + Bytes32(beats, false) + Bytes16(denominator, false) +
                               Bytes16(numerator, false) + std::string(4, '\0'),
                   false);
}

inline std::string TrnsChunk(const std::vector<uint32_t>& positions)
{
    std::string payload = std::string(72, '\0') + Bytes32(uint32_t(positions.size()), true);
    for (uint32_t position : positions)
        payload += Bytes32(0, true) + Bytes32(position, true) + std::string(16, '\0');
    return ChunkOf("trns", payload, true);
}

// "basc": beats at 4, the signature's numerator at 12 and denominator at 14.
inline std::string BascChunk(uint32_t beats, uint16_t numerator, uint16_t denominator)
{
    return ChunkOf("basc", Bytes32(1, true) + Bytes32(beats, true) + std::string(4, '\0') + Bytes16(numerator, true) +
                               Bytes16(denominator, true),
                   true);
}

// PCM "fmt " of `bytes` bytes (16 for a whole one).
inline std::string FmtChunk(uint16_t channels, uint32_t rate, uint16_t bits, size_t bytes)
{
    std::string payload = Bytes16(1, false) + Bytes16(channels, false) + Bytes32(rate, false) +
                          Bytes32(rate * channels * bits / 8, false) + Bytes16(uint16_t(channels * bits / 8), false) +
                          Bytes16(bits, false);
    payload.resize(bytes, '\0');
    return ChunkOf("fmt ", payload, false);
}

// COMM: channels, frames, bits, then the rate as an 80-bit extended number.
inline std::string CommChunk(uint32_t frames, const std::string& rate80)
{
    return ChunkOf("COMM", Bytes16(1, true) + Bytes32(frames, true) + Bytes16(16, true) + rate80, true);
}

inline const std::string k44100Extended("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
inline const std::string kInfiniteExtended("\x7F\xFF\x80\0\0\0\0\0\0\0", 10);

} // namespace loop_chunks
