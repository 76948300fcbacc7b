#pragma once
// Turns compressed records into 512 floats. These run on the render threads
// for every block a voice needs: no allocation, no lock, no state.
//
// The unchecked routines trust their record (the payload must hold 64 x |op|
// bytes); the checked ones take the bytes that really exist and never read
// past them.

#include "formats/codec/CompressedSampleFormat.h"

#include <cstddef>
#include <cstdint>

// Decodes one record into out[0..511]. A record with an op outside the format
// writes nothing. Float records ignore the scale.
void DecodeCompressedBlock(const BCompressedBlockHeader& header, const uint8_t* payload, float* out, float scale);

// Word-wise unpacker for any width 2..31: out[0] = base x scale and
// out[k] = (base + v[0] + ... + v[k-1]) x scale with 32-bit wrap-around.
void UnpackDeltasScalar(int32_t width, const uint8_t* payload, int32_t base, float* out, float scale);

void DecodeRawBlock16(const uint8_t* payload, float* out, float scale);
// Reads exactly the 1536 payload bytes, never a word beyond them.
void DecodeRawBlock24(const uint8_t* payload, float* out, float scale);
void DecodeRawBlock32(const uint8_t* payload, float* out, float scale);

// The two records of one block of a two-channel sample, starting at `first`
// with `available` bytes behind it; applies mid/side when the first record asks
// for it. False, with nothing written, when either record is damaged (wrong
// magic, invalid op, or running past `available`).
bool DecodeCompressedStereoBlock(int32_t bitDepth, const uint8_t* first, size_t available, float* outFirst,
                                 float* outSecond);

// Every channel of one stored block (`size` bytes: the block's span of the
// table). A channel whose record is damaged, and every channel behind it, is
// filled with silence; false when that happened.
bool DecodeCompressedBlockChannels(const uint8_t* block, size_t size, int32_t channels, int32_t bitDepth,
                                   float* const* out);
