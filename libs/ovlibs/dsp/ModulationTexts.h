#pragma once
// The display texts and small tables the modulation cores share: percent,
// on/off, frequencies in Hz or kHz, tempo-sync names, the sync ratios and the
// power-of-two denominators. Texts use the C formatting of numbers whatever
// the process locale is, so a host reads back what it shows.

#include <cstdint>
#include <string>

namespace ov::fxweave::dsp {

// A synced LFO runs at ratio x denominator x bpm / (numerator x 240) Hz; a
// dotted length lasts 1.5 times as long, so its ratio is 2/3.
inline constexpr double kSyncRatios[] = {1.0, 2.0 / 3.0, 1.5, 1.25, 1.75};
inline constexpr int32_t kSyncRatioCount = 5;
inline constexpr int32_t kSyncDenominators[] = {1, 2, 4, 8, 16, 32, 64};
inline constexpr int32_t kSyncDenominatorCount = 7;

// Index of a normalised value among count steps, clamped to the table.
int32_t stepIndex(float value, int32_t count);
double syncRatio(int32_t index);
int32_t syncDenominator(int32_t index);
double syncedRateHz(double beatsPerMinute, int32_t numerator, int32_t denominator, double ratio);

// 440 x 2^((note - 69)/12) with a fourth-order polynomial for 2^f, f the
// distance to the nearest whole octave; the phaser's rates and texts use it.
float noteToHz(float note);

std::string formatPercent(float value);
std::string formatOnOff(float value);
std::string formatFrequency(float hz);
// "Straight", "Dotted", "Triplet", "Quintuplet" or "Septuplet".
std::string syncTypeText(float value);

} // namespace ov::fxweave::dsp
