#pragma once
// The stateless kernels that move blocks of float samples through the voice
// render, the output stages and the send mixing: add, scale, copy, balance
// and channel routing, and the fast 2^x of pitch modulation. Buffers belong
// to the caller; nothing here allocates.

#include <cstdint>

// The fast 2^x: f = x - floor(x); the float whose bits are the integer part
// of (x + 127 - (f - f^2) x 0.33971) x 2^23. Within about 0.1 % of 2^x.
float FastExp2(float x);
void FastExp2InPlace(float* buffer, int32_t frames);

// A ramped gain is g(k) = gain + k x *increment; a null increment is a
// constant gain.

// destination += source
void MixBufferAdd(float* destination, const float* source, int32_t frames);
// destination += g(k) x source
void MixBufferAddScaled(float* destination, const float* source, float gain, const float* increment,
                        int32_t frames);
// destination = g(k) x source
void MixBufferCopyScaled(float* destination, const float* source, float gain, const float* increment,
                         int32_t frames);
// buffer x= g(k); nothing for a constant gain within 1e-5 of 1
void ScaleBuffer(float* buffer, float gain, const float* increment, int32_t frames);

// The linear balance law: side 0 (left) x= 1 - clamp(x + m[k], 0, 1), side 1
// (right) x= clamp(x + m[k] + 1, 0, 1); m is 0 without a modulation buffer.
void ApplyBalanceGain(float* buffer, const float* modulation, float offset, int32_t side, int32_t frames);

// Routes sources onto destinations: equal counts one to one; one source into
// every destination; fewer sources: destination i takes source i mod
// sources; more: source i goes into destination i mod destinations. With
// `replace` the first source reaching a destination overwrites it, later ones
// add.
void MixChannelSet(float* const* destinations, const float* const* sources, int32_t destinationCount,
                   int32_t sourceCount, int32_t frames, float gain, bool replace);
