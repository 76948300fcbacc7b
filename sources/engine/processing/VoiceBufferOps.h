#pragma once
// The vector operations of the voice render: gains, mixes, balance, the
// control-rate interpolation and the fast 2^x of pitch modulation. Plain
// loops the compiler can vectorise; no allocation, no state but the caller's.

#include <cstdint>

struct BVoiceModSmoother;

// The fast 2^x: f = x - floor(x); the float whose bits are the integer part
// of (x + 127 - (f - f^2) x 0.33971) x 2^23. Within about 0.1 % of 2^x.
float FastExp2(float x);
void FastExp2Buffer(float* buffer, int32_t count);

// destination += source
void AddBuffer(float* destination, const float* source, int32_t frames);
// destination += gain x source
void AddScaledBuffer(float* destination, const float* source, float gain, int32_t frames);
// destination = gain x source
void CopyScaledBuffer(float* destination, const float* source, float gain, int32_t frames);
// buffer x= gain; nothing for a gain within 1e-5 of 1
void ScaleBuffer(float* buffer, float gain, int32_t frames);
// buffer x= factors, frame by frame
void MultiplyBuffer(float* buffer, const float* factors, int32_t frames);

// True when a gain moving from `current` to `target` needs a ramp: their
// ratio lies outside 0.1 % (with a 1e-12 guard against zero).
bool GainNeedsRamp(float target, float current);
// The one-pole ramp from `start` toward `target`: out[i] = g, then
// g += (target - g) x coefficient. Returns the g after the last frame.
float WriteOnePoleRamp(float* out, float start, float target, float coefficient, int32_t frames);

// Maps sources onto destinations: equal counts one to one; one source into
// every destination; every source into a single destination; fewer sources:
// destination i takes source i mod sources; more: source i goes into
// destination i mod destinations. With `copy` the first source reaching a
// destination overwrites it (scaled), later ones add.
void MixChannels(float* const* destinations, const float* const* sources, int32_t destinationCount,
                 int32_t sourceCount, int32_t frames, float gain, bool copy);

// A left channel (right = false) times 1 - clamp(p, 0, 1), a right channel
// times clamp(p + 1, 0, 1); p = pan[i] + offset per frame, or offset alone.
void ApplyBalance(float* channel, const float* pan, float offset, bool right, int32_t frames);

// One value per frame from control values one per 32 frames, interpolated
// linearly and continuing the 32-frame periods across blocks from `phase`
// (the frames already played of the current period) with the smoother's
// memory. At most ceil(frames / 32) control values are read. With `write`
// false the output is multiplied instead of written.
void UpsampleControlBuffer(float* out, const float* control, int32_t frames, bool write, BVoiceModSmoother& smoother,
                           int32_t phase);
