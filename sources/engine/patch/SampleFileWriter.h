#pragma once
// Writing a WAV file from float frames: PCM 8/16/24/32-bit or float, any
// channel count the readers take, with a smpl chunk for the root key and the
// loops when there are any, and the chunks kept from an original file.

#include <cstdint>
#include <vector>

class BFileBase;
class BLoopArray;

// `formatCode` is a plain code (0 float, 1 unsigned 8, 2, 3, 4); integer
// values are clamped to their range. Writes at the file's current position.
// `keptChunks` (may be null) are whole chunks (ReadKeptWavChunks) written
// unchanged after the frames. Returns 0, 3 for a format or channel count that
// cannot be written, 2 when a write came up short.
int32_t WriteWavFile(BFileBase& file, const float* interleaved, int32_t channels, int64_t frames, int32_t rate,
                     int32_t formatCode, int32_t rootKey = 60, const BLoopArray* loops = nullptr,
                     const std::vector<uint8_t>* keptChunks = nullptr);
