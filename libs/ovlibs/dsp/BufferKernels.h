#pragma once
// The stateless kernels that move blocks of float samples through the voice
// render, the output stages and the send mixing: add, scale, copy, balance
// and channel routing, PCM conversion, the clamp of modulation buffers, the
// two forms of 2^x (accurate for pitch, fast for curves and rates) and the
// smoothed send mix. Buffers belong to the caller; nothing here allocates.
//
// Every kernel has a vector form (4 frames at a time, chosen per call from
// the vector flags and the buffers' 16-byte alignment) and a scalar form;
// both give the same values bit for bit.

#include <cstdint>

// --- Vector flags, set once at start-up from the processor's feature word.

struct VectorFlags {
    // The vector forms of the add, scale, copy and clamp kernels.
    bool buffers = false;
    // The vector form of AccurateExp2InPlace.
    bool exp2 = false;
    // Eight frames a step (AVX) where a kernel has that form too: the peak,
    // the scale and the lane sum; with `buffers` off it is not used.
    bool wide = false;
};

// Sets the flags from the processor: buffers from its SSE bit, exp2 from its
// SSE2 bit, wide from AVX. Elsewhere all stay off and the scalar forms run.
void InitVectorFlags();
VectorFlags GetVectorFlags();
// For comparing the forms; the engine itself only calls InitVectorFlags.
void SetVectorFlags(VectorFlags flags);
// The eight-frame forms are to run: `buffers` and `wide` both on.
bool WideKernelsOn();

// --- Gain and mix kernels. A ramped gain is g(k) = gain + k x *increment,
// the increment read once per call; a null increment is a constant gain.

// destination += source
void MixBufferAdd(float* destination, const float* source, int32_t frames);
// destination += g(k) x source
void MixBufferAddScaled(float* destination, const float* source, float gain, const float* increment,
                        int32_t frames);
// destination = g(k) x source
void MixBufferCopyScaled(float* destination, const float* source, float gain, const float* increment,
                         int32_t frames);
// buffer x= g(k); nothing at all for a constant gain within 1e-5 of 1
void ScaleBuffer(float* buffer, float gain, const float* increment, int32_t frames);
// The vector stage of ScaleBuffer: the frames before the buffer's first
// 16-byte boundary one by one, then whole groups of 8 where the wide forms
// run, then of 4. Returns the frames
// done; fewer than 4 remain.
int32_t ScaleBufferAlignedHead(float* buffer, float gain, const float* increment, int32_t frames);
// Both rows x= one held gain: ScaleBuffer's bits on each, in one pass.
void ScaleBufferPair(float* first, float* second, float gain, int32_t frames);

// The linear balance law: side 0 (left) x= 1 - clamp(x + m[k], 0, 1), side 1
// (right) x= clamp(x + m[k] + 1, 0, 1); m is 0 without a modulation buffer.
void ApplyBalanceGain(float* buffer, const float* modulation, float offset, int32_t side, int32_t frames);

// Routes sources onto destinations: equal counts one to one; one source into
// every destination; fewer sources: destination i takes source i mod
// sources; more: source i goes into destination i mod destinations. With
// `replace` the first source reaching a destination overwrites it and later
// ones add, so every source is heard. A gain not different from 1 (NaN too)
// is unity.
void MixChannelSet(float* const* destinations, const float* const* sources, int32_t destinationCount,
                   int32_t sourceCount, int32_t frames, float gain, bool replace);

// --- Sample conversion and gain kernels.

// One channel of interleaved little-endian PCM into floats: `source` points
// at the channel's first sample, `channels` is the interleaving.
// dst[k] = src[k x channels] x 2^-15
void ConvertPcm16ToFloat(int32_t channels, const uint8_t* source, float* destination, int32_t frames);
// dst[k] = sign-extended 3-byte sample k x 2^-23
void ConvertPcm24ToFloat(int32_t channels, const uint8_t* source, float* destination, int32_t frames);
void ConvertPcm24ToFloatScalar(int32_t channels, const uint8_t* source, float* destination, int32_t frames);

// Values below 0, and NaN, become 0.
void ClampNegativeToZero(float* buffer, int32_t frames);

// The largest |x| of the frames, 0 for none; NaN samples leave it as it was.
float PeakMagnitude(const float* buffer, int32_t frames);
// PeakMagnitude of two rows in one pass.
void PeakMagnitudePair(const float* first, const float* second, int32_t frames, float& firstPeak, float& secondPeak);

// The fast 2^x: f = floor(x), t = x - f; the float whose bits are the integer
// part of (x + 127 - (t - t^2) x 0.33971) x 2^23. Measured against 2^x it is
// off by up to 0.27 % either way (4.66 cents as a pitch), exact at integers:
// for shapes and rates, never for pitch. 0 below the smallest exponent (and
// for NaN), infinity above the largest.
float FastExp2(float x);

// The accurate 2^x, for pitch in octaves to a frequency ratio: 2^floor(x)
// placed in the exponent field times a degree-5 minimax polynomial of the
// fraction. Measured against 2^x it is within 1.7e-7 (under 3 float steps,
// 0.0003 cent), exact at integers; 0 below 2^-126 (and for NaN), infinity
// from 2^128 on.
float AccurateExp2(float x);
void AccurateExp2InPlace(float* buffer, int32_t frames);

// Mixes source x modulation (when given) x gain into the destination
// (replacing it with `replace`). A gain further than 0.1 % from the target
// glides toward it by 1/1800 of the distance per frame and is stored back;
// one close enough is applied as it is.
void MixSendSmoothed(float* destination, const float* source, float& gainState, float target,
                     const float* modulation, int32_t frames, bool replace);
