#pragma once
// FastLZ block compression: the byte format older patch files and in-memory
// patch images use for their chunk stream. Level 1 reaches back 8 KiB with
// matches of up to 264 bytes per instruction; level 2 adds longer matches and
// distances up to 72 KiB. The level is kept in the top three bits of the first
// byte, so one decoder reads both.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace OV::GP::FastLZ {

// Patch bodies below this many bytes use level 1, larger ones level 2.
inline constexpr size_t kLevel2Threshold = 65536;

// Output capacity that always suffices for compress() of n bytes.
size_t maxCompressedSize(size_t n);

// Level by input size as patch files choose it.
int levelForSize(size_t n);

// Compresses n bytes at level 1 or 2 into out. Returns the compressed length,
// 0 for empty input, or nullopt for a bad level or when capacity is too small.
std::optional<size_t> compress(int level, const void* in, size_t n, void* out, size_t capacity);

// Decodes a level 1 or 2 block. Returns the decoded length, or nullopt when
// the data is malformed or would decode to more than capacity bytes. Never
// reads outside in[0, n) nor writes outside out[0, capacity).
std::optional<size_t> decompress(const void* in, size_t n, void* out, size_t capacity);

} // namespace OV::GP::FastLZ
