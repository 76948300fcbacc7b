#pragma once
// The 4-point reader's runs eight frames at a time, for machines with AVX2
// (sixteen where they have AVX-512 too): lane by lane the operations of the
// one-frame form, so every output keeps its bits. Audio-thread code: nothing
// here allocates.

#include <cstdint>

// Whether the readers take the eight-frame runs: once from the machine, and
// off when SetLagrangeAvx2Runs turned them off.
bool LagrangeAvx2Runs();

// Turns the eight-frame runs off (or back on where the machine has AVX2), so
// that the benches and tests can set them against the four-frame runs. Not
// while a reader runs.
void SetLagrangeAvx2Runs(bool on);

// Outputs from k on at a fixed step from `at`, eight at a time while eight
// fit before `frames` (sixteen at a time first at steps up to 1.8 frames,
// where the machine has the 512-bit forms): out[c][k] reads data[c] around at >> 32. `at` follows;
// returns the first output not written (k itself while the eight-frame runs
// are off).
int32_t LagrangeFixedRunAvx2(const float* const* data, int32_t channels, float* const* out, int32_t k,
                             int32_t frames, int64_t& at, int64_t step);

// The same with a step of ResampleStep(rate x factors[i]) after output i,
// while the eighth position of a run is before `stop`.
int32_t LagrangeVariableRunAvx2(const float* const* data, int32_t channels, float* const* out, int32_t k,
                                int32_t frames, int64_t& at, int64_t stop, float rate, const float* factors);
